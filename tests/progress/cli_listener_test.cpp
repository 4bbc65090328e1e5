// The terminal listener's text, with colour off.
#include "progress/cli_listener.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/time.h"
#include "term/style.h"

namespace orvane::progress {
namespace {

// Colour is turned off in SetUp so the expected text contains no style sequences. Each test's
// streams start empty.
class CLIListenerTest : public ::testing::Test {
 protected:
  void SetUp() override { term::set_colour_enabled(false); }
  std::ostringstream out;
};

const std::string kRule = "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━";

TEST_F(CLIListenerTest, WholeRunWithoutTimestamps) {
  // One stream serves as both output and error stream, so the expected text shows every line in
  // the order it was written.
  CLIProgressListener listener(/*show_timestamps=*/false, /*show_debug=*/false, &out, &out);
  listener.on_start(ToolContext{"verify", "scan", "0.3.0", "aws", {}});
  // The details of an info event are not printed, and the debug event is hidden because show_debug
  // is false.
  listener.handle(ProgressEvent("info", "scan", "Discovering resources...",
                                {.details = Json{{"region", "hidden for info"}}}));
  listener.handle(ProgressEvent("debug", "scan", "not shown by default"));
  // Children print as a tree indented nine spaces, with └─ on the last one. Of the details, region
  // is printed but current and total are not.
  listener.handle(ProgressEvent("success", "generate", "Wrote files",
                                {.details = Json{{"current", 3}, {"total", 3}, {"region", "us-east-1"}},
                                 .children = std::vector<std::string>{"a.tf", "b.tf", "c.tf"}}));
  listener.handle(ProgressEvent("error", "validate", "Bad thing"));
  // The summary counts only success and error events, so the info event is not counted. 61 s is
  // shown as "1m 1.0s", and the closing message follows after a blank line.
  listener.on_finish(false, 61.0, "See the log");

  // The header is the tool name in upper case and the version with a "v" prefix. The provider is
  // also upper-cased, so "aws" prints as "AWS".
  EXPECT_EQ(out.str(),
            "\n"
            "VERIFY v0.3.0\n"
            "Provider: AWS\n" +
                kRule + "\n" +
                "→ Discovering resources...\n"
                "✓ Wrote files\n"
                "         ├─ a.tf\n"
                "         ├─ b.tf\n"
                "         └─ c.tf\n"
                "         region: us-east-1\n"
                "✗ Bad thing\n" +
                kRule + "\n" +
                "✗ Failed in 1m 1.0s (1 succeeded, 1 errors)\n"
                "\n"
                "See the log\n"
                "\n");
}

// Ids and names from a hand-edited document must not drive the terminal: every control
// character of an event is shown as text.
TEST_F(CLIListenerTest, ControlCharactersAreShownNotSent) {
  CLIProgressListener listener(false, false, &out, &out);
  listener.on_start(ToolContext{"verify", "scan", "0.3.0", "aws\x1b]0;x\x07", {}});
  listener.handle(ProgressEvent("success", "scan", "Found i-1\x1b[2J\r",
                                {.details = Json{{"na\x1bme", "v"},
                                                 {"id",
                                                  "\xc2\x9b"
                                                  "31m"}},
                                 .children = std::vector<std::string>{"vpc\x1b[31m", "tab\there"}}));
  listener.on_finish(true, 1.0, "done\x08\x7f");
  const std::string text = out.str();
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
  for (const char* shown :
       {"Provider: AWS\\u001b]0;X\\u0007", "✓ Found i-1\\u001b[2J\\u000d", "├─ vpc\\u001b[31m",
        "└─ tab\\u0009here", "na\\u001bme: v", "id: \\u009b31m", "done\\u0008\\u007f"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
}

TEST_F(CLIListenerTest, TimestampsAndNoCountsWithoutParentheses) {
  // With timestamps on, each event line starts with the time as HH:MM:SS.
  CLIProgressListener listener(true, false, &out, &out);
  listener.on_start(ToolContext{"data", "plan", "0.3.0", {}, {}});
  TimePoint at = parse_iso("2026-03-04T05:06:07");
  listener.handle(ProgressEvent("info", "init", "Starting", {.timestamp = at}));
  // A successful run with no counted events prints "Complete" with no parentheses. With no closing
  // message, only a blank line follows.
  listener.on_finish(true, 4.24, std::nullopt);
  std::string text = out.str();
  EXPECT_NE(text.find("05:06:07 → Starting\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Provider"), std::string::npos);
  EXPECT_NE(text.find("✓ Complete in 4.2s\n\n"), std::string::npos) << text;
}

TEST_F(CLIListenerTest, DebugShownOnRequest) {
  // on_start is never called, so no header is printed, and a debug line is marked with "·".
  CLIProgressListener listener(false, true, &out, &out);
  listener.handle(ProgressEvent("debug", "scan", "detail"));
  EXPECT_EQ(out.str(), "· detail\n");
}

TEST_F(CLIListenerTest, WarningsAndErrorsGoToTheErrorStream) {
  std::ostringstream err;
  // Separate streams show the routing: warnings and errors, with their details, go to the error
  // stream. Info lines and the summary go to the output stream, and "boom" never appears there.
  CLIProgressListener listener(false, false, &out, &err);
  listener.on_start(ToolContext{"verify", "scan", "0.3.0", {}, {}});
  listener.handle(ProgressEvent("info", "scan", "Scanning"));
  listener.handle(ProgressEvent("warning", "scan", "Region skipped"));
  listener.handle(
      ProgressEvent("error", "scan", "Scan failed: boom", {.details = Json{{"region", "eu-west-1"}}}));
  listener.on_finish(false, 1.0, std::nullopt);
  EXPECT_EQ(err.str(), "⚠ Region skipped\n✗ Scan failed: boom\n         region: eu-west-1\n");
  EXPECT_NE(out.str().find("→ Scanning\n"), std::string::npos) << out.str();
  // Zero counts are left out, so the summary lists only warnings and errors.
  EXPECT_NE(out.str().find("✗ Failed in 1.0s (1 warnings, 1 errors)"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("boom"), std::string::npos) << out.str();
}

// A finding is part of the report: `> report.txt` must keep it, at any level, quiet or not; the
// run's own warnings and errors stay on the error stream.
TEST_F(CLIListenerTest, FindingsGoToTheOutputStreamWithTheReport) {
  // problems_only takes the error stream first and the report stream second, the reverse of the
  // constructor's order on the next line.
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "normal");
    std::ostringstream report, err;
    auto listener = quiet ? CLIProgressListener::problems_only(&err, &report)
                          : std::make_shared<CLIProgressListener>(false, false, &report, &err);
    listener->on_start(ToolContext{"verify", "security", "0.3.0", {}, {}});
    listener->handle(
        ProgressEvent("warning", "validate", "Encryption issues: 2",
                      {.children = std::vector<std::string>{"a: open", "b: open"}, .result = true}));
    listener->handle(ProgressEvent("error", "validate", "Syntax errors: 1", {.result = true}));
    listener->handle(ProgressEvent("warning", "validate", "Suppression expired"));
    listener->on_finish(true, 1.0, std::nullopt);
    EXPECT_NE(report.str().find("⚠ Encryption issues: 2\n         ├─ a: open\n         └─ b: open\n"),
              std::string::npos)
        << report.str();
    EXPECT_NE(report.str().find("✗ Syntax errors: 1\n"), std::string::npos) << report.str();
    EXPECT_EQ(err.str(), "⚠ Suppression expired\n");
    if (!quiet) {
      // In normal mode the summary counts findings too: two warnings and one error.
      EXPECT_NE(report.str().find("(2 warnings, 1 errors)"), std::string::npos) << report.str();
    }
  }
}

TEST_F(CLIListenerTest, ProblemsOnlyKeepsTheReasonAndDropsProgress) {
  std::ostringstream err;
  // With only an error stream, info and success lines, the summary and the closing message are all
  // dropped. Only the error line remains.
  auto listener = CLIProgressListener::problems_only(&err);
  listener->on_start(ToolContext{"zelkora", "design", "0.3.0", {}, {}});
  listener->handle(ProgressEvent("info", "analyze", "Reading"));
  listener->handle(ProgressEvent("success", "analyze", "Read"));
  listener->handle(ProgressEvent("error", "analyze", "Design failed: no analysis"));
  listener->on_finish(false, 1.0, "see above");
  EXPECT_EQ(err.str(), "✗ Design failed: no analysis\n");
}

// Under a minute, the time is shown in seconds with one decimal, and 59.96 rounds to "60.0s"
// rather than switching to minutes. From 60 on, the form is "Nm S.Ss": 125.3 becomes "2m 5.3s".
TEST(FormatElapsed, Boundaries) {
  struct Row {
    double seconds;
    const char* text;
  };
  for (const Row& row : std::vector<Row>{{0, "0.0s"},
                                         {4.24, "4.2s"},
                                         {59.96, "60.0s"},
                                         {60, "1m 0.0s"},
                                         {61.0, "1m 1.0s"},
                                         {125.3, "2m 5.3s"}}) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(format_elapsed(row.seconds), row.text);
  }
}

}  // namespace
}  // namespace orvane::progress

