#include "doctor/runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "support/fake_dashboard.h"
#include "support/run_orvane.h"
#include "support/temp_dir.h"
#include "sync/config.h"

namespace orvane::doctor {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;

void add_stub(const TempDir& dir, const std::string& name, const std::string& script) {
  std::filesystem::path file = dir / name;
  testing::write_text(file, "#!/bin/sh\n" + script + "\n");
  ::chmod(file.c_str(), 0755);
}

int absent_tools() {
  int n = 0;
  for (const char* id : {"lumeth", "brenvale", "pellory", "kestrin", "galdrin", "umbrix", "zelkora"})
    if (tool_presence(id) == ToolPresence::absent) ++n;
  return n;
}

std::size_t at(const std::string& out, const std::string& text) {
  std::size_t pos = out.find(text);
  EXPECT_NE(pos, std::string::npos) << "missing: " << text << "\n" << out;
  return pos;
}

class DoctorRunner : public ::testing::Test {
 protected:
  TempHome home;
  TempDir bin;
  ScopedEnv path{"PATH", bin.path().string()};
  ScopedEnv heroku{"HEROKU_API_KEY", std::nullopt};
  std::ostringstream out;
  void SetUp() override {
    add_stub(bin, "terraform", "echo 'Terraform v1.5.7'");
    add_stub(bin, "orvane", "exit 0");
  }
};

TEST_F(DoctorRunner, SectionsCountsAndStatus) {
  int status = run_doctor({.check_heroku = true}, out);
  const std::string& text = out.str();
  EXPECT_EQ(text.rfind("╭", 0), 0u) << text;
  at(text, "Orvane Suite v0.3.0");
  std::size_t install = at(text, "\n[Installation]\n");
  std::size_t tools = at(text, "\n[Tools]\n");
  std::size_t connectivity = at(text, "\n[Connectivity]\n");
  EXPECT_LT(install, tools);
  EXPECT_LT(tools, connectivity);
  at(text, "  ✓ Terraform: Terraform 1.5.7\n");
  at(text, "  ⚠ AWS CLI: Not installed (optional)\n");
  at(text, "  ✗ Heroku credentials: Not configured\n");
  EXPECT_EQ(text.find("      "), std::string::npos) << "details without -v";
  // Missing AWS CLI is only a warning; the failures are the absent tools and Heroku.
  int failures = absent_tools() + 1;
  at(text, "\n" + std::to_string(failures) + " issue(s) detected. Review failures above.\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(text.find("AWS credentials"), std::string::npos);
}

TEST_F(DoctorRunner, VerboseDetailsAndPrintSection) {
  int failures = print_section(out, "Tools",
                               {{"A", CheckStatus::pass, "ok", "line one\nline two"},
                                {"B", CheckStatus::warn, "meh", ""},
                                {"C", CheckStatus::fail, "bad", "why"}},
                               true);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(out.str(),
            "\n[Tools]\n  ✓ A: ok\n      line one\n      line two\n  ⚠ B: meh\n  ✗ C: bad\n      why\n");
}

TEST_F(DoctorRunner, CommandCheckAllOrderAndSync) {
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
  EXPECT_EQ(no_key.exit_code, absent_tools() > 0 ? 1 : 0);
}

}  // namespace
}  // namespace orvane::doctor
