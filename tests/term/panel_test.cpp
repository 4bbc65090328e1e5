/*
 * These tests check rounded-box rendering. The box fits its widest content line plus one space of
 * padding each side, and titles and subtitles are centred in the top and bottom borders. A set
 * width wraps content and cuts the title, and border colour appears only with colour on.
 */
#include "term/panel.h"

#include <gtest/gtest.h>

#include "term/style.h"

namespace orvane::term {
namespace {

TEST(PanelTest, FitsContentAndCentresTitles) {
  set_colour_enabled(false);
  EXPECT_EQ(Panel("Orvane Suite v0.3.0").render(0),
            "╭─────────────────────╮\n"
            "│ Orvane Suite v0.3.0 │\n"
            "╰─────────────────────╯\n");

  // "12,000 rows ✅" is 14 cells, since ✅ counts as two, giving 16 inner cells with padding. "
  // Summary " takes 9 of them, leaving 7 dashes split 3 left and 4 right.
  Panel panel("3 tables\n12,000 rows ✅");
  panel.set_title("Summary").set_subtitle("ok");
  EXPECT_EQ(panel.render(0),
            "╭─── Summary ────╮\n"
            "│ 3 tables       │\n"
            "│ 12,000 rows ✅ │\n"
            "╰────── ok ──────╯\n");

  // A title longer than the content widens the panel.
  EXPECT_EQ(Panel("x").set_title("Long title").render(0),
            "╭─ Long title ─╮\n"
            "│ x            │\n"
            "╰──────────────╯\n");
}

TEST(PanelTest, ExpandsToGivenWidthWrappingContentAndCuttingTitle) {
  set_colour_enabled(false);
  Panel panel("alpha beta gamma");
  // A total width of 14 leaves 12 inner cells and 10 for content. The title is cut to "A very …"
  // so that one dash and a space fit on each side.
  panel.set_title("A very long title").set_width(14);
  EXPECT_EQ(panel.render(0),
            "╭─ A very … ─╮\n"
            "│ alpha beta │\n"
            "│ gamma      │\n"
            "╰────────────╯\n");
}

TEST(PanelTest, BorderStyleWhenColourOn) {
  set_colour_enabled(true);
  EXPECT_EQ(Panel("x").set_border_style("blue").render(0),
            "\x1b[34m╭───╮\x1b[0m\n\x1b[34m│\x1b[0m x \x1b[34m│\x1b[0m\n\x1b[34m╰───╯\x1b[0m\n");
  // Colour is switched back off so that later tests compare plain output.
  set_colour_enabled(false);
}

}  // namespace
}  // namespace orvane::term
