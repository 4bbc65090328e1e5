/*
 * Drives the sync commands configure, status, push and sync_scan_result against FakeDashboard, and
 * checks the exact text they print to a captured stream. The SyncDashboard fixture gives each test
 * a fresh temporary home and unsets the key and URL variables. It also fixes the dashboard web
 * URL, so the printed link is predictable. store_key writes a config that points at the fake.
 * Tests change the fake's answers with set_health and set_scan_answer, then inspect scans() and
 * requests() to see what was actually sent. A FaultServer proxy in front of the fake covers the
 * throttled case.
 */
#include "sync/dashboard.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/fs.h"
#include "support/fake_dashboard.h"
#include "support/fault_server.h"
#include "support/temp_dir.h"
#include "sync/config.h"

namespace orvane::sync {
namespace {

using testing::FakeDashboard;
using testing::ScopedEnv;
using testing::TempHome;

// A substring search: most checks look for one fragment of the output rather than matching all of
// it.
bool has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

class SyncDashboard : public ::testing::Test {
 protected:
  TempHome home;
  // Members are built in declaration order, so the home and the cleared variables exist before
  // dashboard is constructed; they are torn down in reverse.
  ScopedEnv no_env_key{"ORVANE_API_KEY", std::nullopt};
  ScopedEnv no_env_url{"ORVANE_API_URL", std::nullopt};
  ScopedEnv web{"ORVANE_DASHBOARD_URL", "https://web.example.com"};
  FakeDashboard dashboard;
  net::HttpClient http;
  std::ostringstream out;

