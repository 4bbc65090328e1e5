#pragma once
/// The progress emitter every tool command reports through.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/version.h"
#include "progress/events.h"
#include "progress/listener.h"

namespace orvane::progress {

/// Hands events to its listeners in registration order. A listener that throws is logged as a
/// warning and skipped; the emitter itself never throws for a listener's sake.
class ProgressEmitter {
 public:
  explicit ProgressEmitter(ToolContext context);

  const ToolContext& context() const { return context_; }
  /// Calls the listener's on_start with the context, then appends it.
  void add_listener(std::shared_ptr<ProgressListener> listener);
  /// Fills a missing tool and command from the context and hands the event to every listener.
  void emit(ProgressEvent event);
  /// Ends the command's reporting: every listener gets on_finish with the elapsed seconds.
  void finish(bool success = true, std::optional<std::string> message = std::nullopt);
  /// Ends the command's reporting when the user called it off: every listener gets on_cancel.
  void cancel(std::optional<std::string> message = std::nullopt);

  /// Level shortcuts. `category` is a value text; an unknown one throws InvalidValueError before
  /// anything is emitted.
  void debug(std::string_view category, std::string message, EventFields fields = {});
  void info(std::string_view category, std::string message, EventFields fields = {});
  void success(std::string_view category, std::string message, EventFields fields = {});
  void warning(std::string_view category, std::string message, EventFields fields = {});
  void error(std::string_view category, std::string message, EventFields fields = {});

  /// An info event with progress current/total (0 when total <= 0) and details
  /// {current, total, ...extra details}.
  void progress(std::string_view category, std::string message, double current, double total,
                EventFields fields = {});

  /// Hands live progress of long work (files read, groups scanned) to every listener: drawn on a
  /// terminal, never written to the log and never printed as lines when piped. Not an event, so
  /// it leaves the counts and the document warnings alone. Call from one thread at a time.
  void live_progress(std::string message, std::uint64_t current, std::uint64_t total);

  /// Writes `line` (a component's own message, such as a scanner's warning: not an event, so
  /// neither counted nor logged) and a line feed to `stream`, above the live bar when one is
  /// drawn, so that the line never lands inside the bar.
  void print_line(std::ostream& stream, const std::string& line);

 private:
  void end_with(const std::function<void(ProgressListener&, double)>& call);
  /// Calls `call` on every listener in order; one that throws is logged and the next still called.
  void for_each_listener(const std::function<void(ProgressListener&)>& call);
  void emit_level(EventLevel level, std::string_view category, std::string message, EventFields fields);

  ToolContext context_;
  std::vector<std::shared_ptr<ProgressListener>> listeners_;
  std::chrono::steady_clock::time_point started_;
};

/// The emitter of one command run: the terminal listener (only its warning and error lines when
/// `quiet` or quiet_requested()), then a log-file listener under ~/.orvane/logs unless `no_log`.
std::unique_ptr<ProgressEmitter> create_emitter(const std::string& tool, const std::string& command,
                                                const std::string& version = kVersion,
                                                std::optional<std::string> provider = std::nullopt,
                                                bool quiet = false, bool no_log = false);

/// Records a -q given where the command's own options do not bind it (the suite accepts -q on
/// every group and command); create_emitter treats it as its `quiet`.
void request_quiet();
bool quiet_requested();

/// The step the process's runs announced last (the message of the latest info event, "" before
/// any): what a command stopped at its deadline was busy with.
std::string current_step();

/// Ends a failed command: its one error event, an unsuccessful finish (with `finish_message`
/// when given), then CommandExit(1), which the suite turns into exit status 1.
[[noreturn]] void fail_command(ProgressEmitter& emitter, std::string_view category, std::string message,
                               std::optional<std::string> finish_message = std::nullopt);

}  // namespace orvane::progress
