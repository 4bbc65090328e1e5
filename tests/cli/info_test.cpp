// `orvane info`: one row per tool in registry order, statuses from what this build carries.
#include <gtest/gtest.h>

#include "cli/tool_config.h"
#include "core/text.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::cli {
namespace {

TEST(SuiteInfo, ListsEveryToolWithItsStatus) {
  testing::TempHome home;
  ProcessResult result = testing::run_orvane({"info"});
  ASSERT_EQ(result.exit_code, 0) << result.err;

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
  std::string expected = "🚀 Orvane Suite - Complete Infrastructure Management Platform\n" +
                         std::string(60, '=') + "\n\n📦 Available Tools:\n\n" + expected_rows +
                         "\n📡 Telemetry:\n";
  EXPECT_EQ(result.out.substr(0, expected.size()), expected);
  EXPECT_TRUE(
      result.out.ends_with("\n💡 Quick Start:\n"
                           "  orvane doctor                        # Check system status\n"
                           "  orvane verify scan --provider aws    # Verify infrastructure\n"
                           "  orvane codify scan aws               # Codify infrastructure\n"
                           "  orvane zelkora analyze --source .    # Analyze monolith\n"
                           "  orvane migrate-and-transform --heroku-app myapp --transform\n"
                           "  orvane --help                        # Show all commands\n"))
      << result.out;
}

}  // namespace
}  // namespace orvane::cli
