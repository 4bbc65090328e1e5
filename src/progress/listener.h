#pragma once
/// The listener interface every progress display or log implements.
#include <optional>
#include <string>

#include "progress/events.h"

namespace orvane::progress {

class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  /// Called once when the listener is registered; must not throw.
  virtual void on_start(const ToolContext& context) { (void)context; }
  /// Processes one event; the emitter contains anything it throws.
  virtual void handle(const ProgressEvent& event) = 0;
  /// The operation completed after `elapsed` seconds.
  virtual void on_finish(bool success, double elapsed, const std::optional<std::string>& message) {
    (void)success, (void)elapsed, (void)message;
  }
  /// The user called the operation off after `elapsed` seconds: nothing failed, nothing was done.
  /// Listeners that cannot tell the two apart record an unsuccessful finish.
  virtual void on_cancel(double elapsed, const std::optional<std::string>& message) {
    on_finish(false, elapsed, message);
  }
};

}  // namespace orvane::progress
