/*
 * Tests the box-drawn table renderer. Columns and rows are added through chained calls, and render
 * then lays them out for a given width: 0 gives the natural width, and no argument takes a default
 * width. SetUp turns colour off so the expected strings hold no escapes. Tests that turn colour on
 * set it back off at their end, because the switch outlives each test.
 */
#include "term/table.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "temp_dir.h"
#include "term/style.h"
#include "term/terminal.h"

namespace orvane::term {
namespace {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { set_colour_enabled(false); }
};

TEST_F(TableTest, RendersTitledTableWithHeavyHeader) {
  Table table("Discovery Summary");
  table.add_column("Metric", "cyan").add_column("Value", "green");
  table.add_row({"Database Type", "postgresql"}).add_row({"Total Rows", "50,000,000"});
  // The title is centred over the table: the table is 1 + 15 + 1 + 12 + 1 = 30 cells, the title is
  // 17, and (30 - 17) / 2 rounds down to 6 leading spaces.
  EXPECT_EQ(table.render(0),
            "      Discovery Summary\n"
            "┏━━━━━━━━━━━━━━━┳━━━━━━━━━━━━┓\n"
            "┃ Metric        ┃ Value      ┃\n"
            "┡━━━━━━━━━━━━━━━╇━━━━━━━━━━━━┩\n"
            "│ Database Type │ postgresql │\n"
            "│ Total Rows    │ 50,000,000 │\n"
            "└───────────────┴────────────┘\n");
}

TEST_F(TableTest, AlignsWideCharactersAndJustifiesColumns) {
  Table table;
  table.add_column({.header = "Service", .style = "cyan", .no_wrap = true});
  table.add_column({.header = "Size", .justify = Justify::right});
  table.add_column({.header = "Deps", .justify = Justify::center});
  table.add_row({"✅ 中文", "1,200 LOC", "3"}).add_row({"🗄️ db", "80 LOC", "12"});
  // Widths come from display_width, not bytes: "✅ 中文" is 2 + 1 + 4 = 7 cells, so it lines up with
  // the other rows. Right-justified Size pads on the left, and centred Deps splits the leftover
  // with the odd space going right, so "3" in four cells becomes " 3  ".
  EXPECT_EQ(table.render(0),
            "┏━━━━━━━━━┳━━━━━━━━━━━┳━━━━━━┓\n"
            "┃ Service ┃      Size ┃ Deps ┃\n"
            "┡━━━━━━━━━╇━━━━━━━━━━━╇━━━━━━┩\n"
            "│ ✅ 中文 │ 1,200 LOC │  3   │\n"
            "│ 🗄️ db   │    80 LOC │  12  │\n"
            "└─────────┴───────────┴──────┘\n");
}

TEST_F(TableTest, WrapsWideColumnsButNotNoWrapOnes) {
  Table table;
  table.add_column({.header = "Key", .no_wrap = true});
  table.add_column("Note");
  // The note wraps at spaces, and since no two words fit in six cells each word takes its own
  // line; the Key cell stays blank on the extra lines.
  table.add_row({"region-name", "alpha beta gamma delta"});
  // 24 cells: "Key" keeps 11 cells, "Note" gets 24 - 7 - 11 = 6.
  EXPECT_EQ(table.render(24),
            "┏━━━━━━━━━━━━━┳━━━━━━━━┓\n"
            "┃ Key         ┃ Note   ┃\n"
            "┡━━━━━━━━━━━━━╇━━━━━━━━┩\n"
            "│ region-name │ alpha  │\n"
            "│             │ beta   │\n"
            "│             │ gamma  │\n"
            "│             │ delta  │\n"
            "└─────────────┴────────┘\n");
}

TEST_F(TableTest, DefaultWidthFollowsColumnsWhenNotATerminal) {
  // The check relies on COLUMNS setting the default width, which this test expects only when
  // standard output is not a terminal.
  if (stdout_is_terminal()) GTEST_SKIP() << "standard output is a terminal";
  Table table;
  table.add_column("Key").add_column("Note");
  table.add_row({"region", "alpha beta gamma delta"});
  // COLUMNS stays set for the rest of the scope, and 20 cells is narrower than the unwrapped
  // 35-cell table, so render() differs from render(0).
  testing::ScopedEnv columns("COLUMNS", "20");
  EXPECT_EQ(table.render(), table.render(20));
  EXPECT_NE(table.render(), table.render(0));
}

// A hidden header does not widen its column.
TEST_F(TableTest, SimpleAndBarelessModesAndHiddenHeader) {
  Table table;
  table.add_column("Name").add_column("Count", "", Justify::right);
  table.add_row({"alpha", "7"}).add_row({"b", "12"});

  // Simple mode drops the frame and the column bars, keeps a space where each bar stood, and draws
  // a single rule under the header.
  table.set_box(BoxStyle::simple);
  EXPECT_EQ(table.render(0),
            "  Name    Count\n"
            " ───────────────\n"
            "  alpha       7\n"
            "  b          12\n");

  table.set_box(BoxStyle::none).set_show_header(false);
  EXPECT_EQ(table.render(0),
            " alpha   7\n"
            " b      12\n");

  // With the header hidden, heavy_head draws only light lines, because the heavy lines belong to
  // the header rows.
  table.set_box(BoxStyle::heavy_head);
  EXPECT_EQ(table.render(0),
            "┌───────┬────┐\n"
            "│ alpha │  7 │\n"
            "│ b     │ 12 │\n"
            "└───────┴────┘\n");
}

TEST_F(TableTest, EmptyTableAndMultiLineCells) {
  Table empty("T");
  empty.add_column("A");
  // A table with no rows still closes right under the header rule, and the one-cell title sits (5
  // - 1) / 2 = 2 cells in over the five-cell table.
  EXPECT_EQ(empty.render(0), "  T\n┏━━━┓\n┃ A ┃\n┡━━━┩\n└───┘\n");

  Table lines;
  lines.add_column("A").add_column("B");
  // A line feed inside a cell starts a new line of the same row, and the other cells are blank on
  // that line.
  lines.add_row({"one\ntwo", "x"});
  EXPECT_EQ(lines.render(0),
            "┏━━━━━┳━━━┓\n┃ A   ┃ B ┃\n┡━━━━━╇━━━┩\n│ one │ x │\n│ two │   │\n└─────┴───┘\n");
  // A row with more cells than there are columns throws Error.
  EXPECT_THROW(lines.add_row({"1", "2", "3"}), Error);
}

// A cell holds outside text; its escape sequences are shown, not sent, even with colour on.
TEST_F(TableTest, ControlCharactersInCellsAreShown) {
  // Colour is on to show that cell escapes are rendered as text even when styling is allowed, and
  // the title and header styles are cleared so no real escapes appear.
  set_colour_enabled(true);
  Table table("T\x1b]0;x\x07");
  table.set_title_style("");
  table.set_header_style("");
  table.add_column("Id\r");
  table.add_row({"i-1\x1b[2J\nnext"});
  EXPECT_EQ(table.render(0),
            "T\\u001b]0;x\\u0007\n"
            "┏━━━━━━━━━━━━━━┓\n"
            "┃ Id\\u000d     ┃\n"
            "┡━━━━━━━━━━━━━━┩\n"
            "│ i-1\\u001b[2J │\n"
            "│ next         │\n"
            "└──────────────┘\n");
  set_colour_enabled(false);
}

TEST_F(TableTest, StylesOnlyWithColour) {
  set_colour_enabled(true);
  Table table;
  table.set_header_style("bold magenta");
  table.add_column("K", "cyan");
  table.add_row({"v"});
  // The header style wraps only the header text and the column style wraps only body cells, so
  // padding and borders stay plain.
  EXPECT_EQ(table.render(0), "┏━━━┓\n┃ \x1b[1;35mK\x1b[0m ┃\n┡━━━┩\n│ \x1b[36mv\x1b[0m │\n└───┘\n");
  set_colour_enabled(false);
}

}  // namespace
}  // namespace orvane::term
