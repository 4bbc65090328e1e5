// The AWS DMS engine end to end: plan, Terraform applied on the emulator, and migrate through the
// replication task between two real PostgreSQL databases.
#include "aws/dms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "aws/iam.h"
#include "core/json.h"
#include "core/process.h"
#include "dms_stand_in.h"
#include "fixtures.h"
#include "moto_server.h"
#include "run_orvane.h"
#include "temp_dir.h"
#include "terraform_cli.h"

namespace orvane::data {
namespace {

using orvane::testing::DmsStandIn;
using orvane::testing::postgres;
using orvane::testing::run_orvane;

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

constexpr const char* kSourceSchema =
    "CREATE SCHEMA sales;"
    "CREATE TABLE customers (id serial PRIMARY KEY, name text NOT NULL);"
    "CREATE TABLE sales.order_items (id bigserial PRIMARY KEY, customer int NOT NULL REFERENCES "
    "customers(id),"
    "  qty int, note text);"
    "CREATE INDEX order_items_customer ON sales.order_items (customer);"
    "INSERT INTO customers (name) SELECT 'customer ' || i FROM generate_series(1, 300) i;"
    "INSERT INTO sales.order_items (customer, qty, note)"
    "  SELECT 1 + i % 300, i, repeat('x', i % 50) FROM generate_series(1, 1200) i;";

class DmsEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stand_in_ = std::make_unique<DmsStandIn>(orvane::testing::MotoServer::shared().url());
    aws_ = std::make_unique<orvane::testing::FakeAwsEnvironment>(stand_in_->url());
    dir_ = std::make_unique<orvane::testing::TempDir>();
    source_ = postgres().create_database("dmssrc");
    target_ = postgres().create_database("dmstgt");
    postgres().psql(testing::database_of(source_), kSourceSchema);

