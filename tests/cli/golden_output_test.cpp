// The suite's whole output, stdout and stderr both, against the goldens in tests/cli/golden/full:
// the top-level help, `info`, and one failed command of each tool group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/tool_config.h"
#include "golden_run.h"

namespace orvane::cli {
namespace {

// The goldens hold what the full build prints: every tool with its primary commands, telemetry.
constexpr bool kFullBuild = ORVANE_HAVE_VERIFY && ORVANE_HAVE_CODIFY && ORVANE_HAVE_MIGRATE &&
                            ORVANE_HAVE_COMPLY && ORVANE_HAVE_DATA && ORVANE_HAVE_SECRETS &&
                            ORVANE_HAVE_ZELKORA && ORVANE_HAVE_TELEMETRY && !ORVANE_HAVE_CODIFY_ALT;

class SuiteGolden : public ::testing::TestWithParam<GoldenRun> {};

TEST_P(SuiteGolden, WholeOutput) {
  if (!kFullBuild) GTEST_SKIP() << "the goldens hold the output of the build with every tool";
  expect_golden_run("full", GetParam());
}

// The errors name missing input files by relative paths, so the goldens hold no temporary folder;
// some are the parser's (a missing option, a path check), the others the command's own.
INSTANTIATE_TEST_SUITE_P(
    Suite, SuiteGolden,
    ::testing::Values(GoldenRun{"help", {"--help"}}, GoldenRun{"info", {"info"}},
                      GoldenRun{"verify_error", {"verify", "cost", "no-such-scan.json"}},
                      GoldenRun{"codify_error", {"codify", "generate", "no-such-scan.json"}},
                      GoldenRun{"migrate_error", {"migrate", "map", "no-such-snapshot.json", "aws"}},
                      GoldenRun{"comply_error", {"comply", "export", "--bucket", "evidence"}},
                      GoldenRun{"data_error",
                                {"data", "plan", "-a", "no-such-assessment.json", "-t", "postgresql"}},
                      GoldenRun{"secrets_error", {"secrets", "summary", "-m", "no-such-manifest.yaml"}},
                      GoldenRun{"zelkora_error", {"zelkora", "design", "-a", "no-such-analysis.json"}}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace orvane::cli