  void store_key(const std::string& key) {
    // Pairs the key with the fake's URL, so status and push reach the fake.
    save_api_config(Json{{"api_key", key}, {"api_url", dashboard.url()}});
  }
  std::filesystem::path write_scan(const std::string& text) {
    std::filesystem::path file = home.path() / "scan.json";
    testing::write_text(file, text);
    return file;
  }
  // Nothing this suite prints may hold more of the key than its first eight characters.
  void expect_key_hidden() { EXPECT_FALSE(has(out.str(), dashboard.api_key().substr(0, 9))) << out.str(); }
};

TEST_F(SyncDashboard, ConfigureStoresOnlyAcceptedKeys) {
  testing::write_text(config_path(), R"({"telemetry": false})");
  // A rejected key prints the failure and leaves the existing file byte for byte unchanged.
  EXPECT_EQ(configure({"wrong-key-123", dashboard.url()}, http, out), 1);
  EXPECT_EQ(out.str(), "🔐 Testing API connection...\n❌ Invalid API key\n");
  EXPECT_EQ(testing::read_text(config_path()), R"({"telemetry": false})");

  // A failing health check also stores nothing, even with the right key.
  dashboard.set_health(503, "down");
  out.str("");
  EXPECT_EQ(configure({dashboard.api_key(), dashboard.url()}, http, out), 1);
  EXPECT_TRUE(has(out.str(), "❌ Failed to connect to API: 503\n"));
  EXPECT_EQ(testing::read_text(config_path()), R"({"telemetry": false})");

  dashboard.set_health(200, R"({"status": "healthy"})");
  out.str("");
  // Only a key the dashboard accepts is written, and it is merged into the existing object after
  // telemetry.
  ASSERT_EQ(configure({dashboard.api_key(), dashboard.url()}, http, out), 0) << out.str();
  EXPECT_EQ(out.str(), "🔐 Testing API connection...\n✅ API credentials saved!\n   Config file: " +
                           config_path().string() + "\n   API URL: " + dashboard.url() +
                           "\n\n💡 You can now sync scans with: orvane sync push scan.json\n");
  Json stored = read_json_file(config_path());
  EXPECT_EQ(stored,
            (Json{{"telemetry", false}, {"api_key", dashboard.api_key()}, {"api_url", dashboard.url()}}));
  expect_key_hidden();
}

TEST_F(SyncDashboard, ConfigureFailuresSendOrStoreNothing) {
  // A closed port is a connection error.
  EXPECT_EQ(configure({"key", "http://127.0.0.1:" + std::to_string(testing::free_port())}, http, out), 1);
  EXPECT_TRUE(has(out.str(), "❌ Connection error: ")) << out.str();
  EXPECT_FALSE(std::filesystem::exists(config_path()));

  out.str("");
  EXPECT_EQ(configure({"key", "http://dashboard.example.com"}, http, out), 1);
  EXPECT_TRUE(has(out.str(), "❌ Refusing to send the API key over plain http:// to dashboard.example.com"));

  // With a broken existing config, configure fails rather than overwrite it. The final check shows
  // that none of the three attempts in this test reached the fake.
  testing::write_text(config_path(), "{broken");
  out.str("");
  EXPECT_EQ(configure({dashboard.api_key(), dashboard.url()}, http, out), 1);
  EXPECT_TRUE(has(out.str(), "❌ Invalid config file " + config_path().string() + ": ")) << out.str();
  EXPECT_EQ(testing::read_text(config_path()), "{broken");
  EXPECT_TRUE(dashboard.requests().empty());
}

TEST_F(SyncDashboard, StatusReportsSourceAndConnection) {
  // Missing configuration is reported, but status still exits 0.
  EXPECT_EQ(status(http, out), 0);
  EXPECT_EQ(out.str(),
            "🔍 Checking sync configuration...\n\n❌ API Key: not configured\n"
            "   Run: orvane sync configure --api-key YOUR_KEY\n");

  // A stale key in the file and a valid key in the environment. Status must report the environment
  // as the source and use its key, which the fake accepts and answers with its stats.
  store_key("stale-file-key");
  {
    ScopedEnv key("ORVANE_API_KEY", dashboard.api_key());
    out.str("");
    EXPECT_EQ(status(http, out), 0);
    EXPECT_EQ(out.str(),
              "🔍 Checking sync configuration...\n\n✅ API Key: configured (environment)\n"
              "   Key prefix: " +
                  dashboard.api_key().substr(0, 8) + "...\n📡 API URL: " + dashboard.url() +
                  "\n\n🔗 Testing connection...\n   Status: healthy\n   Database: connected\n\n"
                  "✅ Connected to dashboard!\n   Resources monitored: 42\n   Scans this week: 7\n");
    expect_key_hidden();
  }
  out.str("");
  // Once the environment scope ends, the file key is used and the fake answers 401. Its prefix is
  // half of its 14 characters, giving "stale-f".
  EXPECT_EQ(status(http, out), 0);
  EXPECT_TRUE(has(out.str(), "✅ API Key: configured (config file)\n   Key prefix: stale-f...\n"));
  EXPECT_TRUE(has(out.str(), "\n❌ Auth failed: 401\n"));

  // An HTML 503 health answer is reported as a connection failure, and no Status line is printed.
  dashboard.set_health(503, "<html>down</html>", "text/html");
  out.str("");
  EXPECT_EQ(status(http, out), 0);
  EXPECT_TRUE(has(out.str(), "   ❌ Connection failed: ")) << out.str();
  EXPECT_FALSE(has(out.str(), "Status:"));
}

TEST_F(SyncDashboard, PushDetectsToolAndSendsRecord) {
  store_key(dashboard.api_key());
  struct Row {
    std::filesystem::path file;
    const char* tool;
    const char* provider;
  };
  // Fixture documents from other suites, whose tool and provider are inferred from their content.
  const std::vector<Row> rows = {
      {ORVANE_SOURCE_DIR "/tests/secrets/data/manifest.json", "umbrix", "unknown"},
      {ORVANE_SOURCE_DIR "/tests/codify/data/every_type/scan.json", "codify", "aws"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file.string());
    out.str("");
    // No tool or provider is given, so both come from the document.
    ASSERT_EQ(push({row.file, std::nullopt, std::nullopt, false}, http, out), 0) << out.str();
    EXPECT_TRUE(
        has(out.str(), std::string("   Tool: ") + row.tool + "\n   Provider: " + row.provider + "\n"));
    EXPECT_TRUE(
        has(out.str(), "🚀 Pushing to " + dashboard.url() + "...\n✅ Scan synced successfully!\n   ID: scan-"));
    EXPECT_TRUE(has(out.str(), "   View at: https://web.example.com/dashboard\n"));
    Json record = dashboard.scans().back();
    EXPECT_EQ(record["tool"], row.tool);
    EXPECT_EQ(record["provider"], row.provider);
  }
  // The last push was the codify scan, whose summary counts 24 resources.
  EXPECT_EQ(dashboard.scans().back()["summary"]["resources_scanned"], 24);
  EXPECT_EQ(dashboard.requests().back().header("Content-Type"), "application/json");

  out.str("");
  std::filesystem::path file = write_scan(R"({"summary": {"total_resources": 12, "critical": 2},
      "findings": [{"severity": "CRITICAL"}, {"severity": "low"}, {}]})");
  // An explicit tool and provider override detection, and the fourth field set to true adds the
  // Summary block. Resources scanned is 12 from total_resources and issues are the 3 findings.
  // Critical is 3: the summary's own 2 plus the one CRITICAL finding.
  ASSERT_EQ(push({file, "verify", "gcp", true}, http, out), 0);
  EXPECT_TRUE(has(out.str(), "\n📊 Summary:\n   Resources scanned: 12\n   Issues found: 3\n   Critical: 3\n"));
  EXPECT_EQ(dashboard.scans().back()["provider"], "gcp");
  expect_key_hidden();
}

TEST_F(SyncDashboard, PushFailures) {
  std::filesystem::path file = write_scan(R"({"resources": []})");
  EXPECT_EQ(push({file, std::nullopt, std::nullopt, false}, http, out), 1);
  EXPECT_EQ(out.str(),
            "❌ API key not configured\n   Run: orvane sync configure --api-key YOUR_KEY\n"
            "   Or set: export ORVANE_API_KEY=your_key\n");

  store_key(dashboard.api_key());
  struct Row {
    const char* name;
    std::string document;
    int status;  // answer of /api/scans, 0 to leave the default
    std::string body;
    std::string expected;
  };
  // One failure path per row. A 400 without a detail field falls back to "Unknown error", and a
  // 500 echoes the raw body.
  const std::vector<Row> rows = {
      {"invalid json", "{\"resources\": [", 0, "", "❌ Invalid JSON: "},
      {"no tool", R"({"report": {}})", 0, "", "❌ Could not detect tool type. Please specify with --tool\n"},
      {"400 detail", R"({"resources": []})", 400, R"({"detail": "summary missing"})",
       "❌ Invalid data: summary missing\n"},
      {"400 plain", R"({"resources": []})", 400, "bad", "❌ Invalid data: Unknown error\n"},
      {"401", R"({"resources": []})", 401, "{}", "❌ Authentication failed. Check your API key.\n"},
      {"500", R"({"resources": []})", 500, "boom", "❌ API error: 500\n   Response: boom\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An answer set here persists into later rows. Rows with 0 are the first two, which fail on
    // the document itself.
    if (row.status != 0) dashboard.set_scan_answer(row.status, row.body);
    out.str("");
    EXPECT_EQ(push({write_scan(row.document), std::nullopt, std::nullopt, true}, http, out), 1);
    EXPECT_TRUE(has(out.str(), row.expected)) << out.str();
    EXPECT_FALSE(has(out.str(), "✅"));
  }

  // With the tool given, a document that is no object would still go out as an empty record.
  for (const char* document : {"5", "null", "[]", "\"text\""}) {
    SCOPED_TRACE(document);
    out.str("");
    const std::filesystem::path scan = write_scan(document);
    // The tool is given, so detection cannot reject these documents; the object check must still
    // stop them and name the file in quotes.
    EXPECT_EQ(push({scan, "verify", std::nullopt, false}, http, out), 1);
    EXPECT_TRUE(has(out.str(), "❌ '" + scan.string() + "': the document is not a JSON object\n"))
        << out.str();
    EXPECT_FALSE(has(out.str(), "✅")) << out.str();
  }

  file = write_scan(R"({"resources": []})");
  // A loopback URL on a closed port passes the transport check, so the failure shows up as a
  // connection error.
  save_api_config(
      Json{{"api_key", "k"}, {"api_url", "http://127.0.0.1:" + std::to_string(testing::free_port())}});
  out.str("");
  EXPECT_EQ(push({file, std::nullopt, std::nullopt, false}, http, out), 1);
  EXPECT_TRUE(has(out.str(), "❌ Connection error: ")) << out.str();
}

// Credentials in the URL and a short key never reach the screen.
TEST_F(SyncDashboard, StatusAndPushHideUrlCredentialsAndShortKeys) {
  const std::string url = dashboard.url();
  // Puts a user:password login in front of the fake's host. The expected output shows the URL
  // without it.
  const std::string with_login = "http://admin:hunter2@" + url.substr(std::string("http://").size());
  save_api_config(Json{{"api_key", "k3y9"}, {"api_url", with_login}});
  EXPECT_EQ(status(http, out), 0);
  // A four-character key shows only its first half, "k3".
  EXPECT_TRUE(has(out.str(), "   Key prefix: k3...\n📡 API URL: " + url + "\n")) << out.str();
  const std::filesystem::path file = write_scan(R"({"resources": []})");
  // The exit code is not checked; only what is printed matters here.
  push({file, std::nullopt, std::nullopt, false}, http, out);
  EXPECT_TRUE(has(out.str(), "🚀 Pushing to " + url + "...")) << out.str();
  for (const char* secret : {"hunter2", "admin:", "k3y9"}) EXPECT_FALSE(has(out.str(), secret)) << secret;
  struct Row {
    std::string key, shown;
  };
  // Empty and one-character keys show nothing before the dots. Two characters show one, eight show
  // four, and seventeen show eight.
  for (const Row& row : std::vector<Row>{{"", "..."},
                                         {"a", "..."},
                                         {"ab", "a..."},
                                         {"abcdefgh", "abcd..."},
                                         {"abcdefghijklmnopq", "abcdefgh..."}})
    EXPECT_EQ(key_prefix(row.key), row.shown) << row.key;
}

// -q prints nothing on success and only the failure, on standard error.
TEST_F(SyncDashboard, QuietPushPrintsOnlyFailuresOnStandardError) {
  store_key(dashboard.api_key());
  std::ostringstream err;
  const std::filesystem::path file = write_scan(R"({"resources": []})");
  // The fifth field is set to true; in this form push also takes a separate error stream.
  PushOptions quiet{file, std::nullopt, std::nullopt, false, true};
  EXPECT_EQ(push(quiet, http, out, err), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  // The silent push still delivered its scan.
  EXPECT_EQ(dashboard.scans().size(), 1u);
  dashboard.set_scan_answer(401, "{}");
  EXPECT_EQ(push(quiet, http, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "❌ Authentication failed. Check your API key.\n");
}

// A 429 with Retry-After from the dashboard is waited out and the push goes through once.
TEST_F(SyncDashboard, PushWaitsOutRetryAfter) {
  // The proxy forwards to the fake but answers once with a throttle itself. faults() equal to 1
  // shows it fired, and a single stored scan shows the retry sent no duplicate.
  testing::FaultServer proxy(testing::FaultServer::forward_to(dashboard.url()),
                             testing::Fault::throttle_once);
  save_api_config(Json{{"api_key", dashboard.api_key()}, {"api_url", proxy.url()}});
  ASSERT_EQ(push({write_scan(R"({"resources": []})"), std::nullopt, std::nullopt, false}, http, out), 0)
      << out.str();
  EXPECT_EQ(proxy.faults(), 1);
  EXPECT_EQ(dashboard.scans().size(), 1u);
  EXPECT_TRUE(has(out.str(), "✅ Scan synced successfully!"));
}

TEST_F(SyncDashboard, SyncScanResultNeverStopsTheCaller) {
  std::filesystem::path file = write_scan(R"({"terraform": {}, "findings": [{"severity": "high"}]})");
  // With no key, the function returns false and prints a warning instead of failing.
  EXPECT_FALSE(sync_scan_result(file, "codify", "aws", http, out));
  EXPECT_EQ(
      out.str(),
      "⚠️  Sync skipped: API key not configured\n   Run: orvane sync configure --api-key YOUR_KEY\n");

  store_key(dashboard.api_key());
  out.str("");
  EXPECT_TRUE(sync_scan_result(file, "codify", "aws", http, out));
  EXPECT_EQ(out.str(), "✅ Synced to dashboard\n");
  // The single high finding is counted into the summary that was sent.
  EXPECT_EQ(dashboard.scans().back()["summary"]["high"], 1);

  out.str("");
  // A missing scan file becomes a printed sync error and a false result.
  EXPECT_FALSE(sync_scan_result(home.path() / "missing.json", "codify", "aws", http, out));
  EXPECT_TRUE(has(out.str(), "⚠️  Sync error: ")) << out.str();

  dashboard.set_scan_answer(500, "{}");
  out.str("");
  EXPECT_FALSE(sync_scan_result(file, "codify", "aws", http, out));
  EXPECT_EQ(out.str(), "⚠️  Sync failed: 500\n");

  // A broken config, even after a key was stored earlier, makes the sync skip with the config
  // error.
  testing::write_text(config_path(), "not json");
  out.str("");
  EXPECT_FALSE(sync_scan_result(file, "codify", "aws", http, out));
  EXPECT_TRUE(has(out.str(), "⚠️  Sync skipped: Invalid config file ")) << out.str();
}

}  // namespace
}  // namespace orvane::sync
