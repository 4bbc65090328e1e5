// A migration killed at any moment goes on with --resume and ends with the source's schema and rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/json.h"
#include "core/process.h"
#include "fixtures.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::data {
namespace {

using orvane::testing::postgres;
using orvane::testing::run_orvane;
using orvane::testing::TempHome;
using testing::database_of;
using testing::rows_digest;
using testing::schema_text;

std::size_t line_count(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// Starts `orvane data migrate --plan PLAN` in a process group of its own and kills the whole
// group (orvane and the client tools it runs, as a closed terminal would) once the ledger holds
// `lines` lines. Returns false when the run ended before that.
bool run_and_kill_at(const std::filesystem::path& plan, const std::filesystem::path& ledger,
                     std::size_t lines) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::setenv("ORVANE_TELEMETRY", "false", 1);
    const std::string plan_text = plan.string();
    ::execl(ORVANE_BINARY, ORVANE_BINARY, "data", "migrate", "--plan", plan_text.c_str(), nullptr);
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    if (line_count(ledger) >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return true;
}

const char* const kBulk = R"sql(
CREATE SCHEMA bulk;
CREATE TABLE bulk.readings (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, sensor int, value numeric,
                            doubled numeric GENERATED ALWAYS AS (value * 2) STORED);
CREATE INDEX readings_sensor ON bulk.readings (sensor);
CREATE TABLE bulk.heap (sensor int, note text);
INSERT INTO bulk.readings (sensor, value) SELECT i % 97, i * 0.5 FROM generate_series(1, 60000) i;
INSERT INTO bulk.heap SELECT i % 13, 'note ' || i FROM generate_series(1, 5000) i;
)sql";

// Runs `phases` from `source` into a target that `prepare_target` sets up, once whole to learn
// the ledger's length, then once per kill point (a fraction of that length, or a line number
// when at least 1), each killed there and resumed; every resumed run must end equal to the source.
void kill_and_resume(const std::string& source, const std::vector<std::string>& phases,
                     const std::function<void(const std::string& target)>& prepare_target,
                     const std::vector<double>& kill_points, const std::vector<const char*>& relations) {
  TempHome home;
  const std::string expected_schema = schema_text(source);
  auto plan_into = [&](const std::string& target, const std::filesystem::path& file) {
    prepare_target(target);
    Json plan = testing::plan_for(source, target, phases, 500);
    plan["parallel_threads"] = 3;
    write_json_file(file, plan);
  };
  std::size_t whole_run = 0;
  {
    const auto plan_file = home.path() / "whole.json";
    plan_into(postgres().create_database("rtgt"), plan_file);
    const auto whole = run_orvane({"data", "migrate", "--plan", plan_file.string()});
    ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
    whole_run = line_count(home.path() / "whole.ledger.jsonl");
  }
  for (const double point : kill_points) {
    const auto kill_at =
        point >= 1 ? static_cast<std::size_t>(point) : static_cast<std::size_t>(point * whole_run);
    SCOPED_TRACE("killed at ledger line " + std::to_string(kill_at) + " of " + std::to_string(whole_run));
    const std::string target = postgres().create_database("rtgt");
    const auto plan_file = home.path() / "plan.json";
    plan_into(target, plan_file);
    const auto ledger = home.path() / "plan.ledger.jsonl";
    std::filesystem::remove(ledger);

    EXPECT_TRUE(run_and_kill_at(plan_file, ledger, kill_at)) << "the run ended before the kill point";
    const auto resumed = run_orvane({"data", "migrate", "--plan", plan_file.string(), "--resume"});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.out.find("Resuming the run recorded in " + ledger.string()), std::string::npos)
        << resumed.out;
    EXPECT_EQ(schema_text(target), expected_schema);
    for (const char* relation : relations) {
      SCOPED_TRACE(relation);
      EXPECT_EQ(rows_digest(database_of(target), relation), rows_digest(database_of(source), relation));
    }
    const auto verify = run_orvane({"data", "verify", "--source", source, "--target", target});
    EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
  }
}

TEST(DataResume, AKilledRunResumesToTheSourcesSchemaAndRows) {
  // The ledger: a header, pre-data, one line per table loaded whole (the schema phase made them
  // without keys), post-data. Kills before the schema, as the load starts (the largest tables
  // go first), in the middle of it, and while keys, indexes and constraints are being built.
  const std::string source = postgres().create_database("rsrc");
  postgres().psql(database_of(source), std::string(testing::kEveryObjectKind) + kBulk);
  kill_and_resume(source, {"schema", "data", "indexes", "constraints", "sequences"},
                  [](const std::string&) {}, {1, 2, 3, 0.5, 0.95},
                  {"public.items", "sales.items", "sales.orders", "audit.events", "audit.log_2023",
                   "bulk.readings", "bulk.heap", "sales.order_counts"});
}

TEST(DataResume, AKilledCopyIntoKeyedTablesResumesChunkByChunk) {
  // Onto a schema made beforehand, with its keys: the rows go in key ranges, one ledger line each.
  const std::string source = postgres().create_database("rsrc");
  postgres().psql(database_of(source), kBulk);
  kill_and_resume(source, {"data", "sequences"},
                  [&](const std::string& target) {
                    const auto schema = run_process({"pg_dump", "--schema-only", "--dbname=" + source});
                    ASSERT_EQ(schema.exit_code, 0) << schema.err;
                    postgres().psql(database_of(target), schema.out);
                  },
                  {3, 0.3, 0.7}, {"bulk.readings", "bulk.heap"});
}

TEST(DataResume, RefusesWithoutALedgerOfThisPlan) {
  TempHome home;
  const std::string source = postgres().create_database("rsrc");
  const std::string target = postgres().create_database("rtgt");
  const std::string other = postgres().create_database("rother");
  postgres().psql(database_of(source), "CREATE TABLE t (id int PRIMARY KEY); INSERT INTO t VALUES (1), (2);");
  const auto plan_file = home.path() / "plan.json";
  write_json_file(plan_file, testing::plan_for(source, target, {"schema", "data"}));

  auto r = run_orvane({"data", "migrate", "--plan", plan_file.string(), "--resume"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE((r.out + r.err).find("there is no earlier run of this plan to resume"), std::string::npos)
      << r.err;
  EXPECT_EQ(
      postgres().psql(database_of(target), "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
      "0\n");

  // A finished run's ledger cannot be resumed against another target.
  ASSERT_EQ(run_orvane({"data", "migrate", "--plan", plan_file.string()}).exit_code, 0);
  write_json_file(plan_file, testing::plan_for(source, other, {"schema", "data"}));
  r = run_orvane({"data", "migrate", "--plan", plan_file.string(), "--resume"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE((r.out + r.err).find("belongs to a run between other databases"), std::string::npos) << r.err;
  EXPECT_EQ(postgres().psql(database_of(other), "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
            "0\n");
}

}  // namespace
}  // namespace orvane::data
