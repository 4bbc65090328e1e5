#pragma once
/// Draws progress events on the terminal: a header, one line per event, children as a small tree,
/// and a summary line with counts and elapsed time. Warnings and errors go to the error stream, so
/// the reason a command failed reaches the user even when standard output is piped away; they
/// carry no time stamp there. Findings (events marked `result`) are part of the report and stay on
/// the output stream whatever their level, so `> report.txt` keeps them. On a terminal, events carrying
/// progress (ProgressEmitter::progress) draw one live bar, redrawn in place and wiped by the next other line;
/// piped, they are lines. Live progress (ProgressEmitter::live_progress) draws on the same bar, and piped
/// nothing at all. While the bar is drawn, lines printed through ProgressEmitter::print_line and the loggers'
/// warnings land above it.
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "progress/listener.h"

namespace orvane::term {
class ProgressBar;
}  // namespace orvane::term

namespace orvane::progress {

class CLIProgressListener : public ProgressListener {
 public:
  /// `out` defaults to term::human_out(), `err` to standard error.
  explicit CLIProgressListener(bool show_timestamps = true, bool show_debug = false,
                               std::ostream* out = nullptr, std::ostream* err = nullptr);
  /// Quiet output: only warning and error lines (to `err`, default standard error; findings to
  /// `out`, default term::human_out()); no header, no progress, no summary.
  static std::shared_ptr<CLIProgressListener> problems_only(std::ostream* err = nullptr,
                                                            std::ostream* out = nullptr);
  ~CLIProgressListener() override;
  /// Draws progress on a live bar (true) or as lines (false) whatever the output is; by default
  /// the bar is live when standard output is a terminal.
  void set_live_bar(bool live) { live_bar_ = live; }

  void on_start(const ToolContext& context) override;
  void handle(const ProgressEvent& event) override;
  void on_live_progress(const LiveProgress& progress) override;
  bool print_above_live(std::ostream& stream, const std::string& line) override;
  void on_finish(bool success, double elapsed, const std::optional<std::string>& message) override;
  void on_cancel(double elapsed, const std::optional<std::string>& message) override;

 private:
  void summary(const std::string& status, double elapsed, const std::optional<std::string>& message);
  void print_event(const ProgressEvent& event, std::ostream& out, bool timestamp);
  /// Draws `event` on the live bar when it carries progress and the output is a terminal.
  bool draw_on_bar(const ProgressEvent& event);
  bool live() const;
  void draw(const std::string& message, std::uint64_t current, std::uint64_t total);
  void end_bar();

  bool show_timestamps_;
  bool show_debug_;
  std::ostream& out_;
  std::ostream& err_;
  bool problems_only_ = false;
  std::optional<ToolContext> context_;
  std::map<EventLevel, int> counts_;
  std::optional<bool> live_bar_;
  std::unique_ptr<term::ProgressBar> bar_;
};

/// "4.2s" below a minute, else "2m 5.3s".
std::string format_elapsed(double seconds);

}  // namespace orvane::progress
