#include "term/panel.h"

#include <algorithm>

#include "term/layout.h"
#include "term/style.h"
#include "term/terminal.h"

namespace orvane::term {

namespace {

// One horizontal edge of `span` cells between two corners, with `label` centred in it.
std::string edge(std::string_view left, std::string_view right, std::size_t span, std::string_view label,
                 const std::string& style) {
  std::string line(left);
  if (label.empty() || span < 4) {
    line += repeat("─", span);
  } else {
    std::string text = " " + truncate_cells(label, span - 4) + " ";
    std::size_t rest = span - display_width(text);
    std::size_t before = rest / 2;
    line += repeat("─", before) + text + repeat("─", rest - before);
  }
  line += right;
  return styled(line, style) + "\n";
}

}  // namespace

Panel::Panel(std::string content) : content_(std::move(content)) {}

Panel& Panel::set_title(std::string title) {
  title_ = std::move(title);
  return *this;
}
Panel& Panel::set_subtitle(std::string subtitle) {
  subtitle_ = std::move(subtitle);
  return *this;
}
Panel& Panel::set_border_style(std::string style) {
  border_style_ = std::move(style);
  return *this;
}
Panel& Panel::set_width(std::size_t width) {
  width_ = width;
  return *this;
}

std::string Panel::render(std::size_t max_width) const {
  if (max_width == fit_terminal) max_width = terminal_width();
  // Inner width: the content area between "│ " and " │".
  std::size_t inner = 0;
  if (width_ > 0) {
    inner = width_ > 4 ? width_ - 4 : 1;
  } else {
    inner = max_line_width(content_);
    // A title needs a space on each side and at least one rule cell on each side.
    if (!title_.empty()) inner = std::max(inner, display_width(title_) + 2);
    if (!subtitle_.empty()) inner = std::max(inner, display_width(subtitle_) + 2);
  }
  if (max_width > 0 && inner + 4 > max_width) inner = max_width > 4 ? max_width - 4 : 1;

  const std::string vertical = styled("│", border_style_);
  std::string out = edge("╭", "╮", inner + 2, title_, border_style_);
  for (const auto& line : wrap_cells(content_, inner))
    out += vertical + " " + align_cells(line, inner, Justify::left) + " " + vertical + "\n";
  out += edge("╰", "╯", inner + 2, subtitle_, border_style_);
  return out;
}

}  // namespace orvane::term
