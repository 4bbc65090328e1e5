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

// The config values Heroku holds: none of them may reach a generated file.
const std::vector<std::pair<std::string, std::string>> kConfigVars{
    {"DATABASE_URL", "postgres://u:heroku-pg-secret@ec2-1.compute.amazonaws.com:5432/d1"},
    {"REDIS_URL", "rediss://:heroku-redis-secret@ec2-2.compute.amazonaws.com:6380"},
    {"SECRET_KEY_BASE", "heroku-secret-key-base-value"},
    {"STRIPE_API_KEY", "sk_live_heroku_stripe_value"},
    {"LOG_LEVEL", "heroku-log-level-value"},
    {"WEB_CONCURRENCY", "heroku-web-concurrency-value"}};

testing::FakeHerokuApp shop_app() {
  testing::FakeHerokuApp app;
  app.app = testing::fake_heroku_app_record("shop");
  app.formation = Json::array({
      {{"type", "web"}, {"quantity", 2}, {"size", "standard-2x"}, {"command", "bundle exec puma"}},
      {{"type", "worker"}, {"quantity", 1}, {"size", "standard-1x"}, {"command", "bundle exec sidekiq"}},
      {{"type", "scheduler"}, {"quantity", 1}, {"size", "standard-1x"}, {"command", "bundle exec clock"}},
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
  });
  for (const auto& [name, value] : kConfigVars) app.config_vars[name] = value;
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

TEST(MigrationTerraform, ScannedProductionAppAppliesOnTheEmulator) {
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed";
  const auto mirror = testing::terraform_provider_mirror();
  if (!mirror) GTEST_SKIP() << "no local hashicorp/aws provider mirror found";

  testing::FakeHerokuApi api;
  api.add_app(shop_app());
  scanners::HerokuScannerSettings settings;
  settings.base_url = api.base_url();
  std::ostringstream warnings;
  settings.warnings = &warnings;
  const auto snapshot = scanners::scan_heroku_app(api.api_key(), "shop", settings);
  ASSERT_TRUE(warnings.str().empty()) << warnings.str();

  UserPreferences preferences;
  preferences.environment = "production";
  preferences.compute_strategy = "managed";
  preferences.database_strategy = "rds";
  testing::TempDir dir;
  const auto tf = dir / "tf";
  std::ostringstream out;
  const auto files =
      TerraformGenerator(tf, &out).generate(terraform_input_from_plan(plan_document(snapshot, preferences)));
  std::map<std::string, std::string> text;
  for (const auto& f : files) text[f.name] = squeezed(f.content);
  for (const char* name : {"compute.tf", "database.tf", "cache.tf", "dns.tf", "config.tf"})
    ASSERT_TRUE(text.count(name)) << name;

  // Every process type runs, each as its role says; the sizes are the production mapping's.
  for (const auto& [file, part] : std::vector<std::pair<std::string, std::string>>{
           {"compute.tf", "resource \"aws_ecs_service\" \"web\""},
           {"compute.tf", "target_group_arn = aws_lb_target_group.web.arn"},
           {"compute.tf", "resource \"aws_ecs_service\" \"worker\""},
           {"compute.tf", "command = [\"/bin/sh\", \"-c\", \"bundle exec sidekiq\"]"},
           {"compute.tf", "resource \"aws_scheduler_schedule\" \"scheduler\""},
           {"compute.tf", "resource \"aws_scheduler_schedule\" \"scheduled_jobs\""},
           {"database.tf", "instance_class = \"db.t3.large\""},
           {"database.tf", "multi_az = true"},
           {"cache.tf", "node_type = \"cache.r6g.large\""},
           {"cache.tf", "num_cache_clusters = 2"},
           {"dns.tf", "name = \"www.shop-example.com\""},
           {"config.tf", "name = \"/${var.environment}/shop/LOG_LEVEL\"\n type = \"String\""},
           {"config.tf", "name = \"/${var.environment}/shop/SECRET_KEY_BASE\"\n type = \"SecureString\""},
           {"config.tf", "resource \"aws_secretsmanager_secret\" \"config_stripe_api_key\""},
           {"config.tf", "resource \"aws_secretsmanager_secret\" \"config_database_url\""},
       })
    EXPECT_NE(text[file].find(part), std::string::npos) << file << ": " << part << "\n" << text[file];
  EXPECT_EQ(text["compute.tf"].find("resource \"aws_ecs_service\" \"scheduler\""), std::string::npos);
  EXPECT_EQ(text["dns.tf"].find("herokuapp.com"), std::string::npos) << "Heroku's own domain stays there";

  // Names only: no value Heroku holds is written anywhere the generator writes.
  for (const auto& entry : std::filesystem::directory_iterator(tf)) {
    const std::string content = testing::read_text(entry.path());
    for (const auto& [name, value] : kConfigVars)
      EXPECT_EQ(content.find(value), std::string::npos) << name << " in " << entry.path();
  }

  // The operator's values, as a tfvars file outside the stack.
  std::string tfvars =
      "db_password = \"operator-db-password\"\n"
      "scheduled_jobs = { nightly = { schedule = \"cron(0 3 * * ? *)\", command = \"rake nightly\" } }\n";
  for (const auto& [name, value] : kConfigVars)
    tfvars += "config_" + text::lower(name) + " = \"operator-" + text::lower(name) + "\"\n";
  testing::write_text(dir / "operator.tfvars", tfvars);

  testing::TerraformWorkspace workspace(tf, *mirror, dir.path());
  workspace.point_at_emulator(testing::MotoServer::shared().url());
  const auto init = workspace.init();
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  const auto validate = workspace.run({"validate"});
  ASSERT_EQ(validate.exit_code, 0) << validate.out << validate.err;

  // What the emulator cannot apply stays in the stack and is left out of this apply:
  // - aws_elasticache_replication_group: moto creates the group but not its member cache
  //   clusters, and the provider reads the first member (DescribeCacheClusters answers
  //   CacheClusterNotFound), so the apply fails after creating it. `validate` above covers it.
  // The emulator also keeps no health_check_grace_period_seconds for ECS services nor
  // performance_insights_enabled for RDS, so a plan after this apply is not empty.
  std::vector<std::string> apply{"apply", "-auto-approve", "-var-file=" + (dir / "operator.tfvars").string()};
  const auto targets = targets_except(tf, {"aws_elasticache_replication_group"});
  ASSERT_GT(targets.size(), 40u);
  apply.insert(apply.end(), targets.begin(), targets.end());
  const auto applied = workspace.run(apply);
  ASSERT_EQ(applied.exit_code, 0) << applied.out << applied.err;
  EXPECT_NE(applied.out.find("Apply complete!"), std::string::npos) << applied.out;
}

}  // namespace
}  // namespace orvane::migrate
