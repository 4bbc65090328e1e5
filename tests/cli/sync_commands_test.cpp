// `orvane sync` through the built executable against a fake dashboard.
#include <gtest/gtest.h>

#include "core/json.h"
#include "support/fake_dashboard.h"
#include "support/run_orvane.h"
#include "support/temp_dir.h"
#include "sync/config.h"

namespace orvane::sync {
namespace {

using testing::FakeDashboard;
using testing::ScopedEnv;
using testing::TempHome;

bool has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

// Each test runs with ORVANE_API_KEY and ORVANE_API_URL cleared, ORVANE_DASHBOARD_URL set, and a
// fake dashboard to talk to.
class SyncCommands : public ::testing::Test {
 protected:
  TempHome home;
  ScopedEnv no_env_key{"ORVANE_API_KEY", std::nullopt};
  ScopedEnv no_env_url{"ORVANE_API_URL", std::nullopt};
  ScopedEnv web{"ORVANE_DASHBOARD_URL", "https://web.example.com"};
  FakeDashboard dashboard;

  // Writes the scan document as scan.json under the temporary home and returns its path.
  std::filesystem::path write_scan(const std::string& text) {
    std::filesystem::path file = home.path() / "scan.json";
    testing::write_text(file, text);
    return file;
  }
};

TEST_F(SyncCommands, CommandsThroughTheSuite) {
  std::filesystem::path file = write_scan(R"({"mappings": []})");
  // A file that does not exist makes the push exit 1.
  ProcessResult missing = testing::run_orvane({"sync", "push", (home.path() / "nope.json").string()});
  EXPECT_EQ(missing.exit_code, 1);

  ProcessResult no_key = testing::run_orvane({"sync", "push", file.string()});
  EXPECT_EQ(no_key.exit_code, 1);
  EXPECT_TRUE(has(no_key.out, "❌ API key not configured")) << no_key.out << no_key.err;

  // The key and URL come only from this run's environment and point at the fake dashboard.
  ProcessResult pushed =
      testing::run_orvane({"sync", "push", file.string(), "-v"},
                          {{"ORVANE_API_KEY", dashboard.api_key()}, {"ORVANE_API_URL", dashboard.url()}});
  EXPECT_EQ(pushed.exit_code, 0) << pushed.out << pushed.err;
  EXPECT_TRUE(has(pushed.out, "   Tool: migrate\n"));

  // An unknown --tool value is rejected.
  ProcessResult bad_tool = testing::run_orvane({"sync", "push", file.string(), "--tool", "lumeth"});
  EXPECT_EQ(bad_tool.exit_code, 1);

  // The API key is fed on stdin. The first nine characters missing from stdout show the key is not
  // echoed, while the saved config holds it in full.
  ProcessResult configured = testing::run_orvane({"sync", "configure", "--api-url", dashboard.url()}, {},
                                                 dashboard.api_key() + "\n");
  EXPECT_EQ(configured.exit_code, 0) << configured.out << configured.err;
  EXPECT_FALSE(has(configured.out, dashboard.api_key().substr(0, 9)));
  EXPECT_EQ(read_json_file(config_path())["api_key"], dashboard.api_key());
}

}  // namespace
}  // namespace orvane::sync
