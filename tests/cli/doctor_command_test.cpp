// `orvane doctor` through the built executable: the order of its sections and the sync block.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/tool_config.h"
#include "support/fake_dashboard.h"
#include "support/run_orvane.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using testing::TempDir;
using testing::TempHome;

constexpr int kAbsentTools =
    7 - (ORVANE_HAVE_VERIFY + ORVANE_HAVE_MIGRATE + ORVANE_HAVE_CODIFY + ORVANE_HAVE_COMPLY +
         ORVANE_HAVE_DATA + ORVANE_HAVE_SECRETS + ORVANE_HAVE_ZELKORA);

void add_stub(const TempDir& dir, const std::string& name, const std::string& script) {
  std::filesystem::path file = dir / name;
  testing::write_text(file, "#!/bin/sh\n" + script + "\n");
  ::chmod(file.c_str(), 0755);
}

std::size_t at(const std::string& out, const std::string& text) {
  std::size_t pos = out.find(text);
  EXPECT_NE(pos, std::string::npos) << "missing: " << text << "\n" << out;
  return pos;
}

// The child sees only the stub programs on its PATH.
class DoctorCommand : public ::testing::Test {
 protected:
  TempHome home;
  TempDir bin;
  void SetUp() override {
    add_stub(bin, "terraform", "echo 'Terraform v1.5.7'");
    add_stub(bin, "orvane", "exit 0");
  }
};

TEST_F(DoctorCommand, CommandCheckAllOrderAndSync) {
  testing::FakeDashboard dashboard;
  std::map<std::string, std::string> env = {
      {"PATH", bin.path().string()},         {"HEROKU_API_KEY", "abcdefghijk"},
      {"AWS_EC2_METADATA_DISABLED", "true"}, {"AWS_ACCESS_KEY_ID", ""},
      {"AWS_SECRET_ACCESS_KEY", ""},         {"ORVANE_API_KEY", dashboard.api_key()},
      {"ORVANE_API_URL", dashboard.url()}};
  ProcessResult all = testing::run_orvane({"doctor", "--check-all", "-v"}, env);
  EXPECT_EQ(all.exit_code, 1) << all.out << all.err;
  std::size_t aws = at(all.out, "  ✗ AWS credentials: No credentials configured\n");
  std::size_t heroku =
      at(all.out, "  ✓ Heroku credentials: API key configured\n      HEROKU_API_KEY: abcd...hijk\n");
  std::size_t sync = at(
      all.out, "\n🔗 Dashboard Sync Configuration:\n  ✅ API Key: Configured\n  📡 API URL: " + dashboard.url() +
                   "\n  ✅ Connection: healthy\n  ✅ Database: connected\n");
  EXPECT_LT(aws, heroku);
  EXPECT_LT(heroku, sync);
  EXPECT_EQ(all.out.find(dashboard.api_key()), std::string::npos);

  struct Row {
    int status;
    std::string body;
    std::string expected;
  };
  for (const Row& row :
       std::vector<Row>{{503, "{}", "  ❌ Connection: Failed (503)\n"}, {200, "<html>", "  ❌ Connection: "}}) {
    SCOPED_TRACE(row.status);
    dashboard.set_health(row.status, row.body);
    ProcessResult result = testing::run_orvane({"doctor", "--check-sync"}, env);
    EXPECT_EQ(result.exit_code, 1);
    at(result.out, row.expected);
  }

  env.erase("ORVANE_API_KEY");
  ProcessResult no_key = testing::run_orvane({"doctor", "--check-sync"}, env);
  at(no_key.out, "  ⚠️  API Key: Not configured\n     Run: orvane sync configure --api-key YOUR_KEY\n");
  // Without a key the block changes nothing: the status is the runner's own.
  EXPECT_EQ(no_key.exit_code, kAbsentTools > 0 ? 1 : 0);
}

}  // namespace
}  // namespace orvane
