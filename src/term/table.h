#pragma once
/// Titled tables drawn with box characters:
///
///            Discovery Summary
///   ┏━━━━━━━━━━━━━━━┳━━━━━━━━━━━━┓
///   ┃ Metric        ┃ Value      ┃
///   ┡━━━━━━━━━━━━━━━╇━━━━━━━━━━━━┩
///   │ Database Type │ postgresql │
///   └───────────────┴────────────┘
///
/// Widths are measured in terminal cells, so emoji and CJK text line up. Styles only take effect
/// while colour_enabled().
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "term/layout.h"

namespace orvane::term {

/// How a table's frame is drawn.
enum class BoxStyle {
  heavy_head,  ///< full frame, heavy lines around the header
  simple,      ///< no frame; one light rule under the header
  none,        ///< no lines at all, cells separated by their padding
};

/// One column: header text and how its cells are drawn.
struct Column {
  std::string header{};
  std::string style{};  ///< style spec of the body cells ("cyan"); empty for none
  Justify justify = Justify::left;
  bool no_wrap = false;        ///< never wrap this column's cells, even when the table is too wide
  std::string header_style{};  ///< overrides the table's header style when not empty
};

/// A table built column by column and row by row, rendered to text.
class Table {
 public:
  Table() = default;
  /// A table with a title centred above it.
  explicit Table(std::string title);

  /// Adds a column; returns the table for chaining.
  Table& add_column(Column column);
  Table& add_column(std::string_view header, std::string_view style = {}, Justify justify = Justify::left,
                    bool no_wrap = false);
  /// Adds a row; missing trailing cells are empty. Cells may hold line feeds; other control
  /// characters, escape sequences included, are shown as "\u001b"-style text.
  /// Throws orvane::Error when the row has more cells than the table has columns.
  Table& add_row(std::vector<std::string> cells);

  Table& set_title(std::string title);
  /// Style of the title (default "italic").
  Table& set_title_style(std::string style);
  /// Style of every header cell (default "bold").
  Table& set_header_style(std::string style);
  /// Style of the frame lines (default none).
  Table& set_border_style(std::string style);
  /// Whether the header row is drawn (default true).
  Table& set_show_header(bool show);
  Table& set_box(BoxStyle box);

  std::size_t column_count() const { return columns_.size(); }
  std::size_t row_count() const { return rows_.size(); }

  /// render()'s default width: terminal_width() at the time of rendering.
  static constexpr std::size_t fit_terminal = static_cast<std::size_t>(-1);

  /// The table as lines each ending in a line feed. With `max_width` > 0, wrappable columns are
  /// narrowed (text wrapped between words) until the table fits; 0 means no limit. A table
  /// without columns renders as "".
  std::string render(std::size_t max_width = fit_terminal) const;

 private:
  std::vector<std::size_t> column_widths(std::size_t max_width) const;

  std::string title_;
  std::string title_style_ = "italic";
  std::string header_style_ = "bold";
  std::string border_style_;
  bool show_header_ = true;
  BoxStyle box_ = BoxStyle::heavy_head;
  std::vector<Column> columns_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace orvane::term
