#pragma once
/// The self-healing migration engine: runs a database migration plan phase by phase.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/adapters/postgresql/adapter.h"
#include "data/engine/chunk_ledger.h"
#include "data/engine/migration_plan.h"
#include "data/engine/schema_dump.h"
#include "data/strategies.h"

namespace orvane::data {

/// State of the engine or of one chunk.
enum class MigrationStatus { pending, running, completed, failed, retrying, rolled_back };
/// "pending", "running", "completed", "failed", "retrying", "rolled_back".
std::string to_string(MigrationStatus status);

/// One piece of one table's data.
struct MigrationChunk {
  std::string chunk_id;  ///< "{table}_full" or "{table}_chunk_{i}"
  TableName table;
  KeyRange range;           ///< start_key / end_key of the chunk
  long long row_count = 0;  ///< planned rows: the table's count when whole, else the batch size
  MigrationStatus status = MigrationStatus::pending;
  int retry_count = 0;  ///< attempts of the retry pass
  std::optional<std::string> error;

  /// The table is copied whole in one transaction that empties the target table first.
  bool reload_whole = false;
  /// The target table was empty when the phase began: the first attempt may COPY straight in.
  bool direct_allowed = false;
  /// This chunk reads its range without the start key, which the previous chunk's inclusive end
  /// already covers.
  bool skip_start_key = false;
  int attempts = 0;            ///< every attempt, healing retries included
  long long rows_copied = 0;   ///< rows this chunk's attempts placed in the target
  long long bytes_copied = 0;  ///< COPY data its attempts moved
  /// Retries by failure class ("timeout", ...; "retry_pass" for the pass after the pool).
  std::map<std::string, int> retries;
  std::chrono::steady_clock::time_point started{}, ended{};  ///< first attempt's start, last end
  /// The rows the successful attempt read from the source (absent when they were transformed).
  std::optional<RowsDigest> read_digest;
};

/// Failure classes of the healing loop.
enum class ErrorClass { deadlock, connection_lost, timeout, resource_exhausted, data_corruption, unknown };
/// "deadlock", "connection_lost", "timeout", "resource_exhausted", "data_corruption", "unknown".
std::string to_string(ErrorClass error_class);
/// Classifies a failure by its lower-cased message: deadlock, then connection, timeout,
/// resource or memory, corrupt or integrity; anything else is unknown.
ErrorClass classify_error(const std::string& message);

/// Executes a plan's phases against a source and a target database. Each worker of the data
/// phase has its own source and target connection; the healing handlers act on the failing
/// worker's pair.
class MigrationEngine {
 public:
  /// Waits the given number of seconds; replaceable so tests need not wait.
  using Sleeper = std::function<void(double seconds)>;
  /// Called (under the engine's lock) after each chunk and while one streams: table, rows copied
  /// into that table so far, the table's row count, rows copied in the phase, rows planned.
  using ProgressCallback =
      std::function<void(const std::string& table, long long table_copied, long long table_total,
                         long long phase_copied, long long phase_total)>;

  /// Opens the source and target connections of the plan and loads its strategy. Throws on an
  /// unreachable server or an unknown strategy.
  explicit MigrationEngine(MigrationPlan plan, bool self_healing = true, int parallel_threads = 4);
  /// The same for a plan document, read with MigrationPlan::read (which throws on an incomplete
  /// plan or an unknown database type).
  explicit MigrationEngine(const Json& plan, bool self_healing = true, int parallel_threads = 4);
  ~MigrationEngine();
  MigrationEngine(const MigrationEngine&) = delete;
  MigrationEngine& operator=(const MigrationEngine&) = delete;

  /// Runs one phase, inside the healing loop when self-healing is on; returns the phase result map.
  Json execute_phase(const PlanPhase& phase);
  /// The same for a phase as a plan document holds it; an unknown type fails at once.
  Json execute_phase(const Json& phase);
  /// Runs `func`, classifying failures and healing them on connection pair `link` (0: the
  /// engine's own pair) with exponential back-off; rethrows the last failure.
  Json execute_with_healing(const std::function<Json()>& func, std::size_t link = 0,
                            const std::function<void(ErrorClass)>& on_retry = {});
  /// Per copied table: rows, chunks, failed chunks, retries by class, seconds (first chunk's
  /// start to last chunk's end), rows per second, bytes of COPY data and MB/s; over every data
  /// phase so far.
  Json table_summary() const;
  /// status, total_rows, migrated_rows, completed_chunks, failed_chunks, progress_percentage.
  Json get_progress() const;

