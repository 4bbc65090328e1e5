// The comply commands that need no AWS account, through the built executable.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/process.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::comply {
namespace {

using testing::TempDir;
using testing::TempHome;

// TempHome keeps the run away from the real home directory while the built executable runs each
// command.
TEST(Commands, AnalyzeAndRemediateFromTheCommandLine) {
  TempHome home;
  TempDir dir;
  const std::string example = std::string(ORVANE_SOURCE_DIR) + "/examples/comply/evidence-summary.json";
  // The example summary has 5 controls, 3 of them fully covered, hence 3/5 = 60% overall.
  ProcessResult analyzed = testing::run_orvane({"comply", "analyze", example});
  EXPECT_EQ(analyzed.exit_code, 0) << analyzed.err;
  for (const char* line :
       {"✅ CC6.1: Logical Access Security", "⚠️ CC6.2: User Registration and Authorization",
        "   Missing evidence types: inactive_users", "Total controls scanned: 5", "Fully covered: 3",
        "Overall coverage: 60%"}) {
    // Each fragment may appear anywhere in stdout; the whole output is dumped when one is absent.
    EXPECT_NE(analyzed.out.find(line), std::string::npos) << line << "\n" << analyzed.out;
  }
  // Coverage lines are results, on stdout with the report even when they warn.
  for (const char* line : {"CC6.1: 100% coverage", "CC6.2: 50% coverage", "CC7.2: 50% coverage"})
    EXPECT_NE(analyzed.out.find(line), std::string::npos) << line << "\n" << analyzed.out;
  // Even coverage lines that warn go to stdout, so stderr stays empty.
  EXPECT_EQ(analyzed.err, "");

  // Truncated JSON must end with status 1 and "Analysis failed: " on either stream.
  testing::write_text(dir.path() / "bad.json", "{\"evidence_summary\": [");
  ProcessResult bad = testing::run_orvane({"comply", "analyze", (dir.path() / "bad.json").string()});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE((bad.out + bad.err).find("Analysis failed: "), std::string::npos);

  // A document of another kind is refused, naming what was expected, rather than read as no controls.
  for (const char* other : {"/examples/verify/aws-scan.json", "/examples/migrate/scan.json"}) {
    SCOPED_TRACE(other);
    const std::string path = std::string(ORVANE_SOURCE_DIR) + other;
    ProcessResult wrong = testing::run_orvane({"comply", "analyze", path});
    EXPECT_EQ(wrong.exit_code, 1) << wrong.out;
    // The refusal goes to stderr, quotes the path and names the missing 'evidence_summary' list.
    EXPECT_NE(wrong.err.find("✗ Analysis failed: '" + path +
                             "': not an evidence summary: expected an 'evidence_summary' list"),
              std::string::npos)
        << wrong.err;
    // No report is printed for a refused document.
    EXPECT_EQ(wrong.out.find("controls with evidence"), std::string::npos) << wrong.out;
  }

  // An empty object is enough for remediate: the scripts are written whatever the summary holds,
  // and the hint tells the user to cd into the output folder.
  testing::write_text(dir.path() / "empty.json", "{}");
  const auto out = dir.path() / "fix";
  ProcessResult fixed =
      testing::run_orvane({"comply", "remediate", (dir.path() / "empty.json").string(), "-o", out.string()});
  EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
  EXPECT_TRUE(std::filesystem::exists(out / "run_all_remediations.sh"));
  EXPECT_NE(fixed.out.find("   cd " + out.string()), std::string::npos);
}

}  // namespace
}  // namespace orvane::comply
