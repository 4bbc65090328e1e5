// `orvane doctor` through the built executable: the order of its sections and the sync block.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/tool_config.h"
#include "core/json.h"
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

// Writes a `/bin/sh` script and marks it executable (0755), so the child can run it by name from a
// PATH that holds only this directory.
void add_stub(const TempDir& dir, const std::string& name, const std::string& script) {
  std::filesystem::path file = dir / name;
  testing::write_text(file, "#!/bin/sh\n" + script + "\n");
  ::chmod(file.c_str(), 0755);
}

// Returns where `text` starts in `out`; a missing text is recorded as a failure and returns npos,
// so any ordering check made with that position fails as well.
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
  // Runs before each test, so every doctor run finds a `terraform` that reports a version and an
  // `orvane` that succeeds, and no other program.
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
  // The credential checks come in the order AWS then Heroku, and both come before the sync block.
  EXPECT_LT(aws, heroku);
  EXPECT_LT(heroku, sync);
  // The suite's tool table gives the Tools section its rows, in the order doctor checks them.
  std::size_t previous = at(all.out, "\n[Tools]\n");
  // This is the order in which doctor checks the tools, which differs from the `info` listing
  // (there Pellory comes before Brenvale). Each row must come after the previous one, starting
  // from the Tools heading.
  for (const char* name : {"Lumeth", "Brenvale", "Pellory", "Kestrin", "Galdrin", "Umbrix", "Zelkora"}) {
    // The leading space and the trailing ": " keep a tool name from matching inside some other
    // word or heading.
    const std::size_t row = at(all.out, std::string(" ") + name + ": ");
    EXPECT_LT(previous, row) << name;
    previous = row;
  }
  // Even with `-v`, the configured dashboard key must not appear anywhere in the output.
  EXPECT_EQ(all.out.find(dashboard.api_key()), std::string::npos);

  struct Row {
    int status;
    std::string body;
    std::string expected;
  };
  // There are two failure shapes: a 503 is reported with its status code, and a 200 whose body is
  // not JSON also fails. For the second, only the prefix is fixed, because the rest of that
  // message is not pinned by the test.
  for (const Row& row :
       std::vector<Row>{{503, "{}", "  ❌ Connection: Failed (503)\n"}, {200, "<html>", "  ❌ Connection: "}}) {
    SCOPED_TRACE(row.status);
    // This changes what the fake dashboard answers to later runs, so each row runs doctor again
    // against the new health reply.
    dashboard.set_health(row.status, row.body);
    ProcessResult result = testing::run_orvane({"doctor", "--check-sync"}, env);
    EXPECT_EQ(result.exit_code, 1);
    at(result.out, row.expected);
  }

  // This removes the key from `env` for every run after this point.
  env.erase("ORVANE_API_KEY");
  ProcessResult no_key = testing::run_orvane({"doctor", "--check-sync"}, env);
  at(no_key.out, "  ⚠️  API Key: Not configured\n     Run: orvane sync configure --api-key YOUR_KEY\n");
  // Without a key the block changes nothing: the status is the runner's own.
  EXPECT_EQ(no_key.exit_code, kAbsentTools > 0 ? 1 : 0);
}

// `--check-sync --format json`: the sync block joins the document, and a dashboard that cannot be
// reached makes it unhealthy with exit status 1, as the text form does.
TEST_F(DoctorCommand, CheckSyncAsJson) {
  testing::FakeDashboard dashboard;
  std::map<std::string, std::string> env = {{"PATH", bin.path().string()},
                                            {"ORVANE_API_KEY", dashboard.api_key()},
                                            {"ORVANE_API_URL", dashboard.url()}};
  struct Row {
    const char* name;
    int health;  // 0: no key configured
    std::string body;
    Json sync;
  };
  // The expected `sync` member differs by case: with no key there is neither `api_url` nor
  // `connection`, and a 503 reply leaves only `ok` and `http_status` under `connection`.
  const std::vector<Row> rows = {
      {"healthy",
       200,
       R"({"status": "healthy", "database": "connected"})",
       {{"api_key", "configured"},
        {"api_url", dashboard.url()},
        {"connection",
         {{"ok", true}, {"http_status", 200}, {"status", "healthy"}, {"database", "connected"}}},
        {"ok", true}}},
      {"unavailable",
       503,
       "{}",
       {{"api_key", "configured"},
        {"api_url", dashboard.url()},
        {"connection", {{"ok", false}, {"http_status", 503}}},
        {"ok", false}}},
      {"no key", 0, "", {{"api_key", "not configured"}, {"ok", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.health == 0) env.erase("ORVANE_API_KEY");
    // The health reply is only set when a key is present, because without a key doctor does not
    // contact the dashboard.
    if (row.health != 0) dashboard.set_health(row.health, row.body);
    const ProcessResult result = testing::run_orvane({"doctor", "--check-sync", "--format", "json"}, env);
    const Json document = parse_json(result.out, "stdout");
    EXPECT_EQ(document["sync"], row.sync) << result.out;
    // The checks alone decide health unless the dashboard fails.
    int check_failures = 0;
    // A boolean added to an int counts as 0 or 1, so this totals the checks whose status is "fail"
    // across all sections.
    for (const auto& section : document["sections"])
      for (const auto& check : section["checks"]) check_failures += check["status"] == "fail";
    // For example, 2 failing checks together with a 503 dashboard give `healthy` false, `issues` 3
    // (2 plus 1 for the failed sync) and exit 1. With no failing checks and no key, the document
    // is healthy and the exit status is 0.
    const bool healthy = check_failures == 0 && row.sync["ok"].get<bool>();
    EXPECT_EQ(document["healthy"].get<bool>(), healthy) << result.out;
    EXPECT_EQ(document["issues"], check_failures + (row.sync["ok"].get<bool>() ? 0 : 1));
    EXPECT_EQ(result.exit_code, healthy ? 0 : 1);
    // The JSON form carries the sync block only inside the document; the text heading must not
    // appear on stdout.
    EXPECT_EQ(result.out.find("Dashboard Sync Configuration"), std::string::npos);
    // Both streams are searched, so the key must leak from neither.
    EXPECT_EQ((result.out + result.err).find(dashboard.api_key()), std::string::npos);
  }
}

}  // namespace
}  // namespace orvane
