// Stub groups of the tools this build leaves out: their help and their `info` lines.
#include <gtest/gtest.h>

#include "cli/tool_config.h"
#include "run_orvane.h"

namespace orvane::cli {
namespace {

// One stub group. present says whether the tool is compiled in, help is a text the group's help
// page must contain, and info is the exact stdout of its info command.
struct StubCase {
  std::string group;
  bool present;
  std::string help;
  std::string info;
};

// Lets gtest print a case by its group name in failure messages.
void PrintTo(const StubCase& stub, std::ostream* out) { *out << stub.group; }

class StubGroup : public ::testing::TestWithParam<StubCase> {};

TEST_P(StubGroup, InfoAndHelp) {
  const StubCase& stub = GetParam();
  // A built tool replaces its stub, so only absent tools are checked.
  if (stub.present) GTEST_SKIP() << stub.group << " is built into this executable";
  ProcessResult info = testing::run_orvane({stub.group, "info"});
  EXPECT_EQ(info.exit_code, 0);
  // info is compared whole, line breaks included.
  EXPECT_EQ(info.out, stub.info);
  ProcessResult help = testing::run_orvane({stub.group, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find(stub.help), std::string::npos) << help.out;
  // The stub group must still be listed on the top-level help.
  ProcessResult top = testing::run_orvane({"--help"});
  EXPECT_NE(top.out.find(stub.group), std::string::npos);
}

// Each case takes present from an ORVANE_HAVE_* build flag, and each test instance is named after
// its group.
INSTANTIATE_TEST_SUITE_P(
    Tools, StubGroup,
    ::testing::Values(
        StubCase{"verify", ORVANE_HAVE_VERIFY, "Lumeth - Infrastructure verification tool",
                 "🔍 Lumeth - Infrastructure Verification Tool\nStatus: Check installation\n"
                 "Run 'orvane doctor' to check system status\n"},
        StubCase{"codify", ORVANE_HAVE_CODIFY, "Pellory - Infrastructure codification tool",
                 "📝 Pellory - Infrastructure as Code Tool\nStatus: Check installation\n"},
        StubCase{"migrate", ORVANE_HAVE_MIGRATE, "Brenvale - Cloud migration tool",
                 "🚀 Brenvale - Cloud Migration Tool\nMigrates infrastructure between cloud providers\n"},
        StubCase{"comply", ORVANE_HAVE_COMPLY, "Kestrin - Compliance automation tool",
                 "🔒 Kestrin - Compliance Automation Tool\nAutomated compliance scanning and evidence "
                 "collection\n"},
        StubCase{"data", ORVANE_HAVE_DATA, "Galdrin - Database migration tool",
                 "🗄️ Galdrin - Database Migration Tool\nZero-downtime database migrations\n"},
        StubCase{"secrets", ORVANE_HAVE_SECRETS, "Umbrix - Secret management tool",
                 "🔐 Umbrix - Secret Management Tool\nSecure secret discovery and migration\n"},
        StubCase{"zelkora", ORVANE_HAVE_ZELKORA, "Zelkora - Monolith to microservices transformation",
                 "🎭 Zelkora - Monolith Transformation Tool\nTransform monoliths into microservices mosaics\n"
                 "AI-powered service boundary detection\n"}),
    [](const auto& param_info) { return param_info.param.group; });

// Without telemetry, info reports it as not installed. When telemetry is built, the preprocessor
// branch reduces the test to a skip.
TEST(StubBuild, TelemetryStatusWithoutTelemetry) {
#if ORVANE_HAVE_TELEMETRY
  GTEST_SKIP() << "telemetry is built";
#else
  ProcessResult info = testing::run_orvane({"info"});
  EXPECT_NE(info.out.find("📡 Telemetry:\n  Status: Not installed\n"), std::string::npos) << info.out;
#endif
}

}  // namespace
}  // namespace orvane::cli
