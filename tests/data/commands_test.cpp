// The data commands end to end through the built orvane executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/json.h"
#include "core/text.h"
#include "core/version.h"
#include "data/engine/verifier.h"
#include "fixtures.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::data {
namespace {

using orvane::testing::postgres;
using orvane::testing::read_text;
using orvane::testing::run_orvane;
using orvane::testing::TempHome;
using orvane::testing::write_text;

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

std::string all_logs(const std::filesystem::path& home) {
  std::string text;
  const auto dir = home / ".orvane" / "logs";
  if (!std::filesystem::exists(dir)) return text;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) text += read_text(entry.path());
  return text;
}

std::string with_password(const std::string& url) {
  return "postgresql://postgres:Sup3rS3cret@" + url.substr(std::string("postgresql://postgres@").size());
}

TEST(DataCommands, DiscoverPlanMigrateEndToEnd) {
  TempHome home;
  const std::string source = postgres().create_database("cmdsrc");
  const std::string target = postgres().create_database("cmdtgt");
  postgres().psql(
      testing::database_of(source),
      "CREATE TABLE accounts (id serial PRIMARY KEY, owner text NOT NULL, balance numeric(14,2));"
      "CREATE TABLE moves (id bigserial PRIMARY KEY, account int REFERENCES accounts(id), delta numeric);"
      "INSERT INTO accounts (owner, balance) SELECT 'owner ' || i, i * 10.5 FROM generate_series(1, 1500) i;"
      "INSERT INTO moves (account, delta) SELECT 1 + i % 1500, i FROM generate_series(1, 2500) i;");
  const auto discovery = home.path() / "discovery.json";
  auto r =
      run_orvane({"data", "discover", "--source", with_password(source), "--output", discovery.string()});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Discovering database: 127.0.0.1:")) << r.out;
  EXPECT_TRUE(contains(r.out, "Found 2 tables"));
  EXPECT_TRUE(contains(r.out, "Total rows: 4,000"));
  EXPECT_TRUE(contains(r.out, "Discovery Summary"));
  const Json document = read_json_file(discovery);
  EXPECT_EQ(document["schema"]["table_count"], 2);
  EXPECT_EQ(document["data"]["total_rows"], 4000);

  const auto plan_file = home.path() / "migration-plan.json";
  r = run_orvane({"data", "plan", "-a", discovery.string(), "-t", "postgresql", "-o", plan_file.string()});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out + r.err, "Compatibility: 95%"));
  EXPECT_TRUE(contains(r.out, "Strategy: dump_restore"));
  // A risk is named, not only counted.
  EXPECT_TRUE(contains(r.out + r.err, "Identified 1 risk(s): Large table migration may take time (medium)"))
      << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Migration plan created: 5 phases"));
  Json plan = read_json_file(plan_file);
  plan["target"]["connection"] = with_password(target);
  plan["batch_size"] = 500;
  write_json_file(plan_file, plan);

  r = run_orvane({"data", "migrate", "--plan", plan_file.string(), "--dry-run"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "DRY RUN mode - no changes will be made"));
  EXPECT_TRUE(contains(r.out, "Phase 5/5: Sequence Sync"));
  EXPECT_FALSE(contains(r.out, "Completed:"));
  EXPECT_EQ(postgres().psql(testing::database_of(target),
                            "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
            "0\n");

  r = run_orvane({"data", "migrate", "--plan", plan_file.string(), "--auto-cutover"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const char* line :
       {"Phase 2/5: Data Migration", "Completed: Data Migration", "Completed: Sequence Sync",
        "Cutover complete", "🎉 Migration completed successfully!"}) {
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
  }
  // The copy's summary and verdict, on the terminal and in the log.
  EXPECT_TRUE(contains(r.out, "Copy Summary")) << r.out;
  EXPECT_TRUE(contains(r.out, "MB/s")) << r.out;
  EXPECT_TRUE(contains(r.out, "Verified 2 tables: row counts and digests match")) << r.out;
  // ... as tables, never as the JSON behind them.
  EXPECT_FALSE(contains(r.out, "\"rows_per_second\"") || contains(r.out, "\"source_digest\"")) << r.out;
  EXPECT_TRUE(contains(all_logs(home.path()), "\"rows_per_second\"")) << all_logs(home.path());
  EXPECT_TRUE(contains(all_logs(home.path()), "\"source_digest\""));
  const std::string logs = all_logs(home.path());
  EXPECT_TRUE(contains(logs, "\"mb_per_second\"")) << logs;
  EXPECT_FALSE(contains(logs, "\"bytes\":0,") || contains(logs, "\"bytes\": 0,")) << logs;
  for (const char* table : {"accounts", "moves"}) {
    EXPECT_EQ(testing::table_checksum(postgres(), testing::database_of(target), table),
              testing::table_checksum(postgres(), testing::database_of(source), table));
  }
  const std::string everything =
      r.out + r.err + all_logs(home.path()) + read_text(discovery) + read_text(plan_file);
  EXPECT_FALSE(contains(r.out + r.err + all_logs(home.path()) + read_text(discovery), "Sup3rS3cret"));
  postgres().psql("postgres", "ALTER DATABASE \"" + testing::database_of(source) +
                                  "\" SET default_transaction_read_only = false");
}

TEST(DataCommands, FailuresExitWithOneAndHideThePassword) {
  TempHome home;
  const auto out = home.path() / "d.json";
  auto r = run_orvane(
      {"data", "discover", "-s", "postgresql://admin:TopSecret9@127.0.0.1:1/shop", "-o", out.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.out, "Discovering database: 127.0.0.1:1/shop")) << r.out;
  EXPECT_TRUE(contains(r.err, "Discovery failed: ")) << r.err;
  EXPECT_FALSE(contains(r.out + r.err + all_logs(home.path()), "TopSecret9"));
  EXPECT_FALSE(std::filesystem::exists(out));
  // Said once, on one line, without escaped tabs.
  const auto refused = r.out + r.err;
  EXPECT_EQ(refused.find("Connection refused"), refused.rfind("Connection refused")) << refused;
  EXPECT_FALSE(contains(refused, "\\u0009")) << refused;
  EXPECT_TRUE(contains(r.err, "Connection refused Is the server running")) << r.err;

  r = run_orvane(
      {"data", "discover", "-s", "host=127.0.0.1 port=1 password=TopSecret9 dbname=x connect_timeout=2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(contains(r.out + r.err + all_logs(home.path()), "TopSecret9"));

  r = run_orvane({"data", "plan", "-a", (home.path() / "absent.json").string(), "-t", "postgresql"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.err, "Planning failed: ")) << r.err;
}

TEST(DataCommands, BadPlansFailWithoutTouchingTheTarget) {
  TempHome home;
  const std::string target = postgres().create_database("badplan");
  const std::string target_db = testing::database_of(target);
  const std::string source = postgres().create_database("badsrc");
  postgres().psql(testing::database_of(source),
                  "CREATE TABLE t (id int PRIMARY KEY); INSERT INTO t VALUES (1);");
  const Json good = testing::plan_for(source, target, {"schema", "data"});
  auto without = [&](const char* key) {
    Json p = good;
    p.erase(key);
    return p.dump();
  };
  Json unknown_type = good;
  unknown_type["target"]["type"] = "oracle";
  Json unknown_phase = good;
  unknown_phase["phases"].push_back({{"name", "Tidy"}, {"type", "vacuum"}});
  Json many_workers = good;
  many_workers["parallel_threads"] = 500;
  Json unknown_strategy = good;
  unknown_strategy["strategy"] = "big_bang";
  struct Case {
    std::string name;
    std::optional<std::string> content;  // absent: no file at all
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, "plan.json"},
      {"not JSON", "{ not json", "plan.json"},
      {"no source", without("source"), "no 'source' section"},
      {"no target", without("target"), "no 'target' section"},
      {"no strategy", without("strategy"), "no 'strategy' text"},
      {"unknown database type", unknown_type.dump(), "Unknown database type: oracle"},
      {"unknown phase type", unknown_phase.dump(), "Unknown phase type: vacuum"},
      {"500 workers", many_workers.dump(), "parallel_threads is 500: give a number from 1 to 64"},
      {"unknown strategy", unknown_strategy.dump(), "Unknown strategy: big_bang"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = home.path() / c.name / "plan.json";
    if (c.content) write_text(file, *c.content);
    auto r = run_orvane({"data", "--quiet", "migrate", "-p", file.string()});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(contains(all_logs(home.path()), "Migration failed: "));
    EXPECT_TRUE(contains(all_logs(home.path()), c.reason)) << all_logs(home.path());
    EXPECT_EQ(r.out, "");  // --quiet
    EXPECT_EQ(postgres().psql(target_db, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
              "0\n");
  }
}

TEST(DataCommands, MigrateReportsFailedChunksAndRecovery) {
  TempHome home;
  const std::string source = postgres().create_database("chsrc");
  const std::string target = postgres().create_database("chtgt");
  postgres().psql(testing::database_of(source),
                  "CREATE TABLE t (id int PRIMARY KEY); INSERT INTO t SELECT generate_series(1, 30);");
  const auto file = home.path() / "plan.json";
  write_json_file(file, testing::plan_for(source, target, {"data"}, 10));

  auto r = run_orvane({"data", "migrate", "-p", file.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.err, "Migration failed: data phase: 3 chunks failed: ")) << r.err;
  EXPECT_TRUE(contains(r.err, "t_chunk_0"));
  EXPECT_FALSE(contains(r.out, "Migration completed successfully!"));
  // The failed run's document says so, with the reason, for a CI job that reads only the document.
  const auto document = home.path() / "run.json";
  r = run_orvane({"data", "migrate", "-p", file.string(), "--format", "json", "-o", document.string()});
  EXPECT_EQ(r.exit_code, 1);
  const Json failed = read_json_file(document);
  EXPECT_EQ(failed.value("status", ""), "failed") << failed.dump();
  EXPECT_TRUE(contains(failed.value("error", ""), "3 chunks failed")) << failed.dump();

  r = run_orvane({"data", "migrate", "-p", file.string(), "--self-heal"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.err, "Error in data phase, attempting recovery..."));
  EXPECT_FALSE(contains(r.out, "Recovered:"));

  write_json_file(file, testing::plan_for(source, target, {"schema", "data"}, 10));
  r = run_orvane({"data", "migrate", "-p", file.string(), "--self-heal"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Completed: data phase"));
}

TEST(DataCommands, RefusesWhatItCannotDoHonestly) {
  TempHome home;
  const std::string source = postgres().create_database("hsrc");
  const std::string target = postgres().create_database("htgt");
  postgres().psql(testing::database_of(source),
                  "CREATE TABLE heap (v int); INSERT INTO heap SELECT generate_series(1, 30);");
  const auto discovery = home.path() / "discovery.json";
  ASSERT_EQ(run_orvane({"data", "discover", "-s", source, "-o", discovery.string()}).exit_code, 0);

  // Unknown target types and other engines are refused with what is supported.
  const auto plan_file = home.path() / "plan.json";
  auto r = run_orvane({"data", "plan", "-a", discovery.string(), "-t", "banana", "-o", plan_file.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.out + r.err, "Unknown database type: banana")) << r.out;
  EXPECT_FALSE(contains(r.out, "Compatibility"));
  EXPECT_FALSE(std::filesystem::exists(plan_file));
  r = run_orvane({"data", "discover", "-s", "mysql://app:Pw12345678@127.0.0.1:1/shop", "-o",
                  (home.path() / "m.json").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.out + r.err, "mysql databases are not supported")) << r.out;
  EXPECT_FALSE(contains(r.out + all_logs(home.path()), "Pw12345678"));

  // The target comes from the command line, stored without its password.
  r = run_orvane({"data", "plan", "-a", discovery.string(), "-t", "postgresql", "--target-url",
                  with_password(target), "-o", plan_file.string()});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const Json plan = read_json_file(plan_file);
  EXPECT_EQ(plan["target"]["connection"], target);

  r = run_orvane({"data", "migrate", "-p", plan_file.string(), "--dry-run"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(
      r.out, "Dry run complete: the plan is valid and both databases are reachable; nothing was copied"));
  EXPECT_FALSE(contains(r.out, "Migration completed successfully"));

  // A target half-filled by an earlier run is refused, naming the table, and left as it is.
  postgres().psql(testing::database_of(target),
                  "CREATE TABLE heap (v int); INSERT INTO heap VALUES (1), (2);");
  Json data_only = plan;
  data_only["phases"] = Json::array({plan["phases"][1]});
  write_json_file(plan_file, data_only);
  r = run_orvane({"data", "migrate", "-p", plan_file.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.out + r.err, "the target already holds rows in heap")) << r.out;
  EXPECT_EQ(postgres().psql(testing::database_of(target), "SELECT count(*) FROM heap"), "2\n");
}

// --format json: stdout holds the run's summary, with the copy figures and the verdict its text
// shows (on stderr then), and the row counts the target really has.
TEST(DataCommands, MigrateJsonSummaryHoldsTheFiguresOfItsText) {
  TempHome home;
  const std::string source = postgres().create_database("jsrc");
  const std::string target = postgres().create_database("jtgt");
  postgres().psql(testing::database_of(source),
                  "CREATE TABLE items (id serial PRIMARY KEY, label text);"
                  "INSERT INTO items (label) SELECT 'item ' || i FROM generate_series(1, 1234) i;"
                  "CREATE TABLE notes (id serial PRIMARY KEY, body text);"
                  "INSERT INTO notes (body) SELECT repeat('n', i) FROM generate_series(1, 40) i;");
  const auto discovery = home.path() / "discovery.json";
  ASSERT_EQ(run_orvane({"data", "discover", "-s", source, "-o", discovery.string()}).exit_code, 0);
  const auto plan_file = home.path() / "plan.json";
  ASSERT_EQ(run_orvane({"data", "plan", "-a", discovery.string(), "-t", "postgresql", "--target-url", target,
                        "-o", plan_file.string()})
                .exit_code,
            0);

  const auto r = run_orvane({"data", "migrate", "-p", plan_file.string(), "--format", "json"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const Json summary = parse_json(r.out, "stdout");
  EXPECT_EQ(summary["plan"], plan_file.string());
  EXPECT_FALSE(summary["dry_run"].get<bool>());
  ASSERT_EQ(summary["tables"].size(), 2u) << r.out;
  const std::map<std::string, long long> rows = {{"items", 1234}, {"notes", 40}};
  for (const auto& table : summary["tables"]) {
    const std::string name = table["table"];
    SCOPED_TRACE(name);
    const std::string bare = name.substr(name.rfind('.') + 1);
    ASSERT_TRUE(rows.count(bare)) << r.out;
    EXPECT_EQ(table["rows"], rows.at(bare));
    EXPECT_EQ(postgres().psql(testing::database_of(target), "SELECT count(*) FROM " + bare),
              std::to_string(rows.at(bare)) + "\n");
    // Its row of the Copy Summary table shows the same figures.
    const auto at = r.err.find(name + " ", r.err.find("Copy Summary"));
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    for (const std::string& figure : {text::thousands(table["rows"].get<long long>()),
                                      text::fixed(table["mb_per_second"].get<double>(), 2),
                                      text::thousands(table["rows_per_second"].get<long long>())})
      EXPECT_TRUE(contains(line, " " + figure + " ")) << figure << " in " << line;
  }
  EXPECT_EQ(summary["verdict"]["status"], "PASS") << r.out;
  for (const auto& table : summary["verdict"]["tables"])
    EXPECT_EQ(table["source_rows"], table["target_rows"]) << table.dump();
  EXPECT_TRUE(contains(r.err, "Verified " + std::to_string(summary["verdict"]["tables"].size()) +
                                  " tables: row counts and digests match"))
      << r.err;
  EXPECT_TRUE(summary["warnings"].is_array());
}

TEST(DataCommands, ASampledCheckIsStatedAsSuch) {
  TempHome home;
  const std::string source = postgres().create_database("ssrc");
  const std::string target = postgres().create_database("stgt");
  postgres().psql(testing::database_of(source),
                  "CREATE TABLE wide (id int PRIMARY KEY, v text);"
                  "INSERT INTO wide SELECT i, 'v' || i FROM generate_series(1, " +
                      std::to_string(kSampleFromRows) + ") i;");
  const auto plan_file = home.path() / "plan.json";
  write_text(plan_file, testing::plan_for(source, target, {"schema", "data", "indexes"}).dump());

  auto r = run_orvane({"data", "migrate", "-p", plan_file.string(), "--check", "banana"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(postgres().psql(testing::database_of(target),
                            "SELECT count(*) FROM pg_tables WHERE tablename = 'wide'"),
            "0\n");

  r = run_orvane({"data", "migrate", "-p", plan_file.string(), "--check", "sample"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "PASS (sampled)")) << r.out;
  EXPECT_TRUE(contains(r.out, "Verified 1 tables: row counts and digests match (1 table sampled: " +
                                  sample_description() + ", as --check sample asks)"))
      << r.out;
}

TEST(DataCommands, MigrateChecksWhatThePlanLeftOut) {
  TempHome home;
  const std::string source = postgres().create_database("leftsrc");
  postgres().psql(testing::database_of(source),
                  "CREATE TABLE items (id serial PRIMARY KEY, label text);"
                  "INSERT INTO items (label) SELECT 'item ' || i FROM generate_series(1, 40) i;"
                  "CREATE TABLE added_since (n int); INSERT INTO added_since VALUES (1), (2);");
  const auto file = home.path() / "plan.json";
  // Planned before added_since existed, and without moving the sequences.
  Json plan = testing::plan_for(source, postgres().create_database("lefttgt"), {"schema", "data", "indexes"});
  plan["phases"][1]["tables"] = Json::array({"items"});
  write_json_file(file, plan);
  auto r = run_orvane({"data", "migrate", "-p", file.string()});
  EXPECT_TRUE(
      contains(r.err, "Copied tables the plan does not list (created since it was made): added_since"))
      << r.err;
  EXPECT_TRUE(contains(r.out, "added_since")) << r.out;
  // The sequence left behind makes the next insert on the target collide: the run says so.
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "the copy differs from the source in items_id_seq")) << r.err;
  EXPECT_FALSE(contains(r.out, "Migration completed successfully!"));
}

TEST(DataCommands, VerifyExitsByTheVerdict) {
  TempHome home;
  const std::string source = postgres().create_database("vsrc");
  const std::string target = postgres().create_database("vtgt");
  const std::string table_sql =
      "CREATE SCHEMA app; CREATE TABLE app.t (id serial PRIMARY KEY, v text);"
      "INSERT INTO app.t (v) SELECT 'v' || i FROM generate_series(1, 40) i;";
  postgres().psql(testing::database_of(source), table_sql);
  // Same rows in another physical order: the digest does not care.
  postgres().psql(testing::database_of(target),
                  "CREATE SCHEMA app; CREATE TABLE app.t (id serial PRIMARY KEY, v text);"
                  "INSERT INTO app.t SELECT i, 'v' || i FROM generate_series(40, 1, -1) i;"
                  "SELECT setval('app.t_id_seq', 40);");
  auto r = run_orvane({"data", "verify", "--source", source, "--target", target});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "PASS")) << r.out;
  EXPECT_FALSE(contains(r.out, "FAIL")) << r.out;

  postgres().psql(testing::database_of(target), "UPDATE app.t SET v = 'changed' WHERE id = 7");
  r = run_orvane({"data", "verify", "--source", source, "--target", target, "--format", "json"});
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  const Json verdict = Json::parse(r.out);
  EXPECT_EQ(verdict["status"], "FAIL");
  EXPECT_EQ(verdict["differing"], Json::array({"app.t"}));
  EXPECT_EQ(verdict["tables"][0]["target_rows"], 40);

  r = run_orvane({"data", "verify", "--source", source});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(contains(r.out + r.err, "Verification failed: give --plan, or both --source and --target"))
      << r.out;
}

TEST(DataCommands, DoctorReportsWhatItFound) {
  TempHome home;
  auto r = run_orvane({"data", "doctor"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Running Galdrin diagnostics"));
  EXPECT_TRUE(contains(r.out, "PostgreSQL adapter: libpq 1"));
  EXPECT_TRUE(contains(r.err, "MySQL adapter: not implemented (MariaDB Connector/C 3"));
  EXPECT_TRUE(contains(r.out + r.err, "pg_dump: 15 (copies schemas of servers up to 15)")) << r.out;
  EXPECT_TRUE(contains(r.out, "System Check"));
  r = run_orvane({"data", "--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string("data, version ") + kVersion + "\n");
}

}  // namespace
}  // namespace orvane::data