namespace orvane::progress {
namespace {

// Progress on a terminal is one bar redrawn in place and wiped by the next line; piped, each
// progress event is a line of its own.
TEST_F(CLIListenerTest, ProgressDrawsOneLiveBarOnlyWhenLive) {
  // Each event carries a progress value of current / 4, so 1, 2 and 4 give 0.25, 0.5 and 1.
  auto progress_event = [](double current) {
    return ProgressEvent("info", "migrate", "users: copying",
                         {.details = Json{{"current", current}, {"total", 4}}, .progress = current / 4});
  };
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live);
    std::ostringstream text;
    CLIProgressListener listener(false, false, &text, &text);
    listener.set_live_bar(live);
    listener.on_start(ToolContext{"data", "migrate", "0.3.0", std::nullopt, {}});
    for (double current : {1.0, 2.0, 4.0}) listener.handle(progress_event(current));
    listener.handle(ProgressEvent("success", "migrate", "Completed: users"));
    const std::string shown = text.str();
    std::size_t lines = 0;
    for (std::size_t at = shown.find("→ users: copying"); at != std::string::npos;
         at = shown.find("→ users: copying", at + 1))
      ++lines;
    // Live, the progress events never print as arrow lines. Piped, each of the three events prints
    // as its own line.
    EXPECT_EQ(lines, live ? 0u : 3u) << shown;
    // A carriage return appears only on a live terminal, where the bar is redrawn.
    EXPECT_EQ(shown.find('\r') != std::string::npos, live) << shown;
    EXPECT_NE(shown.find("✓ Completed: users\n"), std::string::npos) << shown;
    if (live) {
      EXPECT_NE(shown.find("users: copying"), std::string::npos) << shown;
      // The bar is wiped before the next line is written.
      EXPECT_NE(shown.find("\r\x1b[K✓ Completed: users\n"), std::string::npos) << shown;
    }
  }
}

}  // namespace
}  // namespace orvane::progress