  /// Per table of the data phases so far, the digest of the rows read from the source for it;
  /// a table with a failed or transformed chunk has none.
  std::map<TableName, RowsDigest> rows_read() const;

  /// The tables a data phase lists, resolved on the source, else every table of every user
  /// schema of the source.
  std::vector<TableName> tables_of(const PlanPhase& phase);
  std::vector<TableName> tables_of(const Json& phase);
  /// What the first data phase after this run's schema phase found when the plan lists its
  /// tables: tables of the source the plan does not name (copied all the same) and tables it
  /// names that the source no longer has.
  struct TableListChanges {
    std::vector<std::string> not_in_plan, gone_from_source;
    bool empty() const { return not_in_plan.empty() && gone_from_source.empty(); }
  };
  TableListChanges table_list_changes() const;
  /// Every table the data phases so far copied, in the order first copied.
  const std::vector<TableName>& copied() const { return copied_; }
  /// Whether a source session lost the run's snapshot (its exporting session ended): the tables
  /// read after that are not of one consistent state.
  bool snapshot_lost();
  /// Copied tables written to on the source since the copy's snapshot (by the server's
  /// statistics, which lag writes by up to a second); empty before any data phase.
  std::vector<std::string> tables_written_since_snapshot();
  /// Tables among `tables` that already hold rows on the target (display names).
  std::vector<std::string> target_tables_with_rows(const std::vector<TableName>& tables);

  /// Switches the source to read-only for new sessions, waits up to `wait` for its other active
  /// sessions to end, compares every copied table's row count on both sides and switches the
  /// source back when any differs. Returns status ("completed" or "aborted"), the tables with
  /// both counts, the mismatching tables and the sessions still active.
  Json cutover(std::chrono::milliseconds wait = std::chrono::seconds(30));

  /// Records finished steps and chunks in `ledger` (owned by the caller); when it resumes an
  /// earlier run, what that run finished is skipped and the rest is done again.
  void use_ledger(ChunkLedger* ledger) { ledger_ = ledger; }

  void set_sleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
  void set_progress_callback(ProgressCallback callback) { progress_callback_ = std::move(callback); }

  PostgreSQLAdapter& source() { return *links_.front().source; }
  PostgreSQLAdapter& target() { return *links_.front().target; }
  /// Connection pair of worker `link` (opened by the data phase).
  PostgreSQLAdapter& source(std::size_t link);
  PostgreSQLAdapter& target(std::size_t link);
  std::size_t link_count() const;
  /// Every connection pair opened so far (the engine's own first), e.g. to compare in parallel;
  /// a connection the server ended since (a restart) is opened again first.
  std::vector<std::pair<PostgreSQLAdapter*, PostgreSQLAdapter*>> connection_pairs();

  long long batch_size() const;
  int parallel_threads() const;
  int max_retries() const { return max_retries_; }
  const std::vector<MigrationChunk>& completed_chunks() const { return completed_chunks_; }
  const std::vector<MigrationChunk>& failed_chunks() const { return failed_chunks_; }
  MigrationStatus status() const { return status_; }

  /// SHA-256 hex of the canonical JSON text of the rows (each row's keys sorted).
  static std::string checksum(const std::vector<Row>& rows);

 private:
  struct Link {
    std::unique_ptr<PostgreSQLAdapter> source;
    std::unique_ptr<PostgreSQLAdapter> target;
  };

