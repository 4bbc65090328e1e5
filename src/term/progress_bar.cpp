/*
 * A single status line guarded by one mutex: each public mutator locks and calls redraw_locked,
 * which throttles by refresh_interval unless forced or the total is reached, then writes "\r", the
 * text from line_locked and an erase to line end. line_locked builds the tail (percent, counts,
 * rate, then ETA or elapsed time) and fits the description and bar into the width left. A bar that
 * is not interactive never writes, and finish wipes the line at most once.
 */
#include "term/progress_bar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "term/layout.h"
#include "term/style.h"
#include "term/terminal.h"

namespace orvane::term {

namespace {

// A bar narrower than this is dropped, not drawn.
constexpr std::size_t kMinimumBar = 10;

std::string one_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

}  // namespace

std::string format_clock(double seconds) {
  // The negated test also catches NaN; negatives give the placeholder, which line_locked uses for
  // an unknown ETA. Example: 3725 s gives "1:02:05".
  if (!(seconds >= 0) || !std::isfinite(seconds)) return "-:--:--";
  auto total = static_cast<long long>(seconds);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return buffer;
}

ProgressBar::ProgressBar(ProgressBarOptions options)
    : options_(std::move(options)), interactive_(options_.interactive.value_or(stdout_is_terminal())) {
  if (!options_.out) options_.out = &std::cout;
  if (!options_.clock) {
    options_.clock = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  }
  // The first frame is forced, so an interactive bar shows at once.
  started_ = now();
  std::lock_guard lock(mutex_);
  redraw_locked(true);
}

ProgressBar::~ProgressBar() { finish(); }

double ProgressBar::now() const { return options_.clock(); }

void ProgressBar::advance(std::uint64_t amount) {
  std::lock_guard lock(mutex_);
  completed_ += amount;
  redraw_locked(false);
}

void ProgressBar::update(std::uint64_t completed) {
  std::lock_guard lock(mutex_);
  completed_ = completed;
  redraw_locked(false);
}

void ProgressBar::set_description(std::string description) {
  std::lock_guard lock(mutex_);
  options_.description = std::move(description);
}

// Neither setter redraws; the change shows at the next advance or update.
void ProgressBar::set_total(std::uint64_t total) {
  std::lock_guard lock(mutex_);
  options_.total = total;
}

std::uint64_t ProgressBar::completed() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

void ProgressBar::finish() {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  // "\r\x1b[K" returns to column 0 and erases the line; finished_ makes later calls no-ops.
  if (interactive_ && drawn_) *options_.out << "\r\x1b[K" << std::flush;
}

void ProgressBar::print_above(std::ostream& stream, std::string_view line) {
  std::lock_guard lock(mutex_);
  // Computed before wiping; the forced redraw puts the bar back below the line whatever the
  // throttle says.
  const bool shown = interactive_ && drawn_ && !finished_;
  if (shown) *options_.out << "\r\x1b[K" << std::flush;
  stream << line << '\n' << std::flush;
  if (shown) redraw_locked(true);
}

void ProgressBar::redraw_locked(bool force) {
  if (!interactive_ || finished_) return;
  double t = now();
  // Reaching the total forces a draw, so the final state appears even within the refresh interval.
  bool done = options_.total && *options_.total > 0 && completed_ >= *options_.total;
  if (!force && !done && drawn_ && t - last_draw_ < options_.refresh_interval) return;
  last_draw_ = t;
  drawn_ = true;
  // Clearing to the end of the line removes what a longer previous state left behind.
  *options_.out << '\r' << line_locked(t) << "\x1b[K" << std::flush;
}

std::string ProgressBar::line(double now) const {
  std::lock_guard lock(mutex_);
  return line_locked(now);
}

std::string ProgressBar::line_locked(double now) const {
  const double elapsed = now - started_;
  // Before any time has passed or any progress is made, the rate shows "?/s" and the ETA is the
  // placeholder.
  const bool known_rate = elapsed > 0 && completed_ > 0;
  const double rate = known_rate ? static_cast<double>(completed_) / elapsed : 0;
  const std::string rate_text = (known_rate ? one_decimal(rate) : std::string("?")) + "/s";
  const bool known_total = options_.total && *options_.total > 0;

  std::string tail;
  if (known_total) {
    const std::uint64_t total = *options_.total;
    // Clamping keeps the percentage at most 100 and total − shown from wrapping below zero; the
    // raw count is still printed.
    const std::uint64_t shown = std::min(completed_, total);
    auto percent = static_cast<unsigned>(shown * 100 / total);
    std::string pct = std::to_string(percent);
    // Pads the percentage to three characters: "  5%", " 40%", "100%".
    tail = std::string(3 - std::min<std::size_t>(3, pct.size()), ' ') + pct + "% " +
           std::to_string(completed_) + "/" + std::to_string(total) + " " + rate_text + " ETA " +
           (known_rate ? format_clock(static_cast<double>(total - shown) / rate) : format_clock(-1));
  } else {
    tail = std::to_string(completed_) + " " + rate_text + " " + format_clock(elapsed);
  }

  std::size_t width = options_.width > 0 ? options_.width : terminal_width();
  if (width == 0) width = 80;
  // The last column stays free: writing into it makes some terminals wrap, and "\r" would then
  // return to the wrong line.
  const std::size_t usable = width > 1 ? width - 1 : 1;

  std::string description = options_.description;
  const std::size_t tail_width = display_width(tail);
  std::size_t fixed = tail_width + (description.empty() ? 0 : display_width(description) + 1);
  std::size_t bar = 0;
  // One cell is kept for the space after the bar: usable 79 and fixed 40 give min(40, 38) = 38.
  if (known_total && usable > fixed + 1) bar = std::min(options_.bar_width, usable - fixed - 1);
  if (bar < kMinimumBar) bar = 0;
  // Without a bar and still too long, the description is cut to leave the tail and one space; room
  // 0 empties it, which also drops its separator.
  if (bar == 0 && fixed > usable && !description.empty()) {
    std::size_t room = usable > tail_width + 1 ? usable - tail_width - 1 : 0;
    description = truncate_cells(description, room);
  }

  std::string out;
  if (!description.empty()) out += description + " ";
  if (bar > 0) {
    const std::uint64_t total = *options_.total;
    // Rounds down, so the bar turns green only once completed reaches the total.
    auto filled = static_cast<std::size_t>(std::min(completed_, total) * bar / total);
    out += styled(repeat("━", filled), filled == bar ? "green" : "magenta");
    out += styled(repeat("─", bar - filled), "dim");
    out += ' ';
  }
  out += tail;
  return out;
}

}  // namespace orvane::term
