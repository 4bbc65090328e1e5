/*
 * Prints a titled table drawn with box-drawing characters: a heavy-line header and a light-line
 * body, columns sized to their widest cell and coloured cyan and green in turn.
 */
#include "data/summary_table.h"

#include <algorithm>

#include "term/style.h"

namespace orvane::data {
namespace {

std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

void print_summary_table(std::ostream& out, const std::string& title, const std::vector<std::string>& headers,
                         const std::vector<std::vector<std::string>>& rows) {
  const char* styles[] = {"cyan", "green"};
  std::vector<std::size_t> widths(headers.size(), 0);
  // Column count comes from the headers; cells past it are never printed, and short rows are
  // padded with empty cells.
  for (std::size_t c = 0; c < headers.size(); ++c) {
    widths[c] = term::display_width(headers[c]);
    for (const auto& row : rows) {
      if (c < row.size()) widths[c] = std::max(widths[c], term::display_width(row[c]));
    }
  }
  std::size_t inner = 0;
  // Each column takes its width plus two spaces and one border, less the final border: widths 4
  // and 6 give 7 + 9 − 1 = 15, the span between the outer borders.
  for (auto w : widths) inner += w + 3;
  inner = inner > 0 ? inner - 1 : 0;
  const std::size_t title_width = term::display_width(title);
  const std::size_t left = inner > title_width ? (inner - title_width) / 2 : 0;
  // The extra space accounts for the left border, so the title is centred over the table's
  // interior; a title wider than the table starts at that border.
  out << std::string(left + 1, ' ') << term::styled(title, "italic") << "\n";
  auto line = [&](const char* l, const char* fill, const char* m, const char* r) {
    out << l;
    for (std::size_t c = 0; c < widths.size(); ++c) out << repeat(fill, widths[c] + 2) << (c + 1 < widths.size() ? m : r);
    out << "\n";
  };
  auto cells = [&](const std::vector<std::string>& row, bool header) {
    out << (header ? "┃" : "│");
    for (std::size_t c = 0; c < widths.size(); ++c) {
      const std::string text = c < row.size() ? row[c] : "";
      // Padding uses display width, so wide or styled characters still line up under the borders.
      const std::string padded = term::pad_cells(text, widths[c]);
      out << " " << (header ? term::styled(padded, "bold") : term::styled(padded, styles[c % 2])) << (header ? " ┃" : " │");
    }
    out << "\n";
  };
  line("┏", "━", "┳", "┓");
  cells(headers, true);
  line("┡", "━", "╇", "┩");
  for (const auto& row : rows) cells(row, false);
  line("└", "─", "┴", "┘");
}

}  // namespace orvane::data
