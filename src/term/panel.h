#pragma once
/// Boxed panels with rounded corners, an optional title in the top edge and subtitle in the
/// bottom edge:
///
///   ╭─ Summary ─╮
///   │ 3 tables  │
///   ╰───────────╯
#include <cstddef>
#include <string>

namespace orvane::term {

/// A panel around (possibly multi-line, possibly styled) text, rendered to text.
class Panel {
 public:
  explicit Panel(std::string content);

  /// Text centred in the top edge.
  Panel& set_title(std::string title);
  /// Text centred in the bottom edge.
  Panel& set_subtitle(std::string subtitle);
  /// Style of the frame, title and subtitle (default none).
  Panel& set_border_style(std::string style);
  /// Total width in cells including the frame; 0 (the default) fits the panel to its content,
  /// title and subtitle. Content wider than the panel is wrapped; a title too long is cut.
  Panel& set_width(std::size_t width);

  /// render()'s default width: terminal_width() at the time of rendering.
  static constexpr std::size_t fit_terminal = static_cast<std::size_t>(-1);

  /// The panel as lines each ending in a line feed. `max_width` > 0 caps the total width; 0
  /// means no limit.
  std::string render(std::size_t max_width = fit_terminal) const;

 private:
  std::string content_;
  std::string title_;
  std::string subtitle_;
  std::string border_style_;
  std::size_t width_ = 0;
};

}  // namespace orvane::term
