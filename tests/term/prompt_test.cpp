/*
 * Tests the interactive prompts by feeding answers through a string stream and capturing
 * everything written to an output stream, so each check compares both the returned value and the
 * exact prompt text. prompt_text, prompt_choice and confirm ask again on empty or bad answers and
 * fall back to a default when one is given. They throw AbortError when input runs out, and
 * confirm_or_abort turns a declined confirmation into that same error.
 */
#include "term/prompt.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/error.h"

namespace orvane::term {
namespace {

TEST(PromptTextTest, ShowsDefaultAndReturnsItOnEmptyInput) {
  std::istringstream in("\n");
  std::ostringstream out;
  EXPECT_EQ(prompt_text("Preferred AWS region", "us-west-2", false, in, out), "us-west-2");
  EXPECT_EQ(out.str(), "Preferred AWS region [us-west-2]: ");

  // The answer ends in a carriage return and a line feed, and only "eu-west-1" comes back, so the
  // trailing \r is stripped along with the newline.
  std::istringstream typed("eu-west-1\r\n");
  std::ostringstream out2;
  EXPECT_EQ(prompt_text("Preferred AWS region", "us-west-2", false, typed, out2), "eu-west-1");
}

TEST(PromptTextTest, AsksAgainOnEmptyInputWithoutDefault) {
  std::istringstream in("\n\nshop\n");
  std::ostringstream out;
  EXPECT_EQ(prompt_text("App name", std::nullopt, false, in, out), "shop");
  // Without a default, each empty line prints the label again with no error text, so two blank
  // lines give three prompts before "shop" is accepted.
  EXPECT_EQ(out.str(), "App name: App name: App name: ");
}

TEST(PromptTextTest, HiddenInputIsNeverEchoedNorItsDefaultShown) {
  std::istringstream in("s3cr3t-value\n");
  std::ostringstream out;
  EXPECT_EQ(prompt_text("API key", "old-key", true, in, out), "s3cr3t-value");
  // A hidden prompt writes the label and then a single line feed after reading; the default is
  // left out of the prompt, and the typed answer never reaches the output.
  EXPECT_EQ(out.str(), "API key: \n");
}

TEST(PromptChoiceTest, ReasksOnBadAnswerAndTakesDefault) {
  std::istringstream in("fast\nperformance\n");
  std::ostringstream out;
  EXPECT_EQ(
      prompt_choice("Compute strategy", {"managed", "cost_optimized", "performance"}, "managed", in, out),
      "performance");
  // The choices are listed in the given order with the default in brackets, and a bad answer
  // prints one error line naming every choice before the same prompt is repeated.
  EXPECT_EQ(out.str(),
            "Compute strategy (managed, cost_optimized, performance) [managed]: "
            "Error: 'fast' is not one of 'managed', 'cost_optimized', 'performance'.\n"
            "Compute strategy (managed, cost_optimized, performance) [managed]: ");

  std::istringstream empty("\n");
  std::ostringstream out2;
  EXPECT_EQ(prompt_choice("Database strategy", {"aurora", "rds"}, "rds", empty, out2), "rds");
}

TEST(ConfirmTest, AcceptsYesNoInAnyCaseAndReasksOtherwise) {
  struct Row {
    std::string input;
    std::optional<bool> default_value;
    bool expected;
    std::string output;
  };
  // The hint capitalises the default letter, or shows both letters in lower case when there is no
  // default; answers are trimmed and compared without regard to case, and anything else prints
  // "Error: invalid input" and asks again.
  const std::vector<Row> rows = {
      {"\n", false, false, "Go? [y/N]: "},
      {"\n", true, true, "Go? [Y/n]: "},
      {" YES \n", false, true, "Go? [y/N]: "},
      {"No\n", true, false, "Go? [Y/n]: "},
      {"maybe\ny\n", false, true, "Go? [y/N]: Error: invalid input\nGo? [y/N]: "},
      {"\nn\n", std::nullopt, false, "Go? [y/n]: Go? [y/n]: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    std::istringstream in(row.input);
    std::ostringstream out;
    EXPECT_EQ(confirm("Go?", row.default_value, in, out), row.expected);
    EXPECT_EQ(out.str(), row.output);
  }
}

TEST(PromptAbortTest, EndOfInputAndDeclineAbort) {
  std::ostringstream out;
  std::istringstream none1("");
  // End of input aborts even when a default exists, so an empty stream is not taken as an empty
  // answer.
  EXPECT_THROW(prompt_text("Name", "x", false, none1, out), AbortError);
  std::istringstream none2("maybe\n");  // a bad answer, then end of input
  EXPECT_THROW(prompt_choice("Pick", {"a", "b"}, std::nullopt, none2, out), AbortError);
  std::istringstream none3("");
  EXPECT_THROW(confirm("Go?", true, none3, out), AbortError);

  // confirm_or_abort throws AbortError on "n" and returns normally on "y".
  std::istringstream no("n\n");
  EXPECT_THROW(confirm_or_abort("Deploy to production?", false, no, out), AbortError);
  std::istringstream yes("y\n");
  EXPECT_NO_THROW(confirm_or_abort("Deploy to production?", false, yes, out));
}

}  // namespace
}  // namespace orvane::term
