// One consistent copy: every table read in one snapshot of the source, the table list taken from
// the source when the copy runs, a verdict that survives dead connections, a resume that keeps
// what its ledger says is done.
#include <gtest/gtest.h>

#include "core/text.h"
#include "data/engine/chunk_ledger.h"
#include "data/engine/migrator.h"
#include "data/engine/verifier.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace orvane::data {
namespace {

using orvane::testing::postgres;
using testing::database_of;
using testing::plan_for;

using Pair = testing::SourceAndTarget;

std::string count_of(const std::string& database, const std::string& relation) {
  return text::trim(postgres().psql(database, "SELECT count(*) FROM " + relation));
}

const char* const kTwoTables =
    "CREATE TABLE big (id int PRIMARY KEY, v text);"
    "INSERT INTO big SELECT i, 'v' || i FROM generate_series(1, 3000) i;"
    "CREATE TABLE late (n int);"
    "INSERT INTO late SELECT generate_series(1, 200);";

TEST(CopyConsistency, EveryTableIsReadInOneSnapshot) {
  Pair p;
  postgres().psql(p.source_db, kTwoTables);
  const Json plan = plan_for(p.source, p.target, {"schema", "data", "indexes"});
  MigrationEngine engine(plan, true, 1);  // one worker: big (the larger) first, then late
  bool written = false;
  engine.set_progress_callback([&](const std::string&, long long, long long, long long, long long) {
    if (written) return;
    written = true;
    // Writes that commit while the copy runs, after the first table is done.
    postgres().psql(
        p.source_db,
        "INSERT INTO late SELECT generate_series(1, 50); UPDATE big SET v = 'changed' WHERE id = 1;");
  });
  for (const auto& phase : plan["phases"]) engine.execute_phase(phase);
  ASSERT_TRUE(written);
  // The target is the source as it was when the copy began, in every table.
  EXPECT_EQ(count_of(p.target_db, "late"), "200");
  EXPECT_EQ(text::trim(postgres().psql(p.target_db, "SELECT v FROM big WHERE id = 1")), "v1");
  const Verdict verdict = verify_databases(engine.connection_pairs(), {}, true, engine.rows_read());
  EXPECT_TRUE(verdict.equal()) << verdict.to_json().dump();
  // And the writes after the snapshot are named.
  EXPECT_EQ(engine.tables_written_since_snapshot(), (std::vector<std::string>{"big", "late"}));
}

TEST(CopyConsistency, TablesComeFromTheSourceNotFromAStalePlan) {
  Pair p;
  postgres().psql(p.source_db, kTwoTables);
  Json plan = plan_for(p.source, p.target, {"schema", "data", "indexes"});
  // Planned before `late` was made, and while a table `dropped` still existed.
  plan["phases"][1]["tables"] = Json::array({"big", "dropped"});
  MigrationEngine engine(plan);
  for (const auto& phase : plan["phases"]) engine.execute_phase(phase);
  EXPECT_EQ(count_of(p.target_db, "late"), "200");
  const auto changes = engine.table_list_changes();
  EXPECT_EQ(changes.not_in_plan, std::vector<std::string>{"late"});
  EXPECT_EQ(changes.gone_from_source, std::vector<std::string>{"dropped"});
  const Verdict verdict = verify_databases(engine.connection_pairs(), {}, true, engine.rows_read());
  EXPECT_TRUE(verdict.equal()) << verdict.to_json().dump();
  EXPECT_EQ(verdict.tables.size(), 2u);
}

TEST(CopyConsistency, VerdictReopensConnectionsTheServerEnded) {
  Pair p;
  postgres().psql(p.source_db, kTwoTables);
  const Json plan = plan_for(p.source, p.target, {"schema", "data", "indexes", "sequences"});
  MigrationEngine engine(plan);
  for (const auto& phase : plan["phases"]) engine.execute_phase(phase);
  // As a restart of the target would: every session of the copy ends.
  postgres().psql(
      "postgres",
      "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '" + p.target_db + "'");
  const Verdict verdict = verify_databases(engine.connection_pairs(), {}, true, engine.rows_read());
  EXPECT_TRUE(verdict.equal()) << verdict.to_json().dump();
}

TEST(CopyConsistency, ResumeNeverCopiesAgainWhatTheLedgerHasDone) {
  Pair p;
  postgres().psql(p.source_db, kTwoTables);
  const Json plan = plan_for(p.source, p.target, {"schema", "data", "indexes"});
  orvane::testing::TempDir dir;
  const auto path = dir / "plan.ledger.jsonl";
  const std::string source_text = p.source, target_text = p.target;
  {
    // The first run loads both tables and is killed while the keys are built: one exists.
    auto ledger = ChunkLedger::start(path, source_text, target_text);
    MigrationEngine engine(plan);
    engine.use_ledger(&ledger);
    engine.execute_phase(plan["phases"][0]);
    engine.execute_phase(plan["phases"][1]);
  }
  postgres().psql(p.target_db, "ALTER TABLE big ADD PRIMARY KEY (id);");
  auto ledger = ChunkLedger::resume(path, source_text, target_text);
  MigrationEngine engine(plan);
  engine.use_ledger(&ledger);
  for (const auto& phase : plan["phases"]) engine.execute_phase(phase);
  ASSERT_EQ(engine.completed_chunks().size(), 2u);
  for (const auto& chunk : engine.completed_chunks()) EXPECT_EQ(chunk.attempts, 0) << chunk.chunk_id;
  EXPECT_EQ(count_of(p.target_db, "big"), "3000");
  EXPECT_TRUE(verify_databases(engine.connection_pairs(), {}, true, engine.rows_read()).equal());
}

}  // namespace
}  // namespace orvane::data
