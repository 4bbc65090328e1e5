#pragma once
/// Draws progress events on the terminal: a header, one line per event, children as a small tree,
/// and a summary line with counts and elapsed time.
#include <iostream>
#include <map>
#include <optional>

#include "progress/listener.h"

namespace orvane::progress {

class CLIProgressListener : public ProgressListener {
 public:
  explicit CLIProgressListener(bool show_timestamps = true, bool show_debug = false,
                               std::ostream& out = std::cout);

  void on_start(const ToolContext& context) override;
  void handle(const ProgressEvent& event) override;
  void on_finish(bool success, double elapsed, const std::optional<std::string>& message) override;
  void on_cancel(double elapsed, const std::optional<std::string>& message) override;

 private:
  void summary(const std::string& status, double elapsed, const std::optional<std::string>& message);
  void print_event(const ProgressEvent& event);

  bool show_timestamps_;
  bool show_debug_;
  std::ostream& out_;
  std::optional<ToolContext> context_;
  std::map<EventLevel, int> counts_;
};

/// "4.2s" below a minute, else "2m 5.3s".
std::string format_elapsed(double seconds);

}  // namespace orvane::progress
