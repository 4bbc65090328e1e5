/*
 * Keeps one process-wide command deadline in atomics. resolve_deadline picks settings from the
 * options, then the environment, then a fallback. start_deadline records them with an absolute end
 * time, which each request reads through time_left, deadline_passed and connect_limit.
 * restart_deadline moves the end forward from now with the same total. The cut flag set by
 * note_deadline_cut lasts until the next start. The remaining helpers format seconds for help
 * texts and messages.
 */
#include "net/deadline.h"

#include <atomic>
#include <cstdlib>

#include "core/error.h"
#include "core/text.h"

namespace orvane::net {
namespace {

using SteadyMs = std::chrono::milliseconds;

// Steady-clock milliseconds of the deadline; 0 when none is set. One command per process.
std::atomic<long long> end_ms{0};
// The total is kept apart from end_ms so restart_deadline can compute a new end from it;
// connect_ms does not depend on the end time.
std::atomic<long long> total_ms{0};
std::atomic<long long> connect_ms{0};
// Set by note_deadline_cut and reset only by start_deadline, which clear_deadline also calls.
std::atomic<bool> cut{false};

long long steady_now_ms() {
  return std::chrono::duration_cast<SteadyMs>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<SteadyMs> parse_seconds(const std::string& raw, const std::string& source) {
  const std::string text = text::trim(raw);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // Rejects text with no number, trailing characters, zero, negatives, NaN (the !(seconds > 0)
  // form fails for NaN) and anything over seven days.
  if (end == text.c_str() || *end != '\0' || !(seconds > 0) || seconds > 86400.0 * 7)
    throw UsageError("Invalid " + source + " '" + text + "': expected a positive number of seconds");
  // Rounds to the nearest millisecond: "1.2345" gives 1234.5 + 0.5, truncated to 1235 ms.
  return SteadyMs(static_cast<long long>(seconds * 1000.0 + 0.5));
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

DeadlineSettings resolve_deadline(const std::string& total_option, const std::string& connect_option,
                                  DeadlineSettings fallback) {
  DeadlineSettings settings = fallback;
  // A non-empty option wins, and the environment variable is then not read or checked; an empty
  // option falls to the variable, and an empty variable keeps the fallback.
  if (auto total = parse_seconds(total_option, "--timeout")) {
    settings.total = *total;
  } else if (auto from_env = parse_seconds(env("ORVANE_TIMEOUT"), "ORVANE_TIMEOUT")) {
    settings.total = *from_env;
  }
  if (auto connect = parse_seconds(connect_option, "--connect-timeout")) {
    settings.connect = *connect;
  } else if (auto from_env = parse_seconds(env("ORVANE_CONNECT_TIMEOUT"), "ORVANE_CONNECT_TIMEOUT")) {
    settings.connect = *from_env;
  }
  return settings;
}

void start_deadline(DeadlineSettings settings) {
  connect_ms = settings.connect.count();
  total_ms = settings.total.count();
  // An end of 0 is the "none" marker, so a zero total clears any earlier deadline.
  end_ms = settings.total.count() > 0 ? steady_now_ms() + settings.total.count() : 0;
  cut = false;
}

void clear_deadline() { start_deadline({}); }

void restart_deadline() {
  // Does nothing when no deadline is set; otherwise the same total counts again from now.
  if (total_ms > 0) end_ms = steady_now_ms() + total_ms;
}

std::optional<std::chrono::milliseconds> time_left() {
  const long long end = end_ms;
  if (end == 0) return std::nullopt;
  const long long left = end - steady_now_ms();
  // Clamped at zero, so deadline_passed can test for exactly zero.
  return SteadyMs(left > 0 ? left : 0);
}

std::chrono::milliseconds deadline_total() { return SteadyMs(total_ms.load()); }
std::chrono::milliseconds connect_limit() { return SteadyMs(connect_ms.load()); }

bool deadline_passed() {
  auto left = time_left();
  return left && left->count() == 0;
}

void note_deadline_cut() { cut = true; }
bool deadline_cut_request() { return cut; }

std::string timeout_help(DeadlineSettings defaults) {
  // Integer division: a default of 2500 ms is shown as 2.
  return "Deadline for the whole command in seconds (default " +
         std::to_string(defaults.total.count() / 1000) +
         ", or ORVANE_TIMEOUT); what is unfinished then is reported by name";
}

std::string connect_timeout_help(DeadlineSettings defaults) {
  return "Limit for connecting to each service in seconds (default " +
         std::to_string(defaults.connect.count() / 1000) + ", or ORVANE_CONNECT_TIMEOUT)";
}

std::string seconds_text(std::chrono::milliseconds timeout) {
  auto ms = timeout.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  // Adding 1000 keeps leading zeros in the fraction: 2050 ms gives "2." + "050", then trailing
  // zeros go, leaving "2.05"; 2500 ms gives "2.500", then "2.5".
  std::string s = std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
  while (s.back() == '0') s.pop_back();
  return s + " s";
}

}  // namespace orvane::net
