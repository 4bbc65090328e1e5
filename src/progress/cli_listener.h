#pragma once
/// Draws progress events on the terminal: a header, one line per event, children as a small tree,
/// and a summary line with counts and elapsed time. Warnings and errors go to the error stream, so
/// the reason a command failed reaches the user even when standard output is piped away; they
/// carry no time stamp there.
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "progress/listener.h"

namespace orvane::progress {

class CLIProgressListener : public ProgressListener {
 public:
  /// `out` defaults to term::human_out(), `err` to standard error.
  explicit CLIProgressListener(bool show_timestamps = true, bool show_debug = false,
                               std::ostream* out = nullptr, std::ostream* err = nullptr);
  /// Quiet output: only warning and error lines (to `err`, default standard error); no header,
  /// no progress, no summary.
  static std::shared_ptr<CLIProgressListener> problems_only(std::ostream* err = nullptr);

  void on_start(const ToolContext& context) override;
  void handle(const ProgressEvent& event) override;
  void on_finish(bool success, double elapsed, const std::optional<std::string>& message) override;
  void on_cancel(double elapsed, const std::optional<std::string>& message) override;

 private:
  void summary(const std::string& status, double elapsed, const std::optional<std::string>& message);
  void print_event(const ProgressEvent& event, std::ostream& out, bool timestamp);

  bool show_timestamps_;
  bool show_debug_;
  std::ostream& out_;
  std::ostream& err_;
  bool problems_only_ = false;
  std::optional<ToolContext> context_;
  std::map<EventLevel, int> counts_;
};

/// "4.2s" below a minute, else "2m 5.3s".
std::string format_elapsed(double seconds);

}  // namespace orvane::progress
