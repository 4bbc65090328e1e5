/*
 * Tests the migration model's data types as they are written to and read from disk. A sample
 * snapshot is written as JSON and as YAML, read back and compared, and the JSON text is checked
 * for member order and escapes. Scan timestamps that carry a zone offset must keep the same
 * instant. A plan's dictionary must list its members in a fixed order and write unset optional
 * members as null. Malformed documents must throw InvalidValueError with a readable message, and
 * the tests also cover how user preferences derive compliance and cost figures from the
 * environment.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/yaml.h"
#include "migrate/models/migration_model.h"
#include "support/temp_dir.h"

namespace orvane::migrate {
namespace {

// Builds a two-resource snapshot that exercises each awkward value a round trip can lose: a
// timestamp with microseconds, a JSON null, a non-ASCII tag, an array, an integer and a fraction.
// It also has a dependency that names the other resource by its id.
InfrastructureSnapshot sample_snapshot() {
  InfrastructureSnapshot s;
  s.scan_id = "3f0c7a1e-0000-4000-8000-000000000001";
  s.provider = CloudProvider::HEROKU;
  s.scan_timestamp = parse_iso("2026-03-04T05:06:07.123456");
  CloudResource app;
  app.id = "app-1";
  app.name = "shop";
  app.service_type = ServiceType::COMPUTE;
  app.provider = CloudProvider::HEROKU;
  app.region = "us";
  app.metadata = Json{{"stack", "heroku-22"}, {"created_at", "2024-01-02T03:04:05Z"}, {"owner", nullptr}};
  app.configuration = Json{{"maintenance", false}, {"buildpacks", "Node.js"}};
  CloudResource db;
  db.id = "addon-1";
  db.name = "postgresql-shiny-1";
  db.service_type = ServiceType::LOAD_BALANCER;
  db.provider = CloudProvider::HEROKU;
  db.tags = Json{{"team", "café"}, {"tier", "1"}};
  db.dependencies = {"app-1"};
  db.configuration = Json{{"config_vars", Json::array({"DATABASE_URL"})}, {"count", 3}, {"ratio", 0.25}};
  s.resources = {app, db};
  s.metadata = Json{{"scanned_apps", 1}, {"api_version", "3"}};
  s.scan_scope = Json{{"app_name", "shop"}};
  return s;
}

// read_snapshot is given only the path, so it must tell JSON from YAML by itself. The write uses
// is_yaml_path, so both ".yaml" and ".yml" are treated as YAML.
TEST(MigrationModel, SnapshotRoundTripsThroughJsonAndYamlToTheMicrosecond) {
  const InfrastructureSnapshot original = sample_snapshot();
  testing::TempDir dir;
  for (const char* name : {"scan.json", "scan.yaml", "scan.yml"}) {
    SCOPED_TRACE(name);
    write_snapshot(dir / name, original, is_yaml_path(name));
    const InfrastructureSnapshot back = read_snapshot(dir / name);
    EXPECT_EQ(back, original);
    // iso_local must keep all six fractional digits: 05:06:07.123456 has to come back unchanged,
    // not cut to milliseconds.
    EXPECT_EQ(iso_local(back.scan_timestamp), "2026-03-04T05:06:07.123456");
  }
  // The JSON text is the document form: members in order, ASCII escapes, no final newline.
  const std::string text = testing::read_text(dir / "scan.json");
  // rfind with start 0 is a starts-with test: the text opens with a brace, a newline and a
  // two-space indent, and scan_id is its first member.
  EXPECT_EQ(text.rfind("{\n  \"scan_id\": ", 0), 0u);
  EXPECT_NE(text.find("\"caf\\u00e9\""), std::string::npos);
  // The last byte is the closing brace, so no newline follows the document.
  EXPECT_EQ(text.back(), '}');
  // The JSON order follows the model's own member order (scan_timestamp before resources), not the
  // alphabet.
  EXPECT_LT(text.find("\"scan_timestamp\""), text.find("\"resources\""));
  // YAML keys are sorted at every level.
  const std::string yaml = testing::read_text(dir / "scan.yaml");
  // In YAML the order is alphabetical, so metadata comes before provider, which comes before
  // resources, even though this differs from the JSON order.
  EXPECT_LT(yaml.find("metadata:"), yaml.find("provider:"));
  EXPECT_LT(yaml.find("provider:"), yaml.find("resources:"));
}

// Documents written elsewhere may carry a zone; the instant is what must survive the read.
TEST(MigrationModel, ScanTimestampWithAnOffsetKeepsItsInstant) {
  // Each stamp below is the same instant written with a different offset. 07:06:07+02:00 minus two
  // hours is 05:06:07Z, and 00:36:07-04:30 plus four and a half hours is also 05:06:07Z.
  Json document = sample_snapshot().to_dict();
  testing::TempDir dir;
  for (const char* stamp :
       {"2026-03-04T07:06:07+02:00", "2026-03-04T05:06:07Z", "2026-03-04T00:36:07-04:30"}) {
    SCOPED_TRACE(stamp);
    document["scan_timestamp"] = stamp;
    EXPECT_EQ(InfrastructureSnapshot::from_dict(document).scan_timestamp, parse_iso("2026-03-04T05:06:07Z"));
    testing::write_text(dir / "scan.yaml", to_yaml(document));
    EXPECT_EQ(read_snapshot(dir / "scan.yaml").scan_timestamp, parse_iso("2026-03-04T05:06:07Z"));
  }
}

TEST(MigrationModel, PlanRoundTripsAndWritesNullOptionalMembers) {
  MigrationPlan plan;
  plan.plan_id = "plan-1";
  plan.source_snapshot = sample_snapshot();
  plan.target_provider = CloudProvider::AWS;
  ServiceMapping m;
  m.source_service = "heroku-postgresql";
  m.target_service = "aws-rds-postgresql";
  m.mapping_strategy = MappingStrategy::FUNCTIONAL_MATCH;
  m.confidence = 0.9;
  m.notes = "RDS";
  m.configuration_transformations = Json{{"multi_az", true}};
  m.manual_steps_required = {"Export data"};
  m.cost_impact = "higher";
  plan.mappings = {m};
  plan.user_preferences.environment = "staging";
  plan.creation_timestamp = parse_iso("2026-03-04T05:06:08.000001");

  // to_dict must keep insertion order, because the key list below is compared as a sequence.
  const Json dict = plan.to_dict();
  std::vector<std::string> keys;
  for (const auto& [key, value] : dict.items()) keys.push_back(key);
  // The four members after user_preferences are never set in this test, yet they must still appear
  // as keys.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"plan_id", "source_snapshot", "target_provider", "target_resources",
                                      "mappings", "user_preferences", "terraform_config", "diagram_svg",
                                      "migration_report", "estimated_cost", "creation_timestamp"}));
  // An unset optional member is written as null rather than left out, which is why its key appears
  // in the list above.
  EXPECT_TRUE(dict["terraform_config"].is_null());
  EXPECT_TRUE(dict["estimated_cost"].is_null());
  // The plan must survive both JSON text and YAML text, including the embedded snapshot and the
  // one-microsecond creation time.
  EXPECT_EQ(MigrationPlan::from_dict(parse_json(plan.to_json())), plan);
  EXPECT_EQ(MigrationPlan::from_dict(parse_yaml(to_yaml(dict))), plan);
}

TEST(MigrationModel, ResourceDefaultsAndRejections) {
  // Only the four members given here are required: region stays empty and the maps and dependency
  // list default to empty.
  const CloudResource minimal = CloudResource::from_dict(
      Json{{"id", "a"}, {"name", "b"}, {"service_type", "dns"}, {"provider", "aws"}});
  EXPECT_FALSE(minimal.region);
  EXPECT_TRUE(minimal.metadata.empty() && minimal.tags.empty() && minimal.configuration.empty());
  EXPECT_TRUE(minimal.dependencies.empty());

  Json snapshot = sample_snapshot().to_dict();
  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
    const char* message;
  };
  // Resource positions in messages count from one, so removing the id from resources[0] reports
  // "resource 1".
  const std::vector<Case> cases{
      {"unknown provider", [](Json& s) { s["provider"] = "digitalocean"; },
       "'digitalocean' is not a valid provider"},
      {"unknown service type", [](Json& s) { s["resources"][1]["service_type"] = "queue"; },
       "'queue' is not a valid service type"},
      {"missing resources", [](Json& s) { s.erase("resources"); }, "missing 'resources'"},
      {"resource without id", [](Json& s) { s["resources"][0].erase("id"); },
       "resource 1: resource is missing 'id'"},
      {"bad timestamp", [](Json& s) { s["scan_timestamp"] = "yesterday"; }, ""},
  };
  // For the bad timestamp the expected text is empty; find("") always returns 0, so that row
  // checks only that InvalidValueError is thrown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils its own copy, so every case starts from the intact document and no damage
    // carries over.
    Json spoiled = snapshot;
    c.spoil(spoiled);
    try {
      (void)InfrastructureSnapshot::from_dict(spoiled);
      // If from_dict returns normally the case fails. An exception of any type other than
      // InvalidValueError leaves the test and fails it too.
      ADD_FAILURE() << "accepted";
    } catch (const InvalidValueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(MigrationModel, PreferencesFromMapAndTheirRules) {
  // A key the preferences do not know, such as "colour", is rejected rather than ignored.
  EXPECT_THROW(UserPreferences::from_dict(Json{{"environment", "staging"}, {"colour", "blue"}}),
               InvalidValueError);
  // Every member left out of the map takes the value a default-constructed UserPreferences has.
  const UserPreferences only_env = UserPreferences::from_dict(Json{{"environment", "production"}});
  UserPreferences expected;
  expected.environment = "production";
  EXPECT_EQ(only_env, expected);

  struct Case {
    const char* environment;
    const char* level;
    const char* effective;
    bool expensive;
    int percentage;
    std::size_t drivers;
  };
  // Each row lists environment, requested level, effective level, whether the expensive option is
  // on, the cost percentage and the number of drivers. For example, production/auto gives full, 40
  // and 4, while staging/auto gives standard. The rows also show that the percentage does not
  // follow the effective level alone: staging/basic stays at 15 while development/auto at basic
  // gives 0.
  const std::vector<Case> cases{
      {"production", "auto", "full", true, 40, 4},   {"production", "basic", "basic", true, 40, 4},
      {"staging", "auto", "standard", true, 15, 3},  {"staging", "basic", "basic", false, 15, 3},
      {"development", "auto", "basic", false, 0, 0}, {"development", "standard", "standard", true, 15, 3},
      {"development", "full", "full", true, 40, 4},  {"qa", "auto", "basic", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + "/" + c.level);
    UserPreferences p;
    p.environment = c.environment;
    p.compliance_level = c.level;
    EXPECT_EQ(p.get_compliance_level(), c.effective);
    EXPECT_EQ(p.should_enable_expensive_compliance(), c.expensive);
    const Json estimate = p.estimate_cost_impact();
    EXPECT_EQ(estimate["percentage_increase"], c.percentage);
    EXPECT_EQ(estimate["main_drivers"].size(), c.drivers);
  }
  UserPreferences production;
  production.environment = "production";
  // Production's message names a range of 40 to 60 percent, while estimate_cost_impact reports 40
  // as its percentage.
  EXPECT_EQ(production.get_cost_impact_message(),
            "⚠️  Production environment will increase AWS costs by approximately 40-60%");
}

}  // namespace
}  // namespace orvane::migrate