    const auto discovery = *dir_ / "discovery.json";
    auto r = run_orvane({"data", "discover", "-s", source_, "-o", discovery.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    r = run_orvane({"data", "plan", "-a", discovery.string(), "-t", "postgresql", "--target-url", target_,
                    "--engine", "dms", "-o", plan_file().string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    plan_output_ = r.out;
    Json plan = read_json_file(plan_file());
    plan["dms"]["poll_interval_seconds"] = 0.2;
    write_json_file(plan_file(), plan);
    r = run_orvane({"data", "generate-dms", "-p", plan_file().string(), "-o", terraform_dir().string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    generate_output_ = r.out + r.err;
  }

  static void TearDownTestSuite() {
    aws_.reset();
    stand_in_.reset();
    dir_.reset();
  }

  // The plan's replication task on the emulator, as the applied Terraform leaves it; made through
  // the API when this process has not applied the Terraform, which takes minutes of waiting.
  static void ensure_task() {
    const Json section = plan()["dms"];
    aws::DmsClient client(aws::make_session());
    if (client.find_task(section["replication_task_id"])) return;
    const std::string id = section["identifier"];
    const Json instance = client.raw().call(
        "CreateReplicationInstance", {{"ReplicationInstanceIdentifier", id},
                                      {"ReplicationInstanceClass", section["replication_instance_class"]},
                                      {"AllocatedStorage", section["allocated_storage"]}});
    std::map<std::string, std::string> endpoints;
    for (const auto& [side, url] : {std::pair{"source", source_}, std::pair{"target", target_}}) {
      const Json endpoint =
          client.raw().call("CreateEndpoint", {{"EndpointIdentifier", id + "-" + side},
                                               {"EndpointType", side},
                                               {"EngineName", "postgres"},
                                               {"ServerName", "127.0.0.1"},
                                               {"Port", postgres().port()},
                                               {"DatabaseName", testing::database_of(url)}});
      endpoints[side] = endpoint["Endpoint"]["EndpointArn"];
    }
    client.raw().call("CreateReplicationTask",
                      {{"ReplicationTaskIdentifier", section["replication_task_id"]},
                       {"SourceEndpointArn", endpoints["source"]},
                       {"TargetEndpointArn", endpoints["target"]},
                       {"ReplicationInstanceArn", instance["ReplicationInstance"]["ReplicationInstanceArn"]},
                       {"MigrationType", section["migration_type"]},
                       {"TableMappings", section["table_mappings"].dump()}});
  }

  static std::filesystem::path plan_file() { return *dir_ / "migration-plan.json"; }
  static std::filesystem::path terraform_dir() { return *dir_ / "dms"; }
  static Json plan() { return read_json_file(plan_file()); }

  // A new, empty target under the plan's database name.
  static void reset_target() {
    const std::string name = testing::database_of(target_);
    postgres().psql("postgres", "DROP DATABASE \"" + name + "\" WITH (FORCE)");
    postgres().psql("postgres", "CREATE DATABASE \"" + name + "\"");
  }

  // What the replication instance would do: the rows of `tables` from source to target.
  static void copy_rows(const std::vector<std::string>& tables) {
    std::string command = "pg_dump --data-only";
    for (const auto& t : tables) command += " -t " + t;
    command += " '" + source_ + "' | psql -q -v ON_ERROR_STOP=1 '" + target_ + "'";
    const auto r = run_process({"sh", "-c", command});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  static std::string target_count(const std::string& sql) {
    return postgres().psql(testing::database_of(target_), sql);
  }

  static inline std::unique_ptr<DmsStandIn> stand_in_;
  static inline std::unique_ptr<orvane::testing::FakeAwsEnvironment> aws_;
  static inline std::unique_ptr<orvane::testing::TempDir> dir_;
  static inline std::string source_, target_, plan_output_, generate_output_;
};

const DmsStandIn::Table completed(const std::string& schema, const std::string& name, long long rows) {
  return {schema, name, "Table completed", rows};
}

TEST_F(DmsEngine, TerraformFromThePlanValidatesAndCreatesTheTaskOnTheEmulator) {
  EXPECT_TRUE(contains(plan_output_, "DMS: dms.t3.medium, 50 GiB, full-load, 2 tables")) << plan_output_;
  for (const char* side : {"source", "target"}) {
    EXPECT_TRUE(contains(generate_output_, std::string("The ") + side +
                                               " endpoint's host 127.0.0.1 is a loopback address, which "
                                               "DMS cannot reach"))
        << generate_output_;
  }
  const auto mirror = orvane::testing::terraform_provider_mirror();
  if (!mirror) GTEST_SKIP() << "no local terraform provider mirror with hashicorp/aws";
  std::filesystem::create_directories(*dir_ / "scratch");
  orvane::testing::TerraformWorkspace workspace(terraform_dir(), *mirror, *dir_ / "scratch");
  workspace.point_at_emulator(stand_in_->url());
  const auto init = workspace.init();
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  const auto validate = workspace.run({"validate"});
  EXPECT_EQ(validate.exit_code, 0) << validate.out << validate.err;
  const auto apply = workspace.run({"apply", "-auto-approve", "-var", "aws_region=us-east-1", "-var",
                                    "subnet_ids=[\"subnet-0a\",\"subnet-0b\"]", "-var",
                                    "source_password=unused-here", "-var", "target_password=unused-here"});
  ASSERT_EQ(apply.exit_code, 0) << apply.out << apply.err;
  EXPECT_TRUE(contains(apply.out, "Apply complete! Resources: 9 added")) << apply.out;

  const Json section = plan()["dms"];
  const std::string id = section["identifier"];
  aws::DmsClient client(aws::make_session());
  const Json tasks = client.raw().call(
      "DescribeReplicationTasks",
      {{"Filters",
        Json::array({{{"Name", "replication-task-id"}, {"Values", {section["replication_task_id"]}}}})}});
  ASSERT_EQ(tasks["ReplicationTasks"].size(), 1u) << tasks.dump();
  const Json& task = tasks["ReplicationTasks"][0];
  EXPECT_EQ(task["MigrationType"], "full-load");
  const Json mappings = parse_json(task["TableMappings"].get<std::string>());
  ASSERT_EQ(mappings["rules"].size(), 2u);
  EXPECT_EQ(mappings["rules"][0]["object-locator"],
            (Json{{"schema-name", "public"}, {"table-name", "customers"}}));
  EXPECT_EQ(mappings["rules"][1]["object-locator"],
            (Json{{"schema-name", "sales"}, {"table-name", "order[_]items"}}));
  const Json settings = parse_json(task["ReplicationTaskSettings"].get<std::string>());
  EXPECT_EQ(settings["ValidationSettings"]["EnableValidation"], true);
  EXPECT_EQ(settings["Logging"]["EnableLogging"], true);

  aws::IamClient iam(aws::make_session());
  for (const auto& [role, policy] : {std::pair{"dms-vpc-role", "AmazonDMSVPCManagementRole"},
                                     std::pair{"dms-cloudwatch-logs-role", "AmazonDMSCloudWatchLogsRole"}}) {
    std::ostringstream attached;
    iam.raw().call("ListAttachedRolePolicies", {{"RoleName", role}}).document->save(attached);
    EXPECT_TRUE(contains(attached.str(), std::string("arn:aws:iam::aws:policy/service-role/") + policy))
        << attached.str();
  }

  // The emulator may hold other test processes' resources: only this plan's are looked at.
  const Json instances = client.raw().call("DescribeReplicationInstances");
  const Json endpoints = client.raw().call("DescribeEndpoints");
  int instance_count = 0, endpoint_count = 0;
  for (const auto& i : instances["ReplicationInstances"]) {
    if (i["ReplicationInstanceIdentifier"] != id) continue;
    ++instance_count;
    EXPECT_EQ(i["ReplicationInstanceClass"], "dms.t3.medium");
    EXPECT_EQ(i["AllocatedStorage"], 50);
  }
  for (const auto& e : endpoints["Endpoints"]) {
    for (const auto& [side, url] : {std::pair{"source", source_}, std::pair{"target", target_}}) {
      if (e["EndpointIdentifier"] != id + "-" + side) continue;
      ++endpoint_count;
      EXPECT_EQ(e["ServerName"], "127.0.0.1");
      EXPECT_EQ(e["Port"], postgres().port());
      EXPECT_EQ(e["DatabaseName"], testing::database_of(url)) << e.dump();
    }
  }
  EXPECT_EQ(instance_count, 1);
  EXPECT_EQ(endpoint_count, 2);
}

TEST_F(DmsEngine, MigrateRunsTheSchemaAroundTheTaskAndEndsWithTheVerdict) {
  ensure_task();
  reset_target();
  stand_in_->on_start([] { copy_rows({"customers", "sales.order_items"}); });
  stand_in_->script({{"running",
                      "",
                      "",
                      40,
                      {completed("public", "customers", 300), {"sales", "order_items", "Full load", 500}}},
                     {"stopped",
                      "Stop Reason FULL_LOAD_ONLY_FINISHED",
                      "",
                      100,
                      {completed("public", "customers", 300), completed("sales", "order_items", 1200)}}});
  const auto starts = stand_in_->start_types().size();
  const auto r = run_orvane({"data", "migrate", "-p", plan_file().string(), "--engine", "dms"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const char* line :
       {"Copy engine: AWS DMS", "Starting replication task orvane-dmssrc", "customers: 300 of 300 rows",
        "sales.order_items: 1,200 of 1,200 rows", "Completed: Data Migration", "Completed: Sequence Sync",
        "Verified 2 tables: row counts and digests match", "🎉 Migration completed successfully!",
        "DMS reaches the source endpoint", "DMS reaches the target endpoint"}) {
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
  }
  ASSERT_EQ(stand_in_->start_types().size(), starts + 1);
  EXPECT_EQ(stand_in_->start_types().back(), starts == 0 ? "start-replication" : "reload-target");
  // The local engine's schema phases ran around the load: indexes, foreign keys, sequences.
  EXPECT_EQ(target_count("SELECT count(*) FROM pg_indexes WHERE indexname = 'order_items_customer'"), "1\n");
  EXPECT_EQ(target_count("SELECT count(*) FROM pg_constraint WHERE contype = 'f'"), "1\n");
  EXPECT_EQ(target_count("SELECT last_value FROM sales.order_items_id_seq"), "1200\n");
}

TEST_F(DmsEngine, AFailedOrIncompleteLoadEndsWithExitOneAndTheReason) {
  struct Case {
    std::string what;
    std::vector<std::string> copied;
    std::vector<DmsStandIn::Frame> frames;
    std::string reason;
  };
  ensure_task();
  const std::vector<Case> cases = {
      {"task failed",
       {},
       {{"running", "", "", 10, {{"public", "customers", "Full load", 20}}},
        {"failed", "Stop Reason FATAL_ERROR", "Last Error ODBC general error; disk full", 10, {}}},
       "Data Migration: the replication task failed: Stop Reason FATAL_ERROR; last error: Last Error ODBC "
       "general error; disk full"},
      {"table in error",
       {"customers"},
       {{"running",
         "",
         "Table order_items could not be loaded",
         50,
         {completed("public", "customers", 300), {"sales", "order_items", "Table error", 0}}},
        {"stopped", "Stop Reason RECOVERABLE_ERROR", "Table order_items could not be loaded", 50, {}}},
       "DMS could not load sales.order_items"},
      {"stopped by hand",
       {"customers"},
       {{"stopped", "Stop Reason STOPPED_BY_USER", "", 50, {completed("public", "customers", 300)}}},
       "the replication task stopped before the load finished: Stop Reason STOPPED_BY_USER"},
      {"reported done, rows missing",
       {"customers"},
       {{"stopped",
         "Stop Reason FULL_LOAD_ONLY_FINISHED",
         "",
         100,
         {completed("public", "customers", 300), completed("sales", "order_items", 1200)}}},
       "the copy differs from the source in sales.order_items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_target();
    stand_in_->on_start([&c] {
      if (!c.copied.empty()) copy_rows(c.copied);
    });
    stand_in_->script(c.frames);
    const auto r = run_orvane({"data", "migrate", "-p", plan_file().string(), "--engine", "dms"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "Migration failed: ")) << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    EXPECT_FALSE(contains(r.out, "Migration completed successfully"));
  }
  stand_in_->on_start({});
}

TEST_F(DmsEngine, ATaskThatCannotStartFailsTheRunBeforeTheTargetIsTouched) {
  ensure_task();
  Json quick = plan();
  quick["dms"]["ready_timeout_seconds"] = 1;
  const auto quick_plan = (*dir_ / "quick-plan.json").string();
  write_json_file(quick_plan, quick);
  const std::string target_endpoint = plan()["dms"]["identifier"].get<std::string>() + "-target";
  struct Case {
    std::string what;
    bool dry_run;
    std::string held_status, failing_endpoint, reason;
  };
  const std::vector<Case> cases = {
      {"target unreachable", false, "", target_endpoint,
       "the replication instance cannot reach the target endpoint (failed): Test connection failed: "
       "could not connect to server"},
      {"task still creating", false, "creating", "", "is still creating after 1 s"},
      {"dry run, task still creating", true, "creating", "", "is still creating after 1 s"},
      {"dry run, target unreachable", true, "", target_endpoint, "cannot reach the target endpoint"},
  };
  stand_in_->script({{"stopped", "Stop Reason FULL_LOAD_ONLY_FINISHED", "", 100, {}}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_target();
    stand_in_->hold_status(c.held_status);
    stand_in_->failing_endpoint(c.failing_endpoint, "Test connection failed: could not connect to server");
    const auto starts = stand_in_->start_types().size();
    std::vector<std::string> args = {"data", "migrate", "-p", quick_plan, "--engine", "dms"};
    if (c.dry_run) args.push_back("--dry-run");
    const auto r = run_orvane(args);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "complete")) << r.out;
    EXPECT_EQ(stand_in_->start_types().size(), starts);
    EXPECT_EQ(target_count("SELECT count(*) FROM pg_tables WHERE schemaname IN ('public', 'sales')"), "0\n");
  }
  stand_in_->hold_status("");
  stand_in_->failing_endpoint("", "");
}

TEST_F(DmsEngine, BadInputIsRefusedWithExitOneBeforeAnythingMoves) {
  reset_target();
  Json unknown_task = plan();
  unknown_task["dms"]["replication_task_id"] = "orvane-nowhere";
  Json no_section = plan();
  no_section.erase("dms");
  write_json_file(*dir_ / "unknown-task.json", unknown_task);
  write_json_file(*dir_ / "no-section.json", no_section);
  const auto file = [](const char* name) { return (*dir_ / name).string(); };
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{"data", "migrate", "-p", plan_file().string(), "--engine", "banana"}, "Unknown engine: banana"},
      {{"data", "plan", "-a", file("discovery.json"), "-t", "postgresql", "--engine", "fast"},
       "Unknown engine: fast"},
      {{"data", "plan", "-a", file("discovery.json"), "-t", "postgresql", "--cdc"},
       "--cdc needs --engine dms"},
      {{"data", "generate-dms", "-p", file("no-section.json"), "-o", file("none")}, "no dms section"},
      {{"data", "generate-dms", "-p", plan_file().string(), "-o", "-"}, "cannot be a directory"},
      {{"data", "migrate", "-p", file("no-section.json"), "--engine", "dms"}, "no dms section"},
      {{"data", "migrate", "-p", file("unknown-task.json"), "--engine", "dms"},
       "no replication task orvane-nowhere in region us-east-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const auto r = run_orvane(c.args);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(file("none")));
  EXPECT_EQ(target_count("SELECT count(*) FROM pg_tables WHERE schemaname IN ('public', 'sales')"), "0\n");
}

}  // namespace
}  // namespace orvane::data
