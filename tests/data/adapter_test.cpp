// PostgreSQLAdapter against a real PostgreSQL 15 cluster.
#include "data/adapters/postgresql/adapter.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "data/adapters/factory.h"
#include "fixtures.h"

namespace orvane::data {
namespace {

using orvane::testing::postgres;
using testing::database_of;

// Each Db creates a fresh database on the shared test server, runs the optional setup SQL through
// psql, then connects its adapter. Members are initialised in declaration order, so url exists
// before name is taken from it, and both exist before connect.
struct Db {
  std::string url = postgres().create_database("adapter");
  std::string name = database_of(url);
  PostgreSQLAdapter adapter;
  explicit Db(const std::string& sql = "") {
    if (!sql.empty()) postgres().psql(name, sql);
    adapter.connect(url);
  }
};

// Collects one column from each row in order, writing NULL where the value is absent.
std::vector<std::string> ids(const std::vector<Row>& rows, const std::string& column = "id") {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(row_value(r, column).value_or("NULL"));
  return out;
}

TEST(PostgreSQLAdapter, ReadsTheCatalogue) {
  // The setup covers a composite key declared out of column order, comments, length and precision
  // types, UNIQUE, CHECK and foreign key constraints, a two-column index and a sequence advanced
  // twice.
  Db db(R"sql(
    CREATE TABLE pairs (a int, b text, note varchar(40) DEFAULT 'x', PRIMARY KEY (b, a));
    COMMENT ON TABLE pairs IS 'two-part key';
    COMMENT ON COLUMN pairs.note IS 'free text';
    CREATE TABLE loose (v numeric(8,3) NOT NULL, updated_at timestamptz);
    CREATE TABLE coded (code text PRIMARY KEY, ref uuid UNIQUE, CHECK (length(code) > 1));
    CREATE TABLE linked (id uuid PRIMARY KEY, code text REFERENCES coded(code), amount int);
    CREATE INDEX linked_amount ON linked (amount, code);
    CREATE SEQUENCE counter START 5 INCREMENT 3 CACHE 7 CYCLE;
    SELECT nextval('counter'), nextval('counter');
  )sql");
  auto& a = db.adapter;
  EXPECT_EQ(a.dialect(), "postgresql");
  ASSERT_TRUE(a.version());
  EXPECT_NE(a.version()->find("PostgreSQL 15"), std::string::npos);

  auto tables = a.get_tables();
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"coded", "linked", "loose", "pairs"}));

  const Json schema = a.get_schema();
  // For this database the top-level views, indexes, constraints and sequences lists stay empty;
  // the index on pairs appears under its table instead.
  for (const char* key : {"views", "indexes", "constraints", "sequences"})
    EXPECT_TRUE(schema[key].empty()) << key;
  const Json& pairs = schema["tables"]["pairs"];
  EXPECT_EQ(pairs["schema"], "public");
  EXPECT_EQ(pairs["comment"], "two-part key");
  ASSERT_EQ(pairs["columns"].size(), 3u);
  const Json& note = pairs["columns"][2];
  EXPECT_EQ(note["name"], "note");
  EXPECT_EQ(note["type"], "character varying");
  EXPECT_EQ(note["length"], 40);
  EXPECT_EQ(note["nullable"], true);
  EXPECT_EQ(note["default"], "'x'::character varying");
  EXPECT_EQ(note["comment"], "free text");
  EXPECT_EQ(note["full_type"], "character varying(40)");
  // a is part of the primary key, so it is not nullable.
  EXPECT_EQ(pairs["columns"][0]["nullable"], false);
  const Json& loose_v = schema["tables"]["loose"]["columns"][0];
  EXPECT_EQ(loose_v["precision"], 8);
  EXPECT_EQ(loose_v["scale"], 3);
  ASSERT_EQ(pairs["indexes"].size(), 1u);
  // Index columns follow the key's declared order, b then a, not the table's column order.
  EXPECT_EQ(pairs["indexes"][0]["columns"], Json::array({"b", "a"}));
  EXPECT_EQ(pairs["indexes"][0]["primary"], true);
  EXPECT_EQ(pairs["indexes"][0]["unique"], true);
  EXPECT_EQ(schema["tables"]["loose"]["indexes"], Json::array());

  // With a composite key, get_primary_key gives only the first key column.
  EXPECT_EQ(a.get_primary_key("pairs"), "b");
  EXPECT_EQ(a.get_primary_key_columns("pairs"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(a.get_primary_key("loose"), std::nullopt);
  EXPECT_EQ(a.get_primary_key("coded"), "code");

  std::map<std::string, std::string> constraint_types;
  for (const auto& c : a.get_constraints()) constraint_types[c["name"]] = c["type"];
  EXPECT_EQ(constraint_types["pairs_pkey"], "PRIMARY KEY");
  EXPECT_EQ(constraint_types["coded_ref_key"], "UNIQUE");
  EXPECT_EQ(constraint_types["coded_code_check"], "CHECK");
  EXPECT_EQ(constraint_types["linked_code_fkey"], "FOREIGN KEY");
  // An unknown constraint code is returned unchanged, while x maps to EXCLUDE.
  EXPECT_EQ(constraint_type_name("t"), "t");
  EXPECT_EQ(constraint_type_name("x"), "EXCLUDE");

  bool found_index = false;
  for (const auto& index : a.get_indexes()) {
    if (index["name"] == "linked_amount") {
      found_index = true;
      EXPECT_EQ(index["table"], "linked");
      EXPECT_EQ(index["definition"],
                "CREATE INDEX linked_amount ON public.linked USING btree (amount, code)");
    }
  }
  EXPECT_TRUE(found_index);

  const Json sequences = a.get_sequences();
  ASSERT_EQ(sequences.size(), 1u);
  EXPECT_EQ(sequences[0]["name"], "counter");
  EXPECT_EQ(sequences[0]["start"], 5);
  EXPECT_EQ(sequences[0]["increment"], 3);
  EXPECT_EQ(sequences[0]["cache"], 7);
  EXPECT_EQ(sequences[0]["cycle"], true);
  // pg_sequences reports the value logged ahead of the cache: never behind what was handed out.
  EXPECT_GE(sequences[0]["last_value"].get<long long>(), 8);

  // Only loose has a timestamp column.
  EXPECT_EQ(a.get_tables_with_timestamps(), std::vector<std::string>{"loose"});
}

TEST(PostgreSQLAdapter, CutsKeyRanges) {
  Db db(R"sql(
    CREATE TABLE ten (id int PRIMARY KEY); INSERT INTO ten SELECT generate_series(1, 10);
    CREATE TABLE few (id bigint PRIMARY KEY); INSERT INTO few VALUES (100), (101), (102);
    CREATE TABLE empty (id int PRIMARY KEY);
    CREATE TABLE words (w text PRIMARY KEY); INSERT INTO words SELECT 'w' || i FROM generate_series(1, 9) i;
    CREATE TABLE uids (u uuid PRIMARY KEY); INSERT INTO uids SELECT md5(i::text)::uuid FROM generate_series(1, 5) i;
  )sql");
  using R = KeyRange;
  struct Case {
    std::string table, key;
    long long chunks;
    std::vector<KeyRange> expected;
  };
  // Integer keys cut the key span into ranges that share their boundaries: 1..10 in three gives
  // 1-4, 4-7 and 7-10. Three rows in four chunks leave degenerate 100-100 ranges, and an empty
  // table gets one whole-table range. Text and uuid keys use offset and limit windows instead:
  // nine words in two give offset 0 limit 4 and offset 4 limit 5.
  const std::vector<Case> cases = {
      {"ten", "id", 3, {R::keys("1", "4"), R::keys("4", "7"), R::keys("7", "10")}},
      {"few",
       "id",
       4,
       {R::keys("100", "100"), R::keys("100", "100"), R::keys("100", "100"), R::keys("100", "102")}},
      {"empty", "id", 3, {R::whole_table()}},
      {"words", "w", 2, {R::window(0, 4), R::window(4, 5)}},
      {"ten", "id", 1, {R::keys("1", "10")}},
      {"uids", "u", 2, {R::window(0, 2), R::window(2, 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table + " in " + std::to_string(c.chunks));
    EXPECT_EQ(db.adapter.get_key_ranges(c.table, c.key, c.chunks), c.expected);
  }
  EXPECT_TRUE(db.adapter.fetch_chunk("empty", R::whole_table(), 10).empty());
  // The window's limit, not the batch size, decides how many rows come back: three rows, read two
  // at a time.
  EXPECT_EQ(db.adapter.fetch_chunk("uids", R::window(2, 3), 2).size(), 3u);
}

TEST(PostgreSQLAdapter, FetchesWholeRangesInBatches) {
  Db db(R"sql(
    CREATE TABLE nums (id int PRIMARY KEY, v text); INSERT INTO nums SELECT i, 'v' || i FROM generate_series(1, 40) i;
    CREATE TABLE pairs (g int, n int, PRIMARY KEY (g, n)); INSERT INTO pairs SELECT i % 2, i FROM generate_series(1, 25) i;
    CREATE TABLE bare (v int); INSERT INTO bare SELECT generate_series(1, 25);
  )sql");
  auto& a = db.adapter;
  // Key bounds include both ends: 5..29 gives 25 rows, read ten at a time.
  auto rows = a.fetch_chunk("nums", KeyRange::keys("5", "29"), 10);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(ids(rows).front(), "5");
  EXPECT_EQ(ids(rows).back(), "29");
  EXPECT_EQ(row_value(rows[0], "v"), "v5");
  // Offset 30 of 40 rows leaves 10, fewer than the limit of 25.
  EXPECT_EQ(a.fetch_chunk("nums", KeyRange::window(30, 25), 4).size(), 10u);
  // Offset 10 skips keys 1 to 10 in key order.
  EXPECT_EQ(ids(a.fetch_chunk("nums", KeyRange::window(10, 3), 2)),
            (std::vector<std::string>{"11", "12", "13"}));
  EXPECT_EQ(a.fetch_chunk("nums", KeyRange::whole_table(), 7).size(), 40u);
  // Every row shares one of two first-column values: continuing after the last first-column
  // value alone would lose rows.
  EXPECT_EQ(a.fetch_chunk("pairs", KeyRange::keys("0", "1"), 4).size(), 25u);
  // Without a primary key the bounds are not applied and every row is read.
  EXPECT_EQ(a.fetch_chunk("bare", KeyRange::keys("1", "3"), 4).size(), 25u);
}

TEST(PostgreSQLAdapter, InsertsBatchesSkippingConflicts) {
  Db db(
      "CREATE TABLE items (id int PRIMARY KEY, name text, extra text DEFAULT 'd');"
      "INSERT INTO items VALUES (5, 'kept', 'old'), (2000, 'kept', 'old');");
  auto& a = db.adapter;
  std::vector<Row> rows;
  for (int i = 1; i <= 2500; ++i) {
    Row row{{"id", std::to_string(i)}, {"name", "n" + std::to_string(i)}};
    // The column list comes from the first row, so this extra column is dropped and row 3 gets the
    // default.
    if (i == 3) row.push_back({"extra", "ignored: not a column of the first row"});
    // Row 4 loses its name, which is then stored as NULL.
    if (i == 4) row.pop_back();
    rows.push_back(std::move(row));
  }
  // A second id 7 in the same batch; the earlier row, n7, is the one kept.
  rows.push_back({{"id", "7"}, {"name", "duplicate in the batch"}});
  a.insert_batch("items", rows);
  // An empty batch must not throw.
  a.insert_batch("items", {});
  // Rows 5 and 2000 already exist and are skipped, so 2498 new rows plus the 2 kept rows make
  // 2500.
  EXPECT_EQ(a.get_row_count("items"), 2500);
  EXPECT_EQ(row_value(*a.get_row("items", "5"), "name"), "kept");
  EXPECT_EQ(row_value(*a.get_row("items", "7"), "name"), "n7");
  EXPECT_EQ(row_value(*a.get_row("items", "3"), "extra"), "d");
  EXPECT_EQ(row_value(*a.get_row("items", "4"), "name"), std::nullopt);

  a.insert("items", {{"id", "9999"}, {"name", std::nullopt}});
  EXPECT_EQ(row_value(*a.get_row("items", "9999"), "name"), std::nullopt);
  // The id in the new values does not move the row: it is still found under 9999.
  a.update("items", "9999", {{"id", "1"}, {"name", "changed"}});
  EXPECT_EQ(row_value(*a.get_row("items", "9999"), "name"), "changed");
  a.delete_row("items", "9999");
  EXPECT_EQ(a.get_row("items", "9999"), std::nullopt);

  a.execute_query("CREATE TABLE nokey (v int)");
  EXPECT_EQ(a.get_row("nokey", "1"), std::nullopt);
  try {
    a.update("nokey", "1", {{"v", "2"}});
    FAIL() << "update without a primary key succeeded";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "No primary key found for table nokey");
  }
  // A failing row reports the server's own message.
  try {
    a.insert_batch("items", {{{"id", "not a number"}}});
    FAIL() << "bad value accepted";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("invalid input syntax for type integer"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(a.execute_query("SELECT 1 AS one").at(0, "one"), "1");  // the connection is still usable
}

TEST(PostgreSQLAdapter, HealthCheckRestoresTheStatementTimeout) {
  Db db;
  auto& a = db.adapter;
  a.execute_query("SET statement_timeout = '42s'");
  // health_check must put back the session's statement timeout afterwards; both a set value and
  // zero are checked.
  EXPECT_TRUE(a.health_check());
  EXPECT_EQ(a.execute_query("SHOW statement_timeout").rows[0][0], "42s");
  // A statement longer than five seconds would have been cancelled had the probe's limit stayed.
  a.execute_query("SET statement_timeout = 0");
  EXPECT_TRUE(a.health_check());
  EXPECT_EQ(a.execute_query("SHOW statement_timeout").rows[0][0], "0");

  PostgreSQLAdapter closed;
  EXPECT_FALSE(closed.health_check());
  // An adapter that never connected reports a lag of 0 instead of throwing.
  EXPECT_EQ(closed.get_replication_lag(), 0.0);
  EXPECT_EQ(a.get_avg_response_time(), 0.0);  // pg_stat_statements is not installed
  EXPECT_EQ(a.get_read_write_status(), "read-write");
  EXPECT_FALSE(a.is_replication_active());
}

TEST(PostgreSQLAdapter, CopiesAwkwardValuesUnchanged) {
  // The source's 'Mixed Case' table is copied twice, once in each copy mode, into a fresh target
  // each time.
  Db source(testing::awkward_table_sql(600));
  for (CopyMode mode : {CopyMode::direct, CopyMode::skip_conflicts}) {
    SCOPED_TRACE(mode == CopyMode::direct ? "direct" : "skip conflicts");
    Db target;
    // The target gets the source's schema before any rows are copied.
    target.adapter.apply_schema(source.adapter.get_schema());
    // Two ranges sharing the boundary key 300: the second reads without it on the direct path.
    const bool direct = mode == CopyMode::direct;
    auto first = source.adapter.copy_rows(target.adapter, "Mixed Case", KeyRange::keys("1", "300"), mode);
    auto second =
        source.adapter.copy_rows(target.adapter, "Mixed Case", KeyRange::keys("300", "600"), mode, direct);
    EXPECT_EQ(first.rows_written, 300);
    EXPECT_EQ(second.rows_written, 300);
    // The last argument makes the direct path skip the shared lower bound, so it reads 300 rows.
    // skip_conflicts reads 301, and the row 300 already copied is skipped on insert.
    EXPECT_EQ(second.rows_read, direct ? 300 : 301);
    EXPECT_EQ(testing::table_checksum(postgres(), target.name, "Mixed Case"),
              testing::table_checksum(postgres(), source.name, "Mixed Case"));
    // A repeated copy into the filled table skips every row.
    auto again = source.adapter.copy_rows(target.adapter, "Mixed Case", KeyRange::whole_table(),
                                          CopyMode::skip_conflicts);
    // Every one of the 600 rows is read, and each one conflicts.
    EXPECT_EQ(again.rows_read, 600);
    EXPECT_EQ(again.rows_written, 0);
  }
}

TEST(PostgreSQLAdapter, CopiesBetweenDifferingColumnTypesAsText) {
  Db source(
      "CREATE TABLE t (id int PRIMARY KEY, v numeric(10,2), s varchar(5));"
      "INSERT INTO t SELECT i, i * 1.25, 'é' || i FROM generate_series(1, 50) i;");
  // Columns come in another order and with other types: values are matched by column name and
  // passed as text.
  Db target("CREATE TABLE t (s text, v numeric, id bigint PRIMARY KEY);");
  auto copied = source.adapter.copy_rows(target.adapter, "t", KeyRange::whole_table(), CopyMode::direct);
  EXPECT_EQ(copied.rows_written, 50);
  // numeric(10,2) gives 2 * 1.25 as 2.50, and that text keeps its two decimals in the target's
  // plain numeric.
  EXPECT_EQ(postgres().psql(target.name,
                            "SELECT string_agg(id || '=' || v || s, ',' ORDER BY id) FROM t WHERE id <= 2"),
            "1=1.25é1,2=2.50é2\n");
}

TEST(PostgreSQLAdapter, CreatesSequencesAtTheSourceValue) {
  Db db;
  auto& a = db.adapter;
  Json sequence = {
      {"name", "Order Numbers"}, {"start", 10}, {"increment", 5}, {"cycle", false}, {"last_value", 95}};
  a.create_sequence(sequence);
  a.create_sequence(sequence);  // a second run finds it and sets it again
  // From last_value 95 with increment 5, the next value is 100.
  EXPECT_EQ(a.execute_query("SELECT nextval('\"Order Numbers\"')").rows[0][0], "100");
  sequence["last_value"] = nullptr;
  // A null last_value leaves the sequence where it stands: 100 was handed out, so 105 comes next.
  a.create_sequence(sequence);
  EXPECT_EQ(a.execute_query("SELECT nextval('\"Order Numbers\"')").rows[0][0], "105");
}

TEST(PostgreSQLAdapter, ConnectionFailuresCarryTheReason) {
  PostgreSQLAdapter a;
  try {
    // Port 1 on the local host refuses the connection, and the two-second connect timeout bounds
    // the wait.
    a.connect("postgresql://nobody@127.0.0.1:1/none", {.read_only = false, .connect_timeout = 2});
    FAIL() << "connected to a closed port";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("connection"), std::string::npos) << e.what();
  }
  // A failed connect leaves the adapter disconnected, and queries then throw.
  EXPECT_FALSE(a.is_connected());
  EXPECT_THROW(a.execute_query("SELECT 1"), DatabaseError);

  struct Case {
    std::string type, message;
  };
  for (const auto& c : std::vector<Case>{{"mysql", "MySQL adapter not yet implemented"},
                                         {"oracle", "Unknown database type: oracle"}}) {
    SCOPED_TRACE(c.type);
    try {
      get_adapter(c.type);
      FAIL();
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // A known type gives an adapter that is not yet connected.
  EXPECT_EQ(get_adapter("postgresql")->is_connected(), false);
}

TEST(PostgreSQLAdapter, ReadOnlySwitchAffectsNewSessions) {
  Db db("CREATE TABLE t (id int)");
  // The switch reaches sessions opened after it: a new connection is read-only while the open one
  // still writes, and reconnect picks up the switch back to read-write.
  db.adapter.set_read_only(true);
  PostgreSQLAdapter fresh;
  fresh.connect(db.url);
  EXPECT_EQ(fresh.get_read_write_status(), "read-only");
  EXPECT_THROW(fresh.execute_query("INSERT INTO t VALUES (1)"), DatabaseError);
  db.adapter.execute_query("INSERT INTO t VALUES (1)");  // the open session is unaffected
  db.adapter.set_read_only(false);
  fresh.reconnect();
  EXPECT_EQ(fresh.get_read_write_status(), "read-write");
}

}  // namespace
}  // namespace orvane::data
