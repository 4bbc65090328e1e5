// MigrationEngine: whole migrations, healing under real and fake faults, the retry pass.
#include "data/engine/migrator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "core/error.h"
#include "fixtures.h"

namespace orvane::data {
namespace {

using orvane::testing::postgres;
using testing::database_of;
using testing::plan_for;
using testing::table_checksum;

// Each Pair gets fresh source and target databases, created in member order. The _db members hold
// the bare database names cut from the URLs, which psql and the checksums take.
struct Pair {
  std::string source = postgres().create_database("src");
  std::string target = postgres().create_database("tgt");
  std::string source_db = database_of(source);
  std::string target_db = database_of(target);
};

// Compares the row count and the md5 of all rows in text form on both sides, so any changed value,
// lost row or extra row fails. SCOPED_TRACE puts the table name in the failure.
void expect_same_table(const Pair& p, const std::string& table) {
  SCOPED_TRACE(table);
  EXPECT_EQ(table_checksum(postgres(), p.target_db, table), table_checksum(postgres(), p.source_db, table));
}

// Covers a quoted name, serial and bigserial keys, a foreign key chain, a unique column, a check,
// a plain index, a composite key, a text key and a table with no key. order_tags draws duplicate
// pairs that ON CONFLICT DO NOTHING drops, so its row count is read from the source rather than
// fixed.
const char* const kShopSchema = R"sql(
  CREATE TABLE customers (id serial PRIMARY KEY, email text NOT NULL UNIQUE, name text,
                          created timestamptz DEFAULT now());
  CREATE TABLE "Orders" (id bigserial PRIMARY KEY, customer_id int NOT NULL REFERENCES customers(id),
                         total numeric(12,2) CHECK (total >= 0), placed_at timestamptz, items jsonb);
  CREATE INDEX orders_customer ON "Orders" (customer_id);
  CREATE TABLE order_tags (order_id bigint REFERENCES "Orders"(id), tag text, PRIMARY KEY (order_id, tag));
  CREATE TABLE codes (code text PRIMARY KEY, label text);
  CREATE TABLE audit (at timestamptz, msg text);
  INSERT INTO customers (email, name) SELECT 'c' || i || '@example.com', 'Kunde ' || i FROM generate_series(1, 700) i;
  INSERT INTO "Orders" (customer_id, total, placed_at, items)
    SELECT 1 + i % 700, i * 0.37, '2023-06-01'::timestamptz + i * interval '17 minutes', jsonb_build_object('n', i)
    FROM generate_series(1, 1900) i;
  INSERT INTO order_tags SELECT 1 + i % 1900, 'tag' || (i % 3) FROM generate_series(1, 1500) i ON CONFLICT DO NOTHING;
  INSERT INTO codes SELECT md5(i::text), 'label ' || i FROM generate_series(1, 450) i;
  INSERT INTO audit SELECT now(), 'event ' || i FROM generate_series(1, 333) i;
)sql";

TEST(MigrationEngine, MigratesARealisticSchemaCompletely) {
  Pair p;
  postgres().psql(p.source_db, std::string(kShopSchema) + testing::awkward_table_sql(900));
  // Batch size 200 cuts the larger tables into several chunks, and verify_chunks turns chunk
  // verification on.
  Json plan = plan_for(p.source, p.target, {"schema", "data", "indexes", "constraints", "sequences"}, 200);
  plan["verify_chunks"] = true;
  MigrationEngine engine(plan);

  std::vector<Json> results;
  // Phases run in plan order and each result is kept by index: 0 schema, 1 data, 2 indexes, 3
  // constraints, 4 sequences.
  for (const auto& phase : plan["phases"]) results.push_back(engine.execute_phase(phase));
  // Six tables: the five of the shop schema plus Mixed Case.
  EXPECT_EQ(results[0]["tables_created"], 6);
  EXPECT_EQ(results[1]["status"], "completed");
  EXPECT_EQ(results[1]["failed_chunks"], 0);
  // Each source row counts once: 700 customers, 1900 orders, 450 codes, 333 audit rows and 900
  // awkward rows, plus however many order_tags survived.
  EXPECT_EQ(results[1]["rows_copied"],
            700 + 1900 + 450 + 333 + 900 +
                std::stoll(postgres().psql(p.source_db, "SELECT count(*) FROM order_tags")));
  EXPECT_EQ(results[2]["indexes_created"], 1);  // orders_customer; the others come with constraints
  EXPECT_GE(results[3]["constraints_created"].get<int>(), 4);
  // One sequence each for customers.id, Orders.id and the serial id of Mixed Case.
  EXPECT_EQ(results[4]["sequences_created"], 3);

  for (const char* table : {"customers", "Orders", "order_tags", "codes", "audit", "Mixed Case"}) {
    expect_same_table(p, table);
  }
  // Constraints, indexes and sequences arrived: new rows continue the source's numbering and
  // foreign keys hold.
  EXPECT_EQ(
      postgres().psql(p.target_db, "INSERT INTO customers (email) VALUES ('new@example.com') RETURNING id"),
      "701\n");
  // Customer 99999 does not exist, so the foreign key refuses the row and psql throws.
  EXPECT_THROW(postgres().psql(p.target_db, "INSERT INTO \"Orders\" (customer_id) VALUES (99999)"),
               std::runtime_error);
  EXPECT_THROW(postgres().psql(p.target_db, "INSERT INTO customers (email) VALUES ('c1@example.com')"),
               std::runtime_error);
  EXPECT_EQ(
      postgres().psql(p.target_db, "SELECT count(*) FROM pg_indexes WHERE indexname = 'orders_customer'"),
      "1\n");

  // After the phases ran one by one through execute_phase, the overall status reads pending while
  // progress reaches 100 percent.
  const Json progress = engine.get_progress();
  EXPECT_EQ(progress["failed_chunks"], 0);
  EXPECT_EQ(progress["status"], "pending");
  EXPECT_DOUBLE_EQ(progress["progress_percentage"].get<double>(), 100.0);

  // A second run over the filled target skips every row of the keyed tables and fails nothing.
  Json rerun = plan["phases"][1];
  // Only keyed tables are rerun. Rows already in the target are skipped rather than failing on
  // their keys, so nothing is copied and Orders still matches.
  rerun["tables"] = Json::array({"Orders", "Mixed Case", "order_tags"});
  const Json again = engine.execute_phase(rerun);
  EXPECT_EQ(again["status"], "completed");
  EXPECT_EQ(again["rows_copied"], 0);
  expect_same_table(p, "Orders");
}

TEST(MigrationEngine, CutsChunksAndSizesThePool) {
  Pair p;
  postgres().psql(p.source_db,
                  "CREATE TABLE two (id int PRIMARY KEY); INSERT INTO two SELECT generate_series(1, 25);"
                  "CREATE TABLE heap (v int); INSERT INTO heap SELECT generate_series(1, 7);");
  postgres().psql(p.target_db, "CREATE TABLE two (id int PRIMARY KEY); CREATE TABLE heap (v int);");
  // Batch size 10 over 25 keyed rows; only table two is copied in this run.
  Json plan = plan_for(p.source, p.target, {"data"}, 10);
  plan["phases"][0]["tables"] = Json::array({"two"});
  MigrationEngine engine(plan);
  const Json result = engine.execute_phase(plan["phases"][0]);
  EXPECT_EQ(engine.link_count(), 2u);  // two chunks, four threads: two workers
  // total_rows and migrated_rows read 20, which is two chunks of the batch size 10, while
  // rows_copied holds the 25 rows actually written.
  EXPECT_EQ(result["total_rows"], 20);
  EXPECT_EQ(result["migrated_rows"], 20);
  EXPECT_EQ(result["rows_copied"], 25);
  expect_same_table(p, "two");

  plan["phases"][0]["tables"] = Json::array({"heap"});
  // heap has no key, so it is copied as one chunk named heap_full rather than in ranges.
  // completed_chunks still holds the two chunks of table two, making three.
  engine.execute_phase(plan["phases"][0]);
  ASSERT_EQ(engine.completed_chunks().size(), 3u);
  EXPECT_EQ(engine.completed_chunks().back().chunk_id, "heap_full");
  EXPECT_EQ(engine.completed_chunks().back().row_count, 7);
  expect_same_table(p, "heap");
}

TEST(MigrationEngine, ClassifiesFailuresByMessage) {
  struct Case {
    std::string message;
    ErrorClass expected;
  };
  // Matching ignores case. When a message names both a deadlock and a lost connection, deadlock
  // wins. A duplicate key is unknown, and the next test shows such errors are not retried.
  const std::vector<Case> cases = {
      {"deadlock detected", ErrorClass::deadlock},
      {"Deadlock while waiting; lost connection", ErrorClass::deadlock},
      {"server closed the CONNECTION unexpectedly", ErrorClass::connection_lost},
      {"canceling statement due to statement timeout", ErrorClass::timeout},
      {"out of memory", ErrorClass::resource_exhausted},
      {"could not resize shared memory segment", ErrorClass::resource_exhausted},
      {"insufficient resources", ErrorClass::resource_exhausted},
      {"invalid page in block 7: data corrupted", ErrorClass::data_corruption},
      {"integrity check failed", ErrorClass::data_corruption},
      {"duplicate key value violates unique constraint \"t_pkey\"", ErrorClass::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(classify_error(c.message), c.expected);
  }
}

TEST(MigrationEngine, HealsFakeFailuresAsClassified) {
  Pair p;
  struct Case {
    std::string message;
    int failures;  // how often the operation fails before it succeeds
    bool succeeds;
    int attempts;
    std::vector<double> backoffs;  // the back-off waits, after any handler wait
    long long batch_after;
    int threads_after;
  };
  // Back-offs double from 2 seconds. A timeout fails all four attempts, with back-offs 2, 4 and 8,
  // and leaves batch size 62, which is 1000 halved four times with integer division (500, 250,
  // 125, 62). Out of memory halves the threads from 4 to 2. The duplicate key and integrity errors
  // get a single attempt.
  const std::vector<Case> cases = {
      {"deadlock detected", 1, true, 2, {2}, 1000, 4},
      {"server closed the connection unexpectedly", 2, true, 3, {2, 4}, 1000, 4},
      {"canceling statement due to statement timeout", 99, false, 4, {2, 4, 8}, 62, 4},
      {"out of memory", 1, true, 2, {2}, 1000, 2},
      {"duplicate key value violates unique constraint", 99, false, 1, {}, 1000, 4},
      {"integrity violation", 99, false, 1, {}, 1000, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // An empty phase list: only the connections are needed to heal around a fake operation.
    MigrationEngine engine(plan_for(p.source, p.target, {}));
    std::vector<double> sleeps;
    // The sleeper records each wait instead of sleeping, so the test runs fast and can inspect the
    // waits.
    engine.set_sleeper([&](double s) { sleeps.push_back(s); });
    // Kept so the test can show that a lost connection makes the engine reconnect to a new backend
    // process.
    const int source_pid = engine.source().backend_pid();
    int attempts = 0;
    // Throws the case's message for the first c.failures calls, then returns "done".
    auto op = [&]() -> Json {
      ++attempts;
      if (attempts <= c.failures) throw DatabaseError(c.message);
      return Json("done");
    };
    if (c.succeeds) {
      EXPECT_EQ(engine.execute_with_healing(op), "done");
    } else {
      EXPECT_THROW(engine.execute_with_healing(op), DatabaseError);
    }
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(engine.batch_size(), c.batch_after);
    EXPECT_EQ(engine.parallel_threads(), c.threads_after);
    std::vector<double> backoffs;
    const ErrorClass cls = classify_error(c.message);
    // Deadlock and resource exhaustion add a handler wait before each back-off, so their waits
    // alternate, with the handler's at even indexes. The other classes only back off.
    for (std::size_t i = 0; i < sleeps.size(); ++i) {
      const bool handler_wait =
          (cls == ErrorClass::deadlock || cls == ErrorClass::resource_exhausted) && i % 2 == 0;
      if (!handler_wait) backoffs.push_back(sleeps[i]);
      // A deadlock handler waits between 0.1 and 1 second; a resource handler waits exactly 5.
      if (handler_wait && cls == ErrorClass::deadlock) {
        EXPECT_GE(sleeps[i], 0.1);
        EXPECT_LE(sleeps[i], 1.0);
      }
      if (handler_wait && cls == ErrorClass::resource_exhausted) {
        EXPECT_EQ(sleeps[i], 5.0);
      }
    }
    EXPECT_EQ(backoffs, c.backoffs);
    if (cls == ErrorClass::connection_lost) {
      EXPECT_NE(engine.source().backend_pid(), source_pid);
    }
  }
}

TEST(MigrationEngine, HealsConnectionsKilledMidCopy) {
  // Every source and target session of the engine is terminated while chunks are copied.
  Pair p;
  postgres().psql(p.source_db, testing::awkward_table_sql(3000));
  // 3000 rows at batch 100 give about thirty chunks, so the kill lands while most are still to be
  // copied.
  Json plan = plan_for(p.source, p.target, {"schema", "data"}, 100);
  MigrationEngine engine(plan);
  // A no-op sleeper, so the back-offs of healing cost no time.
  engine.set_sleeper([](double) {});
  engine.execute_phase(plan["phases"][0]);
  // With its key in place the table is copied in key ranges, whose chunks heal one by one.
  postgres().psql(p.target_db, "ALTER TABLE \"Mixed Case\" ADD PRIMARY KEY (id)");
  // Atomic because progress may be reported from several worker threads. Only the third report,
  // reached once, kills the sessions.
  std::atomic<int> reports{0};
  engine.set_progress_callback([&](const std::string&, long long, long long, long long, long long) {
    if (++reports == 3) {
      // Runs in the postgres database and excludes its own backend, ending every other session on
      // both databases.
      postgres().psql("postgres",
                      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname IN ('" +
                          p.target_db + "', '" + p.source_db + "') AND pid <> pg_backend_pid()");
    }
  });
  const Json result = engine.execute_phase(plan["phases"][1]);
  EXPECT_EQ(result["status"], "completed");
  EXPECT_EQ(result["failed_chunks"], 0);
  // All 3000 rows arrive exactly once despite the kill, so the healed chunks neither lose nor
  // repeat rows.
  EXPECT_EQ(result["rows_copied"], 3000);
  expect_same_table(p, "Mixed Case");
  // The source's sessions ended with the snapshot's exporter: the engine knows it read on without.
  EXPECT_TRUE(engine.snapshot_lost());
}

TEST(MigrationEngine, HealsStatementTimeoutsBehindAHeldLock) {
  Pair p;
  postgres().psql(p.source_db,
                  "CREATE TABLE t (id int PRIMARY KEY, v text);"
                  "INSERT INTO t SELECT i, repeat('x', i % 50) FROM generate_series(1, 1200) i;");
  postgres().psql(p.target_db, "CREATE TABLE t (id int PRIMARY KEY, v text);");
  // The 300 ms statement timeout set on the target database applies to the engine's new sessions.
  // Writes blocked by the lock therefore fail as timeouts instead of waiting forever.
  postgres().psql("postgres", "ALTER DATABASE \"" + p.target_db + "\" SET statement_timeout = '300ms'");
  PostgreSQLAdapter blocker;
  blocker.connect(p.target);
  // The open transaction holds the exclusive lock until the sleeper rolls it back.
  blocker.execute_query("BEGIN");
  blocker.execute_query("LOCK TABLE t IN ACCESS EXCLUSIVE MODE");

  Json plan = plan_for(p.source, p.target, {"data"}, 400);
  MigrationEngine engine(plan);
  // The first wait, from whichever worker heals first, releases the lock. The mutex and flag keep
  // concurrent workers from rolling back twice.
  std::mutex sleep_lock;
  bool released = false;
  engine.set_sleeper([&](double) {
    std::lock_guard guard(sleep_lock);
    if (!released) blocker.execute_query("ROLLBACK");
    released = true;
  });
  const Json result = engine.execute_phase(plan["phases"][0]);
  EXPECT_TRUE(released);
  EXPECT_EQ(result["status"], "completed");
  // Healing the timeouts lowered the batch size below the 400 the plan asked for.
  EXPECT_LT(engine.batch_size(), 400);
  expect_same_table(p, "t");
}

TEST(MigrationEngine, RetryPassRecoversAChunkWhoseChecksumDiffered) {
  Pair p;
  postgres().psql(p.source_db,
                  "CREATE TABLE t (id int PRIMARY KEY, v text);"
                  "INSERT INTO t SELECT i, 'v' || i FROM generate_series(1, 50) i;");
  // The target drops every row of the first insert statement, so the chunk's checksums differ
  // once; the retry pass then copies it whole.
  postgres().psql(p.target_db, R"sql(
    CREATE TABLE t (id int PRIMARY KEY, v text);
    CREATE TABLE armed (on_ boolean); INSERT INTO armed VALUES (true);
    CREATE FUNCTION drop_rows() RETURNS trigger LANGUAGE plpgsql AS
      $$ BEGIN IF (SELECT on_ FROM armed) THEN RETURN NULL; END IF; RETURN NEW; END $$;
    CREATE FUNCTION disarm() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN UPDATE armed SET on_ = false; RETURN NULL; END $$;
    CREATE TRIGGER t_drop BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION drop_rows();
    CREATE TRIGGER t_disarm AFTER INSERT ON t FOR EACH STATEMENT EXECUTE FUNCTION disarm();
  )sql");
  // All 50 rows fit one chunk at batch 1000, so that chunk's first insert is the statement whose
  // rows are dropped.
  Json plan = plan_for(p.source, p.target, {"data"}, 1000);
  plan["verify_chunks"] = true;
  plan["phases"][0]["tables"] = Json::array({"t"});
  MigrationEngine engine(plan);
  const Json result = engine.execute_phase(plan["phases"][0]);
  EXPECT_EQ(result["status"], "completed");
  // migrated_rows reads 1000 for 50 rows, matching the batch size of the single chunk.
  EXPECT_EQ(result["migrated_rows"], 1000);
  ASSERT_EQ(engine.completed_chunks().size(), 1u);
  // The chunk ends up completed, not failed, with one retry recorded.
  EXPECT_EQ(engine.completed_chunks()[0].retry_count, 1);
  EXPECT_EQ(engine.get_progress()["migrated_rows"], 1000);
  expect_same_table(p, "t");
}

TEST(MigrationEngine, VerifiesKeyWindowsByTheirKeysWhateverElseTheTargetHolds) {
  Pair p;
  // Text keys are cut into offset windows. A row already in the target that sorts first (as
  // another worker's rows may, half-way through) shifts every target offset.
  const char* schema =
      "CREATE TABLE codes (code text PRIMARY KEY, label text);"
      "CREATE TABLE pairs (a int, b text, PRIMARY KEY (a, b));";
  // 450 codes and 300 pairs at batch 100 give several windows per table.
  postgres().psql(p.source_db,
                  std::string(schema) +
                      "INSERT INTO codes SELECT md5(i::text), 'label ' || i FROM generate_series(1, 450) i;"
                      "INSERT INTO pairs SELECT i % 7, md5(i::text) FROM generate_series(1, 300) i;");
  // The leftover rows sort before every source key: '' before any md5 text, and -1 before any a,
  // which runs from 0 to 6.
  postgres().psql(p.target_db, std::string(schema) +
                                   "INSERT INTO codes VALUES ('', 'left over');"
                                   "INSERT INTO pairs VALUES (-1, 'left over');");
  Json plan = plan_for(p.source, p.target, {"data"}, 100);
  plan["verify_chunks"] = true;
  plan["phases"][0]["tables"] = Json::array({"codes", "pairs"});
  MigrationEngine engine(plan);
  const Json result = engine.execute_phase(plan["phases"][0]);
  EXPECT_EQ(result["status"], "completed");
  EXPECT_EQ(result["failed_chunks"], 0);
  EXPECT_EQ(result["rows_copied"], 750);
  // One attempt per chunk means no window failed verification despite the shifted offsets.
  for (const auto& chunk : engine.completed_chunks()) EXPECT_EQ(chunk.attempts, 1) << chunk.chunk_id;
  // The counts include the leftover row, so the engine added rows without removing it.
  EXPECT_EQ(postgres().psql(p.target_db, "SELECT count(*) FROM codes"), "451\n");
  EXPECT_EQ(postgres().psql(p.target_db, "SELECT count(*) FROM pairs"), "301\n");
}

TEST(MigrationEngine, ReportsChunksThatKeepFailing) {
  Pair p;
  postgres().psql(
      p.source_db,
      "CREATE TABLE present (id int PRIMARY KEY); INSERT INTO present VALUES (1), (2);"
      "CREATE TABLE missing (id int PRIMARY KEY); INSERT INTO missing SELECT generate_series(1, 30);");
  postgres().psql(p.target_db, "CREATE TABLE present (id int PRIMARY KEY);");
  // Batch 10 over the 30 rows of missing gives three chunks, each failing on the absent target
  // table.
  Json plan = plan_for(p.source, p.target, {"data"}, 10);
  MigrationEngine engine(plan);
  const Json result = engine.execute_phase(plan["phases"][0]);
  EXPECT_EQ(result["status"], "completed_with_errors");
  EXPECT_EQ(result["failed_chunks"], 3);
  std::vector<std::string> failed;
  // Each failed chunk carries a retry count of one and the error text from the target.
  for (const auto& c : engine.failed_chunks()) {
    failed.push_back(c.chunk_id);
    EXPECT_EQ(c.retry_count, 1);
    EXPECT_NE(c.error.value_or("").find("relation \"public.missing\" does not exist"), std::string::npos);
  }
  // Sorted because chunks finish in no fixed order.
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed, (std::vector<std::string>{"missing_chunk_0", "missing_chunk_1", "missing_chunk_2"}));
  // The failing table does not stop present from being copied completely.
  expect_same_table(p, "present");

  // Once the table exists, a rerun of the phase succeeds and says so.
  postgres().psql(p.target_db, "CREATE TABLE missing (id int PRIMARY KEY);");
  // Rerunning the same phase now copies missing, and the earlier failures do not carry into the
  // new status.
  EXPECT_EQ(engine.execute_phase(plan["phases"][0])["status"], "completed");
  expect_same_table(p, "missing");
}

TEST(MigrationEngine, RejectsBadPlansBeforeConnecting) {
  Pair p;
  struct Case {
    std::string name;
    Json plan;
    std::string message;
  };
  // Each plan breaks one thing, and constructing the engine must throw that plan's message.
  Json no_strategy = plan_for(p.source, p.target, {"data"});
  no_strategy.erase("strategy");
  Json no_target = plan_for(p.source, p.target, {"data"});
  no_target.erase("target");
  Json mysql = plan_for(p.source, p.target, {"data"});
  mysql["target"]["type"] = "mysql";
  Json oracle = plan_for(p.source, p.target, {"data"});
  oracle["source"]["type"] = "oracle";
  const std::vector<Case> cases = {
      {"no strategy", no_strategy, "the migration plan has no 'strategy' text"},
      {"no target", no_target, "the migration plan has no 'target' section"},
      {"mysql", mysql, "MySQL adapter not yet implemented"},
      {"oracle", oracle, "Unknown database type: oracle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      MigrationEngine engine(c.plan);
      // FAIL returns from the test, so an accepted plan ends the loop there.
      FAIL() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // A valid engine still refuses an unknown phase type when asked to run it.
  MigrationEngine engine(plan_for(p.source, p.target, {}));
  try {
    engine.execute_phase({{"type", "vacuum"}});
    FAIL() << "unknown phase type accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Unknown phase type: vacuum");
  }
}

TEST(MigrationEngine, CutoverChecksRowCounts) {
  Pair p;
  postgres().psql(p.source_db,
                  "CREATE TABLE t (id int PRIMARY KEY); INSERT INTO t SELECT generate_series(1, 40);");
  Json plan = plan_for(p.source, p.target, {"schema", "data"}, 10);
  MigrationEngine engine(plan);
  for (const auto& phase : plan["phases"]) engine.execute_phase(phase);
  // After a full copy the row counts match, so cutover completes and leaves the source read-only,
  // as a separate session sees.
  Json cutover = engine.cutover(std::chrono::milliseconds(500));
  EXPECT_EQ(cutover["status"], "completed");
  PostgreSQLAdapter fresh;
  fresh.connect(p.source);
  EXPECT_EQ(fresh.get_read_write_status(), "read-only");
  // Made writable again so the second cutover starts from the same state.
  engine.source().set_read_only(false);

  // An extra row only in the target makes its count differ. The second cutover aborts, names t,
  // and leaves the source read-write.
  postgres().psql(p.target_db, "INSERT INTO t VALUES (1000)");
  cutover = engine.cutover(std::chrono::milliseconds(500));
  EXPECT_EQ(cutover["status"], "aborted");
  EXPECT_EQ(cutover["mismatched_tables"], Json::array({"t"}));
  fresh.reconnect();
  EXPECT_EQ(fresh.get_read_write_status(), "read-write");
}

TEST(MigrationEngine, ProgressMovesWhileALargeTableStreams) {
  Pair p;
  postgres().psql(p.source_db,
                  "CREATE TABLE big (id int PRIMARY KEY, v text);"
                  "INSERT INTO big SELECT i, 'v' || i FROM generate_series(1, 45000) i;");
  // The default batch size of 1000 applies here.
  const Json plan = plan_for(p.source, p.target, {"schema", "data"});
  MigrationEngine engine(plan);  // no key on the target yet: one chunk for the whole table
  std::vector<long long> seen;
  engine.set_progress_callback(
      [&](const std::string& table, long long copied, long long total, long long, long long) {
        EXPECT_EQ(table, "big");
        EXPECT_EQ(total, 45000);
        seen.push_back(copied);
      });
  for (const auto& phase : plan["phases"]) engine.execute_phase(phase);
  // Progress arrives every 10000 rows while the single chunk streams, plus a last report at the
  // full 45000.
  EXPECT_EQ(seen, (std::vector<long long>{10000, 20000, 30000, 40000, 45000}));
}

}  // namespace
}  // namespace orvane::data
