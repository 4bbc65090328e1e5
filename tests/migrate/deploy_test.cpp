// The migration's Terraform applied for real: an app scanned through the (fake, paging) Heroku
// API, mapped for production and generated, then `terraform apply` against the AWS emulator.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "core/process.h"
#include "core/text.h"
#include "migrate/generator/terraform.h"
#include "plan_document.h"
#include "scanners/heroku_scanner.h"
#include "support/fake_heroku_api.h"
#include "support/moto_server.h"
#include "support/temp_dir.h"
#include "support/terraform_cli.h"

namespace orvane::migrate {
namespace {

// The config values Heroku holds: none of them may reach a generated file or Terraform's state.
const std::vector<std::pair<std::string, std::string>> kConfigVars{
    {"DATABASE_URL", "postgres://u:heroku-pg-secret@ec2-1.compute.amazonaws.com:5432/d1"},
    {"REDIS_URL", "rediss://:heroku-redis-secret@ec2-2.compute.amazonaws.com:6380"},
    {"SECRET_KEY_BASE", "heroku-secret-key-base-value"},
    {"STRIPE_SECRET_KEY", "sk_live_heroku_stripe_value"},
    {"LOG_LEVEL", "heroku-log-level-value"},
    {"WEB_CONCURRENCY", "heroku-web-concurrency-value"}};
const std::vector<std::pair<std::string, std::string>> kApiConfigVars{
    {"JWT_SECRET", "heroku-api-jwt-secret-value"}, {"NODE_ENV", "heroku-api-node-env-value"}};

// A Rails-like app as the Platform API answers today: capitalised sizes in `dyno_size`, three
// custom domains beside Heroku's own.
testing::FakeHerokuApp shop_app() {
  testing::FakeHerokuApp app;
  app.app = testing::fake_heroku_app_record("shop");
  app.formation = Json::array({
      {{"type", "web"},
       {"quantity", 2},
       {"size", "Standard-2X"},
       {"dyno_size", {{"id", "s2"}, {"name", "Standard-2X"}}},
       {"command", "bundle exec puma"}},
      {{"type", "worker"},
       {"quantity", 1},
       {"size", "Standard-1X"},
       {"dyno_size", {{"id", "s1"}, {"name", "Standard-1X"}}},
       {"command", "bundle exec sidekiq"}},
      {{"type", "scheduler"}, {"quantity", 1}, {"size", "Standard-1X"}, {"command", "bundle exec clock"}},
  });
  app.addons = Json::array({
      {{"id", "pg-1"},
       {"name", "postgresql-round-1"},
       {"addon_service", {{"name", "heroku-postgresql"}}},
       {"plan", {{"name", "heroku-postgresql:standard-2"}}},
       {"config_vars", {"DATABASE_URL"}}},
      {{"id", "redis-1"},
       {"name", "redis-curly-2"},
       {"addon_service", {{"name", "heroku-redis"}}},
       {"plan", {{"name", "heroku-redis:premium-0"}}},
       {"config_vars", {"REDIS_URL"}}},
      {{"id", "sched-1"}, {"name", "scheduler-3"}, {"addon_service", {{"name", "scheduler"}}}},
  });
  app.domains = Json::array({
      {{"id", "dom-0"}, {"hostname", "shop.herokuapp.com"}, {"kind", "heroku"}},
      {{"id", "dom-1"}, {"hostname", "shop-example.com"}, {"kind", "custom"}},
      {{"id", "dom-2"}, {"hostname", "www.shop-example.com"}, {"kind", "custom"}},
      {{"id", "dom-3"}, {"hostname", "admin.shop-example.com"}, {"kind", "custom"}},
  });
  for (const auto& [name, value] : kConfigVars) app.config_vars[name] = value;
  return app;
}

// A Node API on Performance-L in the EU.
testing::FakeHerokuApp api_app() {
  testing::FakeHerokuApp app;
  app.app = testing::fake_heroku_app_record("api");
  app.app["region"] = {{"name", "eu"}};
  app.formation = Json::array({{{"type", "web"},
                                {"quantity", 3},
                                {"size", "Performance-L"},
                                {"dyno_size", {{"id", "pl"}, {"name", "Performance-L"}}},
                                {"command", "node server.js"}}});
  app.domains = Json::array({{{"id", "dom-9"}, {"hostname", "api.example.io"}, {"kind", "custom"}}});
  for (const auto& [name, value] : kApiConfigVars) app.config_vars[name] = value;
  return app;
}

// Every resource address the generated files declare, except those of `excluded` types.
std::vector<std::string> targets_except(const std::filesystem::path& dir,
                                        const std::set<std::string>& excluded) {
  static const std::regex kResource(R"re(^resource "([a-z0-9_]+)" "([A-Za-z0-9_-]+)")re");
  std::vector<std::string> targets;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".tf") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, kResource) && !excluded.count(m[1]))
        targets.push_back("-target=" + m[1].str() + "." + m[2].str());
    }
  }
  return targets;
}

