// The dms section of a plan and the Terraform made from it, without any service.
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/fs.h"
#include "data/dms/plan_section.h"
#include "data/dms/terraform_writer.h"
#include "data/engine/planner.h"
#include "temp_dir.h"

namespace orvane::data::dms {
namespace {

constexpr long long kGiB = 1024LL * 1024 * 1024;

TEST(DmsPlan, SizesTheReplicationInstanceFromTheSourceSize) {
  struct Case {
    long long bytes;
    bool cdc;
    std::string instance_class;
    int storage;
  };
  const Case cases[] = {
      {0, false, "dms.t3.medium", 50},
      {9 * kGiB, false, "dms.t3.medium", 50},
      {10 * kGiB, false, "dms.c5.large", 50},
      {99 * kGiB, true, "dms.r5.large", 50},
      {300 * kGiB, false, "dms.c5.xlarge", 50},
      {1000 * kGiB, false, "dms.c5.2xlarge", 100},
      {1000 * kGiB, true, "dms.r5.2xlarge", 250},
      {3000 * kGiB, false, "dms.c5.4xlarge", 300},
      {100000 * kGiB, true, "dms.r5.4xlarge", 6144},
  };
  for (const auto& c : cases) {
    const auto size = size_replication_instance(c.bytes, c.cdc);
    EXPECT_EQ(size.instance_class, c.instance_class) << c.bytes / kGiB << " GiB cdc " << c.cdc;
    EXPECT_EQ(size.allocated_storage, c.storage) << c.bytes / kGiB << " GiB cdc " << c.cdc;
  }
}

Json discovery_of(const std::vector<std::string>& tables, long long bytes) {
  Json listed = Json::array();
  for (const auto& t : tables) listed.push_back({{"name", t}, {"row_count", 10}});
  return {{"source", "postgresql://app@db.internal:5433/Shop_Live"},
          {"schema", {{"table_count", tables.size()}, {"tables", listed}}},
          {"data", {{"total_size_bytes", bytes}}}};
}

TEST(DmsPlan, MapsExactlyThePlansTablesInOrder) {
  const Json discovery = discovery_of({"users", "sales.order_items", "audit.100%"}, 20 * kGiB);
  MigrationPlanner planner;
  const Json plan = planner.generate_plan(discovery, "postgresql", "dump_restore", {}, {});
  for (const bool cdc : {false, true}) {
    const Json section = plan_section(discovery, plan, cdc);
    EXPECT_EQ(section["migration_type"], cdc ? "full-load-and-cdc" : "full-load");
    EXPECT_EQ(section["replication_instance_class"], cdc ? "dms.r5.large" : "dms.c5.large");
    EXPECT_EQ(section["replication_task_id"], "orvane-shop-live");
    const Json& rules = section["table_mappings"]["rules"];
    ASSERT_EQ(rules.size(), 3u);
    const std::pair<std::string, std::string> expected[] = {
        {"public", "users"}, {"sales", "order[_]items"}, {"audit", "100[%]"}};
    for (std::size_t i = 0; i < rules.size(); ++i) {
      EXPECT_EQ(rules[i]["rule-type"], "selection");
      EXPECT_EQ(rules[i]["rule-action"], "include");
      EXPECT_EQ(rules[i]["rule-id"], std::to_string(i + 1));
      EXPECT_EQ(rules[i]["object-locator"]["schema-name"], expected[i].first);
      EXPECT_EQ(rules[i]["object-locator"]["table-name"], expected[i].second);
    }
  }
  // Without named tables DMS would need a wildcard that copies more than the plan says.
  Json unnamed = plan;
  unnamed["phases"][1].erase("tables");
  EXPECT_THROW(plan_section(discovery, unnamed, false), UsageError);
  EXPECT_EQ(unknown_engine("dms"), "");
  EXPECT_EQ(unknown_engine("banana"), "Unknown engine: banana (orvane or dms)");
}

TEST(DmsPlan, TerraformRefusesPlansItCannotServeAndNeverCarriesPasswords) {
  const Json discovery = discovery_of({"users", "orders"}, kGiB);
  Json plan = MigrationPlanner().generate_plan(discovery, "postgresql", "dump_restore", {}, {});
  plan["dms"] = plan_section(discovery, plan, false);
  plan["source"]["connection"] = "postgresql://app:S3cretSrc@db.internal:5433/shop";
  testing::TempDir dir;

  struct Case {
    std::string what;
    std::function<void(Json&)> edit;
    std::string message;
  };
  const Case cases[] = {
      {"no dms section", [](Json& p) { p.erase("dms"); }, "no dms section"},
      {"placeholder target", [](Json&) {}, "placeholder postgresql://target"},
      {"stale mappings", [](Json& p) { p["phases"][1]["tables"].push_back("extra"); }, "do not select"},
      {"hostile identifier", [](Json& p) { p["dms"]["identifier"] = "x\" { }"; }, "not a DMS identifier"},
  };
  for (const auto& c : cases) {
    Json edited = plan;
    if (c.what != "placeholder target") edited["target"]["connection"] = "postgresql://app@tgt.internal/shop";
    c.edit(edited);
    try {
      write_terraform(edited, dir.path() / "out");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out")) << c.what << ": wrote files";
  }

  plan["target"]["connection"] = "postgresql://app:S3cretTgt@tgt.internal/shop";
  const auto files = write_terraform(plan, dir.path() / "out");
  ASSERT_EQ(files.size(), 5u);
  for (const auto& file : files) {
    const std::string text = fs::read_file(file);
    EXPECT_EQ(text.find("S3cret"), std::string::npos) << file;
  }
  const std::string main = fs::read_file(dir.path() / "out" / "main.tf");
  EXPECT_NE(main.find("server_name                     = var.source_secrets_manager_arn == null ? "
                      "\"db.internal\" : null"),
            std::string::npos)
      << main;
  EXPECT_NE(main.find("? 5433 : null"), std::string::npos);
  EXPECT_NE(main.find("database_name = \"shop\""), std::string::npos);
  EXPECT_EQ(read_json_file(dir.path() / "out" / "table-mappings.json"), plan["dms"]["table_mappings"]);
  EXPECT_EQ(
      read_json_file(dir.path() / "out" / "task-settings.json")["ValidationSettings"]["EnableValidation"],
      true);
}

}  // namespace
}  // namespace orvane::data::dms
