// The `secrets` commands end to end through the built executable: events, displays, files and
// exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/json.h"
#include "core/process.h"
#include "core/yaml.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::secrets {
namespace {

using orvane::testing::read_text;
using orvane::testing::run_orvane;
using orvane::testing::TempHome;
using orvane::testing::write_text;

// Values a scan dump may hold; none of them may ever reach an output.
constexpr const char* kValue1 = "postgres://shop:Zq81-hunter2@db.internal/shop";
constexpr const char* kValue2 = "sk_live_9fKx-hunter3";

std::string shop_scan() {
  return std::string(R"({"apps": [{"name": "shop-prod", "config_vars": {"DATABASE_URL": ")") + kValue1 +
         R"(", "STRIPE_API_KEY": ")" + kValue2 + R"("}, "addons": [{"service": "heroku-postgresql"}]}]})";
}

bool has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Every log the runs under `home` wrote, concatenated.
std::string logs(const std::filesystem::path& home) {
  std::string all;
  const auto dir = home / ".orvane" / "logs";
  if (!std::filesystem::exists(dir)) return all;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) all += read_text(entry.path());
  return all;
}

class SecretsCommands : public ::testing::Test {
 protected:
  std::filesystem::path path(const std::string& name) const { return home_.path() / name; }
  std::string at(const std::string& name) const { return path(name).string(); }
  ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "secrets");
    return run_orvane(args);
  }
  TempHome home_;
};

// A scan document of `migrate scan`: one secret per config var, each with its own target under the
// environment asked for, and the manual ones listed in the checklist with what to do.
TEST_F(SecretsCommands, MigrationScanManifestIsHonestAboutEverySecret) {
  write_text(path("scan.json"),
             R"({"scan_id": "s", "provider": "heroku", "scan_timestamp": "2026-03-01T09:00:00",
    "resources": [
      {"id": "a1", "name": "shop", "service_type": "compute", "provider": "heroku", "dependencies": []},
      {"id": "pg", "name": "pg", "service_type": "database", "provider": "heroku", "dependencies": ["a1"],
       "metadata": {"addon_service": "heroku-postgresql"}},
      {"id": "rd", "name": "rd", "service_type": "cache", "provider": "heroku", "dependencies": ["a1"],
       "metadata": {"addon_service": "heroku-redis"}},
      {"id": "a1-config", "name": "shop-config", "service_type": "security", "provider": "heroku",
       "dependencies": ["a1"], "metadata": {"config_var_names":
         ["DATABASE_URL", "REDIS_URL", "SECRET_KEY", "STRIPE_API_KEY", "GITHUB_TOKEN", "LOG_LEVEL",
          "MYSTERY_VALUE"]}}]})");
  const auto scan = run({"scan", "-p", "heroku", "-i", at("scan.json"), "-o", at("manifest.json"), "-f",
                         "json", "-e", "production"});
  ASSERT_EQ(scan.exit_code, 0) << scan.out << scan.err;
  const Json manifest = parse_json(read_text(path("manifest.json")));
  std::vector<std::string> names, paths;
  for (const auto& s : manifest["secrets"]) {
    names.push_back(s["name"].get<std::string>());
    paths.push_back(s["recommended_location"]["path"].get<std::string>());
  }
  // LOG_LEVEL is plain configuration, not a secret.
  EXPECT_EQ(names, (std::vector<std::string>{"DATABASE_URL", "REDIS_URL", "SECRET_KEY", "STRIPE_API_KEY",
                                             "GITHUB_TOKEN", "MYSTERY_VALUE"}));
  EXPECT_EQ(paths[2], "/production/shop/SECRET_KEY");
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size()) << "no shared targets";

  const auto checklist = run({"checklist", "-m", at("manifest.json"), "-t", "aws", "-o", at("checklist.md")});
  ASSERT_EQ(checklist.exit_code, 0) << checklist.out << checklist.err;
  EXPECT_TRUE(has(checklist.out, "   • Manual steps required: 2")) << checklist.out;
  const std::string text = read_text(path("checklist.md"));
  EXPECT_TRUE(has(text, "STRIPE_API_KEY")) << text;
  EXPECT_TRUE(has(text, "Issued by Github: create a new credential there")) << text;

  // MYSTERY_VALUE matches no rule: the audit says so instead of calling it properly classified.
  const auto audit = run({"audit", "-m", at("manifest.json"), "-o", at("audit.json")});
  ASSERT_EQ(audit.exit_code, 0) << audit.out << audit.err;
  const std::string report = read_text(path("audit.json"));
  EXPECT_TRUE(has(report, "Secret 'MYSTERY_VALUE' has an unknown type")) << report;
  EXPECT_FALSE(has(report, "Secret 'MYSTERY_VALUE' is properly classified"));
  EXPECT_FALSE(has(report, "Secret 'SECRET_KEY' has an unknown type")) << "an API key by its name";
}