std::string text_of_dir(const std::filesystem::path& dir) {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) all += testing::read_text(entry.path());
  return all;
}

// One team scan, two apps, one stack each: both apply into the same account side by side, and
// the values of their config vars reach the stores only through put-config.sh, never the state.
TEST(MigrationTerraform, TeamScanAppliesTwoAppsSideBySideOnTheEmulator) {
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed";
  const auto mirror = testing::terraform_provider_mirror();
  if (!mirror) GTEST_SKIP() << "no local hashicorp/aws provider mirror found";

  testing::FakeHerokuApi api;
  api.add_app(shop_app());
  api.add_app(api_app());
  testing::FakeHerokuApp review;
  review.app = testing::fake_heroku_app_record("shop-pr-7");
  api.add_app(review);
  api.couple("shop-id", "shop", "production");
  api.couple("shop-pr-7-id", "shop", "review");
  scanners::HerokuScannerSettings settings;
  settings.base_url = api.base_url();
  std::ostringstream warnings;
  settings.warnings = &warnings;
  const auto snapshot =
      scanners::HerokuScanner(Json{{"api_key", api.api_key()}}, settings).scan_infrastructure(Json::object());
  ASSERT_TRUE(warnings.str().empty()) << warnings.str();
  ASSERT_TRUE(scanners::scan_gaps(snapshot).empty());

  UserPreferences preferences;
  preferences.environment = "production";
  preferences.compute_strategy = "managed";
  preferences.database_strategy = "rds";
  const auto stacks = terraform_stacks_from_plan(plan_document(snapshot, preferences));
  ASSERT_EQ(stacks.size(), 2u) << "the review app is not migrated";
  EXPECT_EQ(stacks[0].name, "shop-prod");
  EXPECT_EQ(stacks[1].name, "api-prod");
  EXPECT_EQ(stacks[0].input["stack"]["region"], "us-east-1");
  EXPECT_EQ(stacks[1].input["stack"]["region"], "eu-west-1");

  testing::TempDir dir;
  std::map<std::string, std::map<std::string, std::string>> text;  // stack -> file -> text
  for (const auto& stack : stacks) {
    std::ostringstream out;
    for (const auto& f : TerraformGenerator(dir / stack.name, &out).generate(stack.input))
      text[stack.name][f.name] = squeezed(f.content);
  }
  auto& shop = text["shop-prod"];
  for (const char* name : {"compute.tf", "database.tf", "cache.tf", "dns.tf", "config.tf", "put-config.sh"})
    ASSERT_TRUE(shop.count(name)) << name;
  for (const auto& [file, part] : std::vector<std::pair<std::string, std::string>>{
           {"variables.tf", "default = \"shop-prod\""},
           {"compute.tf", "resource \"aws_ecs_service\" \"web\""},
           {"compute.tf", "name = \"${var.project_name}-web\""},
           {"compute.tf", "cpu = \"512\"\n memory = \"1024\""},
           {"compute.tf", "resource \"aws_ecs_service\" \"worker\""},
           {"compute.tf", "resource \"aws_scheduler_schedule\" \"scheduled_jobs\""},
           {"compute.tf", "port = \"443\"\n protocol = \"HTTPS\""},
           {"compute.tf", "ssl_policy = \"ELBSecurityPolicy-TLS13-1-2-2021-06\""},
           {"compute.tf", "resource \"aws_ecr_repository\" \"app\""},
           {"compute.tf", "environment = [{ name = \"PORT\", value = \"8080\" }]"},
           {"compute.tf", "deployment_circuit_breaker {\n enable = true\n rollback = true"},
           {"compute.tf", "resource \"aws_cloudwatch_metric_alarm\" \"web_5xx\""},
           {"compute.tf",
            "scalable_dimension = \"ecs:service:DesiredCount\"\n min_capacity = 2\n max_capacity = 6"},
           {"compute.tf", "type = \"redirect\""},
           {"compute.tf", "depends_on = [aws_lb_listener.https]"},
           {"dns.tf", "resource \"aws_acm_certificate\" \"main\""},
           {"dns.tf", "subject_alternative_names = [\"www.shop-example.com\", \"admin.shop-example.com\"]"},
           {"dns.tf", "validation_method = \"DNS\""},
           {"database.tf", "manage_master_user_password = true"},
           {"database.tf", "engine_version = var.postgres_engine_version"},
           {"database.tf", "instance_class = \"db.t3.large\""},
           {"backend.tf", "backend \"s3\""},
           {"config.tf", "resource \"aws_secretsmanager_secret\" \"config_database_url\""},
           {"config.tf", "value = \"unset: run put-config.sh\""},
       })
    EXPECT_NE(shop[file].find(part), std::string::npos) << file << ": " << part << "\n" << shop[file];
  EXPECT_EQ(shop["dns.tf"].find("herokuapp.com"), std::string::npos) << "Heroku's own domain stays there";
  EXPECT_EQ(shop["config.tf"].find("aws_secretsmanager_secret_version"), std::string::npos);
  EXPECT_EQ(shop["database.tf"].find("db_password"), std::string::npos);
  EXPECT_NE(text["api-prod"]["compute.tf"].find("cpu = \"8192\"\n memory = \"16384\""), std::string::npos)
      << text["api-prod"]["compute.tf"];

  // Names only: no value Heroku holds is written anywhere the generator writes.
  for (const auto& stack : stacks) {
    const std::string all = text_of_dir(dir / stack.name);
    for (const auto& planted : {kConfigVars, kApiConfigVars})
      for (const auto& [name, value] : planted) EXPECT_EQ(all.find(value), std::string::npos) << name;
  }

  // What the emulator cannot apply stays in the stack and is left out of this apply:
  // - aws_elasticache_replication_group: moto creates the group but not its member cache
  //   clusters, and the provider reads the first member (DescribeCacheClusters answers
  //   CacheClusterNotFound), so the apply fails after creating it. `validate` covers it.
  // - aws_appautoscaling_target (and so its policy): against the emulator the provider's wait
  //   for the new scalable target never ends (still creating after 7 minutes).
  // The emulator also keeps no health_check_grace_period_seconds for ECS services nor
  // performance_insights_enabled for RDS, so a plan after this apply is not empty. Its ACM
  // issues a DNS-validated certificate only after a minute, which the validation waits out.
  const std::string moto = testing::MotoServer::shared().url();
  std::string states;
  for (const auto& stack : stacks) {
    SCOPED_TRACE(stack.name);
    const auto tf = dir / stack.name;
    const auto scratch = dir / ("scratch-" + stack.name);
    // The S3 backend needs the operator's bucket; the test keeps its state in the folder.
    testing::write_text(tf / "backend_override.tf", "terraform {\n  backend \"local\" {}\n}\n");
    std::string tfvars =
        "postgres_engine_version = \"16\"\n"
        "scheduled_jobs = { nightly = { schedule = \"cron(0 3 * * ? *)\", command = \"rake x\" } }\n";
    if (stack.name != "shop-prod") tfvars.clear();
    tfvars += "image_tag = \"v1\"\n";
    testing::write_text(dir / (stack.name + ".tfvars"), tfvars);
    testing::TerraformWorkspace workspace(tf, *mirror, scratch);
    workspace.point_at_emulator(moto);
    const auto init = workspace.init();
    ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
    const auto validate = workspace.run({"validate"});
    ASSERT_EQ(validate.exit_code, 0) << validate.out << validate.err;
    std::vector<std::string> apply{"apply", "-auto-approve",
                                   "-var-file=" + (dir / (stack.name + ".tfvars")).string()};
    const auto targets = targets_except(
        tf, {"aws_elasticache_replication_group", "aws_appautoscaling_target", "aws_appautoscaling_policy"});
    apply.insert(apply.end(), targets.begin(), targets.end());
    const auto applied = workspace.run(apply);
    ASSERT_EQ(applied.exit_code, 0) << applied.out << applied.err;
    EXPECT_NE(applied.out.find("Apply complete!"), std::string::npos) << applied.out;

    // The values go in after apply, from the Heroku API, through the generated script.
    std::map<std::string, std::string> env{{"HEROKU_API_KEY", api.api_key()},
                                           {"HEROKU_API_URL", api.base_url()},
                                           {"AWS_ENDPOINT_URL", moto},
                                           {"AWS_DEFAULT_REGION", stack.input["stack"]["region"]},
                                           {"TF_DATA_DIR", (scratch / "tf-data").string()},
                                           {"TF_CLI_CONFIG_FILE", (scratch / "terraformrc").string()}};
    if (!std::getenv("AWS_ACCESS_KEY_ID"))
      env["AWS_ACCESS_KEY_ID"] = "testing", env["AWS_SECRET_ACCESS_KEY"] = "testing";
    // The Redis group is not applied here (see above), so its URL comes from the operator.
    env["REDIS_URL"] = "rediss://operator-redis:6379";
    const auto put = run_process({(tf / "put-config.sh").string()},
                                 {.timeout = std::chrono::minutes(3), .working_dir = tf, .extra_env = env});
    EXPECT_EQ(put.exit_code, 0) << put.out << put.err;
    EXPECT_NE(put.out.find(stack.name == "shop-prod" ? "put: DATABASE_URL" : "put: JWT_SECRET"),
              std::string::npos)
        << put.out << put.err;
    for (const auto& planted : {kConfigVars, kApiConfigVars})
      for (const auto& [name, value] : planted) {
        EXPECT_EQ(put.out.find(value), std::string::npos) << name;
        EXPECT_EQ(put.err.find(value), std::string::npos) << name;
      }
    states += testing::read_text(tf / "terraform.tfstate");
  }

  // The stores hold the values; the state holds none of them.
  std::map<std::string, std::string> aws_env{{"AWS_ENDPOINT_URL", moto}, {"AWS_DEFAULT_REGION", "us-east-1"}};
  if (!std::getenv("AWS_ACCESS_KEY_ID"))
    aws_env["AWS_ACCESS_KEY_ID"] = "testing", aws_env["AWS_SECRET_ACCESS_KEY"] = "testing";
  auto aws = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "aws");
    return text::trim(run_process(args, {.timeout = std::chrono::minutes(1), .extra_env = aws_env}).out);
  };
  EXPECT_EQ(aws({"ssm", "get-parameter", "--with-decryption", "--name", "/production/shop/SECRET_KEY_BASE",
                 "--query", "Parameter.Value", "--output", "text"}),
            "heroku-secret-key-base-value");
  // DATABASE_URL names the new database, with the login RDS keeps in its own secret.
  const std::string database_url =
      aws({"secretsmanager", "get-secret-value", "--secret-id", "/production/shop/DATABASE_URL", "--query",
           "SecretString", "--output", "text"});
  // (The emulator's managed secret names the user "admin" whatever the master username is.)
  EXPECT_EQ(database_url.rfind("postgres://", 0), 0u) << "a URL for the new database";
  EXPECT_TRUE(database_url.ends_with(":5432/application")) << "the new database, not Heroku's";
  EXPECT_NE(database_url.find("shop-prod-postgres"), std::string::npos) << "the RDS endpoint";
  EXPECT_EQ(database_url.find("heroku-pg-secret"), std::string::npos);
  ASSERT_FALSE(states.empty());
  for (const auto& planted : {kConfigVars, kApiConfigVars})
    for (const auto& [name, value] : planted) EXPECT_EQ(states.find(value), std::string::npos) << name;
}

}  // namespace
}  // namespace orvane::migrate
