/*
 * Builds box-drawn text tables: add_column and add_row collect headers and cells, and every title,
 * header and cell is passed through printable() as it arrives. render() first asks column_widths
 * for one width per column, shrinking wrappable columns to fit max_width. It then draws the
 * centred title, the top rule, the header row and its rule, each body row and the bottom rule,
 * wrapping and aligning every cell to its column width. The BoxStyle decides which rules and
 * verticals appear, and all styles go through styled(), so they drop out when colour is off.
 */
#include "term/table.h"

#include <algorithm>
#include <optional>

#include "core/error.h"
#include "term/printable.h"
#include "term/style.h"
#include "term/terminal.h"

namespace orvane::term {

namespace {

// The glyphs of one horizontal rule: left corner, the line repeated across each column, the joint
// between columns, and the right corner.
struct Frame {
  const char* left;
  const char* horizontal;
  const char* cross;
  const char* right;
};

constexpr Frame kHeavyTop{"┏", "━", "┳", "┓"};
constexpr Frame kPlainTop{"┌", "─", "┬", "┐"};
constexpr Frame kHeadRule{"┡", "━", "╇", "┩"};
constexpr Frame kBottom{"└", "─", "┴", "┘"};
constexpr const char* kHeadVertical = "┃";
constexpr const char* kBodyVertical = "│";

// Drops trailing spaces only (not tabs). It is used on unframed rows and on title lines so they do
// not end in padding.
void rstrip(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

// Returns the widest run between spaces and line feeds, which is the narrowest a column can get
// without cutting a word; for example, "ab cde" gives 3. The loop runs while start <= size so the
// word after the last separator is measured too, and empty text gives 0.
std::size_t longest_word(std::string_view text) {
  std::size_t widest = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = text.size();
    widest = std::max(widest, display_width(text.substr(start, end - start)));
    start = end + 1;
  }
  return widest;
}

}  // namespace

Table::Table(std::string title) : title_(printable(title)) {}

Table& Table::add_column(Column column) {
  column.header = printable(column.header);
  columns_.push_back(std::move(column));
  return *this;
}

Table& Table::add_column(std::string_view header, std::string_view style, Justify justify, bool no_wrap) {
  return add_column(Column{std::string(header), std::string(style), justify, no_wrap, {}});
}

Table& Table::add_row(std::vector<std::string> cells) {
  if (cells.size() > columns_.size())
    throw Error("Table row has " + std::to_string(cells.size()) + " cells but the table has " +
                std::to_string(columns_.size()) + " columns");
  // Short rows are padded with empty cells so that every row has exactly one cell per column;
  // render and column_widths index cells by column without checks.
  cells.resize(columns_.size());
  for (auto& cell : cells) cell = printable(cell);  // cells hold outside text: ids, names, paths
  rows_.push_back(std::move(cells));
  return *this;
}

Table& Table::set_title(std::string title) {
  title_ = printable(title);
  return *this;
}
Table& Table::set_title_style(std::string style) {
  title_style_ = std::move(style);
  return *this;
}
Table& Table::set_header_style(std::string style) {
  header_style_ = std::move(style);
  return *this;
}
Table& Table::set_border_style(std::string style) {
  border_style_ = std::move(style);
  return *this;
}
Table& Table::set_show_header(bool show) {
  show_header_ = show;
  return *this;
}
Table& Table::set_box(BoxStyle box) {
  box_ = box;
  return *this;
}

// Natural width is a column's widest line and minimum is its longest word. For no_wrap columns,
// minimum is the natural width, and it is never below 1. The header counts only when it is shown.
std::vector<std::size_t> Table::column_widths(std::size_t max_width) const {
  const std::size_t n = columns_.size();
  std::vector<std::size_t> natural(n, 0), minimum(n, 0);
  for (std::size_t c = 0; c < n; ++c) {
    auto consider = [&](const std::string& text) {
      natural[c] = std::max(natural[c], max_line_width(text));
      minimum[c] = std::max(minimum[c], longest_word(text));
    };
    if (show_header_) consider(columns_[c].header);
    for (const auto& row : rows_) consider(row[c]);
    if (columns_[c].no_wrap) minimum[c] = natural[c];
    minimum[c] = std::max<std::size_t>(minimum[c], 1);
  }
  std::vector<std::size_t> widths = natural;
  if (max_width == 0) return widths;

  // Each cell takes one padding space on each side, and every style but none also adds n+1
  // separators. For example, three framed columns cost 10 cells, so max_width 80 leaves 70 for
  // text.
  const std::size_t overhead = box_ == BoxStyle::none ? 2 * n : 3 * n + 1;
  // If not even one cell per column fits, available becomes n, so widths still shrink toward 1
  // instead of the subtraction underflowing.
  const std::size_t available = max_width > overhead + n ? max_width - overhead : n;
  std::size_t total = 0;
  for (auto w : widths) total += w;

  // Narrow the widest wrappable column one cell at a time: first down to its longest word, then,
  // if the table still does not fit, cutting words.
  for (int pass = 0; pass < 2 && total > available; ++pass) {
    while (total > available) {
      std::optional<std::size_t> pick;
      for (std::size_t c = 0; c < n; ++c) {
        if (columns_[c].no_wrap) continue;
        std::size_t floor = pass == 0 ? minimum[c] : 1;
        if (widths[c] <= floor) continue;
        // Strict > keeps the leftmost of equally wide columns: widths {8, 8} lose a cell from the
        // first column, then from the second.
        if (!pick || widths[c] > widths[*pick]) pick = c;
      }
      // Every wrappable column is at its floor, or all columns are no_wrap. The pass ends, and the
      // table may stay wider than available.
      if (!pick) break;
      --widths[*pick];
      --total;
    }
  }
  return widths;
}

std::string Table::render(std::size_t max_width) const {
  // fit_terminal becomes the terminal width, which can be 0 when nothing reports one, and 0 skips
  // all narrowing.
  if (max_width == fit_terminal) max_width = terminal_width();
  if (columns_.empty()) return "";
  const std::size_t n = columns_.size();
  const auto widths = column_widths(max_width);
  const bool framed = box_ == BoxStyle::heavy_head;

  // Total drawn width is each column's text plus two padding cells, plus n+1 separators unless box
  // is none. The title is centred across this width.
  std::size_t table_width = box_ == BoxStyle::none ? 0 : n + 1;
  for (auto w : widths) table_width += w + 2;

  auto border = [&](std::string_view text) { return styled(text, border_style_); };
  auto rule = [&](const Frame& frame) {
    std::string line = frame.left;
    for (std::size_t c = 0; c < n; ++c) {
      line += repeat(frame.horizontal, widths[c] + 2);
      line += c + 1 < n ? frame.cross : frame.right;
    }
    return border(line) + "\n";
  };
  auto draw_row = [&](const std::vector<std::string>& cells, bool header) {
    std::vector<std::vector<std::string>> lines(n);
    std::size_t height = 1;
    for (std::size_t c = 0; c < n; ++c) {
      // no_wrap cells are wrapped at width 0 rather than their column width. The row is as tall as
      // its tallest cell, and shorter cells get blank lines below.
      lines[c] = wrap_cells(cells[c], columns_[c].no_wrap ? 0 : widths[c]);
      height = std::max(height, lines[c].size());
    }
    const std::string vertical = border(header ? kHeadVertical : kBodyVertical);
    std::string out;
    for (std::size_t i = 0; i < height; ++i) {
      std::string line;
      if (framed)
        line += vertical;
      else if (box_ == BoxStyle::simple)
        line += ' ';
      for (std::size_t c = 0; c < n; ++c) {
        const auto& column = columns_[c];
        const std::string& style =
            header ? (column.header_style.empty() ? header_style_ : column.header_style) : column.style;
        // Text is styled before it is aligned, so the padding stays outside the escapes. A
        // column's own header_style wins over the table's.
        std::string text = i < lines[c].size() ? styled(lines[c][i], style) : std::string();
        line += ' ';
        line += align_cells(text, widths[c], column.justify);
        line += ' ';
        if (framed)
          line += vertical;
        else if (box_ == BoxStyle::simple)
          line += ' ';
      }
      if (!framed) rstrip(line);
      out += line;
      out += '\n';
    }
    return out;
  };

  std::string out;
  if (!title_.empty()) {
    // The title wraps to max_width, not to the table width, and each of its lines is centred and
    // then trimmed.
    for (const auto& line : wrap_cells(title_, max_width)) {
      std::string centred = align_cells(styled(line, title_style_), table_width, Justify::center);
      rstrip(centred);
      out += centred + "\n";
    }
  }
  // Without a header, the frame opens with the light top rule, since the heavy rule is only used
  // around the header.
  if (framed) out += rule(show_header_ ? kHeavyTop : kPlainTop);
  if (show_header_) {
    std::vector<std::string> headers;
    for (const auto& column : columns_) headers.push_back(column.header);
    out += draw_row(headers, true);
    if (framed) {
      out += rule(kHeadRule);
    } else if (box_ == BoxStyle::simple) {
      // The simple style draws one light rule after a leading space, two cells shorter than
      // table_width.
      out += " " + border(repeat("─", table_width - 2)) + "\n";
    }
  }
  for (const auto& row : rows_) out += draw_row(row, false);
  if (framed) out += rule(kBottom);
  return out;
}

}  // namespace orvane::term