TEST_F(SecretsCommands, ScanWritesTheManifestReportsEventsAndNeverAValue) {
  write_text(path("scan.json"), shop_scan());
  const auto r =
      run({"scan", "-p", "heroku", "-i", at("scan.json"), "-o", at("out/manifest.yaml"), "-e", "production"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const char* line : {"SECRETS v0.3.0", "Provider: HEROKU", "→ Starting secret discovery for HEROKU",
                           "→ Environment: production", "✓ Scan data loaded", "✓ Discovered 3 secrets",
                           "         critical: 2\n", "         rotation_required: 3\n",
                           "✓ Manifest saved: 3 secrets discovered", "Output: ", "Secret Discovery Summary",
                           "\n⚠️  Warnings:\n   • Found 2 critical secrets - ensure proper handling\n",
                           "\n💡 Recommendations:\n   • Consider rotating 3 secrets before migration\n"
                           "   • 1 secrets require manual migration steps\n"}) {
    EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
  }
  EXPECT_TRUE(has(r.out, "Secrets by Type") == false);  // only with --verbose
  const std::string manifest_text = read_text(path("out/manifest.yaml"));
  const Json manifest = parse_yaml(manifest_text);
  EXPECT_EQ(manifest["environment"], "production");
  EXPECT_EQ(manifest["total_secrets"], 3);
  EXPECT_TRUE(manifest["generated_at"].is_string());
  EXPECT_EQ(manifest["secrets"][0]["recommended_location"]["path"], "/production/shop-prod/DATABASE_URL");

  const std::string everything = r.out + r.err + manifest_text + logs(home_.path());
  EXPECT_TRUE(has(logs(home_.path()), "Discovered 3 secrets"));
  for (const char* value : {kValue1, kValue2, "hunter"}) EXPECT_FALSE(has(everything, value)) << value;
}

TEST_F(SecretsCommands, VerboseScanShowsTablesAndQuietShowsNothing) {
  write_text(path("scan.yaml"),
             "apps:\n- name: blog-staging\n  config_vars:\n    GITHUB_TOKEN: x\n    APP_CERT: y\n");
  const auto verbose =
      run({"scan", "-p", "heroku", "-i", at("scan.yaml"), "-o", at("m.yaml"), "-v", "-e", "production"});
  ASSERT_EQ(verbose.exit_code, 0) << verbose.err;
  // The environment is recorded, not used to filter: the staging app's secrets are all there.
  const Json manifest = parse_yaml(read_text(path("m.yaml")));
  EXPECT_EQ(manifest["environment"], "production");
  EXPECT_EQ(manifest["total_secrets"], 2);
  EXPECT_TRUE(has(verbose.out, "Secrets by Type")) << verbose.out;
  EXPECT_TRUE(has(verbose.out, "Secrets by Classification"));
  EXPECT_TRUE(has(verbose.out, "certificate"));

  const auto quiet = run({"-q", "scan", "-p", "heroku", "-i", at("scan.yaml"), "-o", at("q.yaml")});
  ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_TRUE(std::filesystem::exists(path("q.yaml")));
}

TEST_F(SecretsCommands, JsonFormatIntoAYamlNameIsReadBackByName) {
  write_text(path("scan.json"), shop_scan());
  ASSERT_EQ(
      run({"scan", "-p", "heroku", "-i", at("scan.json"), "-f", "json", "-o", at("out.yaml")}).exit_code, 0);
  const std::string text = read_text(path("out.yaml"));
  EXPECT_EQ(text.substr(0, 18), "{\n  \"version\": \"1.");
  const Json doc = Json::parse(text);
  EXPECT_EQ(doc["environment"], "all");
  EXPECT_EQ(doc["target_provider"], nullptr);

  const auto summary = run({"-q", "summary", "-m", at("out.yaml")});
  ASSERT_EQ(summary.exit_code, 0) << summary.err;
  // No progress lines in quiet mode, but the three tables.
  EXPECT_FALSE(has(summary.out, "Total secrets: 3"));
  EXPECT_TRUE(has(summary.out, "Secret Discovery Summary"));
  EXPECT_TRUE(has(summary.out, "Secrets by Type"));
  EXPECT_TRUE(has(summary.out, "Secrets by Classification"));
  EXPECT_TRUE(has(summary.out, "database_url"));

  const auto loud = run({"summary", "-m", at("out.yaml")});
  EXPECT_TRUE(has(loud.out, "✓ Total secrets: 3")) << loud.out;
}

TEST_F(SecretsCommands, ScanFailuresLeaveEarlierFilesAlone) {
  write_text(path("scan.json"), shop_scan());
  write_text(path("bad.json"), std::string("{\"apps\": [{\"config_vars\": {\"K\": ") + kValue2 + "}}]}");
  write_text(path("list.yaml"), "- a\n- b\n");
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Row> rows{
      {{"-p", "gcp", "-i", at("scan.json")}, "✗ Secret discovery failed: Unsupported provider: gcp"},
      {{"-p", "heroku", "-i", at("bad.json")},
       "✗ Secret discovery failed: '" + at("bad.json") + "': malformed JSON at line 1, column"},
      {{"-p", "heroku", "-i", at("list.yaml")},
       "✗ Secret discovery failed: '" + at("list.yaml") + "': expected a mapping at the top level"},
      {{"-p", "heroku", "-i", at("missing.json")}, ""},  // rejected by the parser
      {{"-p", "openstack", "-i", at("scan.json")}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[1] + " " + row.args[3]);
    write_text(path("keep.yaml"), "precious: true\n");
    std::vector<std::string> args{"scan"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.insert(args.end(), {"-o", at("keep.yaml")});
    const auto r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    if (!row.message.empty()) {
      EXPECT_TRUE(has(r.err, row.message)) << r.err;
      EXPECT_TRUE(has(r.out, "✗ Failed"));
    } else {
      EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(has(r.out + r.err, "hunter"));
    EXPECT_EQ(read_text(path("keep.yaml")), "precious: true\n");
  }
}

// A manifest by hand: `extra` secrets appended to a DATABASE_URL one.
std::string manifest_with(const std::string& extra_secrets) {
  return R"({"source_provider": "heroku", "total_secrets": 2, "statistics": {"critical_secrets": 1},
    "secrets": [{"name": "DATABASE_URL", "type": "database_url", "classification": "critical",
      "location": {"provider": "heroku", "service": "config_vars", "path": "a/config"},
      "rotation_requirement": "recommended", "used_by": ["a"], "migration_notes": null})" +
         extra_secrets + "]}";
}

TEST_F(SecretsCommands, AuditScoresAndLevels) {
  // classified + access = 2 passes; a second secret adds 2 passes and a vendor warning: 4 / 5 = 80.0.
  write_text(path("eighty.json"), manifest_with(R"(, {"name": "SLACK_TOKEN", "type": "token",
      "classification": "medium", "used_by": ["a"]})"));
  const auto eighty = run({"audit", "-m", at("eighty.json"), "-o", at("reports/audit.json")});
  ASSERT_EQ(eighty.exit_code, 0) << eighty.out << eighty.err;
  // Findings are the report's: on stdout with it, never on stderr.
  EXPECT_TRUE(has(eighty.out, "⚠ Found 1 warnings")) << eighty.out;
  EXPECT_FALSE(has(eighty.err, "Found 1 warnings")) << eighty.err;
  for (const char* line : {"→ Framework: General", "✓ Passed 4 checks", "✓ Compliance score: 80.0%",
                           "✓ Report saved to ", "Score: 80.0%", "✓ Complete",
                           "\n✅ Passed Checks:\n   • Secret 'DATABASE_URL' is properly classified\n",
                           "\n📊 Compliance Score: 80.0%\n"}) {
    EXPECT_TRUE(has(eighty.out, line)) << line << "\n" << eighty.out;
  }
  const Json report = Json::parse(read_text(path("reports/audit.json")));
  EXPECT_EQ(report["framework"], "general");
  EXPECT_EQ(report["summary"]["compliance_score"], 80.0);

  // One pass (access) and one issue (encryption key not critical): 50.0 at warning level, still a success.
  write_text(path("fifty.yaml"),
             "secrets:\n- name: MASTER\n  type: encryption_key\n  classification: high\n"
             "  used_by: [a]\n");
  const auto fifty = run({"audit", "-m", at("fifty.yaml")});
  EXPECT_EQ(fifty.exit_code, 0);
  EXPECT_TRUE(has(fifty.out, "✗ Found 1 critical issues")) << fifty.out;
  EXPECT_TRUE(has(fifty.out, "⚠ Compliance score: 50.0%"));
  EXPECT_EQ(fifty.err, "");
  EXPECT_TRUE(has(fifty.out, "✓ Complete"));
  EXPECT_TRUE(
      has(fifty.out, "\n❌ Critical Issues:\n   • Encryption key 'MASTER' must be classified as critical\n"));

  // Below 50 the run is reported as failed, but the command itself succeeded.
  const auto low = run({"audit", "-m", at("fifty.yaml"), "-f", "soc2"});
  EXPECT_EQ(low.exit_code, 0);
  EXPECT_TRUE(has(low.out, "✗ Compliance score: 25.0%")) << low.out;
  EXPECT_TRUE(has(low.out, "✗ Failed"));
  EXPECT_TRUE(has(low.out, "→ Framework: soc2"));
}

// --fail-on: audit issues are critical and its warnings medium; readiness issues high.
TEST_F(SecretsCommands, FailOnGatesExitWithTwo) {
  write_text(path("fifty.yaml"),
             "secrets:\n- name: MASTER\n  type: encryption_key\n  classification: high\n"
             "  used_by: [a]\n");
  write_text(path("warned.json"), manifest_with(R"(, {"name": "SLACK_TOKEN", "type": "token",
      "classification": "medium", "used_by": ["a"]})"));
  struct Row {
    std::vector<std::string> args;
    int exit_code;
  };
  const std::vector<Row> rows = {
      {{"audit", "-m", at("fifty.yaml")}, 0},
      {{"audit", "-m", at("fifty.yaml"), "--fail-on", "critical"}, 2},
      {{"audit", "-m", at("warned.json"), "--fail-on", "high"}, 0},
      {{"audit", "-m", at("warned.json"), "--fail-on", "medium"}, 2},
      {{"validate", "-m", at("warned.json"), "--fail-on", "high"}, 2},
      {{"validate", "-m", at("warned.json"), "--fail-on", "critical"}, 0},
      {{"audit", "-m", at("absent.yaml"), "--fail-on", "low"}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[2] + " " + row.args.back());
    const auto r = run(row.args);
    EXPECT_EQ(r.exit_code, row.exit_code) << r.out << r.err;
    EXPECT_EQ(has(r.out, "at or above the gate"), row.exit_code == 2) << r.out;
  }
  const auto gated = run({"audit", "-m", at("fifty.yaml"), "--fail-on", "critical"});
  EXPECT_TRUE(has(gated.out, "critical Encryption key 'MASTER' must be classified as critical")) << gated.out;
  EXPECT_TRUE(has(gated.out, "📊 Compliance Score: 50.0%")) << gated.out;  // the report is still shown
}

// The manifest commands judge a manifest; handed the scan it came from (or any other document)
// they refuse it, naming what they expected, instead of judging an empty manifest.
TEST_F(SecretsCommands, ManifestCommandsRefuseOtherDocuments) {
  write_text(path("scan.json"), shop_scan());
  write_text(path("plan.json"), R"({"plan_id": "p", "mappings": []})");
  for (const char* command : {"audit", "validate", "summary"}) {
    for (const char* document : {"scan.json", "plan.json"}) {
      SCOPED_TRACE(std::string(command) + " " + document);
      const auto r = run({command, "-m", at(document)});
      EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
      EXPECT_TRUE(has(r.err, "'" + at(document) +
                                 "': not a secret manifest: expected a 'secrets' member (as 'orvane "
                                 "secrets scan' writes)"))
          << r.err;
      EXPECT_FALSE(has(r.out, "Manifest loaded")) << r.out;
      EXPECT_FALSE(has(r.out, "✓ Complete")) << r.out;
    }
  }
  const auto scan = run({"audit", "-m", at("scan.json")});
  EXPECT_TRUE(has(scan.err, "this looks like a scan, give it to 'orvane secrets scan -i' first")) << scan.err;
  const auto checklist = run({"checklist", "-m", at("scan.json"), "-t", "aws", "-o", at("c.md")});
  EXPECT_EQ(checklist.exit_code, 1);
  EXPECT_FALSE(std::filesystem::exists(path("c.md")));
}

// -f is --format as everywhere, and still the framework it always was here: the value tells.
TEST_F(SecretsCommands, AuditShortFlagTakesAFormatOrAFramework) {
  write_text(path("m.yaml"),
             "secrets:\n- name: MASTER\n  type: encryption_key\n  classification: critical\n");
  const auto json = run({"audit", "-m", at("m.yaml"), "-f", "json"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(Json::parse(json.out)["framework"], "general");
  const auto framework = run({"audit", "-m", at("m.yaml"), "-f", "PCI_DSS"});
  ASSERT_EQ(framework.exit_code, 0) << framework.err;
  EXPECT_TRUE(has(framework.out, "→ Framework: pci-dss")) << framework.out;
  const auto typo = run({"audit", "-m", at("m.yaml"), "-f", "hipa"});
  EXPECT_EQ(typo.exit_code, 1);
  EXPECT_TRUE(has(typo.err, "Did you mean 'hipaa'?")) << typo.err;
}

TEST_F(SecretsCommands, AuditAndValidateRejectBadDates) {
  write_text(path("bad-date.yaml"), "secrets:\n- name: TOKEN\n  expires_at: next week\n");
  for (const char* command : {"audit", "validate"}) {
    SCOPED_TRACE(command);
    const auto r = run({command, "-m", at("bad-date.yaml"), "-o", at(std::string(command) + ".json")});
    EXPECT_EQ(r.exit_code, 1);
    const std::string action = std::string(command) == "audit" ? "Audit failed: " : "Validation failed: ";
    EXPECT_TRUE(
        has(r.err, "✗ " + action + "Secret 'TOKEN': expires_at 'next week' is not an ISO 8601 date-time"))
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(path(std::string(command) + ".json")));
  }
}

TEST_F(SecretsCommands, ChecklistWritesTheChosenFormat) {
  write_text(path("m.json"), manifest_with(R"(, {"name": "STRIPE_API_KEY", "type": "api_key",
      "classification": "high", "rotation_requirement": "recommended", "migration_notes": "Roll in Stripe"})"));
  // Run in the temporary home, where the default output name lands.
  ProcessOptions in_home;
  in_home.working_dir = home_.path();
  in_home.extra_env = {{"NO_COLOR", "1"}, {"ORVANE_TELEMETRY", "false"}};
  const auto md =
      run_process({ORVANE_BINARY, "secrets", "checklist", "-m", at("m.json"), "-t", "aws"}, in_home);
  ASSERT_EQ(md.exit_code, 0) << md.out << md.err;
  EXPECT_EQ(read_text(path("migration-checklist.md")).substr(0, 29), "# Secret Migration Checklist\n");
  for (const char* line :
       {"→ Target: AWS", "✓ Checklist generated", "         total_secrets: 2\n", "         manual_steps: 1\n",
        "\n📊 Summary:\n   • Total secrets: 2\n"
        "   • Manual steps required: 1\n   • Target provider: aws\n"}) {
    EXPECT_TRUE(has(md.out, line)) << line << "\n" << md.out;
  }
  const auto html = run({"checklist", "-m", at("m.json"), "-t", "vault", "-f", "html", "-o", at("list.md")});
  ASSERT_EQ(html.exit_code, 0) << html.err;
  EXPECT_EQ(read_text(path("list.md")).substr(0, 15), "<!DOCTYPE html>");
  const auto json =
      run({"-q", "checklist", "-m", at("m.json"), "-t", "gcp", "-f", "json", "-o", at("list.json")});
  ASSERT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.out, "");
  EXPECT_EQ(Json::parse(read_text(path("list.json")))["manual_migration_required"],
            Json::parse(R"(["STRIPE_API_KEY"])"));

  write_text(path("broken.json"), R"({"secrets": "all of them"})");
  write_text(path("keep.md"), "mine");
  const auto bad = run({"checklist", "-m", at("broken.json"), "-t", "aws", "-o", at("keep.md")});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(has(bad.err, "✗ Checklist generation failed: 'secrets' must be a list")) << bad.err;
  EXPECT_EQ(read_text(path("keep.md")), "mine");
}

TEST_F(SecretsCommands, ValidateShowsThreeIssuesAndCountsTheRest) {
  std::string secrets;
  for (int i = 1; i <= 4; ++i) {
    secrets += R"(, {"name": "S)" + std::to_string(i) + R"(", "type": "token", "classification": "medium"})";
  }
  write_text(path("five.json"), manifest_with(secrets));
  write_text(path("plan.json"), R"({"infrastructure": {"databases": []}})");
  const auto r = run({"validate", "-m", at("five.json"), "-p", at("plan.json"), "-o", at("ready.json")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* line :
       {"→ Loading migration plan from ", "✓ Migration plan loaded", "✗ Not ready: 5 issues to resolve",
        "✗ No target location defined for 'DATABASE_URL'", "✗ No target location defined for 'S2'",
        "✗ ... and 2 more issues",
        "⚠ Database secret 'DATABASE_URL' found but no databases in migration plan",
        "❌ Not ready for migration\n\nIssues to resolve:\n   • No target location defined for "
        "'DATABASE_URL'\n",
        "\nWarnings:\n   • Database secret 'DATABASE_URL' found but no databases in migration plan\n",
        "✗ Failed"}) {
    EXPECT_TRUE(has(r.out + r.err, line)) << line << "\n" << r.out << r.err;
  }
  EXPECT_FALSE(has(r.out + r.err, "✗ No target location defined for 'S3'"));
  const Json report = Json::parse(read_text(path("ready.json")));
  EXPECT_EQ(report["ready"], false);
  EXPECT_EQ(report["issues"].size(), 5u);

  write_text(path("plan.yaml"), "{not json");
  const auto bad = run({"validate", "-m", at("five.json"), "-p", at("plan.yaml")});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(has(bad.err, "✗ Validation failed: '" + at("plan.yaml") + "': malformed JSON")) << bad.err;
}

TEST_F(SecretsCommands, ScannedManifestIsReadyAndSummaryFailsOnBadInput) {
  write_text(path("scan.json"), shop_scan());
  ASSERT_EQ(run({"-q", "scan", "-p", "heroku", "-i", at("scan.json"), "-o", at("m.yaml")}).exit_code, 0);
  const auto ready = run({"validate", "-m", at("m.yaml")});
  EXPECT_EQ(ready.exit_code, 0);
  EXPECT_TRUE(has(ready.out, "✓ Ready for migration!")) << ready.out;
  EXPECT_TRUE(has(ready.out, "✅ Ready for migration!\n"));

  write_text(path("broken.yaml"), "secrets: [unclosed\n");
  const auto bad = run({"summary", "-m", at("broken.yaml")});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(has(bad.err, "✗ Failed to load manifest: '" + at("broken.yaml") + "'")) << bad.err;
  EXPECT_FALSE(has(bad.out, "Secret Discovery Summary"));
  EXPECT_NE(run({"summary", "-m", at("nope.yaml")}).exit_code, 0);
}

TEST_F(SecretsCommands, BundledExampleRunsThroughEveryCommand) {
  const std::string scan = std::string(ORVANE_SOURCE_DIR) + "/examples/secrets/scan.json";
  const std::string manifest = at("secrets-manifest.yaml");
  const std::vector<std::vector<std::string>> steps{
      {"scan", "-p", "heroku", "-i", scan, "-o", manifest},
      {"audit", "-m", manifest, "-f", "soc2"},
      {"checklist", "-m", manifest, "-t", "aws", "-o", at("migration-checklist.md")},
      {"validate", "-m", manifest},
      {"summary", "-m", manifest},
  };
  std::string all;
  for (const auto& step : steps) {
    SCOPED_TRACE(step[0]);
    const auto r = run(step);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    all += r.out + r.err;
  }
  all += read_text(manifest) + read_text(path("migration-checklist.md")) + logs(home_.path());
  EXPECT_FALSE(has(all, "not-a-real")) << "a value from the example scan reached an output";
}

}  // namespace
}  // namespace orvane::secrets
