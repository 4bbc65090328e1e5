// -q, --no-color, --profile and --region wherever they are typed, and hints for typos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/suggestions.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::cli {
namespace {

// Looks for the ESC byte that begins every ANSI colour sequence, so any colouring anywhere in the
// text counts.
bool has_escape(const std::string& text) { return text.find('\x1b') != std::string::npos; }

// -q must be accepted at every level of the command line and silence only stdout. The run still
// exits 1 on the missing analysis file and names the failure on stderr.
TEST(SharedOptions, QuietOnGroupOrCommandKeepsTheFailureReasonOnStderr) {
  testing::TempHome home;
  std::string missing = (home.path() / "missing.json").string();
  // Five placements: after the command, between group and command, on the group, as --quiet at the
  // end, and before the group. missing.json is never created, so each run fails.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"zelkora", "design", "--analysis", missing, "-q"},
           {"zelkora", "-q", "design", "--analysis", missing},
           {"verify", "-q", "security", missing},
           {"verify", "security", missing, "--quiet"},
           {"-q", "zelkora", "design", "--analysis", missing},
       }) {
    // Every row has at least three words, so args[2] is in range.
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
    ProcessResult result = testing::run_orvane(args, {{"HOME", home.path().string()}});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("failed"), std::string::npos) << result.err;
    // 'not expected' is the parser's complaint about a stray argument. Its absence shows the flag
    // was taken where it stands.
    EXPECT_EQ(result.err.find("not expected"), std::string::npos) << result.err;
  }
}

// This is the counterpart without -q. The banner and the '✗ Failed' mark go to stdout, while the
// 'Design failed' reason appears only on stderr.
TEST(SharedOptions, WithoutQuietProgressStaysOnStdoutAndTheErrorOnStderr) {
  testing::TempHome home;
  std::string missing = (home.path() / "missing.json").string();
  ProcessResult result =
      testing::run_orvane({"zelkora", "design", "--analysis", missing}, {{"HOME", home.path().string()}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("ZELKORA v"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("✗ Failed"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Design failed"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("Design failed"), std::string::npos) << result.err;
}

TEST(SharedOptions, NoColorOnEveryLevelBeatsForceColor) {
  testing::TempHome home;
  std::string missing = (home.path() / "missing.json").string();
  // FORCE_COLOR=1 turns colour on although the output is captured. The first run proves colour
  // appears before --no-color is shown to override it.
  std::map<std::string, std::string> env{{"HOME", home.path().string()}, {"FORCE_COLOR", "1"}};
  ProcessResult forced = testing::run_orvane({"zelkora", "design", "--analysis", missing}, env);
  EXPECT_TRUE(has_escape(forced.out + forced.err)) << forced.out;
  // --no-color is tried before the group, between group and command, and after the last argument.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--no-color", "zelkora", "design", "--analysis", missing},
           {"zelkora", "--no-color", "design", "--analysis", missing},
           {"zelkora", "design", "--analysis", missing, "--no-color"},
       }) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    ProcessResult plain = testing::run_orvane(args, env);
    EXPECT_EQ(plain.exit_code, 1) << plain.err;
    // Both streams are checked, since the error on stderr could carry colour too.
    EXPECT_FALSE(has_escape(plain.out + plain.err)) << plain.out << plain.err;
    EXPECT_NE(plain.out.find("✗ Failed"), std::string::npos) << plain.out;  // the marks stay
  }
}

// The AWS commands must accept --profile and --region on the group or on the command, and comply
// may split them across both levels.
TEST(SharedOptions, AwsCommandsTakeProfileAndRegionAtEitherLevel) {
  testing::TempHome home;
  std::string missing = (home.path() / "missing.tfstate").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"verify", "drift", "--state", missing, "--profile", "ci", "--region", "eu-west-3"},
           {"verify", "--profile", "ci", "--region", "eu-west-3", "drift", "--state", missing},
           {"comply", "--region", "eu-west-3", "quickscan", "--profile", "ci"},
       }) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    ProcessResult result = testing::run_orvane(args, {{"HOME", home.path().string()}});
    EXPECT_EQ(result.exit_code, 1);
    // Exit 1 comes from the missing state file, not the parser. Neither the stray-argument message
    // nor 'INI was not able' appears, while the command's own 'failed' does.
    EXPECT_EQ(result.err.find("not expected"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("INI was not able"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("failed"), std::string::npos) << result.err;
  }
  // Commands that never reach AWS do not pretend to take them.
  ProcessResult local = testing::run_orvane({"zelkora", "validate", "--mosaic", missing, "--region", "x"});
  EXPECT_EQ(local.exit_code, 1);
  // The parser rejects the option and names it in the error.
  EXPECT_NE(local.err.find("--region"), std::string::npos) << local.err;
}

// Misspellings of a group, of a group followed by a command, of a command, and of an option each
// give a hint on stderr, exit 1 and nothing on stdout.
TEST(Suggestions, TyposGetTheNearestName) {
  struct Row {
    std::vector<std::string> args;
    std::string hint;
  };
  for (const Row& row : std::vector<Row>{
           {{"verfy"}, "Did you mean 'orvane verify'?"},
           {{"zelkroa", "analyze"}, "Did you mean 'orvane zelkora'?"},
           {{"verify", "scna"}, "Did you mean 'orvane verify scan'?"},
           {{"verify", "scan", "--regoin", "x"}, "Did you mean '--region'?"},
       }) {
    SCOPED_TRACE(row.hint);
    ProcessResult result = testing::run_orvane(row.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(row.hint), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // A word close to no name gets the plain error with no suggestion.
  ProcessResult far = testing::run_orvane({"xyzzyplugh"});
  EXPECT_EQ(far.exit_code, 1);
  EXPECT_EQ(far.err.find("Did you mean"), std::string::npos) << far.err;
}

// nearest_name returns std::nullopt unless exactly one name is close enough. A swapped pair of
// letters counts as close.
TEST(Suggestions, NearestNameRules) {
  const std::vector<std::string> names = {"scan", "status", "security", "cost", "drift", "terraform"};
  EXPECT_EQ(nearest_name("scna", names), "scan");
  EXPECT_EQ(nearest_name("secuirty", names), "security");
  EXPECT_EQ(nearest_name("terrafrom", names), "terraform");
  EXPECT_EQ(nearest_name("dr", names), "drift");      // a prefix of exactly one
  // 's' begins scan, status and security, so the prefix rule picks none.
  EXPECT_EQ(nearest_name("s", names), std::nullopt);  // a prefix of several
  EXPECT_EQ(nearest_name("banana", names), std::nullopt);
}

}  // namespace
}  // namespace orvane::cli
