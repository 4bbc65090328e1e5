/*
 * These tests check the terminal-cell helpers. wrap_cells breaks text into lines of at most a
 * given number of cells and carries ANSI styles across breaks. align_cells pads to a width by
 * side, and truncate_cells cuts with an ellipsis; wide characters count as two cells.
 */
#include "term/layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "term/style.h"

namespace orvane::term {
namespace {

TEST(WrapCellsTest, BreaksBetweenWordsAndCutsLongWords) {
  struct Row {
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
  };
  // Width 0 disables wrapping, and a word longer than the width is cut into width-sized pieces. An
  // embedded newline forces a break, two-cell characters fit two per line at width 4, and repeated
  // spaces inside a line are kept.
  const std::vector<Row> rows = {
      {"", 5, {""}},
      {"alpha beta gamma", 10, {"alpha beta", "gamma"}},
      {"alpha beta", 0, {"alpha beta"}},
      {"a\nb c", 1, {"a", "b", "c"}},
      {"abcdefgh", 3, {"abc", "def", "gh"}},
      {"中文字", 4, {"中文", "字"}},
      {"one  two", 20, {"one  two"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(wrap_cells(row.text, row.width), row.lines);
  }
}

// The open style is closed at each line end and reopened at the next line's start, so each line
// renders correctly on its own.
TEST(WrapCellsTest, ReopensStylesAcrossLines) {
  EXPECT_EQ(wrap_cells("\x1b[32mgreen text\x1b[0m", 5),
            (std::vector<std::string>{"\x1b[32mgreen\x1b[0m", "\x1b[32mtext\x1b[0m"}));
}

TEST(AlignCellsTest, PadsBySide) {
  EXPECT_EQ(align_cells("ab", 5, Justify::left), "ab   ");
  EXPECT_EQ(align_cells("ab", 5, Justify::right), "   ab");
  // Centering puts the odd spare cell on the right: 3 spare gives 1 left and 2 right. ✅ takes two
  // cells, so width 4 leaves one each side.
  EXPECT_EQ(align_cells("ab", 5, Justify::center), " ab  ");
  EXPECT_EQ(align_cells("✅", 4, Justify::center), " ✅ ");
  // The ellipsis uses one of the four cells, leaving three characters.
  EXPECT_EQ(truncate_cells("abcdef", 4), "abc…");
  EXPECT_EQ(truncate_cells("abc", 4), "abc");
}

}  // namespace
}  // namespace orvane::term
