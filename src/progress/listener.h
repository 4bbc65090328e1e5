#pragma once
/// The listener interface every progress display or log implements.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "progress/events.h"

namespace orvane::progress {

/// How far long work has come, shown while it runs and never recorded: a terminal draws it as a
/// live bar, a log leaves it out (its records stay those of the events).
struct LiveProgress {
  std::string message;  ///< what is being done, e.g. "Reading source files"
  std::uint64_t current = 0;
  std::uint64_t total = 0;  ///< 0 when unknown
};

class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  /// Called once when the listener is registered; must not throw.
  virtual void on_start(const ToolContext& context) { (void)context; }
  /// Processes one event; the emitter contains anything it throws.
  virtual void handle(const ProgressEvent& event) = 0;
  /// Long work advanced; listeners that show nothing live ignore it. Must not throw.
  virtual void on_live_progress(const LiveProgress& progress) { (void)progress; }
  /// When this listener draws live progress: writes `line` to `stream` above it (the live line
  /// wiped first, drawn again after) and returns true. Returns false when it draws none, and the
  /// emitter writes the line itself. Must not throw.
  virtual bool print_above_live(std::ostream& stream, const std::string& line) {
    (void)stream, (void)line;
    return false;
  }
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
