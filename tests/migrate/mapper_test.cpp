#include <gtest/gtest.h>

#include <functional>

#include "core/error.h"
#include "migrate/mapper/heroku_aws.h"
#include "scanners/heroku_scanner.h"

namespace orvane::migrate {
namespace {

using scanners::addon_service_type;
using scanners::HerokuResource;

CloudResource dyno(const std::string& type, const std::string& size, int quantity) {
  return HerokuResource("app-" + type, "shop-" + type, ServiceType::COMPUTE, std::nullopt,
                        Json{{"process_type", type}, {"quantity", quantity}, {"size", size}}, {"app"},
                        Json{{"dyno_size", size}, {"scale", quantity}});
}

CloudResource addon(const std::string& id, const std::string& service, const std::string& plan) {
  return HerokuResource(id, id, addon_service_type(service), std::nullopt,
                        Json{{"addon_service", service}, {"plan", plan}}, {"app"});
}

// The production app of the ten-mapping example: web and worker dynos, Postgres, Redis, a domain
// with an SNI endpoint and DATABASE_URL among its config vars.
InfrastructureSnapshot full_app(const std::string& web_size = "standard-2x", int web_quantity = 1,
                                const std::string& pg_plan = "standard-0") {
  InfrastructureSnapshot s;
  s.scan_id = "s";
  s.resources.push_back(HerokuResource("app", "shop", ServiceType::COMPUTE, "us"));
  s.resources.push_back(dyno("web", web_size, web_quantity));
  s.resources.push_back(dyno("worker", "standard-1x", 1));
  s.resources.push_back(addon("pg", "heroku-postgresql", pg_plan));
  s.resources.push_back(addon("redis", "heroku-redis", "premium-0"));
  s.resources.push_back(HerokuResource("dom", "shop.example.com", ServiceType::DNS, std::nullopt,
                                       Json::object(), {"app"}, Json{{"ssl_cert", {{"id", "sni"}}}}));
  s.resources.push_back(HerokuResource("app-config", "shop-config", ServiceType::SECURITY, std::nullopt,
                                       Json::object(), {"app"},
                                       Json{{"has_database_url", true}, {"has_custom_vars", false}}));
  return s;
}

UserPreferences prefs(const std::string& environment, const std::string& compute = "managed",
                      const std::string& database = "aurora", const std::string& cost = "balanced") {
  UserPreferences p;
  p.environment = environment;
  p.compute_strategy = compute;
  p.database_strategy = database;
  p.cost_priority = cost;
  return p;
}

using Targets = std::vector<std::string>;

Targets targets(const std::vector<ServiceMapping>& mappings) {
  Targets out;
  for (const auto& m : mappings) out.push_back(m.source_service + ">" + m.target_service);
  return out;
}

const Json& config_of(const std::vector<ServiceMapping>& mappings, std::size_t i) {
  return mappings.at(i).configuration_transformations;
}

TEST(HerokuAWSMapper, EnvironmentsAndPreferencesChooseTheTargets) {
  struct Case {
    const char* name;
    InfrastructureSnapshot snapshot;
    UserPreferences preferences;
    Targets expected;
    std::function<void(const std::vector<ServiceMapping>&)> check;
  };
  const std::vector<Case> cases{
      {"production app, managed, aurora",
       full_app(),
       prefs("production"),
       {"heroku-dyno-web>aws-ecs-fargate", "heroku-dyno-worker>aws-ecs-fargate",
        "heroku-postgresql>aws-rds-aurora-postgresql", "heroku-redis>aws-elasticache-redis",
        "heroku-domains>aws-route53", "heroku-ssl>aws-cloudfront",
        "heroku-config-vars>aws-ssm-parameter-store", "heroku-secrets>aws-secrets-manager",
        "heroku-logs>aws-cloudwatch-logs", "heroku-metrics>aws-cloudwatch-metrics"},
       [](const auto& m) {
         EXPECT_EQ(config_of(m, 0)["desired_count"], 2);
         EXPECT_EQ(config_of(m, 0)["cpu"], 512);  // standard-2x: 1 GB, a 2x CPU share
         EXPECT_EQ(config_of(m, 0)["memory"], 1024);
         EXPECT_EQ(m[0].cost_impact, "higher");
         EXPECT_EQ(config_of(m, 3)["num_cache_nodes"], 2);
         EXPECT_EQ(config_of(m, 3)["snapshot_retention"], 5);
         EXPECT_EQ(config_of(m, 8)["retention_days"], 90);
         EXPECT_EQ(config_of(m, 8)["log_group"], "/aws/application/shop");
         EXPECT_EQ(config_of(m, 9)["custom_metrics"], true);
         EXPECT_EQ(m[3].mapping_strategy, MappingStrategy::EXACT_MATCH);
       }},
      {"development, cost optimized",
       full_app(),
       prefs("development", "cost_optimized", "rds"),
       {"heroku-dyno-web>aws-ec2-spot", "heroku-dyno-worker>aws-ec2-spot",
        "heroku-postgresql>aws-rds-postgresql", "heroku-redis>aws-elasticache-redis",
        "heroku-domains>aws-route53", "heroku-ssl>aws-cloudfront",
        "heroku-config-vars>aws-ssm-parameter-store", "heroku-secrets>aws-secrets-manager",
        "heroku-logs>aws-cloudwatch-logs", "heroku-metrics>aws-cloudwatch-metrics"},
       [](const auto& m) {
         EXPECT_EQ(config_of(m, 0)["instance_type"], "t3.micro");
         EXPECT_EQ(config_of(m, 1)["instance_type"], "t3.micro");
         EXPECT_EQ(config_of(m, 2)["instance_class"], "db.t3.micro");
         EXPECT_EQ(config_of(m, 2)["storage_encrypted"], true);  // every Heroku Postgres tier is
         EXPECT_EQ(config_of(m, 3)["node_type"], "cache.t3.micro");
         EXPECT_FALSE(config_of(m, 3).contains("snapshot_retention"));
         EXPECT_EQ(config_of(m, 8)["retention_days"], 7);
       }},
      {"production EC2 sized by cost priority low",
       full_app("performance-l"),
       prefs("production", "performance", "rds", "low"),
       {},
       [](const auto& m) { EXPECT_EQ(config_of(m, 0)["instance_type"], "t3.large"); }},
      {"production EC2 sized by cost priority balanced",
       full_app("performance-l"),
       prefs("production", "performance", "rds", "balanced"),
       {},
       [](const auto& m) { EXPECT_EQ(config_of(m, 0)["instance_type"], "t3.2xlarge"); }},
      {"production EC2 quantity 5",
       full_app("standard-1x", 5),
       prefs("production", "performance", "rds"),
       {},
       [](const auto& m) {
         EXPECT_EQ(m[0].target_service, "aws-ec2");
         EXPECT_EQ(config_of(m, 0)["min_size"], 5);
         EXPECT_EQ(config_of(m, 0)["max_size"], 15);
         EXPECT_EQ(config_of(m, 0)["desired_capacity"], 5);
         EXPECT_EQ(config_of(m, 0)["instance_type"], "t3.medium");
       }},
      {"staging EC2 and Fargate",
       full_app("performance-m", 3),
       prefs("staging", "managed", "rds"),
       {},
       [](const auto& m) {
         EXPECT_EQ(m[0].target_service, "aws-ecs-fargate");
         EXPECT_EQ(config_of(m, 0)["desired_count"], 3);
         EXPECT_EQ(config_of(m, 0)["enable_monitoring"], false);
         EXPECT_EQ(config_of(m, 2)["backup_retention_period"], 7);
         EXPECT_EQ(config_of(m, 8)["retention_days"], 30);
       }},
      {"production RDS standard-8",
       full_app("standard-1x", 1, "standard-8"),
       prefs("production", "managed", "rds"),
       {},
       [](const auto& m) { EXPECT_EQ(config_of(m, 2)["instance_class"], "db.r6g.xlarge"); }},
      {"staging RDS standard-8",
       full_app("standard-1x", 1, "standard-8"),
       prefs("staging", "managed", "rds"),
       {},
       [](const auto& m) { EXPECT_EQ(config_of(m, 2)["instance_class"], "db.t3.xlarge"); }},
      // The API names plans with their service in front.
      {"production RDS prefixed standard-8",
       full_app("standard-1x", 1, "heroku-postgresql:standard-8"),
       prefs("production", "managed", "rds"),
       {},
       [](const auto& m) { EXPECT_EQ(config_of(m, 2)["instance_class"], "db.r6g.xlarge"); }},
      {"staging RDS prefixed standard-2",
       full_app("standard-1x", 1, "heroku-postgresql:standard-2"),
       prefs("staging", "managed", "rds"),
       {},
       [](const auto& m) { EXPECT_EQ(config_of(m, 2)["instance_class"], "db.t3.medium"); }},
      {"production RDS unlisted plan",
       full_app("standard-1x", 1, "premium-9"),
       prefs("production", "managed", "rds"),
       {},
       [](const auto& m) { EXPECT_EQ(config_of(m, 2)["instance_class"], "db.t3.medium"); }},
      {"staging RDS unlisted plan",
       full_app("standard-1x", 1, "premium-9"),
       prefs("staging", "managed", "rds"),
       {},
       [](const auto& m) { EXPECT_EQ(config_of(m, 2)["instance_class"], "db.t3.small"); }},
      {"empty snapshot",
       InfrastructureSnapshot{},
       prefs("production"),
       {},
       [](const auto& m) { EXPECT_TRUE(m.empty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mappings = HerokuAWSMapper().map_infrastructure(c.snapshot, CloudProvider::AWS, c.preferences);
    if (!c.expected.empty()) {
      EXPECT_EQ(targets(mappings), c.expected);
    }
    c.check(mappings);
  }
}

TEST(HerokuAWSMapper, GroupingAndOddResources) {
  InfrastructureSnapshot s;
  // Dependants met before their app, an orphan database, an unmatched add-on and a config
  // resource whose vars all end in _URL without DATABASE_URL.
  s.resources.push_back(addon("sched", "scheduler", ""));
  s.resources.push_back(HerokuResource("orphan", "orphan", ServiceType::DATABASE));
  s.resources.push_back(HerokuResource("app", "shop", ServiceType::COMPUTE));
  s.resources.push_back(addon("memcache", "memcachedcloud", ""));
  s.resources.push_back(addon("search", "elasticsearch", ""));
  s.resources.push_back(HerokuResource("cfg", "shop-config", ServiceType::SECURITY, std::nullopt,
                                       Json::object(), {"app"},
                                       Json{{"has_database_url", false}, {"has_custom_vars", false}}));
  const auto mappings = HerokuAWSMapper().map_infrastructure(s, CloudProvider::AWS, prefs("development"));
  // The Scheduler add-on is a timetable of jobs, not a web service.
  EXPECT_EQ(targets(mappings),
            (Targets{"heroku-scheduler>aws-eventbridge-scheduler", "heroku-logs>aws-cloudwatch-logs",
                     "heroku-metrics>aws-cloudwatch-metrics"}));
  EXPECT_EQ(config_of(mappings, 0)["target"], "ecs-run-task");

  try {
    HerokuAWSMapper().map_infrastructure(s, CloudProvider::GCP, prefs("development"));
    ADD_FAILURE() << "GCP accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "This mapper only supports AWS as target provider");
  }
}

TEST(HerokuAWSMapper, ProcessTypesKeepTheirRoleAndUnknownAddOnsAreNotDynos) {
  InfrastructureSnapshot s;
  s.resources.push_back(HerokuResource("app", "shop", ServiceType::COMPUTE));
  for (const char* type : {"web", "worker", "scheduler", "release", "clock"})
    s.resources.push_back(dyno(type, "standard-1x", 1));
  s.resources.push_back(addon("bonsai", "bonsai-search", "bonsai:sandbox"));
  const auto mappings = HerokuAWSMapper().map_infrastructure(s, CloudProvider::AWS, prefs("staging"));
  ASSERT_GE(mappings.size(), 6u);
  const std::vector<std::pair<std::string, std::string>> roles{{"web", "web"},
                                                               {"worker", "worker"},
                                                               {"scheduler", "scheduled"},
                                                               {"release", "one_off"},
                                                               {"clock", "worker"}};
  for (std::size_t i = 0; i < roles.size(); ++i) {
    SCOPED_TRACE(roles[i].first);
    EXPECT_EQ(mappings[i].source_service, "heroku-dyno-" + roles[i].first);
    EXPECT_EQ(mappings[i].target_service, "aws-ecs-fargate");
    EXPECT_EQ(config_of(mappings, i)["role"], roles[i].second);
    EXPECT_EQ(config_of(mappings, i)["process_type"], roles[i].first);
  }
  EXPECT_EQ(mappings[5].source_service, "heroku-addon-bonsai-search");
  EXPECT_EQ(mappings[5].mapping_strategy, MappingStrategy::NO_EQUIVALENT);
}

// Sizes as the API spells them, each to a CPU/memory pair Fargate accepts that holds the dyno.
TEST(HerokuAWSMapper, DynoSizesBecomeFargatePairsThatHoldThem) {
  struct Case {
    const char* size;
    long long cpu, memory;
  };
  for (const auto& c : std::vector<Case>{{"Standard-1X", 256, 512},
                                         {"Standard-2X", 512, 1024},
                                         {"Performance-M", 2048, 4096},
                                         {"Performance-L", 8192, 16384},
                                         {"performance-l-ram", 4096, 30720},
                                         {"Private-L", 8192, 16384},
                                         {"Performance-XL", 16384, 65536}}) {
    const auto mappings = HerokuAWSMapper().map_infrastructure(full_app(c.size), CloudProvider::AWS,
                                                               prefs("production", "managed", "rds"));
    EXPECT_EQ(config_of(mappings, 0)["cpu"], c.cpu) << c.size;
    EXPECT_EQ(config_of(mappings, 0)["memory"], c.memory) << c.size;
    EXPECT_EQ(fargate_size(dyno_size(c.size)).cpu, c.cpu) << c.size;
  }
  // An unknown size is said, never replaced by a default.
  const auto mappings = HerokuAWSMapper().map_infrastructure(full_app("Quantum-9X"), CloudProvider::AWS,
                                                             prefs("production", "managed", "rds"));
  EXPECT_TRUE(config_of(mappings, 0)["cpu"].is_null());
  EXPECT_TRUE(config_of(mappings, 0)["memory"].is_null());
  EXPECT_EQ(config_of(mappings, 0)["unknown_dyno_size"], "Quantum-9X");
  EXPECT_NE(mappings[0].manual_steps_required.front().find("'Quantum-9X' is not known"), std::string::npos);
}

// The database keeps the source's major version in every environment; without one it is asked for.
TEST(HerokuAWSMapper, PostgresKeepsTheSourcesMajorVersion) {
  for (const char* environment : {"production", "staging", "development"}) {
    InfrastructureSnapshot s = full_app();
    s.resources[3].metadata["postgres_version"] = "16.4";
    auto mappings = HerokuAWSMapper().map_infrastructure(s, CloudProvider::AWS, prefs(environment));
    EXPECT_EQ(config_of(mappings, 2)["engine_version"], "16") << environment;
    mappings = HerokuAWSMapper().map_infrastructure(full_app(), CloudProvider::AWS, prefs(environment));
    EXPECT_TRUE(config_of(mappings, 2)["engine_version"].is_null()) << environment;
    EXPECT_EQ(mappings[2].manual_steps_required.front().rfind("Set postgres_engine_version", 0), 0u);
  }
}

TEST(HerokuAWSMapper, SizeAndClassTables) {
  EXPECT_EQ(dyno_size("performance-l").memory_mb, 14336);
  EXPECT_EQ(dyno_size("Standard-2X").memory_mb, 1024);
  EXPECT_FALSE(dyno_size("standard-3x").known);
  EXPECT_EQ(rds_instance_class("STANDARD-4"), "db.t3.large");
  EXPECT_EQ(rds_instance_class("heroku-postgresql:hobby-dev"), "db.t3.micro");
  EXPECT_EQ(rds_instance_class("heroku-postgresql:premium-9"), "db.t3.small");
  EXPECT_EQ(plan_tier("heroku-redis:premium-0"), "premium-0");
  EXPECT_EQ(plan_tier("mini"), "mini");
  EXPECT_EQ(raise_instance_class("db.t3.xlarge"), "db.r6g.xlarge");
}

}  // namespace
}  // namespace orvane::migrate
