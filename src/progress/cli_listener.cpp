/*
 * Renders emitter events on a terminal. handle filters events by level and counts each one it
 * keeps. It then either redraws the single live progress bar or ends the bar and prints a line,
 * sending non-result warnings and errors to the error stream and everything else to the output
 * stream. on_start prints the header, and on_finish or on_cancel close the bar and print a summary
 * built from the counts. While a bar exists the global log writer prints above it, and end_bar
 * removes that writer before destroying the bar.
 */
#include "progress/cli_listener.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text.h"
#include "term/printable.h"
#include "term/progress_bar.h"
#include "term/style.h"
#include "term/terminal.h"

namespace orvane::progress {
namespace {

struct LevelLook {
  const char* style;
  const char* icon;
};

LevelLook look_of(EventLevel level) {
  switch (level) {
    case EventLevel::debug:
      return {"dim", "·"};
    case EventLevel::info:
      return {"dim cyan", "→"};
    case EventLevel::success:
      return {"bold green", "✓"};
    case EventLevel::warning:
      return {"bold yellow", "⚠"};
    case EventLevel::error:
      return {"bold red", "✗"};
  }
  // Reached only if `level` holds a value outside the enumerators, giving no style and no icon.
  return {"", ""};
}

constexpr const char* kTimestampStyle = "dim white";
constexpr const char* kToolStyle = "bold magenta";

std::string rule() {
  std::string line;
  // Forty heavy box-drawing characters; each is several bytes, so the string is longer than 40
  // bytes.
  for (int i = 0; i < 40; ++i) line += "━";
  return line;
}

// Event texts carry ids and names from documents and services; they are shown with their
// control characters made visible (the log file keeps them exactly).
std::string shown(std::string_view text) { return term::printable(text); }

std::string value_text(const Json& value) {
  if (value.is_string()) return shown(value.get<std::string>());
  // Floats use their shortest text and other non-strings their JSON dump, so only strings appear
  // without quotes.
  if (value.is_number_float()) return text::shortest(value.get<double>());
  return value.dump();
}

}  // namespace

std::string format_elapsed(double seconds) {
  // Below 60 seconds one decimal is shown; otherwise whole minutes plus the remainder, so 125.3
  // gives "2m 5.3s".
  if (seconds < 60) return text::fixed(seconds, 1) + "s";
  double minutes = std::floor(seconds / 60);
  return std::to_string(static_cast<long long>(minutes)) + "m " + text::fixed(seconds - minutes * 60, 1) +
         "s";
}

// A null pointer selects the default stream. The references bind to these streams, so the streams
// must outlive the listener.
CLIProgressListener::CLIProgressListener(bool show_timestamps, bool show_debug, std::ostream* out,
                                         std::ostream* err)
    : show_timestamps_(show_timestamps),
      show_debug_(show_debug),
      out_(out != nullptr ? *out : term::human_out()),
      err_(err != nullptr ? *err : std::cerr) {}

// Ending the bar here also clears the log writer that points at it.
CLIProgressListener::~CLIProgressListener() { end_bar(); }

std::shared_ptr<CLIProgressListener> CLIProgressListener::problems_only(std::ostream* err,
                                                                        std::ostream* out) {
  auto listener = std::make_shared<CLIProgressListener>(false, false, out, err);
  // The constructor takes no such flag, so it is set afterwards; handle, on_start and the end
  // callbacks read it.
  listener->problems_only_ = true;
  return listener;
}

void CLIProgressListener::on_start(const ToolContext& context) {
  context_ = context;
  // context_ is stored even in problems-only mode, but only full mode prints the header.
  if (problems_only_) return;
  out_ << "\n";
  out_ << term::styled(
              term::styled(shown(text::upper(context.tool)), kToolStyle) + " v" + shown(context.version),
              "bold")
       << "\n";
  if (context.provider)
    out_ << term::styled("Provider: " + shown(text::upper(*context.provider)), "dim") << "\n";
  out_ << rule() << "\n";
  out_.flush();
}

void CLIProgressListener::handle(const ProgressEvent& event) {
  // Filtering comes before counting, so hidden debug events and, in problems-only mode,
  // non-problem events leave the summary counts untouched.
  if (event.level == EventLevel::debug && !show_debug_) return;
  bool problem = event.level == EventLevel::warning || event.level == EventLevel::error;
  if (problems_only_ && !problem) return;
  ++counts_[event.level];
  // Only non-problem events may redraw the bar; a warning or error always ends it and prints a
  // line.
  if (!problem && draw_on_bar(event)) return;
  end_bar();
  // Findings (events marked result) stay on the output stream whatever their level; only
  // non-result problems go to err_.
  if (problem && !event.result) {
    out_.flush();  // keeps the two streams in order on a shared terminal
    // No time stamp on the error stream: callers capture it and compare or show it as is.
    print_event(event, err_, false);
  } else {
    // Flushing err_ first keeps earlier error lines ahead of this result on a shared terminal.
    if (event.result) err_.flush();
    print_event(event, out_, show_timestamps_);
  }
}

// An explicit set_live_bar wins; otherwise the bar is live only when standard output is a
// terminal.
bool CLIProgressListener::live() const { return live_bar_.value_or(term::stdout_is_terminal()); }

bool CLIProgressListener::draw_on_bar(const ProgressEvent& event) {
  // Falls back to a plain line unless the event carries progress, object details with numeric
  // current and total, and a live output.
  if (!event.progress || !event.details || !event.details->is_object() || !live()) return false;
  const Json& details = *event.details;
  if (!details.contains("current") || !details.contains("total") || !details["current"].is_number() ||
      !details["total"].is_number())
    return false;
  // A negative total becomes 0 and current is clamped into [0, total], so current 12 of total 10
  // draws 10 of 10.
  const double total = std::max(0.0, details["total"].get<double>());
  const double current = std::clamp(details["current"].get<double>(), 0.0, total);
  draw(event.message, static_cast<std::uint64_t>(current), static_cast<std::uint64_t>(total));
  return true;
}

void CLIProgressListener::on_live_progress(const LiveProgress& progress) {
  if (problems_only_ || !live()) return;
  // current is capped at total only when a total is known; with total 0, current passes unchanged.
  draw(progress.message, progress.total > 0 ? std::min(progress.current, progress.total) : progress.current,
       progress.total);
}

bool CLIProgressListener::print_above_live(std::ostream& stream, const std::string& line) {
  // Without a bar the emitter prints the line itself.
  if (!bar_) return false;
  bar_->print_above(stream, line);
  return true;
}

void CLIProgressListener::draw(const std::string& message, std::uint64_t current, std::uint64_t total) {
  // A new bar draws its first state at once, so it starts with this description and total.
  if (!bar_) {
    // interactive is forced on because draw is reached only after live() has held.
    bar_ = std::make_unique<term::ProgressBar>(term::ProgressBarOptions{
        .description = shown(message), .total = total, .out = &out_, .interactive = true});
    // Warnings logged while the bar is up (by worker threads too) print above it.
    set_log_writer([bar = bar_.get(), &err = err_](const std::string& text) { bar->print_above(err, text); });
  }
  // Later calls update the existing bar, so one bar serves successive progress messages.
  bar_->set_description(shown(message));
  bar_->set_total(total);
  bar_->update(current);
}

void CLIProgressListener::end_bar() {
  if (!bar_) return;
  // The writer holds a raw pointer to the bar, so it is cleared before finish and reset destroy
  // the bar.
  set_log_writer({});
  bar_->finish();
  bar_.reset();
}

void CLIProgressListener::print_event(const ProgressEvent& event, std::ostream& out, bool timestamp) {
  LevelLook look = look_of(event.level);
  std::vector<std::string> pieces;
  if (timestamp) pieces.push_back(term::styled(format_local(event.timestamp, "%H:%M:%S"), kTimestampStyle));
  pieces.push_back(term::styled(look.icon, look.style));
  pieces.push_back(term::styled(shown(event.message), look.style));
  out << text::join(pieces, " ") << "\n";

  if (event.children) {
    const auto& children = *event.children;
    for (std::size_t i = 0; i < children.size(); ++i) {
      // The last child gets a corner and the others a tee, indented nine spaces under the event
      // line.
      const char* branch = i + 1 == children.size() ? "└─" : "├─";
      out << term::styled(std::string(9, ' ') + branch + " " + shown(children[i]), "dim") << "\n";
    }
  }
  // Details are listed only for success and error events; current and total are skipped because
  // they belong to the bar.
  if (event.details && event.details->is_object() &&
      (event.level == EventLevel::success || event.level == EventLevel::error)) {
    for (const auto& [key, value] : event.details->items()) {
      if (key == "current" || key == "total") continue;
      out << term::styled(std::string(9, ' ') + shown(key) + ": " + value_text(value), "dim") << "\n";
    }
  }
  out.flush();
}

void CLIProgressListener::on_finish(bool success, double elapsed, const std::optional<std::string>& message) {
  end_bar();
  if (problems_only_) return;
  summary(success ? term::styled("✓ Complete", look_of(EventLevel::success).style)
                  : term::styled("✗ Failed", look_of(EventLevel::error).style),
          elapsed, message);
}

void CLIProgressListener::on_cancel(double elapsed, const std::optional<std::string>& message) {
  end_bar();
  if (problems_only_) return;
  summary(term::styled("⚠ Cancelled", look_of(EventLevel::warning).style), elapsed, message);
}

void CLIProgressListener::summary(const std::string& status, double elapsed,
                                  const std::optional<std::string>& message) {
  out_ << rule() << "\n";
  std::vector<std::string> counts;
  // operator[] inserts a zero for levels never seen, and levels with a zero count are left out of
  // the summary.
  auto add_count = [&](EventLevel level, const char* noun) {
    if (int n = counts_[level])
      counts.push_back(term::styled(std::to_string(n) + " " + noun, look_of(level).style));
  };
  add_count(EventLevel::success, "succeeded");
  add_count(EventLevel::warning, "warnings");
  add_count(EventLevel::error, "errors");
  // For example: "✓ Complete in 4.2s (3 succeeded, 1 warnings)".
  out_ << status << " in " << format_elapsed(elapsed);
  if (!counts.empty()) out_ << " (" << text::join(counts, ", ") << ")";
  out_ << "\n";
  if (message) out_ << "\n" << shown(*message) << "\n";
  out_ << "\n";
  out_.flush();
}

}  // namespace orvane::progress
