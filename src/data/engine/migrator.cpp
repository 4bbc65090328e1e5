/*
 * Copies one PostgreSQL database into another through MigrationEngine. The constructor opens link
 * 0, a source and a target session, and refuses a target that is the source itself. execute_phase
 * then dispatches each plan phase, optionally through execute_with_healing, which classifies an
 * exception by its message, applies a remedy and retries. The schema phase restores the pre-data
 * section through SchemaDump and leaves schema_dump_ set; that switches the index and constraint
 * phases from converting objects one by one to restoring the post-data section. The data phase
 * exports one snapshot, cuts the tables into chunks, skips chunks a ledger records as done, and
 * lets workers, each on its own link, take chunks from a shared queue; under self-healing, chunks
 * that fail get a further serial pass on link 0. links_lock_ guards the connections, queue_lock_
 * the queue, and lock_ the counters, chunk lists and the values healing halves.
 */
#include "data/engine/migrator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/digest.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "data/adapters/factory.h"
#include "data/engine/verifier.h"

namespace orvane::data {
namespace {

const Logger& logger() { return get_logger("data.engine.migrator"); }

std::string item_name(const Json& item) {
  // Items without a string name show as "?" in logs. That same "?" also forms part of the key used
  // to match constraint-backed indexes.
  return item.contains("name") && item["name"].is_string() ? item["name"].get<std::string>() : "?";
}

}  // namespace

std::string to_string(MigrationStatus status) {
  switch (status) {
    case MigrationStatus::pending:
      return "pending";
    case MigrationStatus::running:
      return "running";
    case MigrationStatus::completed:
      return "completed";
    case MigrationStatus::failed:
      return "failed";
    case MigrationStatus::retrying:
      return "retrying";
    case MigrationStatus::rolled_back:
      return "rolled_back";
  }
  return "pending";
}

std::string to_string(ErrorClass error_class) {
  switch (error_class) {
    case ErrorClass::deadlock:
      return "deadlock";
    case ErrorClass::connection_lost:
      return "connection_lost";
    case ErrorClass::timeout:
      return "timeout";
    case ErrorClass::resource_exhausted:
      return "resource_exhausted";
    case ErrorClass::data_corruption:
      return "data_corruption";
    case ErrorClass::unknown:
      return "unknown";
  }
  return "unknown";
}

ErrorClass classify_error(const std::string& message) {
  // The tests run in this order and the first match wins, case-insensitively. Example: "connection
  // timeout expired" is connection_lost, not timeout. "out of memory" is resource_exhausted.
  const std::string m = text::lower(message);
  auto has = [&](const char* word) { return m.find(word) != std::string::npos; };
  if (has("deadlock")) return ErrorClass::deadlock;
  if (has("connection")) return ErrorClass::connection_lost;
  if (has("timeout")) return ErrorClass::timeout;
  if (has("resource") || has("memory")) return ErrorClass::resource_exhausted;
  if (has("corrupt") || has("integrity")) return ErrorClass::data_corruption;
  return ErrorClass::unknown;
}

// The argument's thread count is clamped to at least 1 and is used instead of the plan's. The
// batch size comes from the plan, also clamped to at least 1.
MigrationEngine::MigrationEngine(MigrationPlan plan, bool self_healing, int parallel_threads)
    : plan_(std::move(plan)),
      self_healing_(self_healing),
      parallel_threads_(std::max(1, parallel_threads)),
      batch_size_(std::max<long long>(1, plan_.batch_size)),
      verify_chunks_(plan_.verify_chunks) {
  // Both types are checked before either connection opens, so a bad plan touches nothing.
  get_adapter(plan_.source.type);
  get_adapter(plan_.target.type);
  // The source opens with source_options, which carry no snapshot yet, since take_snapshot runs
  // only in the data phase.
  auto source = open(plan_.source, source_options());
  auto target = open(plan_.target);
  links_.push_back({std::move(source), std::move(target)});
  // Runs before the strategy is chosen, so a plan aimed at its own source fails with both sessions
  // open but nothing written.
  refuse_same_database();
  strategy_ = get_strategy(plan_.strategy, this);
}

MigrationEngine::MigrationEngine(const Json& plan, bool self_healing, int parallel_threads)
    : MigrationEngine(MigrationPlan::read(plan), self_healing, parallel_threads) {}

namespace {

// Which server and database a connection reached: the cluster's identifier where the role may
// read it, else the postmaster's start time and port, which two running servers never share.
std::string database_identity(PostgreSQLAdapter& db) {
  std::string cluster;
  try {
    // pg_control_system may be refused to an unprivileged role. That DatabaseError leads to the
    // fallback below.
    cluster = db.execute_query("SELECT system_identifier::text FROM pg_control_system()")
                  .rows.at(0)
                  .at(0)
                  .value_or("");
  } catch (const DatabaseError&) {
    cluster =
        db.execute_query("SELECT pg_postmaster_start_time()::text || ' ' || coalesce(inet_server_port(), 0)")
            .rows.at(0)
            .at(0)
            .value_or("");
  }
  const auto oid = db.execute_query("SELECT oid::text FROM pg_database WHERE datname = current_database()");
  // The database OID tells apart two databases on the same server, whose cluster part is equal.
  return cluster + "/" + oid.rows.at(0).at(0).value_or("");
}

// Extensions' own objects and the system schemas are never copied.
constexpr const char* kUserSchemas = kUserSchemaCondition;

// A chunk's key range as the ledger records it.
Json range_json(const KeyRange& range) {
  // The ledger writes and looks up chunks by this JSON, so a chunk's range must give identical
  // text on both sides. A whole-table range records only its form.
  switch (range.form) {
    case KeyRange::Form::keys:
      return {{"form", "keys"}, {"start", range.start_key}, {"end", range.end_key}};
    case KeyRange::Form::window:
      return {{"form", "window"}, {"offset", range.offset}, {"count", range.count}};
    case KeyRange::Form::whole:
      break;
  }
  return {{"form", "whole"}};
}

Json ledger_entry(const MigrationChunk& chunk, const char* status) {
  Json entry{{"chunk_id", chunk.chunk_id},
             {"table", chunk.table.display()},
             {"range", range_json(chunk.range)},
             {"rows", chunk.rows_copied},
             {"digest", chunk.read_digest ? chunk.read_digest->to_json() : Json(nullptr)},
             {"attempts", chunk.attempts},
             {"status", status}};
  if (chunk.error) entry["error"] = *chunk.error;
  return entry;
}

// Per system catalogue of the post-data objects: the catalogue, its table column and its name
// column, so an object is found on the target by its table and name.
struct CatalogueColumns {
  // The text passed as the catalog argument of SchemaDump's OnTarget callback for objects of this
  // catalogue.
  const char* catalog_oid;
  const char* catalogue;
  const char* table_column;
  const char* name_column;
};
constexpr CatalogueColumns kNamedByTable[] = {{"2606", "pg_constraint", "conrelid", "conname"},
                                              {"2620", "pg_trigger", "tgrelid", "tgname"},
                                              {"2618", "pg_rewrite", "ev_class", "rulename"},
                                              {"3256", "pg_policy", "polrelid", "polname"}};

}  // namespace

void MigrationEngine::refuse_same_database() {
  // Compares link 0's sessions by cluster identity and database OID.
  if (database_identity(source()) == database_identity(target())) {
    throw Error("the target is the source database itself (same server and database): choose another target",
                ErrorKind::usage);
  }
}

// Looks up the object's qualified name on the source by its OID and searches the target by name.
// An object gone from the source reads as absent, so it gets restored.
bool MigrationEngine::on_target(const std::string& catalog, const std::string& oid) {
  if (catalog == "1259") {  // pg_class: an index
    const auto name = source().execute_query(
        "SELECT format('%I.%I', n.nspname, c.relname) FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = $1::oid",
        {oid});
    if (name.rows.empty()) return false;
    return target().execute_query("SELECT to_regclass($1) IS NOT NULL", {name.rows[0][0]}).rows.at(0).at(0) ==
           Value("t");
  }
  for (const auto& c : kNamedByTable) {
    // Constraint, trigger, rule and policy names are unique only per table, so the object is
    // matched by table and name together. A missing target table makes to_regclass null, so
    // nothing matches.
    if (catalog != c.catalog_oid) continue;
    const auto name = source().execute_query(
        std::string("SELECT format('%I.%I', n.nspname, t.relname), o.") + c.name_column + " FROM " +
            c.catalogue + " o JOIN pg_class t ON t.oid = o." + c.table_column +
            " JOIN pg_namespace n ON n.oid = t.relnamespace WHERE o.oid = $1::oid",
        {oid});
    if (name.rows.empty()) return false;
    return target()
               .execute_query(std::string("SELECT EXISTS (SELECT 1 FROM ") + c.catalogue + " WHERE " +
                                  c.table_column + " = to_regclass($1) AND " + c.name_column + " = $2)",
                              {name.rows[0][0], name.rows[0][1]})
               .rows.at(0)
               .at(0) == Value("t");
  }
  return false;  // anything else (comments, index attachments) may be applied again
}

void MigrationEngine::check_large_objects() {
  // Any large object aborts the copy before rows move.
  const auto large_objects = std::stoll(
      source().execute_query("SELECT count(*) FROM pg_largeobject_metadata").rows.at(0).at(0).value_or("0"));
  if (large_objects > 0) {
    throw Error("the source holds " + std::to_string(large_objects) +
                " large object(s), which data migrate does not copy; move them with pg_dump/pg_restore "
                "or drop them first");
  }
}

void MigrationEngine::check_copyable() {
  // Everything checked here is refused before anything is written: large objects, row security
  // over every table, client tools matching the source's major version, and extensions.
  check_large_objects();
  check_row_security(source().get_all_tables());
  const int major =
      std::stoi(source().execute_query("SHOW server_version_num").rows.at(0).at(0).value_or("0")) / 10000;
  SchemaDump::check_client_tools(major);
  auto used =
      source().execute_query("SELECT extname FROM pg_extension WHERE extname <> 'plpgsql' ORDER BY 1");
  auto available = target().execute_query("SELECT name FROM pg_available_extensions");
  std::set<std::string> on_target;
  for (const auto& row : available.rows) on_target.insert(row[0].value_or(""));
  std::vector<std::string> missing;
  for (const auto& row : used.rows) {
    if (!on_target.count(row[0].value_or(""))) missing.push_back(row[0].value_or(""));
  }
  if (!missing.empty()) {
    throw Error("the target server cannot create the extension(s) " + text::join(missing, ", ") +
                " that the source uses: install them on the target server first");
  }
}

void MigrationEngine::restore_post_data() {
  // Both the index and the constraint phase call this. Whichever runs first does the work, and the
  // other only counts.
  if (post_data_restored_) return;
  if (!(ledger_ && ledger_->step_done("post_data"))) {
    // A run killed while building them left some behind: a resumed run builds the others.
    SchemaDump::OnTarget existing;
    // Only a resumed run pays for the per-object lookups; a fresh run restores everything.
    if (resuming())
      existing = [this](const std::string& catalog, const std::string& oid) {
        return on_target(catalog, oid);
      };
    schema_dump_->restore_post_data(std::max(1, parallel_threads()), existing);
    refresh_materialized_views();
    // The step is marked after the views refresh, so a kill during the refresh reruns the whole
    // post-data step on resume.
    if (ledger_) ledger_->mark_step("post_data");
  }
  post_data_restored_ = true;
}

// Only views populated on the source are refreshed. Example: view A reads view B. In pass one A
// fails and B succeeds; in pass two A succeeds. A pass in which nothing succeeds throws with the
// last error, so the loop ends.
void MigrationEngine::refresh_materialized_views() {
  auto views = source().execute_query(
      std::string(
          "SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
          "WHERE c.relkind = 'm' AND c.relispopulated AND ") +
      kUserSchemas + " ORDER BY 1, 2");
  std::vector<TableName> pending;
  for (const auto& row : views.rows) pending.emplace_back(row[0].value_or(""), row[1].value_or(""));
  // A view over another view needs that one filled first; each pass fills what it can.
  while (!pending.empty()) {
    std::vector<TableName> failed;
    std::string last_error;
    for (const auto& view : pending) {
      try {
        target().execute_query("REFRESH MATERIALIZED VIEW " + view.sql());
      } catch (const DatabaseError& e) {
        failed.push_back(view);
        last_error = e.what();
      }
    }
    if (failed.size() == pending.size()) {
      throw Error("cannot refresh materialized view " + failed.front().display() + ": " + last_error);
    }
    pending = std::move(failed);
  }
}

MigrationEngine::~MigrationEngine() = default;

std::unique_ptr<PostgreSQLAdapter> MigrationEngine::open(const PlanSide& side, ConnectOptions options) const {
  auto adapter = get_adapter(side.type);
  adapter->connect(side.connection, options);
  return adapter;
}

// snapshot_ is empty until take_snapshot runs, so source sessions opened after that read in the
// exported snapshot.
ConnectOptions MigrationEngine::source_options() const {
  ConnectOptions options;
  options.all_rows = true;
  options.snapshot = snapshot_;
  return options;
}

namespace {

// Rows inserted, updated and deleted per table since the statistics began.
std::map<TableName, long long> table_writes(PostgreSQLAdapter& db) {
  // The counts are cumulative since the statistics began; the two readings are compared by
  // difference.
  const auto result = db.execute_query(
      "SELECT schemaname, relname, (n_tup_ins + n_tup_upd + n_tup_del)::text FROM pg_stat_user_tables");
  std::map<TableName, long long> writes;
  for (const auto& row : result.rows)
    writes[TableName(row[0].value_or(""), row[1].value_or(""))] = std::stoll(row[2].value_or("0"));
  return writes;
}

}  // namespace

void MigrationEngine::take_snapshot() {
  // The snapshot is taken once per engine. The holder's transaction stays open for the engine's
  // life, which keeps the exported snapshot importable.
  if (snapshot_holder_) return;
  auto holder = open(plan_.source, source_options());
  holder->execute_query("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  const std::string snapshot =
      holder->execute_query("SELECT pg_export_snapshot()").rows.at(0).at(0).value_or("");
  writes_at_snapshot_ = table_writes(*holder);
  {
    // Existing source sessions switch to the snapshot, and snapshot_ is set, under the same lock,
    // so a link added later also opens inside it.
    std::lock_guard guard(links_lock_);
    for (auto& link : links_)
      if (link.source) link.source->read_in_snapshot(snapshot);
    snapshot_ = snapshot;
  }
  snapshot_holder_ = std::move(holder);
}

std::vector<std::string> MigrationEngine::tables_written_since_snapshot() {
  // Without a snapshot, the copy had no fixed point to compare against, and the result is empty.
  if (!snapshot_holder_) return {};
  // A session outside the snapshot sees the statistics as they are now.
  ConnectOptions fresh = source_options();
  fresh.snapshot.clear();
  auto now = table_writes(*open(plan_.source, fresh));
  std::vector<std::string> written;
  for (const auto& table : last_tables_) {
    const auto before = writes_at_snapshot_.find(table);
    // A table missing from the earlier reading counts from 0. Example: 120 writes at the snapshot
    // and 125 now lists the table.
    if (now[table] > (before == writes_at_snapshot_.end() ? 0 : before->second))
      written.push_back(table.display());
  }
  return written;
}

MigrationEngine::TableListChanges MigrationEngine::table_list_changes() const {
  // Returns a copy, so the caller never reads the members while tables_to_copy replaces them.
  std::lock_guard guard(changes_lock_);
  return table_list_changes_;
}

void MigrationEngine::check_row_security(const std::vector<TableName>& tables) {
  // Only tables with row security enabled are probed, with a zero-row read each.
  const auto guarded = source().execute_query(
      std::string(
          "SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
          "WHERE c.relrowsecurity AND ") +
      kUserSchemas);
  std::set<TableName> with_policies;
  for (const auto& row : guarded.rows) with_policies.emplace(row[0].value_or(""), row[1].value_or(""));
  for (const auto& table : tables) {
    if (!with_policies.count(table)) continue;
    // Under row_security = off the server refuses, naming the table, a read its policies would filter.
    try {
      source().execute_query("SELECT FROM " + table.rows() + " LIMIT 0");
    } catch (const DatabaseError& e) {
      // Errors unrelated to row security propagate unchanged. Only the refusal gets the usage
      // message.
      if (std::string(e.what()).find("row-level security") == std::string::npos) throw;
      throw Error(std::string(e.what()) +
                      ": the source role must have BYPASSRLS, or own the table (without FORCE ROW LEVEL "
                      "SECURITY), to read every row",
                  ErrorKind::usage);
    }
  }
}

PostgreSQLAdapter& MigrationEngine::source(std::size_t link) {
  // The lock covers the lookup only. at() throws std::out_of_range for a link not yet created.
  std::lock_guard guard(links_lock_);
  return *links_.at(link).source;
}

PostgreSQLAdapter& MigrationEngine::target(std::size_t link) {
  std::lock_guard guard(links_lock_);
  return *links_.at(link).target;
}

std::size_t MigrationEngine::link_count() const {
  std::lock_guard guard(const_cast<std::mutex&>(links_lock_));
  return links_.size();
}

// Half-filled links, the placeholders ensure_link adds, are skipped.
std::vector<std::pair<PostgreSQLAdapter*, PostgreSQLAdapter*>> MigrationEngine::connection_pairs() {
  std::lock_guard guard(links_lock_);
  std::vector<std::pair<PostgreSQLAdapter*, PostgreSQLAdapter*>> pairs;
  // A copy that healed a restarted server leaves other workers' connections to it dead.
  const auto revive = [](PostgreSQLAdapter& db) {
    if (!db.health_check()) db.reconnect();
  };
  for (auto& link : links_) {
    if (!link.source || !link.target) continue;
    revive(*link.source);
    revive(*link.target);
    pairs.emplace_back(link.source.get(), link.target.get());
  }
  return pairs;
}

void MigrationEngine::ensure_link(std::size_t link) {
  {
    std::lock_guard guard(links_lock_);
    // Link 0 exists from construction, so worker 0 returns here at once.
    if (link < links_.size() && links_[link].source) return;
  }
  // Connections open outside the lock so that workers connect in parallel.
  auto source = open(plan_.source, source_options());
  auto target = open(plan_.target);
  std::lock_guard guard(links_lock_);
  while (links_.size() <= link) links_.push_back({});
  links_[link] = {std::move(source), std::move(target)};
}

long long MigrationEngine::batch_size() const {
  // Read under lock_ because handle_error halves these values from worker threads.
  std::lock_guard guard(lock_);
  return batch_size_;
}

int MigrationEngine::parallel_threads() const {
  std::lock_guard guard(lock_);
  return parallel_threads_;
}

void MigrationEngine::sleep(double seconds) const {
  // An installed sleeper_ replaces real waiting for every delay in healing.
  if (sleeper_) {
    sleeper_(seconds);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
}

// ---- healing -----------------------------------------------------------------------------------

bool MigrationEngine::handle_error(ErrorClass error_class, int retries, std::size_t link) {
  // Example: with max_retries_ at 3, retries of 0, 1 and 2 allow another try and 3 does not. Every
  // remedy still runs before this answer counts.
  const bool again = retries < max_retries_;
  switch (error_class) {
    case ErrorClass::deadlock: {
      logger().info("Handling deadlock - randomizing retry delay");
      // One generator per thread, so workers do not share its state.
      thread_local std::mt19937 random{std::random_device{}()};
      sleep(std::uniform_real_distribution<double>(0.1, 1.0)(random));
      return again;
    }
    case ErrorClass::connection_lost:
      logger().info("Connection lost - attempting reconnection");
      // Only the failing link's pair is reconnected; other workers keep their sessions.
      source(link).reconnect();
      target(link).reconnect();
      return again;
    case ErrorClass::timeout: {
      long long n;
      {
        std::lock_guard guard(lock_);
        // Example: 1000 becomes 500, then 250, and never goes below 1. Later cuts and fetches use
        // the smaller size, while ranges already cut stay as they are.
        batch_size_ = std::max(1LL, batch_size_ / 2);
        n = batch_size_;
      }
      logger().info("Timeout detected - adjusting batch size");
      logger().info("Reduced batch size to " + std::to_string(n));
      return again;
    }
    case ErrorClass::resource_exhausted: {
      int n;
      {
        std::lock_guard guard(lock_);
        // run_workers reads the count when it starts, so a halving takes effect at the next data
        // phase or retry.
        parallel_threads_ = std::max(1, parallel_threads_ / 2);
        n = parallel_threads_;
      }
      logger().info("Resource exhaustion - reducing parallelism");
      logger().info("Reduced parallel threads to " + std::to_string(n));
      // Waits 5, 10, then 15 seconds as retries rises, before the backoff wait.
      sleep(5.0 * (retries + 1));
      return again;
    }
    case ErrorClass::data_corruption:
      logger().warning("Data corruption detected - attempting recovery");
      // Corruption and unknown errors are never retried.
      return false;
    case ErrorClass::unknown:
      return false;
  }
  return false;
}

Json MigrationEngine::execute_with_healing(const std::function<Json()>& func, std::size_t link,
                                           const std::function<void(ErrorClass)>& on_retry) {
  // retries counts within this call only, so each call starts a fresh allowance.
  int retries = 0;
  while (true) {
    try {
      return func();
    } catch (const std::exception& e) {
      const ErrorClass error_class = classify_error(e.what());
      if (error_class == ErrorClass::unknown) {
        logger().error(std::string("Unknown error type: ") + e.what());
        // The bare throw rethrows the original exception object with its own type.
        throw;
      }
      logger().warning("Error detected: " + to_string(error_class) + ". Attempting self-healing...");
      if (!handle_error(error_class, retries, link)) {
        logger().error("Self-healing failed for " + to_string(error_class));
        throw;
      }
      ++retries;
      if (on_retry) on_retry(error_class);
      // Example: with a factor of 2, the waits after the first three retries are 2, 4 and 8
      // seconds, on top of any remedy's own delay.
      const double wait = std::pow(backoff_factor_, retries);
      logger().info("Retrying after " + text::fixed(wait, 1) + " seconds...");
      sleep(wait);
    }
  }
}

// ---- phases ------------------------------------------------------------------------------------

Json MigrationEngine::execute_phase(const PlanPhase& phase) {
  logger().info("Executing phase: " + phase.name.value_or(to_string(phase.type)));
  auto run = [this, &phase]() -> Json {
    switch (phase.type) {
      case PhaseType::schema:
        return migrate_schema();
      case PhaseType::data:
        return migrate_data(phase);
      case PhaseType::indexes:
        return migrate_indexes();
      case PhaseType::constraints:
        return migrate_constraints();
      case PhaseType::sequences:
        return migrate_sequences();
    }
    return Json();
  };
  // A classified error reruns the whole phase function. migrate_schema's early return keeps a
  // rerun schema phase from repeating pre-data.
  return self_healing_ ? execute_with_healing(run) : run();
}

// Parsed with PlanPhase::read, so it raises the same usage errors as plan reading.
Json MigrationEngine::execute_phase(const Json& phase) { return execute_phase(PlanPhase::read(phase)); }

Json MigrationEngine::migrate_schema() {
  logger().info("Migrating schema...");
  if (schema_dump_) {
    // A second schema phase of the same run finds its own work done.
    return {{"phase", "schema"}, {"status", "completed"}, {"tables_created", 0}};
  }
  // Checks run before any target change, so a refused source leaves the target untouched.
  check_copyable();
  const auto tables = source().get_all_tables();
  std::vector<std::string> existing;
  for (const auto& table : tables) {
    if (target().has_table(table)) existing.push_back(table.display());
  }
  // Tables already on the target are tolerated only when a run is being resumed.
  if (!existing.empty() && !resuming()) {
    throw Error("the target already has tables of the source (" + text::join(existing, ", ") +
                    "): copy into an empty database, or leave the schema phase out of the plan",
                ErrorKind::usage);
  }
  auto dump = std::make_unique<SchemaDump>(plan_.source.connection, plan_.target.connection);
  // The pre-data section is restored in one transaction: a killed run left all of it or none.
  const bool pre_data_there = resuming() && (ledger_->step_done("pre_data") || !existing.empty());
  if (!pre_data_there) dump->restore_pre_data();
  // The step is marked even when skipped, so a later resume reads it as done.
  if (ledger_) ledger_->mark_step("pre_data");
  // Set only after pre-data is in place; from here on the index and constraint phases use the
  // post-data path.
  schema_dump_ = std::move(dump);
  // The count is the source's tables, including any that a resumed run found already present.
  return {{"phase", "schema"}, {"status", "completed"}, {"tables_created", tables.size()}};
}

std::vector<MigrationChunk> MigrationEngine::cut_table(const TableName& table, long long& rows) {
  // rows is the source's count, returned for the progress figures.
  rows = source().get_row_count(table);
  const auto key = source().get_primary_key(table);
  bool empty_target = false;
  try {
    empty_target = target().is_empty(table);
  } catch (const DatabaseError&) {
    // A missing target table shows up as each chunk's own failure.
  }
  std::vector<MigrationChunk> chunks;
  // Only a key on the target lets a retried or resumed chunk skip rows already there. A table
  // the schema phase made has none until the post-data section (keys are built once over the
  // loaded rows, which is far faster than keeping them up to date row by row): it is loaded whole,
  // in one transaction that empties it first, so a retry or a resumed run reloads it.
  bool keyed_on_target = true;  // a missing target table fails chunk by chunk, as planned
  if (key) {
    try {
      if (target().has_table(table)) keyed_on_target = target().get_primary_key(table).has_value();
    } catch (const DatabaseError&) {
    }
  }
  // A table the run being resumed loaded whole stays done, though its key may exist by now.
  const bool loaded_whole = ledger_ && ledger_->done_chunk_rows(table.display() + "_full", table.display(),
                                                                range_json(KeyRange::whole_table())) >= 0;
  // A single whole-table chunk is used when there is no source key, when the ledger shows the
  // table already loaded whole, or when the target lacks the key and the strategy does not
  // transform rows.
  if (!key || loaded_whole || (!keyed_on_target && !strategy_->requires_transformation())) {
    MigrationChunk chunk;
    chunk.reload_whole = true;
    chunk.chunk_id = table.display() + "_full";
    chunk.table = table;
    chunk.row_count = rows;
    chunk.direct_allowed = empty_target;
    chunks.push_back(std::move(chunk));
    return chunks;
  }
  const long long batch = batch_size();
  // Example: 10,500 rows with a batch of 1000 asks for 10 ranges; 500 rows asks for 1. The loop
  // follows however many ranges come back.
  const long long chunk_count = std::max(1LL, rows / batch);
  const auto ranges = source().get_key_ranges(table, *key, chunk_count);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    MigrationChunk chunk;
    chunk.chunk_id = table.display() + "_chunk_" + std::to_string(i);
    chunk.table = table;
    chunk.range = ranges[i];
    // row_count is the batch size, an estimate. Progress and total_rows_ sum these estimates,
    // while rows_copied holds the real count.
    chunk.row_count = batch;
    chunk.direct_allowed = empty_target;
    // Only keys-form chunks after the first leave their start key to the previous chunk.
    chunk.skip_start_key = i > 0 && ranges[i].form == KeyRange::Form::keys;
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

void MigrationEngine::migrate_chunk(MigrationChunk& chunk, std::size_t link) {
  ++chunk.attempts;
  // started is set on the first attempt only, so timing spans all retries.
  if (chunk.attempts == 1) chunk.started = std::chrono::steady_clock::now();
  struct EndStamp {
    MigrationChunk& chunk;
    // Runs on every exit, exceptions included, so a failed attempt still has an end time.
    ~EndStamp() { chunk.ended = std::chrono::steady_clock::now(); }
  } stamp{chunk};
  // COPY straight into the table only on a first attempt into a table that was empty: nothing
  // can conflict then. Any retry may meet rows an earlier attempt left, so it skips conflicts.
  const bool direct = chunk.direct_allowed && chunk.attempts == 1;
  // Every attempt leaves the start key to the previous chunk, whose inclusive end covers it, so
  // that each row is read (and digested) by exactly one chunk.
  const bool skip_start = chunk.skip_start_key;
  // Cleared so that a failing attempt cannot leave an earlier attempt's digest behind.
  chunk.read_digest.reset();
  RowsDigest read;
  const auto streamed = [this, &chunk](long long rows) { report_streamed(chunk, rows); };
  if (strategy_->requires_transformation()) {
    // This path fetches at most batch_size() rows, inserts them and sets rows_copied outright. It
    // records no digest.
    auto rows = source(link).fetch_chunk(chunk.table, chunk.range, batch_size());
    rows = strategy_->transform_rows(std::move(rows), chunk.table.display());
    target(link).insert_batch(chunk.table, rows);
    chunk.rows_copied = static_cast<long long>(rows.size());
  } else if (chunk.reload_whole) {
    // Without a key nothing tells a copied row from a new one: the table is reloaded whole in one
    // transaction, so a retry or a second run never appends to what an earlier attempt left.
    const auto copied = source(link).copy_rows(target(link), chunk.table, chunk.range, CopyMode::replace,
                                               false, &read, streamed);
    chunk.rows_copied = copied.rows_written;
    chunk.bytes_copied += copied.bytes;
    chunk.read_digest = read;
  } else {
    // A retry that skips conflicts still reads its whole range: its digest is the range's.
    const auto copied = source(link).copy_rows(target(link), chunk.table, chunk.range,
                                               direct ? CopyMode::direct : CopyMode::skip_conflicts,
                                               skip_start, &read, streamed);
    chunk.read_digest = read;
    // Attempts that skip conflicts write only what earlier attempts left out, so the chunk's
    // count is the sum over its attempts.
    chunk.rows_copied += copied.rows_written;
    chunk.bytes_copied += copied.bytes;
  }
  // A mismatch throws "Checksum mismatch…", whose lowercased text matches no class. It is
  // therefore unknown: healing rethrows it at once and the worker marks the chunk failed.
  if (verify_chunks_) verify_chunk(chunk, link, skip_start);
}

void MigrationEngine::verify_chunk(const MigrationChunk& chunk, std::size_t link, bool skipped_start_key) {
  if (chunk.reload_whole) {
    // A whole table is compared by the server-side digest, never read into memory.
    if (table_digest(source(link), chunk.table) != table_digest(target(link), chunk.table))
      throw Error("Checksum mismatch for chunk " + chunk.chunk_id);
    return;
  }
  // Both sides are fetched at most batch_size() rows at a time, the value current when
  // verification runs.
  auto source_rows = source(link).fetch_chunk(chunk.table, chunk.range, batch_size());
  std::vector<Row> target_rows;
  if (chunk.range.form == KeyRange::Form::window) {
    // A window's offsets mean other rows in a target that other workers are still filling, so the
    // target side is read by the key values the source window holds.
    target_rows = fetch_target_rows_like(source_rows, chunk.table, link);
  } else {
    target_rows = target(link).fetch_chunk(chunk.table, chunk.range, batch_size());
  }
  if (skipped_start_key) {
    // The start key belongs to the previous chunk, which may not have copied it yet.
    const auto key = source(link).get_primary_key(chunk.table);
    auto drop_start = [&](std::vector<Row>& rows) {
      // Rows whose key equals the range's start key are removed from both sides before comparing.
      rows.erase(
          std::remove_if(rows.begin(), rows.end(),
                         [&](const Row& r) { return key && row_value(r, *key) == chunk.range.start_key; }),
          rows.end());
    };
    drop_start(source_rows);
    drop_start(target_rows);
  }
  if (checksum(source_rows) != checksum(target_rows)) {
    throw Error("Checksum mismatch for chunk " + chunk.chunk_id);
  }
}

std::vector<Row> MigrationEngine::fetch_target_rows_like(const std::vector<Row>& source_rows,
                                                         const TableName& table, std::size_t link) {
  if (source_rows.empty()) return {};
  const auto key_columns = source(link).get_primary_key_columns(table);
  // The first and last source rows give the bounds on the first key column, and the target is
  // fetched by that key range.
  const std::string& first_column = key_columns.front();
  const Value& low = row_value(source_rows.front(), first_column);
  const Value& high = row_value(source_rows.back(), first_column);
  auto rows =
      target(link).fetch_chunk(table, KeyRange::keys(low.value_or(""), high.value_or("")), batch_size());
  if (key_columns.size() == 1) return rows;
  // With a composite key, neighbouring windows may share the first column's boundary values.
  auto key_of = [&](const Row& row) {
    std::vector<Value> key;
    for (const auto& column : key_columns) key.push_back(row_value(row, column));
    return key;
  };
  std::set<std::vector<Value>> wanted;
  for (const auto& row : source_rows) wanted.insert(key_of(row));
  std::erase_if(rows, [&](const Row& row) { return !wanted.contains(key_of(row)); });
  return rows;
}

std::string MigrationEngine::checksum(const std::vector<Row>& rows) {
  Json list = Json::array();
  for (const auto& row : rows) {
    std::map<std::string, Json> sorted;
    // Columns are ordered by name, so column order never changes the digest, but row order does. A
    // SQL null becomes JSON null.
    for (const auto& [name, value] : row) sorted[name] = value ? Json(*value) : Json(nullptr);
    Json object = Json::object();
    for (auto& [name, value] : sorted) object[name] = std::move(value);
    list.push_back(std::move(object));
  }
  return digest::sha256_hex(list.dump());
}

void MigrationEngine::report_streamed(const MigrationChunk& chunk, long long rows) {
  std::lock_guard guard(lock_);
  if (!progress_callback_) return;
  // figures.first holds rows from completed chunks. Streamed rows are added and capped at the
  // table's total. Example: total 5000, 4000 done and 1500 streaming reports 5000.
  for (const auto& [table, figures] : table_progress_) {
    if (table != chunk.table.display()) continue;
    try {
      // The callback runs with lock_ held. Its exceptions are logged and never stop the copy.
      progress_callback_(table, std::min(figures.first + rows, figures.second), figures.second,
                         phase_copied_ + rows, total_rows_);
    } catch (const std::exception& e) {
      logger().warning(std::string("Progress report failed: ") + e.what());
    }
    return;
  }
}

void MigrationEngine::record_failed(MigrationChunk& chunk) {
  chunk.status = MigrationStatus::failed;
  // Only the ledger line and status are set here; callers add the chunk to failed_chunks_.
  if (ledger_) ledger_->record_chunk(ledger_entry(chunk, "failed"));
}

void MigrationEngine::record_completed(MigrationChunk& chunk, bool already_in_ledger) {
  chunk.status = MigrationStatus::completed;
  chunk.error.reset();
  // The ledger line goes out before the chunk counts as done: a kill in between only means
  // copying the chunk once more, which its key or its whole-table reload makes harmless.
  if (ledger_ && !already_in_ledger) ledger_->record_chunk(ledger_entry(chunk, "done"));
  std::lock_guard guard(lock_);
  completed_chunks_.push_back(chunk);
  // progress_ counts the chunk's planned rows and phase_copied_ its real rows.
  progress_ += chunk.row_count;
  phase_copied_ += chunk.rows_copied;
  for (auto& [table, figures] : table_progress_) {
    if (table != chunk.table.display()) continue;
    figures.first += chunk.rows_copied;
    if (progress_callback_) {
      try {
        progress_callback_(table, figures.first, figures.second, phase_copied_, total_rows_);
      } catch (const std::exception& e) {
        logger().warning(std::string("Progress report failed: ") + e.what());
      }
    }
    break;
  }
}

void MigrationEngine::worker_loop(std::size_t link) {
  // Errors opening the link escape to run_workers, and the chunks left in the queue are then
  // marked failed there.
  ensure_link(link);
  while (true) {
    MigrationChunk* chunk = nullptr;
    {
      std::lock_guard guard(queue_lock_);
      if (queue_.empty()) return;
      // The pointer refers into migrate_data's chunks vector, which outlives every worker because
      // run_workers joins them all.
      chunk = queue_.front();
      queue_.pop_front();
    }
    try {
      auto attempt = [&]() -> Json {
        migrate_chunk(*chunk, link);
        return Json();
      };
      if (self_healing_) {
        // Each healed retry is tallied by class on the chunk for table_summary.
        execute_with_healing(attempt, link, [&](ErrorClass c) { ++chunk->retries[to_string(c)]; });
      } else {
        attempt();
      }
      record_completed(*chunk);
      logger().debug("Completed chunk " + chunk->chunk_id);
    } catch (const std::exception& e) {
      logger().error("Failed to migrate chunk " + chunk->chunk_id + ": " + e.what());
      chunk->error = e.what();
      record_failed(*chunk);
      std::lock_guard guard(lock_);
      failed_chunks_.push_back(*chunk);
    }
  }
}

std::vector<TableName> MigrationEngine::tables_of(const PlanPhase& phase) {
  // Listed names go through resolve_table on the source, one by one.
  if (!phase.tables) return source().get_all_tables();
  std::vector<TableName> tables;
  for (const auto& t : *phase.tables) tables.push_back(source().resolve_table(t));
  return tables;
}

std::vector<TableName> MigrationEngine::tables_to_copy(const PlanPhase& phase) {
  // The schema phase of this run restored every table the source has now: the first copy after
  // it fills them all, whatever an older plan lists, or the new ones would stay empty unseen.
  if (!phase.tables || !schema_dump_ || filled_after_schema_) return tables_of(phase);
  auto tables = source().get_all_tables();
  const auto names = [](const TableName& table, const std::string& text) {
    // Example: "orders" matches public.orders and also any other schema's orders, because the bare
    // name is enough.
    return table.display() == text || table.schema + "." + table.name == text || table.name == text;
  };
  TableListChanges changes;
  for (const auto& table : tables) {
    if (std::none_of(phase.tables->begin(), phase.tables->end(),
                     [&](const std::string& text) { return names(table, text); }))
      changes.not_in_plan.push_back(table.display());
  }
  for (const auto& text : *phase.tables) {
    if (std::none_of(tables.begin(), tables.end(),
                     [&](const TableName& table) { return names(table, text); }))
      changes.gone_from_source.push_back(text);
  }
  std::lock_guard guard(changes_lock_);
  table_list_changes_ = std::move(changes);
  return tables;
}

bool MigrationEngine::snapshot_lost() {
  std::lock_guard guard(links_lock_);
  return std::any_of(links_.begin(), links_.end(),
                     [](const Link& link) { return link.source && link.source->lost_snapshot(); });
}

std::vector<TableName> MigrationEngine::tables_of(const Json& phase) {
  return tables_of(PlanPhase::read(phase));
}

std::vector<std::string> MigrationEngine::target_tables_with_rows(const std::vector<TableName>& tables) {
  std::vector<std::string> filled;
  for (const auto& table : tables) {
    try {
      // A table the target cannot query is left out, not reported.
      if (!target().is_empty(table)) filled.push_back(table.display());
    } catch (const DatabaseError&) {
      // Not there yet: the schema phase creates it.
    }
  }
  return filled;
}

std::vector<MigrationChunk> MigrationEngine::cut_chunks(const std::vector<TableName>& tables) {
  std::vector<MigrationChunk> chunks;
  std::vector<std::pair<std::string, std::pair<long long, long long>>> table_progress;
  for (const auto& table : tables) {
    long long rows = 0;
    auto cut = cut_table(table, rows);
    auto& ids = table_chunks_[table];
    // A table's chunk ids are replaced on each cut, so rows_read sees only the latest cut.
    ids.clear();
    for (const auto& c : cut) ids.push_back(c.chunk_id);
    table_progress.push_back({table.display(), {0, rows}});
    std::move(cut.begin(), cut.end(), std::back_inserter(chunks));
  }
  long long planned = 0;
  for (const auto& c : chunks) planned += c.row_count;
  std::lock_guard guard(lock_);
  // Resets the phase's planned and copied totals before any worker reports.
  total_rows_ = planned;
  table_progress_ = std::move(table_progress);
  phase_copied_ = 0;
  return chunks;
}

void MigrationEngine::queue_chunks(std::vector<MigrationChunk>& chunks) {
  std::lock_guard guard(queue_lock_);
  // The queue holds pointers into the caller's vector, which must stay unchanged until the workers
  // finish.
  queue_.clear();
  for (auto& c : chunks) {
    const long long done =
        ledger_ ? ledger_->done_chunk_rows(c.chunk_id, c.table.display(), range_json(c.range)) : -1;
    // A negative result means the ledger has no finished record of this chunk.
    if (done < 0) {
      queue_.push_back(&c);
      continue;
    }
    // Finished by the run this one resumes: counted, not copied again.
    c.rows_copied = done;
    c.read_digest = RowsDigest::from_json(ledger_->done_chunk_digest(c.chunk_id));
    record_completed(c, true);
  }
  // The largest pieces first, so that the last table to finish is a small one.
  std::stable_sort(queue_.begin(), queue_.end(), [](const MigrationChunk* a, const MigrationChunk* b) {
    // Example: a 50,000-row whole-table chunk goes before 1000-row key chunks. Equal sizes keep
    // their cut order.
    return a->row_count > b->row_count;
  });
}

void MigrationEngine::run_workers() {
  const std::size_t workers =
      std::min<std::size_t>(static_cast<std::size_t>(parallel_threads()), queue_.size());
  std::vector<std::thread> pool;
  std::vector<std::optional<std::string>> worker_errors(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([this, w, &worker_errors] {
      try {
        worker_loop(w);
      } catch (const std::exception& e) {
        logger().error(std::string("Worker thread failed: ") + e.what());
        worker_errors[w] = e.what();
      }
    });
  }
  for (auto& t : pool) t.join();
  {
    // Chunks a failed worker never took would otherwise vanish from the result.
    std::lock_guard guard(queue_lock_);
    for (auto* c : queue_) {
      c->status = MigrationStatus::failed;
      c->error = "no worker could take the chunk";
      std::lock_guard state(lock_);
      failed_chunks_.push_back(*c);
    }
    queue_.clear();
  }
  if (!self_healing_) {
    for (const auto& e : worker_errors) {
      // Without self-healing, the first worker's error in worker order is thrown after all workers
      // have joined.
      if (e) throw Error(*e);
    }
  }
}

std::vector<MigrationChunk> MigrationEngine::retry_failed(std::vector<MigrationChunk> failed_now,
                                                          std::size_t failed_before) {
  if (failed_now.empty() || !self_healing_) return failed_now;
  logger().info("Retrying " + std::to_string(failed_now.size()) + " failed chunks...");
  std::vector<MigrationChunk> still_failed;
  for (auto& chunk : failed_now) {
    // retry_count persists on the chunk, so a chunk already retried max_retries_ times is not
    // retried again.
    if (chunk.retry_count >= max_retries_) {
      logger().error("Max retries exceeded for chunk " + chunk.chunk_id);
      still_failed.push_back(chunk);
      continue;
    }
    ++chunk.retry_count;
    ++chunk.retries["retry_pass"];
    chunk.status = MigrationStatus::retrying;
    logger().info("Retrying chunk " + chunk.chunk_id + " (attempt " + std::to_string(chunk.retry_count) +
                  ")");
    try {
      // Retries run one by one on link 0, reconnecting it first if either side dropped.
      if (!source(0).is_connected() || !target(0).is_connected()) {
        source(0).reconnect();
        target(0).reconnect();
      }
      migrate_chunk(chunk, 0);
      record_completed(chunk);
    } catch (const std::exception& e) {
      logger().error("Retry failed for chunk " + chunk.chunk_id + ": " + e.what());
      chunk.error = e.what();
      record_failed(chunk);
      still_failed.push_back(chunk);
    }
  }
  std::lock_guard guard(lock_);
  // This phase's failures are replaced by the ones still failing, and earlier phases' failures
  // stay.
  failed_chunks_.resize(failed_before);
  failed_chunks_.insert(failed_chunks_.end(), still_failed.begin(), still_failed.end());
  return still_failed;
}

Json MigrationEngine::data_phase_result(const std::vector<MigrationChunk>& chunks,
                                        const std::vector<MigrationChunk>& failed_now) const {
  // The result describes this run of the phase: chunks of an earlier run that a rerun copied
  // successfully must not keep it "completed_with_errors".
  std::set<std::string> failed_ids;
  for (const auto& c : failed_now) failed_ids.insert(c.chunk_id);
  long long migrated = 0;
  for (const auto& c : chunks) {
    // migrated sums planned row counts of the chunks that did not fail.
    if (!failed_ids.count(c.chunk_id)) migrated += c.row_count;
  }
  Json failed_list = Json::array();
  for (const auto& c : failed_now)
    failed_list.push_back({{"chunk_id", c.chunk_id}, {"error", c.error.value_or("")}});
  std::lock_guard guard(lock_);
  return {{"phase", "data"},
          {"status", failed_now.empty() ? "completed" : "completed_with_errors"},
          {"total_rows", total_rows_},
          {"migrated_rows", migrated},
          {"failed_chunks", failed_now.size()},
          {"rows_copied", phase_copied_},
          {"failed_chunk_ids", failed_list}};
}

Json MigrationEngine::migrate_data(const PlanPhase& phase) {
  logger().info("Migrating data...");
  // The snapshot is taken before the table list is read, so listed tables and copied rows share
  // one point in time.
  take_snapshot();
  const std::vector<TableName> tables = tables_to_copy(phase);
  if (schema_dump_) filled_after_schema_ = true;
  last_tables_ = tables;
  for (const auto& table : tables)
    if (std::find(copied_.begin(), copied_.end(), table) == copied_.end()) copied_.push_back(table);
  // After a schema phase, check_copyable has already checked large objects.
  if (!schema_dump_) check_large_objects();
  check_row_security(tables);

  std::vector<MigrationChunk> chunks = cut_chunks(tables);
  std::vector<MigrationChunk> failed_now;
  std::size_t failed_before = 0;
  {
    std::lock_guard guard(lock_);
    failed_before = failed_chunks_.size();
  }
  queue_chunks(chunks);
  run_workers();
  {
    std::lock_guard guard(lock_);
    // Only entries added by this phase form failed_now.
    failed_now.assign(failed_chunks_.begin() + static_cast<long>(failed_before), failed_chunks_.end());
  }
  failed_now = retry_failed(std::move(failed_now), failed_before);
  return data_phase_result(chunks, failed_now);
}

Json MigrationEngine::migrate_indexes() {
  logger().info("Migrating indexes...");
  if (schema_dump_) {
    restore_post_data();
    // Indexes that back a constraint are counted with the constraints.
    const auto count = target().execute_query(
        std::string(
            "SELECT count(*) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid\n"
            "JOIN pg_namespace n ON n.oid = c.relnamespace\n"
            "WHERE NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = i.indexrelid)\n"
            "  AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = i.indrelid AND d.deptype = 'e')"
            "  AND c.relkind = 'i' AND ") +
        kUserSchemas);
    return {{"phase", "indexes"},
            {"status", "completed"},
            {"indexes_created", std::stoll(count.rows.at(0).at(0).value_or("0"))}};
  }
  const Json indexes =
      strategy_->convert_indexes(source().get_indexes(), source().dialect(), target().dialect());
  // Indexes that back a primary key, unique or exclusion constraint come with their constraint.
  std::vector<std::pair<std::string, std::string>> constraint_indexes;
  for (const auto& c : source().get_constraints()) {
    const std::string type = c.value("type", std::string());
    if (type == "PRIMARY KEY" || type == "UNIQUE" || type == "EXCLUDE") {
      constraint_indexes.emplace_back(c.value("table", std::string()), c.value("name", std::string()));
    }
  }
  int created = 0;
  for (const auto& index : indexes) {
    const std::pair<std::string, std::string> key{index.value("table", std::string()), item_name(index)};
    // A constraint-backed index is matched by its table and name, and it is left for the
    // constraint phase.
    if (std::find(constraint_indexes.begin(), constraint_indexes.end(), key) != constraint_indexes.end())
      continue;
    try {
      if (target().create_index(index)) ++created;
    } catch (const std::exception& e) {
      logger().error("Failed to create index " + item_name(index) + ": " + e.what());
      // With self-healing, a failed index is logged and the others still get built.
      if (!self_healing_) throw;
    }
  }
  return {{"phase", "indexes"}, {"status", "completed"}, {"indexes_created", created}};
}

Json MigrationEngine::migrate_constraints() {
  logger().info("Migrating constraints...");
  if (schema_dump_) {
    restore_post_data();
    // Check constraints come with their tables; these are the ones built after the load.
    const auto count = target().execute_query(
        std::string("SELECT count(*) FROM pg_constraint k JOIN pg_namespace n ON n.oid = k.connamespace\n"
                    "WHERE k.contype IN ('p', 'u', 'f', 'x') AND k.conrelid <> 0 AND ") +
        kUserSchemas);
    return {{"phase", "constraints"},
            {"status", "completed"},
            {"constraints_created", std::stoll(count.rows.at(0).at(0).value_or("0"))}};
  }
  Json constraints =
      strategy_->convert_constraints(source().get_constraints(), source().dialect(), target().dialect());
  // Foreign keys need the keys they reference, so every other constraint goes first.
  std::vector<Json> ordered;
  for (const auto& c : constraints) {
    if (c.value("type", std::string()) != "FOREIGN KEY") ordered.push_back(c);
  }
  for (const auto& c : constraints) {
    if (c.value("type", std::string()) == "FOREIGN KEY") ordered.push_back(c);
  }
  int created = 0;
  for (const auto& constraint : ordered) {
    try {
      // The primary key came with the table; a rerun finds the others already in place.
      if (target().has_constraint(constraint.value("table", std::string()), item_name(constraint))) continue;
      target().create_constraint(constraint);
      ++created;
    } catch (const std::exception& e) {
      logger().error("Failed to create constraint " + item_name(constraint) + ": " + e.what());
      if (!self_healing_) throw;
    }
  }
  return {{"phase", "constraints"}, {"status", "completed"}, {"constraints_created", created}};
}

Json MigrationEngine::migrate_sequences() {
  logger().info("Migrating sequences...");
  int created = 0;
  // Every sequence of the source's schemas (identity and serial ones included) is moved to the
  // source's position, so the next value drawn on the target is a new one. One the target lacks
  // (no schema phase made it) is created first.
  auto sequences = source().execute_query(
      std::string(
          "SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
          "WHERE c.relkind = 'S' AND ") +
      kNotExtensionMember + " AND " + kUserSchemas + " ORDER BY 1, 2");
  Json records;
  for (const auto& row : sequences.rows) {
    const TableName sequence(row[0].value_or(""), row[1].value_or(""));
    try {
      const bool on_target =
          target().execute_query("SELECT to_regclass($1) IS NOT NULL", {sequence.sql()}).rows.at(0).at(0) ==
          Value("t");
      if (!on_target) {
        // The source's sequence definitions are fetched once, and only when some sequence is
        // missing on the target.
        if (records.is_null()) records = source().get_sequences();
        for (const auto& record : records) {
          if (record.value("schema", std::string()) == sequence.schema &&
              record.value("name", std::string()) == sequence.name)
            target().create_sequence(record);
        }
      }
      const auto state = source().execute_query("SELECT last_value::text, is_called FROM " + sequence.sql());
      // Example: last_value 42 with is_called true makes the target's next value 43. With
      // is_called false it makes the next value 42.
      target().execute_query("SELECT setval($1::regclass, $2::bigint, $3::boolean)",
                             {sequence.sql(), state.rows.at(0).at(0), state.rows.at(0).at(1)});
      // Counts every sequence positioned, whether or not it had to be created.
      ++created;
    } catch (const std::exception& e) {
      logger().error("Failed to create sequence " + sequence.display() + ": " + e.what());
      if (!self_healing_) throw;
    }
  }
  return {{"phase", "sequences"}, {"status", "completed"}, {"sequences_created", created}};
}

std::map<TableName, RowsDigest> MigrationEngine::rows_read() const {
  std::lock_guard guard(lock_);
  // A later copy of the same chunk (a rerun of the phase) replaces the earlier one.
  std::map<std::string, const MigrationChunk*> latest;
  for (const auto& c : completed_chunks_) latest[c.chunk_id] = &c;
  std::map<TableName, RowsDigest> out;
  // A table's digest is the sum over its current chunk ids. One missing chunk, a missing digest or
  // a differing binary flag drops the table from the result.
  for (const auto& [table, ids] : table_chunks_) {
    std::optional<RowsDigest> total;
    for (const auto& id : ids) {
      const auto it = latest.find(id);
      if (it == latest.end() || !it->second->read_digest ||
          (total && total->binary != it->second->read_digest->binary)) {
        total.reset();
        break;
      }
      if (!total) {
        total = *it->second->read_digest;
      } else {
        *total += *it->second->read_digest;
      }
    }
    if (total) out[table] = *total;
  }
  return out;
}

Json MigrationEngine::table_summary() const {
  struct Figures {
    long long rows = 0, chunks = 0, failed = 0, bytes = 0;
    std::map<std::string, int> retries;
    std::chrono::steady_clock::time_point first{}, last{};
  };
  std::vector<std::pair<std::string, Figures>> tables;
  auto add = [&](const MigrationChunk& c, bool failed) {
    const std::string name = c.table.display();
    auto it = std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.first == name; });
    if (it == tables.end()) it = tables.insert(tables.end(), {name, Figures{}});
    Figures& f = it->second;
    // Failed chunks add bytes, retries and a chunk count but no rows.
    f.rows += failed ? 0 : c.rows_copied;
    f.bytes += c.bytes_copied;
    ++f.chunks;
    f.failed += failed ? 1 : 0;
    for (const auto& [cls, n] : c.retries) f.retries[cls] += n;
    if (c.started != std::chrono::steady_clock::time_point{} &&
        (f.first == decltype(f.first){} || c.started < f.first))
      f.first = c.started;
    if (c.ended > f.last) f.last = c.ended;
  };
  std::lock_guard guard(lock_);
  for (const auto& c : completed_chunks_) add(c, false);
  for (const auto& c : failed_chunks_) add(c, true);
  Json out = Json::array();
  for (const auto& [name, f] : tables) {
    // The span runs from the table's earliest start to its latest end, so chunks running in
    // parallel overlap in it.
    const double seconds = f.last > f.first ? std::chrono::duration<double>(f.last - f.first).count() : 0.0;
    Json retries = Json::object();
    for (const auto& [cls, n] : f.retries) retries[cls] = n;
    out.push_back({{"table", name},
                   {"rows", f.rows},
                   {"chunks", f.chunks},
                   {"failed_chunks", f.failed},
                   {"retries", retries},
                   {"seconds", std::round(seconds * 1000.0) / 1000.0},
                   {"rows_per_second", seconds > 0 ? static_cast<long long>(f.rows / seconds) : 0},
                   {"bytes", f.bytes},
                   {"mb_per_second", seconds > 0 ? std::round(f.bytes / seconds / 1e4) / 100.0 : 0.0}});
  }
  return out;
}

Json MigrationEngine::get_progress() const {
  std::lock_guard guard(lock_);
  return {
      {"status", to_string(status_)},
      {"total_rows", total_rows_},
      {"migrated_rows", progress_},
      {"completed_chunks", completed_chunks_.size()},
      {"failed_chunks", failed_chunks_.size()},
      {"progress_percentage", total_rows_ > 0 ? static_cast<double>(progress_) / total_rows_ * 100.0 : 0.0}};
}

Json MigrationEngine::cutover(std::chrono::milliseconds wait) {
  // The switch needs a session outside any transaction, and the counts are of the source now.
  if (snapshot_holder_) {
    // Every session leaves the snapshot and the holder closes, so counts below reflect the source
    // as it is now.
    for (auto& [from, to] : connection_pairs()) from->read_in_snapshot("");
    snapshot_holder_.reset();
    snapshot_.clear();
  }
  auto& src = source();
  auto& dst = target();
  src.set_read_only(true);
  // Sessions opened before the switch keep writing until they end; give them a bounded while.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  long long active = src.get_other_active_connections();
  while (active > 0 && std::chrono::steady_clock::now() < deadline) {
    // Polls every 200 ms until no other session is active or the wait runs out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    active = src.get_other_active_connections();
  }
  const auto tables = last_tables_.empty() ? src.get_all_tables() : last_tables_;
  Json compared = Json::array();
  Json mismatched = Json::array();
  for (const auto& table : tables) {
    const long long source_rows = src.get_row_count(table);
    long long target_rows = -1;
    try {
      // A target table that cannot be counted stays at -1 and always mismatches.
      target_rows = dst.get_row_count(table);
    } catch (const DatabaseError&) {
    }
    compared.push_back(
        {{"table", table.display()}, {"source_rows", source_rows}, {"target_rows", target_rows}});
    if (source_rows != target_rows) mismatched.push_back(table.display());
  }
  const bool ok = mismatched.empty();
  // On any mismatch the source is made writable again, and the result reports aborted.
  if (!ok) src.set_read_only(false);
  return {{"status", ok ? "completed" : "aborted"},
          {"source_read_only", ok},
          {"active_sessions", active},
          {"tables", compared},
          {"mismatched_tables", mismatched}};
}

}  // namespace orvane::data
