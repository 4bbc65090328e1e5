// Discovery against a real source, planning figures, and password handling of connection strings.
#include <gtest/gtest.h>

#include "core/text.h"
#include "data/engine/discovery.h"
#include "data/engine/planner.h"
#include "fixtures.h"

namespace orvane::data {
namespace {

using orvane::testing::postgres;

TEST(DiscoveryEngine, MeasuresTheSource) {
  const std::string url = postgres().create_database("discover");
  postgres().psql(testing::database_of(url), R"sql(
    CREATE TABLE parents (id int PRIMARY KEY, name text);
    CREATE TABLE kids (id int PRIMARY KEY, parent int REFERENCES parents(id), a int, b int);
    CREATE TABLE "Zeta" (v int);
    INSERT INTO parents SELECT i, 'p' FROM generate_series(1, 30) i;
    INSERT INTO kids SELECT i, 1 + i % 30, i, i FROM generate_series(1, 1234) i;
    CREATE SCHEMA other; CREATE TABLE other.ignored (v int);
  )sql");
  DiscoveryEngine engine;
  const Json connection = engine.connect(url);
  EXPECT_EQ(connection["engine"], "postgresql");
  EXPECT_EQ(connection["version"].get<std::string>().substr(0, 3), "15.");
  const Json schema = engine.discover_schema();
  // Every user schema counts: a migration copies them all.
  EXPECT_EQ(schema["table_count"], 4);
  EXPECT_EQ(schema["total_columns"], 1 + 2 + 4 + 1);
  EXPECT_EQ(schema["tables"],
            Json::parse(R"([{"name": "other.ignored", "row_count": 0}, {"name": "Zeta", "row_count": 0},
                            {"name": "kids", "row_count": 1234}, {"name": "parents", "row_count": 30}])"));
  const Json data = engine.analyze_data();
  EXPECT_EQ(data["total_rows"], 1264);
  EXPECT_EQ(data["row_count_method"], "exact");
  EXPECT_GT(data["total_size_bytes"].get<long long>(), 1000000);
  EXPECT_FALSE(data["total_size"].get<std::string>().empty());
  EXPECT_EQ(engine.map_dependencies(), (std::vector<std::string>{"Zeta", "parents", "kids"}));
  const Json baseline = engine.capture_performance_baseline();
  EXPECT_TRUE(baseline["queries_per_second"].is_number());

  const std::string with_password =
      "postgresql://postgres:hunter2@127.0.0.1:" + std::to_string(postgres().port()) + "/" +
      testing::database_of(url);
  const Json document = engine.document(with_password);
  EXPECT_EQ(document.dump().find("hunter2"), std::string::npos);
  std::vector<std::string> keys;
  for (const auto& [k, v] : document.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"source", "connection", "schema", "data", "timestamp"}));
}

TEST(MigrationPlanner, PlansEveryPhaseFromTheDiscovery) {
  MigrationPlanner planner;
  const Json discovery = Json::parse(R"({"source": "postgresql://app@db/shop",
      "schema": {"table_count": 2, "tables": [{"name": "users", "row_count": 5}, {"name": "Orders", "row_count": 9}]},
      "data": {"total_size": "40 GB", "total_size_bytes": 42949672960, "total_rows": 14}})");
  const Json compatibility = planner.analyze_compatibility(discovery, "postgresql");
  EXPECT_EQ(compatibility["score"], 95);
  EXPECT_EQ(planner.select_strategy(discovery, "postgresql"), "dump_restore");
  EXPECT_EQ(planner.select_strategy(discovery, "postgresql", true), "blue_green");
  const Json risks = planner.assess_risks(discovery, "postgresql", "dump_restore");
  EXPECT_EQ(risk_count(risks), 1);
  const Json plan = planner.generate_plan(discovery, "postgresql", "dump_restore", compatibility, risks);

  std::vector<std::string> keys, types, names;
  for (const auto& [k, v] : plan.items()) keys.push_back(k);
  for (const auto& p : plan["phases"]) {
    types.push_back(p["type"]);
    names.push_back(p["name"]);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"estimated_duration", "estimated_downtime", "phases",
                                            "total_steps", "source", "target", "strategy", "batch_size"}));
  EXPECT_EQ(types, (std::vector<std::string>{"schema", "data", "indexes", "constraints", "sequences"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Schema Migration", "Data Migration", "Index Creation",
                                             "Constraint Creation", "Sequence Sync"}));
  EXPECT_EQ(plan["phases"][1]["tables"], Json::array({"users", "Orders"}));
  EXPECT_EQ(plan["source"],
            Json::parse(R"({"type": "postgresql", "connection": "postgresql://app@db/shop"})"));
  EXPECT_EQ(plan["target"], Json::parse(R"({"type": "postgresql", "connection": "postgresql://target"})"));
  EXPECT_EQ(plan["batch_size"], 10000);
  // 40 GiB at 40 MiB/s, doubled for indexes and constraints: 2048 s, about 35 minutes.
  EXPECT_EQ(plan["estimated_duration"], "35 minutes");

  const Json bare = planner.generate_plan(Json::object(), "postgresql", "dump_restore", {}, {});
  EXPECT_EQ(bare["source"]["connection"], "");
  EXPECT_FALSE(bare["phases"][1].contains("tables"));
  EXPECT_EQ(bare["estimated_duration"], "1 minute");
  EXPECT_EQ(describe_duration(3 * 3600), "3 hours");
}

}  // namespace
}  // namespace orvane::data