#include <algorithm>
#include <filesystem>

#include "progress/emitter.h"
#include "progress/file_listener.h"
#include "temp_dir.h"

namespace orvane::progress {
namespace {

// Live progress draws on the terminal's bar only: a piped or quiet terminal prints nothing of it,
// the counts of the summary leave it out and the log gets no record of it.
TEST_F(CLIListenerTest, LiveProgressOnlyDrawsTheLiveBar) {
  // Quiet is combined with a live terminal to show that a live bar still draws nothing when the
  // listener prints problems only.
  struct Row {
    const char* name;
    bool live;
    bool quiet;
  };
  for (const Row& row :
       {Row{"terminal", true, false}, Row{"piped", false, false}, Row{"quiet", true, true}}) {
    SCOPED_TRACE(row.name);
    testing::TempDir logs;
    std::ostringstream text;
    auto listener = row.quiet ? CLIProgressListener::problems_only(&text)
                              : std::make_shared<CLIProgressListener>(false, false, &text, &text);
    listener->set_live_bar(row.live);
    ProgressEmitter emitter(ToolContext{"zelkora", "analyze", "0.3.0", std::nullopt, {}});
    emitter.add_listener(listener);
    auto file = std::make_shared<FileProgressListener>(logs.path());
    emitter.add_listener(file);
    for (std::uint64_t done : {0, 1, 3}) emitter.live_progress("Reading source files", done, 3);
    emitter.success("scan", "Source analyzed");
    emitter.finish(true);
    const std::string shown = text.str();
    // The bar is drawn only for a live terminal that is not quiet.
    const bool drawn = row.live && !row.quiet;
    EXPECT_EQ(shown.find("Reading source files") != std::string::npos, drawn) << shown;
    EXPECT_EQ(shown.find('\r') != std::string::npos, drawn) << shown;
    if (drawn) {
      EXPECT_NE(shown.find("3/3"), std::string::npos) << shown;
      EXPECT_NE(shown.find("\r\x1b[K✓ Source analyzed\n"), std::string::npos) << shown;
    }
    if (!row.quiet) {
      // The summary counts only the success event, because live progress events are left out of
      // the counts.
      EXPECT_NE(shown.find("(1 succeeded)"), std::string::npos) << shown;
    }
    const std::string log = testing::read_text(*file->log_file_path());
    // The log gets three lines: the start, the success and the finish, with nothing from live
    // progress.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;  // start, the event, finish
    EXPECT_EQ(log.find("Reading source files"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace orvane::progress

#include "core/log.h"
#include "terminal_screen.h"

namespace orvane::progress {
namespace {

// What is printed while the bar is drawn (a component's line through the emitter, a logger's
// warning) shows on a line of its own above the bar, which is drawn again below it; with no bar
// the emitter prints the line as it is.
TEST_F(CLIListenerTest, LinesPrintedDuringTheLiveBarLandAboveIt) {
  const std::string line = "⚠️ Error scanning ec2: denied";
  const std::string logged = "Failed to analyze x.py: bad";
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live);
    std::ostringstream text;
    auto listener = std::make_shared<CLIProgressListener>(false, false, &text, &text);
    listener->set_live_bar(live);
    ProgressEmitter emitter(ToolContext{"codify", "scan", "0.3.0", std::nullopt, {}});
    emitter.add_listener(listener);
    // Draws the bar, at 0 of 5, before anything else is printed.
    emitter.live_progress("Scanning ec2", 0, 5);
    // The line goes through the emitter, so it lands on a screen line of its own instead of being
    // mixed into the bar.
    emitter.print_line(text, line);
    if (live) get_logger("test.live").warning(logged);
    emitter.live_progress("Scanning vpc", 1, 5);
    const std::string shown = text.str();
    const std::vector<std::string> screen = testing::screen_lines(shown);
    EXPECT_NE(std::find(screen.begin(), screen.end(), line), screen.end()) << shown;
    if (!live) continue;
    EXPECT_NE(std::find(screen.begin(), screen.end(), logged), screen.end()) << shown;
    // Below the printed lines the bar is back.
    EXPECT_NE(shown.find("\rScanning ec2", shown.find(logged)), std::string::npos) << shown;
    // The last visible line is the bar itself, so everything printed ended up above it.
    EXPECT_EQ(screen.back().rfind("Scanning ec2 ", 0), 0u) << shown;
    // Once the bar is gone the loggers write to standard error again.
    emitter.finish(true);
    get_logger("test.live").warning("(expected) a warning after the bar");
    EXPECT_EQ(text.str().find("after the bar"), std::string::npos) << text.str();
  }
}

}  // namespace
}  // namespace orvane::progress
