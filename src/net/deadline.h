#pragma once
/// One deadline for the whole running command: every request's time-outs are cut to what is left
/// of it, and a request started after it has passed fails at once. Commands that talk to slow
/// services set it from their `--timeout` / `--connect-timeout` options or `ORVANE_TIMEOUT` /
/// `ORVANE_CONNECT_TIMEOUT`.
#include <chrono>
#include <optional>
#include <string>

namespace orvane::net {

struct DeadlineSettings {
  std::chrono::milliseconds total{0};    ///< 0: no deadline for the command
  std::chrono::milliseconds connect{0};  ///< 0: the request's own time-out caps connecting
};

/// `--timeout` / `--connect-timeout` values (seconds; "" when the option was not given), else
/// ORVANE_TIMEOUT / ORVANE_CONNECT_TIMEOUT, else `fallback`. Throws UsageError for a value that
/// is not a positive number of seconds.
DeadlineSettings resolve_deadline(const std::string& total_option, const std::string& connect_option,
                                  DeadlineSettings fallback);

/// Starts the command's deadline now (replacing any earlier one); a zero total clears it.
void start_deadline(DeadlineSettings settings);
void clear_deadline();
/// Starts the deadline in effect again from now, for a command that first waited on the user.
void restart_deadline();

/// Time left before the deadline (zero once it has passed), or nullopt when none is set.
std::optional<std::chrono::milliseconds> time_left();
/// The total of the deadline in effect, 0 when none.
std::chrono::milliseconds deadline_total();
/// The connect limit in effect, 0 when none.
std::chrono::milliseconds connect_limit();
/// True once a set deadline has passed.
bool deadline_passed();
/// Notes that the deadline cut a request short (or refused one); read by whoever reports the end
/// of the command, which never ends as a success then.
void note_deadline_cut();
bool deadline_cut_request();

/// Help texts of the `--timeout` and `--connect-timeout` options with `defaults` stated.
std::string timeout_help(DeadlineSettings defaults);
std::string connect_timeout_help(DeadlineSettings defaults);

/// "120 s", "2.5 s".
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace orvane::net
