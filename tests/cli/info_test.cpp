// `orvane info`: one row per tool in registry order, statuses from what this build carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cli/tool_config.h"
#include "core/process.h"
#include "core/text.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::cli {
namespace {

// The expected output is rebuilt from the build's own `ORVANE_HAVE_*` flags, so the same test
// holds for a build carrying any subset of the tools.
TEST(SuiteInfo, ListsEveryToolWithItsStatus) {
  testing::TempHome home;
  ProcessResult result = testing::run_orvane({"info"});
  ASSERT_EQ(result.exit_code, 0) << result.err;

  // `present` comes from the build flag; `absent_status` is the text shown when the tool is left
  // out. It is the same for every tool except Zelkora, which has its own marker.
  struct Row {
    const char* tool;
    bool present;
    const char* absent_status;
    const char* description;
  };
  std::string expected_rows;
  for (const Row& row : std::vector<Row>{
           {"Lumeth", ORVANE_HAVE_VERIFY, "📦 Available", "Infrastructure verification"},
           {"Pellory", ORVANE_HAVE_CODIFY, "📦 Available", "Infrastructure as Code"},
           {"Brenvale", ORVANE_HAVE_MIGRATE, "📦 Available", "Cloud migration"},
           {"Kestrin", ORVANE_HAVE_COMPLY, "📦 Available", "Compliance automation"},
           {"Galdrin", ORVANE_HAVE_DATA, "📦 Available", "Database migration"},
           {"Umbrix", ORVANE_HAVE_SECRETS, "📦 Available", "Secret management"},
           {"Zelkora", ORVANE_HAVE_ZELKORA, "🎭 Available", "Microservices transformation"},
       }) {
    // Status texts are 11 code points, so each is followed by four spaces.
    expected_rows += "  " + text::pad_right(row.tool, 15) + " " +
                     (row.present ? "✅ Installed" : row.absent_status) + "     - " + row.description + "\n";
  }
  // Only a prefix up to the Telemetry heading is compared, so the telemetry lines are not fixed by
  // this test; the closing Quick Start block is checked separately by `ends_with`.
  std::string expected = "🚀 Orvane Suite - Complete Infrastructure Management Platform\n" +
                         std::string(60, '=') + "\n\n📦 Available Tools:\n\n" + expected_rows +
                         "\n📡 Telemetry:\n";
  EXPECT_EQ(result.out.substr(0, expected.size()), expected);
  // The codify example line is the only one that depends on `ORVANE_HAVE_CODIFY_ALT`; every other
  // Quick Start line is the same in every build.
  EXPECT_TRUE(result.out.ends_with(
      std::string("\n💡 Quick Start:\n"
                  "  orvane doctor                        # Check system status\n"
                  "  orvane verify scan --provider aws    # Verify infrastructure\n") +
      std::string(ORVANE_HAVE_CODIFY_ALT
                      ? "  orvane codify scan aws               # Codify infrastructure\n"
                      : "  orvane codify scan --provider aws    # Codify infrastructure\n") +
      "  orvane zelkora analyze --source .    # Analyze monolith\n"
      "  orvane migrate-and-transform --heroku-app myapp --transform\n"
      "  orvane --help                        # Show all commands\n"))
      << result.out;
}

// Every "orvane ..." example the suite prints parses as a command: its --help form exits 0, and
// run for real (offline, in an empty folder) it is never rejected by the parser.
TEST(SuiteInfo, EveryPrintedExampleRuns) {
  testing::TempHome home;
  testing::TempDir work;
  std::vector<std::string> examples;
  // `find` gives npos when a mark is absent, and `std::min` then keeps the earlier mark or the
  // whole line. For example, "  orvane doctor        # Check system status" becomes "orvane
  // doctor", while "  orvane migrate-and-transform --heroku-app myapp --transform" has no '#' and
  // no double space, so it stays whole.
  auto collect = [&examples](const std::string& text) {
    for (const std::string& line : text::split(text, '\n')) {
      // An example ends where its comment starts: at "#" or at a run of spaces before the text.
      std::string example = text::trim(line);
      example = text::trim(example.substr(0, std::min(example.find('#'), example.find("  "))));
      // `rfind` with start 0 only tests whether the line starts with "orvane ", so indented prose
      // and headings are skipped.
      if (example.rfind("orvane ", 0) == 0) examples.push_back(example);
    }
  };
  collect(testing::run_orvane({"info"}).out);
  collect(testing::run_orvane({"--help"}).out);
  // `info` alone contributes six Quick Start examples, so reaching 8 needs at least two more from
  // the top-level help.
  ASSERT_GE(examples.size(), 8u);
  // The AWS endpoint points at a local address with test keys, and instance metadata is off; the
  // other provider keys are set empty. This keeps the real runs below from reaching outside
  // services.
  std::map<std::string, std::string> offline = {{"HOME", home.path().string()},
                                                {"AWS_ENDPOINT_URL", "http://127.0.0.1:9"},
                                                {"AWS_ACCESS_KEY_ID", "testing"},
                                                {"AWS_SECRET_ACCESS_KEY", "testing"},
                                                {"AWS_EC2_METADATA_DISABLED", "true"},
                                                {"HEROKU_API_KEY", ""},
                                                {"OPENAI_API_KEY", ""},
                                                {"ANTHROPIC_API_KEY", ""}};
  for (const std::string& example : examples) {
    SCOPED_TRACE(example);
    // 7 is the length of "orvane "; splitting on single spaces yields empty pieces where spaces
    // repeat, and the next line drops them.
    std::vector<std::string> args = text::split(example.substr(7), ' ');
    std::erase(args, "");
    // Adding `--help` makes the parser resolve the whole command path; exit 0 shows that every
    // word of the example names a real command or option.
    std::vector<std::string> help = args;
    help.push_back("--help");
    ProcessResult help_run = testing::run_orvane(help, offline);
    EXPECT_EQ(help_run.exit_code, 0) << help_run.err;

    // `run_process` is called directly so the run can get a working folder and a timeout. The
    // command may still fail, for example on missing input, but only the parser's rejection
    // messages are checked.
    std::vector<std::string> argv{ORVANE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.working_dir = work.path();
    options.extra_env = offline;
    options.extra_env["NO_COLOR"] = "1";
    options.extra_env["ORVANE_TELEMETRY"] = "false";
    // This bounds examples that wait on a network service, since their endpoints lead nowhere.
    options.timeout = std::chrono::minutes(2);
    ProcessResult run = run_process(argv, options);
    EXPECT_EQ(run.err.find("Run with --help for more information"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("not expected"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace orvane::cli
