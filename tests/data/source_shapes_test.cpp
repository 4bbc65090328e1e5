// Copies of source shapes that once lost or doubled rows or could never pass their verdict:
// inheritance, arrays and composites of the database's own types.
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

using Pair = testing::SourceAndTarget;

// Schema, data, post-data: the phases of every copy, then the verdict over what was read.
Verdict copy_and_judge(const Pair& p) {
  const Json plan =
      plan_for(p.source, p.target, {"schema", "data", "indexes", "constraints", "sequences"}, 100);
  MigrationEngine engine(plan);
  for (const auto& phase : plan["phases"]) {
    const Json result = engine.execute_phase(phase);
    EXPECT_EQ(result["status"], "completed") << result.dump();
  }
  return verify_databases(engine.connection_pairs(), {}, true, engine.rows_read());
}

TEST(SourceShapes, InheritedTablesKeepTheirOwnRows) {
  Pair p;
  postgres().psql(p.source_db,
                  "CREATE TABLE cities (id int PRIMARY KEY, name text);"
                  "CREATE TABLE capitals (country text) INHERITS (cities);"
                  "CREATE TABLE towns () INHERITS (cities);"  // no key: copied whole
                  "INSERT INTO cities SELECT i, 'city ' || i FROM generate_series(1, 300) i;"
                  "INSERT INTO capitals SELECT i, 'capital ' || i, 'c' || i FROM generate_series(301, 340) i;"
                  "INSERT INTO towns SELECT i, 'town ' || i FROM generate_series(341, 400) i;");
  const Verdict verdict = copy_and_judge(p);
  EXPECT_TRUE(verdict.equal()) << verdict.to_json().dump();
  for (const auto& [relation, rows] : std::vector<std::pair<std::string, std::string>>{
           {"ONLY cities", "300"}, {"cities", "400"}, {"capitals", "40"}, {"towns", "60"}}) {
    SCOPED_TRACE(relation);
    EXPECT_EQ(text::trim(postgres().psql(p.target_db, "SELECT count(*) FROM " + relation)), rows);
    EXPECT_EQ(testing::rows_digest(p.target_db, relation), testing::rows_digest(p.source_db, relation));
  }
}

TEST(SourceShapes, ArraysAndCompositesOfOwnTypesPass) {
  Pair p;
  // The target's copies of these types get other OIDs than the source's.
  postgres().psql(p.target_db, "CREATE TYPE filler AS ENUM ('x'); CREATE DOMAIN filler_d AS int;");
  const bool citext =
      text::trim(postgres().psql(
          p.source_db, "SELECT count(*) FROM pg_available_extensions WHERE name = 'citext'")) == "1";
  std::string sql =
      "CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy');"
      "CREATE DOMAIN score AS int CHECK (VALUE >= 0);"
      "CREATE TYPE visit AS (at date, mood mood);"
      "CREATE TABLE diary (id int PRIMARY KEY, moods mood[], scores score[], last visit, visits visit[]);"
      "INSERT INTO diary SELECT i, ARRAY['sad', 'happy']::mood[], ARRAY[i, i + 1]::score[],"
      "  ROW('2024-01-01'::date + i, 'ok')::visit, ARRAY[ROW('2024-02-01'::date, 'sad')::visit]"
      "  FROM generate_series(1, 250) i;"
      "CREATE TABLE loose (moods mood[]);"  // no key: copied whole
      "INSERT INTO loose SELECT ARRAY['ok']::mood[] FROM generate_series(1, 30);";
  if (citext) {
    sql +=
        "CREATE EXTENSION citext;"
        "CREATE TABLE tags (id int PRIMARY KEY, names citext[]);"
        "INSERT INTO tags SELECT i, ARRAY['A' || i, 'b']::citext[] FROM generate_series(1, 120) i;";
  }
  postgres().psql(p.source_db, sql);
  const Verdict verdict = copy_and_judge(p);
  EXPECT_TRUE(verdict.equal()) << verdict.to_json().dump();
  EXPECT_EQ(verdict.tables.size(), citext ? 3u : 2u);
  for (const std::string table : {"diary", "loose"})
    EXPECT_EQ(testing::rows_digest(p.target_db, table), testing::rows_digest(p.source_db, table)) << table;
  if (citext) {
    EXPECT_EQ(testing::rows_digest(p.target_db, "tags"), testing::rows_digest(p.source_db, "tags"));
  }
}

}  // namespace
}  // namespace orvane::data
