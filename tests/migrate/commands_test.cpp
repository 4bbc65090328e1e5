/*
 * Runs the built orvane binary's migrate commands as a child process against a fake Heroku API and
 * checks exit codes, printed text, the files written and the files left alone. The MigrateCommands
 * fixture owns a temporary HOME, a work folder with an empty config file, and a fake API serving
 * the "shop" app, and its orvane() helper prefixes every run with "migrate -c config.yaml" and the
 * HOME and Heroku variables. The data follows scan, then map, then generate: a scan snapshot
 * becomes a migration plan, and the plan becomes Terraform files. MigrateMap adds a scan in its
 * constructor, so each of its tests starts with scan.json in place.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/json.h"
#include "support/fake_heroku_api.h"
#include "support/run_orvane.h"
#include "support/temp_dir.h"

namespace orvane::migrate {
namespace {

using testing::read_text;
using testing::write_text;

const char* kKey = "test-heroku-key";

// The fixture app has two process types, one Postgres add-on, one domain and two config vars; the
// database password inside DATABASE_URL and SESSION_SECRET are what the scan test checks never
// appear in output.
testing::FakeHerokuApp shop() {
  testing::FakeHerokuApp app;
  app.app = testing::fake_heroku_app_record("shop");
  app.formation = Json::array({{{"type", "web"}, {"quantity", 2}, {"size", "standard-2x"}},
                               {{"type", "worker"}, {"quantity", 1}, {"size", "standard-1x"}}});
  app.addons = Json::array({{{"id", "pg-1"},
                             {"name", "postgresql-1"},
                             {"addon_service", {{"name", "heroku-postgresql"}}},
                             {"plan", {{"name", "standard-0"}}}}});
  app.domains = Json::array({{{"id", "dom-1"}, {"hostname", "shop.example.com"}, {"sni_endpoint", nullptr}}});
  app.config_vars = Json{{"DATABASE_URL", "postgres://u:hunter2@h/db"}, {"SESSION_SECRET", "s3cr3t-value"}};
  return app;
}

// Each test gets a HOME, a work folder, a fake Heroku API and an empty config file, so nothing of
// the machine's own configuration leaks in.
class MigrateCommands : public ::testing::Test {
 protected:
  MigrateCommands() {
    api_.add_app(shop());
    write_text(work_ / "config.yaml", "{}\n");
  }

  // Arguments go after "migrate -c <config>", so options such as -q placed first in args are
  // parsed at the migrate level.
  ProcessResult orvane(std::vector<std::string> args, const std::string& stdin_text = "",
                       std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), {"migrate", "-c", (work_ / "config.yaml").string()});
    // emplace leaves a key the caller already set untouched, so a test's env map overrides these
    // defaults; the "no key" case depends on this to pass an empty HEROKU_API_KEY.
    env.emplace("HOME", home_.path().string());
    env.emplace("HEROKU_API_URL", api_.base_url());
    env.emplace("HEROKU_API_KEY", kKey);
    return testing::run_orvane(args, env, stdin_text);
  }

  std::string path(const std::string& name) const { return (work_ / name).string(); }

  // Concatenates every file under HOME/.orvane/logs, or returns an empty string when the folder
  // was never created, so secret checks cover the logs as well as the console.
  std::string logs() const {
    std::string all;
    const auto dir = home_.path() / ".orvane" / "logs";
    if (!std::filesystem::exists(dir)) return all;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) all += read_text(entry.path());
    return all;
  }

  testing::TempDir home_;
  testing::TempDir work_;
  // The fake answers only requests made with this key; any other key, such as "wrong", gets a
  // refusal.
  testing::FakeHerokuApi api_{kKey};
};

TEST_F(MigrateCommands, ScanMapGenerateEndToEnd) {
  auto scan =
      orvane({"scan", "heroku", "--app-name", "shop", "--format", "yaml", "-o", path("out/scan.yaml")});
  ASSERT_EQ(scan.exit_code, 0) << scan.out << scan.err;
  EXPECT_NE(scan.out.find("Found 1 apps, 6 total resources"), std::string::npos) << scan.out;
  EXPECT_NE(scan.out.find("Scan complete: 6 resources"), std::string::npos);
  EXPECT_NE(scan.out.find("Results saved to: " + path("out/scan.yaml")), std::string::npos);
  const std::string document = read_text(work_ / "out" / "scan.yaml");
  // Each secret must be missing both from the saved snapshot and from stdout, stderr and the log
  // files together.
  for (const std::string& secret : {std::string(kKey), std::string("hunter2"), std::string("s3cr3t-value")}) {
    EXPECT_EQ(document.find(secret), std::string::npos) << secret;
    EXPECT_EQ((scan.out + scan.err + logs()).find(secret), std::string::npos) << secret;
  }

  // Staging is chosen here to check that the environment banner is printed and that the choice is
  // recorded in user_preferences.
  auto map = orvane({"map", path("out/scan.yaml"), "aws", "-o", path("out/plan.json"), "-e", "staging"});
  ASSERT_EQ(map.exit_code, 0) << map.out << map.err;
  EXPECT_NE(map.out.find("ℹ️  Staging environment selected"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("Generated 8 service mappings"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("Plan saved to: " + path("out/plan.json")), std::string::npos);
  const Json plan = read_json_file(work_ / "out" / "plan.json");
  EXPECT_EQ(plan["mappings"][0]["target_service"], "aws-ecs-fargate");
  EXPECT_EQ(plan["user_preferences"]["environment"], "staging");
  EXPECT_EQ(plan["user_preferences"]["database_strategy"], "rds");

  auto generate = orvane({"generate", path("out/plan.json"), "terraform", "-o", path("out/tf")});
  ASSERT_EQ(generate.exit_code, 0) << generate.out << generate.err;
  // Each expected file must exist on disk and also be listed in the printed file tree, which draws
  // entries after a "─ " branch.
  for (const char* name : {"providers.tf", "compute.tf", "database.tf", "README.md"}) {
    EXPECT_TRUE(std::filesystem::exists(work_ / "out" / "tf" / name)) << name;
    EXPECT_NE(generate.out.find(std::string("─ ") + name), std::string::npos) << name << "\n" << generate.out;
  }
  EXPECT_NE(read_text(work_ / "out" / "tf" / "compute.tf").find("resource \"aws_ecs_service\" \"web\""),
            std::string::npos);
  EXPECT_NE(generate.out.find("Output saved to: " + path("out/tf")), std::string::npos);
}

TEST_F(MigrateCommands, ScanFailuresExitOneAndWriteNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
    // By default a failing case must print neither credential success message, since these
    // failures happen before or during the credential check.
    std::vector<std::string> absent = {"Credentials validated", "Heroku credentials valid"};
  };
  const std::vector<Case> cases{
      {"no key",
       {"scan", "heroku"},
       {{"HEROKU_API_KEY", ""}},
       {"No credentials found for heroku",
        "Configure credentials in config file or environment: set HEROKU_API_KEY, or "
        "credentials.heroku.api_key in " +
            path("config.yaml")}},
      {"wrong key",
       {"scan", "heroku"},
       {{"HEROKU_API_KEY", "wrong"}},
       {"Error during scan: Invalid Heroku credentials"}},
      {"unreachable API",
       {"scan", "heroku"},
       {{"HEROKU_API_URL", "http://127.0.0.1:9"}},
       {"Error during scan: Could not reach the Heroku API: "},
       {"Invalid Heroku credentials", "Credentials validated"}},
      {"unknown app",
       {"scan", "heroku", "--app-name", "nosuch"},
       {},
       {"Heroku credentials valid", "Error during scan: App 'nosuch' not found or not accessible"},
       {"Credentials validated"}},
      {"aws",
       {"scan", "aws"},
       {{"AWS_ACCESS_KEY_ID", "AKIA"}, {"AWS_SECRET_ACCESS_KEY", "x"}},
       {"Credentials found", "aws scanning not yet implemented"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = c.args;
    // Every case writes to the same scan.json, so the check at the end of the loop proves that a
    // failed scan leaves no output file.
    args.insert(args.end(), {"-o", path("scan.json")});
    auto result = orvane(args, "", c.env);
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    for (const auto& text : c.expected)
      EXPECT_NE((result.out + result.err).find(text), std::string::npos) << text << "\n" << result.out;
    for (const auto& text : c.absent)
      EXPECT_EQ(result.out.find(text), std::string::npos) << text << "\n" << result.out;
    EXPECT_FALSE(std::filesystem::exists(work_ / "scan.json"));
  }
}

// A key without the read-protected scope cannot read config vars, and a rate limit can cut the
// formation off: the scan names what is missing and fails, unless a partial document is asked for.
TEST_F(MigrateCommands, PartialScansFailUnlessAllowedAndThenListTheGaps) {
  // The fake answers 403 for the config vars and 429 for the formation, so two parts of the app
  // cannot be read.
  api_.fail("/apps/shop/config-vars", 403);
  api_.fail("/apps/shop/formation", 429);
  auto failed = orvane({"scan", "heroku", "--app-name", "shop", "-o", path("scan.json")});
  EXPECT_EQ(failed.exit_code, 1) << failed.out << failed.err;
  // The failure message counts the gaps, names each app and part with its HTTP status, and points
  // to --allow-partial.
  for (const char* text : {"Scan incomplete: 2 parts could not be read",
                           "shop: config-vars (Heroku API answered HTTP 403 (no permission)",
                           "shop: formation (Heroku API answered HTTP 429 (rate limited)", "--allow-partial"})
    EXPECT_NE((failed.out + failed.err).find(text), std::string::npos) << text << "\n"
                                                                       << failed.out << failed.err;
  EXPECT_FALSE(std::filesystem::exists(work_ / "scan.json"));

  auto partial = orvane({"scan", "heroku", "--app-name", "shop", "--allow-partial", "-o", path("scan.json")});
  ASSERT_EQ(partial.exit_code, 0) << partial.out << partial.err;
  EXPECT_NE((partial.out + partial.err).find("Partial scan: 2 parts could not be read"), std::string::npos)
      << partial.out << partial.err;
  const Json document = read_json_file(work_ / "scan.json");
  ASSERT_EQ(document["metadata"]["scan_gaps"].size(), 2u);
  // The gaps are expected with formation first even though the failures were registered with
  // config-vars first.
  EXPECT_EQ(document["metadata"]["scan_gaps"][0]["part"], "formation");
  EXPECT_EQ(document["metadata"]["scan_gaps"][1]["part"], "config-vars");
}

// A team's apps each get a stack of their own, named after the app and environment.
TEST_F(MigrateCommands, TeamPlanGeneratesOneStackPerApp) {
  // A second app with one web process and no add-ons; running the scan without --app-name picks up
  // both apps.
  testing::FakeHerokuApp blog;
  blog.app = testing::fake_heroku_app_record("blog");
  blog.formation = Json::array({{{"type", "web"}, {"quantity", 1}, {"size", "Basic"}}});
  api_.add_app(blog);
  ASSERT_EQ(orvane({"scan", "heroku", "-o", path("scan.json")}).exit_code, 0);
  ASSERT_EQ(orvane({"map", path("scan.json"), "aws", "-o", path("plan.json")}).exit_code, 0);
  auto generate = orvane({"generate", path("plan.json"), "terraform", "-o", path("tf")});
  ASSERT_EQ(generate.exit_code, 0) << generate.out << generate.err;
  for (const char* app : {"shop", "blog"}) {
    // Each app gets a folder named after the app and the environment, "-dev" here since no
    // environment is given, and that name also appears in its variables.tf.
    const auto dir = work_ / "tf" / (std::string(app) + "-dev");
    EXPECT_NE(read_text(dir / "variables.tf").find("\"" + std::string(app) + "-dev\""), std::string::npos);
    EXPECT_NE(read_text(dir / "compute.tf").find("resource \"aws_ecs_service\" \"web\""), std::string::npos);
    EXPECT_NE(generate.out.find(std::string(app) + "-dev/compute.tf"), std::string::npos) << generate.out;
  }
  // Only shop has a Postgres add-on, so only its stack gets a database.tf.
  EXPECT_TRUE(std::filesystem::exists(work_ / "tf" / "shop-dev" / "database.tf"));
  EXPECT_FALSE(std::filesystem::exists(work_ / "tf" / "blog-dev" / "database.tf"));
}

class MigrateMap : public MigrateCommands {
 protected:
  MigrateMap() {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a constructor.
    auto scan = orvane({"scan", "heroku", "-o", path("scan.json")});
    EXPECT_EQ(scan.exit_code, 0) << scan.out << scan.err;
  }
};

// The new database keeps the major version `data discover` found, never an older one.
TEST_F(MigrateMap, SourceDiscoveryGivesThePostgresVersion) {
  // The discovery reports version "16.4", and the plan must keep only the major part, "16".
  write_text(work_ / "discovery.json", R"({"connection": {"engine": "postgresql", "version": "16.4"}})");
  auto map = orvane({"map", path("scan.json"), "aws", "--source-discovery", path("discovery.json"), "-o",
                     path("plan.json")});
  ASSERT_EQ(map.exit_code, 0) << map.out << map.err;
  Json plan = read_json_file(work_ / "plan.json");
  // Returns a string marker when no heroku-postgresql mapping exists, so a missing mapping fails
  // both checks instead of passing the null check.
  auto engine_version = [&] {
    for (const auto& m : plan["mappings"])
      if (m["source_service"] == "heroku-postgresql")
        return m["configuration_transformations"]["engine_version"];
    return Json("no database mapping");
  };
  EXPECT_EQ(engine_version(), "16");
  // Without a discovery file the version is left null, not filled with a default.
  ASSERT_EQ(orvane({"map", path("scan.json"), "aws", "-o", path("plan.json")}).exit_code, 0);
  plan = read_json_file(work_ / "plan.json");
  EXPECT_TRUE(engine_version().is_null()) << "asked for, not guessed";

  // A connection object with no engine or version is refused, and plan2.json is never created.
  write_text(work_ / "bad.json", R"({"connection": {}})");
  auto bad = orvane(
      {"map", path("scan.json"), "aws", "--source-discovery", path("bad.json"), "-o", path("plan2.json")});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE((bad.out + bad.err).find("Error loading discovery: "), std::string::npos) << bad.out << bad.err;
  EXPECT_FALSE(std::filesystem::exists(work_ / "plan2.json"));
}

TEST_F(MigrateMap, ProductionConfirmationAndQuiet) {
  // Answering "n" to the production question cancels the run; this counts as success (exit 0), is
  // reported as cancelled rather than failed, and writes no plan.
  auto declined =
      orvane({"map", path("scan.json"), "aws", "-e", "production", "-o", path("plan.json")}, "n\n");
  EXPECT_EQ(declined.exit_code, 0) << declined.out << declined.err;
  EXPECT_NE(declined.out.find("Continue with production settings? [y/N]: "), std::string::npos)
      << declined.out;
  EXPECT_NE((declined.out + declined.err).find("Mapping cancelled by user"), std::string::npos);
  EXPECT_NE(declined.out.find("⚠ Cancelled"), std::string::npos) << declined.out;
  EXPECT_EQ(declined.out.find("✗ Failed"), std::string::npos) << declined.out;
  EXPECT_FALSE(std::filesystem::exists(work_ / "plan.json"));

  // A script answers with --yes: the banner is shown, the question is not.
  auto scripted =
      orvane({"map", path("scan.json"), "aws", "-e", "production", "--yes", "-o", path("plan.json")});
  EXPECT_EQ(scripted.exit_code, 0) << scripted.out << scripted.err;
  EXPECT_NE(scripted.out.find("Production environment selected"), std::string::npos);
  EXPECT_EQ(scripted.out.find("Continue with production"), std::string::npos) << scripted.out;
  EXPECT_TRUE(std::filesystem::exists(work_ / "plan.json"));
  // Removed so that the quiet run below is shown to write its own plan.json.
  std::filesystem::remove(work_ / "plan.json");

  // With -q the production question is skipped and the plan is still written with its production
  // values.
  auto quiet = orvane({"-q", "map", path("scan.json"), "aws", "-e", "production", "-o", path("plan.json")});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.out << quiet.err;
  EXPECT_EQ(quiet.out.find("Continue with production"), std::string::npos) << quiet.out;
  const Json plan = read_json_file(work_ / "plan.json");
  EXPECT_EQ(plan["mappings"][0]["configuration_transformations"]["desired_count"], 2);
  EXPECT_EQ(plan["mappings"][0]["cost_impact"], "higher");
}

TEST_F(MigrateMap, BadInputGivesTheErrorEventAndLeavesTheOutputAlone) {
  write_text(work_ / "not-json.json", "{ this is not json");
  // Each bad input is built from the real scan: one with its first resource's service_type set to
  // an unknown value, and one with the provider changed to aws.
  Json wrong_enum = read_json_file(work_ / "scan.json");
  wrong_enum["resources"][0]["service_type"] = "mainframe";
  write_text(work_ / "wrong-enum.json", to_document(wrong_enum));
  Json aws_scan = read_json_file(work_ / "scan.json");
  aws_scan["provider"] = "aws";
  write_text(work_ / "aws-scan.json", to_document(aws_scan));
  write_text(work_ / "unknown-key.yaml", "compute_strategy: managed\nturbo: true\n");
  write_text(work_ / "empty.yaml", "");
  // The output file is filled beforehand so that every failing case can be shown to leave it byte
  // for byte unchanged.
  write_text(work_ / "plan.json", "precious");

  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // The unknown-key preferences file appears twice, once to check the general loading prefix and
  // once for the message naming the unknown key.
  const std::vector<Case> cases{
      {{path("missing.json"), "aws"}, "Error loading snapshot: "},
      {{path("not-json.json"), "aws"}, "Error loading snapshot: "},
      {{path("wrong-enum.json"), "aws"}, "'mainframe' is not a valid service type"},
      {{path("scan.json"), "aws", "-p", path("unknown-key.yaml")}, "Error loading preferences: "},
      {{path("scan.json"), "aws", "-p", path("unknown-key.yaml")}, "unknown preference 'turbo'"},
      {{path("scan.json"), "aws", "-p", path("empty.yaml")}, "Error loading preferences: "},
      {{path("scan.json"), "gcp"}, "Mapping from heroku to gcp not supported"},
      {{path("aws-scan.json"), "aws"}, "Mapping from aws to aws not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args{"map"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", path("plan.json")});
    auto result = orvane(args);
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find(c.expected), std::string::npos) << result.out;
    EXPECT_EQ(read_text(work_ / "plan.json"), "precious");
  }
}

TEST_F(MigrateMap, InteractiveDialogueOverridesTheFileAndMosaicServicesAreRecorded) {
  // The file asks for production and managed compute, but the interactive answers on stdin must
  // win; the plan ends up with performance compute and development.
  write_text(work_ / "prefs.yaml", "environment: production\ncompute_strategy: managed\n");
  write_text(work_ / "mosaic.yaml",
             "pattern: hybrid\nzelkorae:\n- name: UserService\n  type: core\n  dependencies: [OrderService]\n"
             "- name: OrderService\n  type: core\n");
  auto result = orvane({"map", path("scan.json"), "aws", "-i", "-p", path("prefs.yaml"), "--zelkora-mosaic",
                        path("mosaic.yaml"), "-o", path("plan.json")},
                       "performance\naurora\nn\n\nlow\neu-west-1\n");
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Compute strategy (managed, cost_optimized, performance) [cost_optimized]: "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Estimated AWS cost impact: Minimal"), std::string::npos);
  const Json plan = read_json_file(work_ / "plan.json");
  const Json& p = plan["user_preferences"];
  EXPECT_EQ(p["compute_strategy"], "performance");
  EXPECT_EQ(p["prefer_serverless"], false);
  EXPECT_EQ(p["prefer_managed_services"], true);
  EXPECT_EQ(p["region_preference"], "eu-west-1");
  EXPECT_EQ(p["environment"], "development");
  EXPECT_EQ(plan["mappings"][0]["target_service"], "aws-ec2-spot");
  // Each of the two mosaic services becomes a target resource whose id is prefixed "zelkora-", and
  // its dependencies are renamed with the same prefix.
  ASSERT_EQ(plan["target_resources"].size(), 2u);
  EXPECT_EQ(plan["target_resources"][0]["id"], "zelkora-UserService");
  EXPECT_EQ(plan["target_resources"][0]["dependencies"], Json::array({"zelkora-OrderService"}));
  EXPECT_EQ(plan["target_resources"][0]["provider"], "aws");
}

TEST_F(MigrateMap, GenerateRefusesBadPlansAndWarnsForUnbuiltOutputs) {
  ASSERT_EQ(orvane({"-q", "map", path("scan.json"), "aws", "-o", path("plan.json")}).exit_code, 0);
  Json bad = read_json_file(work_ / "plan.json");
  bad["target_provider"] = "mars";
  write_text(work_ / "bad-plan.json", to_document(bad));
  // Three plans are refused: a missing file, a scan snapshot instead of a plan, and a plan whose
  // target provider is unknown; in every case no tf folder is created.
  for (const std::string& plan : {path("missing.json"), path("scan.json"), path("bad-plan.json")}) {
    SCOPED_TRACE(plan);
    auto result = orvane({"generate", plan, "terraform", "-o", path("tf")});
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    EXPECT_NE((result.out + result.err).find("Error loading migration plan: "), std::string::npos)
        << result.out;
    EXPECT_FALSE(std::filesystem::exists(work_ / "tf"));
  }
  // An output type that is not built yet still exits 0, but prints a not-implemented notice and
  // marks the step Failed.
  auto diagram = orvane({"generate", path("plan.json"), "diagram"});
  EXPECT_EQ(diagram.exit_code, 0);
  EXPECT_NE((diagram.out + diagram.err).find("Diagram generation not yet implemented"), std::string::npos)
      << diagram.out;
  EXPECT_NE(diagram.out.find("Failed"), std::string::npos);
}

TEST_F(MigrateCommands, CombinedPipelineRunsScanMapAndGenerate) {
  // The pipeline runs `orvane` from the search path; the built one comes first.
  const std::string path_env =
      std::filesystem::path(ORVANE_BINARY).parent_path().string() + ":" + std::string(std::getenv("PATH"));
  auto result =
      testing::run_orvane({"migrate-and-transform", "--heroku-app", "shop", "-o", path("migration")},
                          {{"HOME", home_.path().string()},
                           {"PATH", path_env},
                           {"HEROKU_API_URL", api_.base_url()},
                           {"HEROKU_API_KEY", kKey}});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(result.out.find("Error scanning Heroku app"), std::string::npos) << result.out;
  EXPECT_TRUE(std::filesystem::exists(work_ / "migration" / "scan.json"));
  // The pipeline's plan holds the same 8 mappings that the map command produced for shop in the
  // end-to-end test.
  EXPECT_EQ(read_json_file(work_ / "migration" / "migration-plan.json")["mappings"].size(), 8u);
  EXPECT_TRUE(std::filesystem::exists(work_ / "migration" / "infrastructure" / "compute.tf"));
}

TEST_F(MigrateCommands, ConfigShowsWhatIsInForce) {
  // AWS has only an access key id, so it shows as invalid; Heroku is valid through the environment
  // key that the fake accepts; GCP is absent.
  write_text(
      work_ / "config.yaml",
      "credentials:\n  aws:\n    access_key_id: AKIA\npreferences:\n  compute_strategy: performance\n");
  auto result = orvane({"config"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("Current Configuration:\n" + std::string(50, '=') +
                            "\n\nCredentials:\n"
                            "  heroku: ✓ Valid\n  aws: ✗ Invalid\n  gcp: Not configured\n"),
            std::string::npos)
      << result.out;
  // A key is valid only when the API accepts it, and an unreachable API is not a refusal.
  EXPECT_NE(orvane({"config"}, "", {{"HEROKU_API_KEY", "wrong"}}).out.find("  heroku: ✗ Invalid\n"),
            std::string::npos);
  const auto offline = orvane({"config"}, "", {{"HEROKU_API_URL", "http://127.0.0.1:9"}});
  EXPECT_NE(offline.out.find("  heroku: ⚠ Not checked ("), std::string::npos) << offline.out;
  // Preferences not set in the file are shown with their defaults, such as the rds database
  // strategy, and booleans are printed as True or False.
  EXPECT_NE(result.out.find(
                "  Compute Strategy: performance\n  Database Strategy: rds\n  Prefer Serverless: False\n"),
            std::string::npos);
  // Quiet mode suppresses the whole configuration report.
  EXPECT_EQ(orvane({"-q", "config"}).out, "");
}

}  // namespace
}  // namespace orvane::migrate
