#include "progress/cli_listener.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/text.h"
#include "term/style.h"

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
  return {"", ""};
}

constexpr const char* kTimestampStyle = "dim white";
constexpr const char* kToolStyle = "bold magenta";

std::string rule() {
  std::string line;
  for (int i = 0; i < 40; ++i) line += "━";
  return line;
}

std::string value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_float()) return text::shortest(value.get<double>());
  return value.dump();
}

}  // namespace

std::string format_elapsed(double seconds) {
  if (seconds < 60) return text::fixed(seconds, 1) + "s";
  double minutes = std::floor(seconds / 60);
  return std::to_string(static_cast<long long>(minutes)) + "m " + text::fixed(seconds - minutes * 60, 1) +
         "s";
}

CLIProgressListener::CLIProgressListener(bool show_timestamps, bool show_debug, std::ostream& out)
    : show_timestamps_(show_timestamps), show_debug_(show_debug), out_(out) {}

void CLIProgressListener::on_start(const ToolContext& context) {
  context_ = context;
  out_ << "\n";
  out_ << term::styled(term::styled(text::upper(context.tool), kToolStyle) + " v" + context.version, "bold")
       << "\n";
  if (context.provider) out_ << term::styled("Provider: " + text::upper(*context.provider), "dim") << "\n";
  out_ << rule() << "\n";
  out_.flush();
}

void CLIProgressListener::handle(const ProgressEvent& event) {
  if (event.level == EventLevel::debug && !show_debug_) return;
  ++counts_[event.level];
  print_event(event);
}

void CLIProgressListener::print_event(const ProgressEvent& event) {
  LevelLook look = look_of(event.level);
  std::vector<std::string> pieces;
  if (show_timestamps_)
    pieces.push_back(term::styled(format_local(event.timestamp, "%H:%M:%S"), kTimestampStyle));
  pieces.push_back(term::styled(look.icon, look.style));
  pieces.push_back(term::styled(event.message, look.style));
  out_ << text::join(pieces, " ") << "\n";

  if (event.children) {
    const auto& children = *event.children;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const char* branch = i + 1 == children.size() ? "└─" : "├─";
      out_ << term::styled(std::string(9, ' ') + branch + " " + children[i], "dim") << "\n";
    }
  }
  if (event.details && event.details->is_object() &&
      (event.level == EventLevel::success || event.level == EventLevel::error)) {
    for (const auto& [key, value] : event.details->items()) {
      if (key == "current" || key == "total") continue;
      out_ << term::styled(std::string(9, ' ') + key + ": " + value_text(value), "dim") << "\n";
    }
  }
  out_.flush();
}

void CLIProgressListener::on_finish(bool success, double elapsed, const std::optional<std::string>& message) {
  summary(success ? term::styled("✓ Complete", look_of(EventLevel::success).style)
                  : term::styled("✗ Failed", look_of(EventLevel::error).style),
          elapsed, message);
}

void CLIProgressListener::on_cancel(double elapsed, const std::optional<std::string>& message) {
  summary(term::styled("⚠ Cancelled", look_of(EventLevel::warning).style), elapsed, message);
}

void CLIProgressListener::summary(const std::string& status, double elapsed,
                                  const std::optional<std::string>& message) {
  out_ << rule() << "\n";
  std::vector<std::string> counts;
  auto add_count = [&](EventLevel level, const char* noun) {
    if (int n = counts_[level])
      counts.push_back(term::styled(std::to_string(n) + " " + noun, look_of(level).style));
  };
  add_count(EventLevel::success, "succeeded");
  add_count(EventLevel::warning, "warnings");
  add_count(EventLevel::error, "errors");
  out_ << status << " in " << format_elapsed(elapsed);
  if (!counts.empty()) out_ << " (" << text::join(counts, ", ") << ")";
  out_ << "\n";
  if (message) out_ << "\n" << *message << "\n";
  out_ << "\n";
  out_.flush();
}

}  // namespace orvane::progress
