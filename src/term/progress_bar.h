#pragma once
/// A live progress line for terminals:
///
///   Copying users ━━━━━━━━━━━━━━━━────────────────────────  40% 400/1000 125.0/s ETA 0:00:04
///
/// redrawn in place with "\r" and wiped when finished. When the output is not a terminal the bar
/// writes nothing at all, so logs and pipes stay clean.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::term {

/// How a progress bar is set up; every member has a sensible default.
struct ProgressBarOptions {
  std::string description{};
  /// Units of work expected; absent (or 0) when unknown: then no bar, percentage or ETA is drawn.
  std::optional<std::uint64_t> total{};
  /// Where the line is drawn; std::cout when null.
  std::ostream* out = nullptr;
  /// Whether to draw at all; when absent, whether standard output is a terminal.
  std::optional<bool> interactive{};
  /// Seconds on a steady clock; std::chrono::steady_clock when empty (tests inject their own).
  std::function<double()> clock{};
  /// Cells the whole line may take; when 0, the terminal's width (80 when unknown).
  std::size_t width = 0;
  /// Cells of the bar itself at most (it shrinks to fit the line).
  std::size_t bar_width = 40;
  /// Least time between two redraws, in seconds; the first and the last state are always drawn.
  double refresh_interval = 0.1;
};

/// A progress bar; safe to advance from several threads. finish() (or destruction) wipes it.
class ProgressBar {
 public:
  explicit ProgressBar(ProgressBarOptions options);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  /// Adds `amount` to the completed count and redraws when due.
  void advance(std::uint64_t amount = 1);
  /// Sets the completed count and redraws when due.
  void update(std::uint64_t completed);
  /// Replaces the description (shown at the next redraw).
  void set_description(std::string description);
  /// Sets or changes the expected total.
  void set_total(std::uint64_t total);
  /// Wipes the line; later calls draw nothing. Called by the destructor.
  void finish();
  /// Writes `line` and a line feed to `stream` above the bar: a drawn bar is wiped first and
  /// drawn again below the line, so the line never lands inside a frame of the bar.
  void print_above(std::ostream& stream, std::string_view line);

  std::uint64_t completed() const;
  /// Whether the bar draws anything.
  bool interactive() const { return interactive_; }

  /// The text of the line for the current state at time `now` (no "\r", no escapes when colour
  /// is off). Exposed for tests and for callers that draw the line themselves.
  std::string line(double now) const;

 private:
  void redraw_locked(bool force);
  std::string line_locked(double now) const;
  double now() const;

  ProgressBarOptions options_;
  bool interactive_;
  bool finished_ = false;
  bool drawn_ = false;
  std::uint64_t completed_ = 0;
  double started_ = 0;
  double last_draw_ = 0;
  mutable std::mutex mutex_;
};

/// Time in the form H:MM:SS ("0:01:05").
std::string format_clock(double seconds);

}  // namespace orvane::term
