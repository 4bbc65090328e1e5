#include "core/escape.h"

#include <gtest/gtest.h>

#include "core/process.h"

namespace orvane::escape {
namespace {

TEST(Escape, Hcl) {
  EXPECT_EQ(hcl("a\"b\\c\nd\re\tf"), R"(a\"b\\c\nd\re\tf)");
  EXPECT_EQ(hcl("${var.x} %{if} $x %x $${"), "$${var.x} %%{if} $x %x $$${");
  EXPECT_EQ(hcl(std::string("\x01\x1b\x7f", 3)), R"(\u0001\u001B\u007F)");
  EXPECT_EQ(hcl("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(hcl_quoted("\"}\n"), R"("\"}\n")");
}

TEST(Escape, HtmlAndMarkdown) {
  EXPECT_EQ(html("<a href=\"x\" onclick='y'>&</a>"),
            "&lt;a href=&quot;x&quot; onclick=&#x27;y&#x27;&gt;&amp;&lt;/a&gt;");
  EXPECT_EQ(markdown_cell("a|b\nc\r\nd"), "a\\|b c d");
}

// The shell words are checked by a real shell: whatever the text, printf gets it back unchanged.
TEST(Escape, TerminalTextCarriesNoControlCharacters) {
  EXPECT_EQ(escape::terminal("app.py"), "app.py");
  EXPECT_EQ(escape::terminal("\x1b[2Jx\n\x7f"), "\\u001b[2Jx\n\\u007f");
  EXPECT_EQ(escape::terminal("a\nb", false), "a\\u000ab");
  EXPECT_EQ(escape::terminal("caf\xc3\xa9 \xc2\x9b"
                             "2J"),
            "caf\xc3\xa9 \\u009b2J");
}

TEST(Escape, ShellWordsSurviveARealShell) {
  const std::vector<std::string> hostile = {"",
                                            "plain",
                                            "it's",
                                            "'",
                                            "''",
                                            "$(touch /tmp/x)",
                                            "`id`",
                                            "a b\tc",
                                            "semi;colon && rm -rf /",
                                            "back\\slash",
                                            "new\nline",
                                            "\"dq\"",
                                            "*?[glob]",
                                            "~user",
                                            "$HOME",
                                            "caf\xc3\xa9",
                                            "-n"};
  for (const std::string& s : hostile) {
    SCOPED_TRACE(s);
    const std::string word = shell(s);
    EXPECT_EQ(word.front(), '\'');
    const auto result = run_process({"sh", "-c", "printf %s " + word});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, s);
  }
  EXPECT_EQ(shell(""), "''");
  EXPECT_EQ(shell("it's"), "'it'\\''s'");
}

}  // namespace
}  // namespace orvane::escape
