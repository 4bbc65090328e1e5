// The verdict after a copy: the target's rows against the digest of what the copy read.
#include <gtest/gtest.h>

#include "core/text.h"
#include "data/engine/migrator.h"
#include "data/engine/verifier.h"
#include "fixtures.h"

namespace orvane::data {
namespace {

using orvane::testing::postgres;
using testing::database_of;
using testing::plan_for;

struct Copied {
  std::string source = postgres().create_database("vsrc");
  std::string target = postgres().create_database("vtgt");
  std::string source_db = database_of(source);
  std::string target_db = database_of(target);
};

const TableCheck& check_of(const Verdict& verdict, const std::string& table) {
  for (const auto& t : verdict.tables)
    if (t.table == table) return t;
  throw std::runtime_error("no check for " + table);
}

TEST(CopyVerdict, JudgesTheTargetByTheRowsTheCopyRead) {
  Copied c;
  postgres().psql(c.source_db,
                  "CREATE SCHEMA app;" + testing::awkward_table_sql(1500) +
                      "CREATE TABLE app.log (at int, msg text);"
                      "INSERT INTO app.log SELECT i, 'line ' || i FROM generate_series(1, 900) i;");
  const Json plan = plan_for(c.source, c.target, {"schema", "data", "indexes"});
  MigrationEngine engine(plan);
  for (const auto& phase : plan["phases"]) engine.execute_phase(phase);
  const auto read = engine.rows_read();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read.at(TableName("Mixed Case")).rows, 1500);
  const std::vector<TableName> tables = {TableName("Mixed Case"), TableName("app", "log")};

  // Whole tables, then the same tables read back in page ranges over several connections.
  for (const long long split_rows : {500000LL, 1LL}) {
    SCOPED_TRACE("split from " + std::to_string(split_rows) + " rows");
    const Verdict verdict = verify_databases(engine.connection_pairs(), tables, false, read, split_rows, 2);
    EXPECT_TRUE(verdict.equal()) << verdict.to_json().dump();
    EXPECT_EQ(check_of(verdict, "Mixed Case").rows_read, 1500);
    EXPECT_EQ(check_of(verdict, "app.log").target_rows, 900);
  }

  struct Change {
    const char* what;
    std::string database;
    const char* sql;
    const char* undo;
  };
  const std::vector<Change> changes = {
      {"a value changed on the target", c.target_db, "UPDATE app.log SET msg = 'x' WHERE at = 450",
       "UPDATE app.log SET msg = 'line 450' WHERE at = 450"},
      {"a row lost on the target", c.target_db, "DELETE FROM app.log WHERE at = 900",
       "INSERT INTO app.log VALUES (900, 'line 900')"}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    postgres().psql(change.database, change.sql);
    for (const long long split_rows : {500000LL, 1LL}) {
      const Verdict verdict = verify_databases(engine.connection_pairs(), tables, false, read, split_rows, 2);
      EXPECT_EQ(verdict.differing(), std::vector<std::string>{"app.log"}) << verdict.to_json().dump();
    }
    postgres().psql(change.database, change.undo);
  }
  EXPECT_TRUE(verify_databases(engine.connection_pairs(), tables, false, read).equal());
  // The verdict judges the snapshot the copy read; a row the source gained since is named apart.
  postgres().psql(c.source_db, "INSERT INTO app.log VALUES (901, 'late')");
  EXPECT_TRUE(verify_databases(engine.connection_pairs(), tables, false, read).equal());
  EXPECT_EQ(engine.tables_written_since_snapshot(), std::vector<std::string>{"app.log"});
}

TEST(CopyVerdict, SampledCheckSeesEveryKeyAndTheSampledRows) {
  Copied c;
  postgres().psql(c.source_db, testing::awkward_table_sql(1500) +
                                   "CREATE TABLE log (at int, msg text);"
                                   "INSERT INTO log SELECT i, 'line ' || i FROM generate_series(1, 900) i;");
  const Json plan = plan_for(c.source, c.target, {"schema", "data", "indexes"});
  MigrationEngine engine(plan);
  for (const auto& phase : plan["phases"]) engine.execute_phase(phase);
  const auto read = engine.rows_read();
  const std::vector<TableName> tables = {TableName("Mixed Case"), TableName("log")};
  const auto verdict_of = [&] {
    return verify_databases(engine.connection_pairs(), tables, false, read, 500000, 1, 1);
  };

  // Keyed tables are sampled; a table without a key has nothing to sample by and is read back whole.
  const Verdict verdict = verdict_of();
  EXPECT_TRUE(verdict.equal()) << verdict.to_json().dump();
  EXPECT_TRUE(check_of(verdict, "Mixed Case").sampled);
  EXPECT_FALSE(check_of(verdict, "log").sampled);
  EXPECT_EQ(verdict.to_json()["tables"][0]["check"], sample_description());

  const std::string in_sample = text::trim(postgres().psql(
      c.target_db, "SELECT min(id) FROM \"Mixed Case\" t WHERE hashtextextended(ROW(t.id)::text, 0) % " +
                       std::to_string(kSampleOneIn) + " = 0"));
  ASSERT_FALSE(in_sample.empty());
  struct Change {
    const char* what;
    std::string sql;
    std::string undo;
  };
  const std::vector<Change> changes = {
      {"a sampled row's value changed",
       "CREATE TABLE kept AS SELECT note FROM \"Mixed Case\" WHERE id = " + in_sample +
           "; UPDATE \"Mixed Case\" SET note = 'x' WHERE id = " + in_sample,
       "UPDATE \"Mixed Case\" SET note = (SELECT note FROM kept) WHERE id = " + in_sample +
           "; DROP TABLE kept"},
      {"a key changed", "UPDATE \"Mixed Case\" SET id = 100000 WHERE id = 3",
       "UPDATE \"Mixed Case\" SET id = 3 WHERE id = 100000"},
      {"a row lost",
       "CREATE TABLE kept AS SELECT * FROM \"Mixed Case\" WHERE id = 9; DELETE FROM \"Mixed Case\" WHERE id "
       "= 9",
       "INSERT INTO \"Mixed Case\" SELECT * FROM kept; DROP TABLE kept"}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    postgres().psql(c.target_db, change.sql);
    EXPECT_EQ(verdict_of().differing(), std::vector<std::string>{"Mixed Case"});
    postgres().psql(c.target_db, change.undo);
  }
}

TEST(CopyVerdict, ChunksOfAKeyedTableEachReadTheirOwnRows) {
  // Chunks share their boundary keys; each boundary row must be read by one chunk only, on the
  // first attempt and on a retry that skips conflicts alike.
  Copied c;
  postgres().psql(c.source_db,
                  "CREATE TABLE t (id int PRIMARY KEY, v text);"
                  "INSERT INTO t SELECT i, 'v' || i FROM generate_series(1, 95) i;");
  postgres().psql(c.target_db,
                  "CREATE TABLE t (id int PRIMARY KEY, v text); INSERT INTO t VALUES (40, 'v40');");
  Json plan = plan_for(c.source, c.target, {"data"}, 10);
  MigrationEngine engine(plan);
  engine.execute_phase(plan["phases"][0]);
  ASSERT_GT(engine.completed_chunks().size(), 5u);
  const auto read = engine.rows_read();
  ASSERT_EQ(read.count(TableName("t")), 1u);
  EXPECT_EQ(read.at(TableName("t")).rows, 95);
  const Verdict verdict = verify_databases(engine.connection_pairs(), {TableName("t")}, false, read);
  EXPECT_TRUE(verdict.equal()) << verdict.to_json().dump();
}

}  // namespace
}  // namespace orvane::data
