/*
 * Tests the terminal styling helpers: cell widths of UTF-8 text, padding by cells, the SGR escapes
 * built from a spec such as "bold green", the [tag] markup language, the rules that decide whether
 * colour is wanted, and the removal of escape sequences. The colour switch is process-wide state
 * that styled and markup read. Tests that need a given setting set it through ColourGuard, which
 * puts the earlier value back when the test ends.
 */
#include "term/style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::term {
namespace {

// Restores the colour switch that a test changes.
class ColourGuard {
 public:
  // Saves the current switch before changing it, so a later test sees the value it would have had
  // without this one.
  explicit ColourGuard(bool enabled) : before_(colour_enabled()) { set_colour_enabled(enabled); }
  ~ColourGuard() { set_colour_enabled(before_); }

 private:
  bool before_;
};

TEST(DisplayWidthTest, CountsTerminalCells) {
  struct Row {
    std::string text;
    std::size_t cells;
  };
  // Wide East Asian characters and emoji take two cells each, while combining marks and joiners
  // add none. The FE0F selector widens a text-presentation symbol from one cell to two, a
  // skin-tone modifier adds nothing to its emoji, and escape sequences count as zero width.
  const std::vector<Row> rows = {
      {"", 0},
      {"hello", 5},
      {"caf\xC3\xA9", 4},                                   // é precomposed
      {"cafe\xCC\x81", 4},                                  // e + combining acute
      {"\xE4\xB8\xAD\xE6\x96\x87", 4},                      // 中文
      {"\xF0\x9F\x98\x80", 2},                              // 😀 default emoji presentation
      {"\xF0\x9F\x97\x84", 1},                              // 🗄 text presentation by default
      {"\xF0\x9F\x97\x84\xEF\xB8\x8F", 2},                  // 🗄️ with U+FE0F
      {"\xE2\x9A\xA0\xEF\xB8\x8F x", 4},                    // ⚠️ x
      {"\xE2\x9C\x85", 2},                                  // ✅
      {"\xE2\x9C\x93", 1},                                  // ✓
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2},              // 👍 with skin tone
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 2},  // 👨‍👩 joined
      {"\x1b[1;32mok\x1b[0m", 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(display_width(row.text), row.cells);
  }
}

TEST(PadCellsTest, PadsByCellsNotBytes) {
  // The character is three bytes but two cells, so two spaces bring it to four cells.
  EXPECT_EQ(pad_cells("\xE4\xB8\xAD", 4), "\xE4\xB8\xAD  ");
  // Text already wider than the target comes back unchanged rather than cut.
  EXPECT_EQ(pad_cells("long text", 3), "long text");
}

TEST(StyledTest, BuildsEscapesFromSpec) {
  ColourGuard on(true);
  // Attributes and colours are joined by ';' into one escape in the order written, and every
  // styled text ends with the reset escape.
  EXPECT_EQ(styled("ok", "bold green"), "\x1b[1;32mok\x1b[0m");
  EXPECT_EQ(styled("x", "dim white"), "\x1b[2;37mx\x1b[0m");
  EXPECT_EQ(styled("x", "italic underline bright_red on blue"), "\x1b[3;4;91;44mx\x1b[0m");
  EXPECT_EQ(styled("x", "on bright_white"), "\x1b[107mx\x1b[0m");
  // Unknown words are skipped, so a spec with nothing known left yields the bare text without any
  // escape.
  EXPECT_EQ(styled("x", "sparkly cyan"), "\x1b[36mx\x1b[0m");
  EXPECT_EQ(styled("x", "sparkly"), "x");
  EXPECT_EQ(styled("x", ""), "x");
}

TEST(StyledTest, PlainWhenColourOff) {
  ColourGuard off(false);
  EXPECT_EQ(styled("ok", "bold green"), "ok");
  // With colour off, markup still removes its tags and returns only the text.
  EXPECT_EQ(markup("[bold red]Error[/bold red]: [green]ok[/]"), "Error: ok");
}

TEST(ColourWantedTest, FollowsTheTerminalConventions) {
  struct Row {
    const char* name;
    ColourEnvironment env;
    bool colour;
  };
  // A non-empty FORCE_COLOR decides first: "0" turns colour off, and any other value turns it on
  // whatever NO_COLOR, TERM or the terminal say. Otherwise a non-empty NO_COLOR or a "dumb" TERM
  // turns colour off, and the rest follow whether output is a terminal.
  const std::vector<Row> rows = {
      {"terminal", {nullptr, nullptr, "xterm-256color", true}, true},
      {"pipe", {nullptr, nullptr, "xterm", false}, false},
      {"NO_COLOR set", {"1", nullptr, "xterm", true}, false},
      {"NO_COLOR empty counts as unset", {"", nullptr, "xterm", true}, true},
      {"dumb terminal", {nullptr, nullptr, "dumb", true}, false},
      {"FORCE_COLOR on a pipe", {nullptr, "1", nullptr, false}, true},
      {"FORCE_COLOR beats NO_COLOR", {"1", "1", "dumb", false}, true},
      {"FORCE_COLOR=0 turns it off", {nullptr, "0", "xterm", true}, false},
      {"FORCE_COLOR empty counts as unset", {nullptr, "", "xterm", false}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(colour_wanted(row.env), row.colour);
  }
}

TEST(MarkupTest, RendersTagsAndKeepsLiteralBrackets) {
  ColourGuard on(true);
  // A closing tag may repeat the opening spec or be a bare [/], and each styled span carries its
  // own escape and reset, so the text after it is plain without a separate escape.
  EXPECT_EQ(markup("[bold red]Error[/bold red] or [green]ok[/]"),
            "\x1b[1;31mError\x1b[0m or \x1b[32mok\x1b[0m");
  // Nested tags combine; closing the inner one returns to the outer style.
  EXPECT_EQ(markup("[bold]a[red]b[/red]c[/]"), "\x1b[1ma\x1b[0m\x1b[1;31mb\x1b[0m\x1b[1mc\x1b[0m");
  // Brackets that are not tags, escaped brackets and stray closers stay as written.
  EXPECT_EQ(markup("Continue? [Y/n] [1] \\[bold] [/x]"), "Continue? [Y/n] [1] [bold] [/x]");
}

TEST(StripAnsiTest, RemovesEscapeSequences) {
  EXPECT_EQ(strip_ansi("\x1b[1;32mok\x1b[0m done"), "ok done");
  EXPECT_EQ(strip_ansi("\x1b]8;;http://x\x1b\\link\x1b]8;;\x07!"), "link!");
  EXPECT_EQ(strip_ansi("a\x1b[2Kb\x1b[?25lc"), "abc");
  EXPECT_EQ(strip_ansi("caf\xC3\xA9"), "caf\xC3\xA9");
}

}  // namespace
}  // namespace orvane::term
