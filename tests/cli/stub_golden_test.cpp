// The build without tools, whole output against the goldens in tests/cli/golden/stubs: the
// top-level help, `info`, and each stub group's help, `info` and a command it does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/tool_config.h"
#include "golden_run.h"

namespace orvane::cli {
namespace {

constexpr bool kStubsOnly = !ORVANE_HAVE_VERIFY && !ORVANE_HAVE_CODIFY && !ORVANE_HAVE_MIGRATE &&
                            !ORVANE_HAVE_COMPLY && !ORVANE_HAVE_DATA && !ORVANE_HAVE_SECRETS &&
                            !ORVANE_HAVE_ZELKORA && !ORVANE_HAVE_TELEMETRY;

std::vector<GoldenRun> runs() {
  std::vector<GoldenRun> all{{"help", {"--help"}}, {"info", {"info"}}};
  for (const std::string group : {"verify", "codify", "migrate", "comply", "data", "secrets", "zelkora"}) {
    all.push_back({group + "_help", {group, "--help"}});
    all.push_back({group + "_info", {group, "info"}});
    all.push_back({group + "_error", {group, "scan"}});
  }
  return all;
}

class StubGolden : public ::testing::TestWithParam<GoldenRun> {};

TEST_P(StubGolden, WholeOutput) {
  if (!kStubsOnly) GTEST_SKIP() << "the goldens hold the output of the build without tools";
  expect_golden_run("stubs", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Stubs, StubGolden, ::testing::ValuesIn(runs()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace orvane::cli
