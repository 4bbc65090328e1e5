// What a migration carries across: every schema and object kind, and runs that must refuse.
#include <gtest/gtest.h>

#include <sstream>

#include "core/error.h"
#include "core/process.h"
#include "data/engine/migrator.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace orvane::data {
namespace {

using orvane::testing::postgres;
using testing::database_of;
using testing::kEveryObjectKind;
using testing::plan_for;
using testing::rows_digest;
using testing::schema_text;

struct Pair {
  std::string source = postgres().create_database("fsrc");
  std::string target = postgres().create_database("ftgt");
  std::string source_db = database_of(source);
  std::string target_db = database_of(target);
};

const std::vector<std::string> kAllPhases = {"schema", "data", "indexes", "constraints", "sequences"};

TEST(SchemaFidelity, TargetSchemaDumpsTheSameAsTheSource) {
  Pair p;
  postgres().psql(p.source_db, kEveryObjectKind);
  const Json plan = plan_for(p.source, p.target, kAllPhases, 100);
  MigrationEngine engine(plan);
  for (const auto& phase : plan["phases"]) {
    SCOPED_TRACE(phase["type"].get<std::string>());
    EXPECT_EQ(engine.execute_phase(phase)["status"], "completed");
  }
  EXPECT_EQ(schema_text(p.target), schema_text(p.source));

  // Same-named tables of two schemas, generated columns computed by the target, and rows the
  // trigger would have changed had it fired during the load.
  for (const char* relation : {"public.items", "sales.items", "sales.orders", "audit.events",
                               "audit.log_2023", "audit.log_2024", "sales.order_counts"}) {
    SCOPED_TRACE(relation);
    EXPECT_EQ(rows_digest(p.target_db, relation), rows_digest(p.source_db, relation));
  }
  EXPECT_EQ(postgres().psql(p.target_db, "SELECT count(*) FROM sales.orders WHERE stamped = 'fired'"), "0\n");
  // Identity and owned sequences continue where the source stands.
  EXPECT_EQ(postgres().psql(p.target_db,
                            "INSERT INTO sales.orders (item_id, quantity, unit) VALUES (1, 2, 3) RETURNING "
                            "id, ref, total, stamped"),
            "301|400|6.00|fired\n");
  EXPECT_EQ(postgres().psql(p.target_db, "SELECT nextval('audit.counter')"),
            postgres().psql(p.source_db, "SELECT nextval('audit.counter')"));
}

TEST(SchemaFidelity, RefusesLargeObjectsBeforeAnythingMoves) {
  Pair p;
  postgres().psql(p.source_db, "CREATE TABLE t (id int PRIMARY KEY); SELECT lo_from_bytea(0, 'blob');");
  const Json plan = plan_for(p.source, p.target, kAllPhases);
  MigrationEngine engine(plan);
  try {
    engine.execute_phase(plan["phases"][0]);
    FAIL() << "large objects accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("1 large object(s)"), std::string::npos) << e.what();
  }
  EXPECT_EQ(postgres().psql(p.target_db, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
            "0\n");
}

TEST(SchemaFidelity, RefusesATargetThatIsTheSource) {
  Pair p;
  postgres().psql(p.source_db, "CREATE TABLE heap (v int); INSERT INTO heap SELECT generate_series(1, 5);");
  // Written differently, reaching the same database all the same.
  const std::string same =
      "host=127.0.0.1 port=" + std::to_string(postgres().port()) + " user=postgres dbname=" + p.source_db;
  for (const auto& target : {p.source, same}) {
    SCOPED_TRACE(target);
    try {
      MigrationEngine engine(plan_for(p.source, target, {"data"}));
      FAIL() << "the source was accepted as its own target";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("the target is the source database itself"), std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(postgres().psql(p.source_db, "SELECT count(*) FROM heap"), "5\n");
  MigrationEngine other(plan_for(p.source, p.target, {}));  // another database of the same server is fine
}

TEST(SchemaFidelity, ReloadsKeylessTablesWholeInsteadOfAppending) {
  Pair p;
  postgres().psql(p.source_db, "CREATE TABLE heap (v int); INSERT INTO heap SELECT generate_series(1, 50);");
  postgres().psql(p.target_db, "CREATE TABLE heap (v int); INSERT INTO heap SELECT generate_series(1, 20);");
  const Json plan = plan_for(p.source, p.target, {"data"}, 10);
  MigrationEngine engine(plan);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(engine.execute_phase(plan["phases"][0])["status"], "completed");
    EXPECT_EQ(rows_digest(p.target_db, "heap"), rows_digest(p.source_db, "heap"));
  }
  const auto filled = engine.target_tables_with_rows(engine.tables_of(plan["phases"][0]));
  EXPECT_EQ(filled, std::vector<std::string>{"heap"});
}

TEST(SchemaFidelity, AResumedRunBuildsOnlyThePostDataObjectsStillMissing) {
  Pair p;
  postgres().psql(p.source_db, kEveryObjectKind);
  orvane::testing::TempDir dir;
  const Json plan = plan_for(p.source, p.target, kAllPhases, 100);
  {
    // A run stopped while its indexes, triggers and foreign keys were being built: some made it.
    auto ledger = ChunkLedger::start(dir / "plan.ledger.jsonl", p.source, p.target);
    MigrationEngine engine(plan);
    engine.use_ledger(&ledger);
    for (const auto& phase : {plan["phases"][0], plan["phases"][1]}) engine.execute_phase(phase);
  }
  postgres().psql(p.target_db,
                  "ALTER TABLE public.items ADD CONSTRAINT items_pkey PRIMARY KEY (id);"
                  "CREATE INDEX orders_open ON sales.orders (placed) WHERE status <> 'shipped';"
                  "CREATE TRIGGER orders_stamp BEFORE INSERT ON sales.orders FOR EACH ROW EXECUTE FUNCTION "
                  "sales.stamp();"
                  "ALTER TABLE sales.orders ADD CONSTRAINT orders_item_id_fkey FOREIGN KEY (item_id) "
                  "REFERENCES public.items(id);");

  auto ledger = ChunkLedger::resume(dir / "plan.ledger.jsonl", p.source, p.target);
  MigrationEngine engine(plan);
  engine.use_ledger(&ledger);
  for (const auto& phase : plan["phases"]) {
    SCOPED_TRACE(phase["type"].get<std::string>());
    EXPECT_EQ(engine.execute_phase(phase)["status"], "completed");
  }
  // Every row was there already: the resumed run copied none again (items, now keyed on the
  // target, is checked in key ranges instead of being reloaded).
  const std::string ledger_text = orvane::testing::read_text(dir / "plan.ledger.jsonl");
  const auto resumed_at = ledger_text.find("\"resumed\"");
  ASSERT_NE(resumed_at, std::string::npos);
  std::istringstream resumed_lines(ledger_text.substr(resumed_at));
  for (std::string line; std::getline(resumed_lines, line);) {
    if (line.find("\"chunk_id\"") == std::string::npos) continue;
    EXPECT_EQ(parse_json(line)["rows"], 0) << line;
  }
  EXPECT_EQ(schema_text(p.target), schema_text(p.source));
  EXPECT_EQ(rows_digest(p.target_db, "sales.orders"), rows_digest(p.source_db, "sales.orders"));
}

}  // namespace
}  // namespace orvane::data