  bool handle_error(ErrorClass error_class, int retries, std::size_t link);
  Json migrate_schema();
  Json migrate_data(const PlanPhase& phase);
  Json migrate_indexes();
  Json migrate_constraints();
  Json migrate_sequences();
  /// The data phase's jobs: cut every table into chunks (and set the progress figures), queue
  /// the chunks an earlier run did not finish (largest first), run the worker pool over the queue,
  /// and give the chunks that failed one more pass each; returns those failing still.
  std::vector<MigrationChunk> cut_chunks(const std::vector<TableName>& tables);
  void queue_chunks(std::vector<MigrationChunk>& chunks);
  void run_workers();
  std::vector<MigrationChunk> retry_failed(std::vector<MigrationChunk> failed_now, std::size_t failed_before);
  /// The data phase's result: planned, migrated and copied rows, and the chunks that failed.
  Json data_phase_result(const std::vector<MigrationChunk>& chunks,
                         const std::vector<MigrationChunk>& failed_now) const;
  /// The table's chunks; `rows` receives its row count, counted once.
  std::vector<MigrationChunk> cut_table(const TableName& table, long long& rows);
  /// Source and target are different databases (by cluster identity and database oid).
  void refuse_same_database();
  /// Objects that cannot be copied, or that the target cannot hold, fail before anything moves.
  void check_copyable();
  void check_large_objects();
  void restore_post_data();
  void refresh_materialized_views();
  void migrate_chunk(MigrationChunk& chunk, std::size_t link);
  void verify_chunk(const MigrationChunk& chunk, std::size_t link, bool skipped_start_key);
  /// The target's rows with the keys of `source_rows`, a window read in key order.
  std::vector<Row> fetch_target_rows_like(const std::vector<Row>& source_rows, const TableName& table,
                                          std::size_t link);
  void worker_loop(std::size_t link);
  void ensure_link(std::size_t link);
  /// Counts a finished chunk (and reports progress); writes its ledger line unless an earlier
  /// run's ledger already holds it.
  void record_completed(MigrationChunk& chunk, bool already_in_ledger = false);
  void record_failed(MigrationChunk& chunk);
  /// Reports a chunk's rows streamed so far, before it finishes, so that a large table moves.
  void report_streamed(const MigrationChunk& chunk, long long rows);
  bool resuming() const { return ledger_ && ledger_->resuming(); }
  /// Whether the object of the source's catalogue entry exists on the target under the same name.
  bool on_target(const std::string& catalog, const std::string& oid);
  void sleep(double seconds) const;
  std::unique_ptr<PostgreSQLAdapter> open(const PlanSide& side, ConnectOptions options = {}) const;
  /// Source sessions read every row or fail (a policy never filters a copy silently), in the
  /// run's snapshot once the data phase took it.
  ConnectOptions source_options() const;
  /// Exports one snapshot of the source and moves every source session into it, so that all
  /// tables are read (and later counted) as one consistent state; once per run.
  void take_snapshot();
  /// A data phase's tables: `tables_of`, except that the first data phase after this run's schema
  /// phase copies every table of the source (noting how that differs from the plan's list).
  std::vector<TableName> tables_to_copy(const PlanPhase& phase);
  /// Fails, naming the table and the privilege needed, when a policy would filter what the
  /// source role reads of `tables`.
  void check_row_security(const std::vector<TableName>& tables);

  MigrationPlan plan_;
  bool self_healing_;
  int parallel_threads_;
  long long batch_size_;
  int max_retries_ = 3;
  double backoff_factor_ = 2.0;
  bool verify_chunks_ = false;

  mutable std::mutex lock_;  // lists, progress, batch size, thread count
  std::mutex links_lock_;    // growth of links_
  std::mutex queue_lock_;
  std::deque<MigrationChunk*> queue_;
  std::vector<MigrationChunk> completed_chunks_;
  std::vector<MigrationChunk> failed_chunks_;
  long long progress_ = 0;
  long long total_rows_ = 0;
  MigrationStatus status_ = MigrationStatus::pending;

  std::deque<Link> links_;  // deque: growing it never moves the pairs workers are using
  std::unique_ptr<BasicStrategy> strategy_;
  Sleeper sleeper_;
  ProgressCallback progress_callback_;
  std::vector<TableName> last_tables_;
  std::map<TableName, std::vector<std::string>> table_chunks_;  // each table's chunk ids, last cut
  std::unique_ptr<SchemaDump> schema_dump_;  // set once the schema phase restored the pre-data
  bool post_data_restored_ = false;
  ChunkLedger* ledger_ = nullptr;
  // The transaction that exported the run's snapshot, open while the engine lives.
  std::unique_ptr<PostgreSQLAdapter> snapshot_holder_;
  std::string snapshot_;
  std::map<TableName, long long> writes_at_snapshot_;
  mutable std::mutex changes_lock_;
  TableListChanges table_list_changes_;
  bool filled_after_schema_ = false;
  std::vector<TableName> copied_;
  // Per-phase progress figures for the callback.
  std::vector<std::pair<std::string, std::pair<long long, long long>>> table_progress_;
  long long phase_copied_ = 0;
};

}  // namespace orvane::data
