/*
 * Starts a DMS replication task and watches it until the full load is done, reporting progress for
 * each table on every round. run chooses the start type from the task's current status, starts the
 * task, then loops: wait, then poll. poll reads the task and its table statistics, reports them,
 * and either returns whether the load is done or throws on a failure. A network error from one
 * round is retried until kPollAttempts rounds in a row have failed, while a ServiceError ends the
 * load at once.
 */
#include "data/dms/replication_load.h"

#include <thread>

#include "core/error.h"
#include "core/text.h"

namespace orvane::data::dms {

namespace {

// A transient failure of one look at the task does not end a load that may run for hours.
constexpr int kPollAttempts = 5;

// This is a linear search on schema and name. It returns null while DMS has no statistics for the
// table.
const aws::TableStatistics* find_stats(const std::vector<aws::TableStatistics>& stats,
                                       const TableName& table) {
  for (const auto& s : stats) {
    if (s.schema_name == table.schema && s.table_name == table.name) return &s;
  }
  return nullptr;
}

std::string task_error(const aws::ReplicationTask& task) {
  // For a stop reason "X" and a last failure "Y", this gives "X; last error: Y". With neither, it
  // gives "no reason given".
  std::string reason = task.stop_reason;
  if (!task.last_failure_message.empty())
    reason += (reason.empty() ? "" : "; ") + std::string("last error: ") + task.last_failure_message;
  return reason.empty() ? "no reason given" : reason;
}

}  // namespace

ReplicationLoad::ReplicationLoad(aws::DmsClient& client, progress::ProgressEmitter& emitter,
                                 double poll_seconds, Sleeper sleeper)
    : client_(client),
      emitter_(emitter),
      reporter_(emitter),
      poll_seconds_(poll_seconds),
      sleeper_(std::move(sleeper)) {}

void ReplicationLoad::wait() const {
  // An injected sleeper replaces the thread sleep and receives the same number of seconds.
  if (sleeper_) {
    sleeper_(poll_seconds_);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(poll_seconds_));
  }
}

std::vector<aws::TableStatistics> ReplicationLoad::run(const aws::ReplicationTask& task,
                                                       const std::vector<LoadTable>& tables) {
  aws::StartType type;
  // A ready task is started fresh. A stopped or failed task has its target reloaded. A running or
  // starting task is refused, and so is any other status.
  if (task.status == "ready") {
    type = aws::StartType::start_replication;
  } else if (task.status == "stopped" || task.status == "failed") {
    // The schema phase gave the target new, empty tables: everything is loaded again.
    type = aws::StartType::reload_target;
  } else if (task.status == "running" || task.status == "starting") {
    throw UsageError("the replication task " + task.identifier +
                     " is already running: stop it before migrating, or wait for it to end");
  } else {
    throw UsageError("the replication task " + task.identifier + " is " + task.status +
                     ", not ready to start: wait until it is ready");
  }
  emitter_.info("migrate", "Starting replication task " + task.identifier + " (" + task.migration_type + ")");
  client_.start_task(task.arn, type);

  std::vector<aws::TableStatistics> stats;
  // `failures` counts network failures in a row and is reset after each round that succeeds. With
  // kPollAttempts at 5, the fifth failure in a row is rethrown.
  int failures = 0;
  while (true) {
    // The wait comes first, so the first look at the task happens one poll interval after the
    // start.
    wait();
    try {
      if (poll(task.arn, task.migration_type, tables, stats)) break;
      failures = 0;
    } catch (const ServiceError&) {
      throw;
    } catch (const Error& e) {
      if (e.kind() != ErrorKind::network || ++failures >= kPollAttempts) throw;
      emitter_.warning("migrate", std::string("Could not read the task's state, trying again: ") + e.what());
    }
  }
  return stats;
}

bool ReplicationLoad::poll(const std::string& arn, const std::string& migration_type,
                           const std::vector<LoadTable>& tables, std::vector<aws::TableStatistics>& stats) {
  // When the statistics call is refused, `stats` keeps the previous round's values, and the report
  // uses those.
  const aws::ReplicationTask task = client_.describe_task(arn);
  try {
    stats = client_.table_statistics(arn);
  } catch (const ServiceError& e) {
    // A task that is still starting has no statistics yet.
    if (e.code() != "InvalidResourceStateFault" && e.code() != "ResourceNotFoundFault") throw;
  }
  report(tables, stats);

  std::vector<std::string> errored;
  for (const auto& t : tables) {
    const auto* s = find_stats(stats, t.table);
    // A table counts as failed if DMS marks it "Table error" or reports any error rows from its
    // full load.
    if (s && (s->table_state == "Table error" || s->full_load_error_rows > 0))
      errored.push_back(t.table.display());
  }
  // A failed task is reported before the tables that failed, so its reason comes first.
  if (task.status == "failed") throw Error("the replication task failed: " + task_error(task));
  if (!errored.empty()) {
    throw Error("DMS could not load " + text::join(errored, ", ") + ": " + task_error(task));
  }
  if (task.status == "stopped") {
    // A stopped task counts as done only for a full-load task whose stop reason contains
    // FULL_LOAD_ONLY_FINISHED. Any other stop is an error.
    if (migration_type == "full-load" &&
        task.stop_reason.find("FULL_LOAD_ONLY_FINISHED") != std::string::npos)
      return true;
    throw Error("the replication task stopped before the load finished: " + task_error(task));
  }
  if (task.status == "deleting" || task.status == "moving") {
    throw Error("the replication task is " + task.status + ": " + task_error(task));
  }
  // A change-capture task never stops on its own. It counts as done once the full load is at 100
  // %, no table is loading or queued, and every table reports "Table completed". The task is left
  // running.
  if (task.status == "running" && migration_type != "full-load" &&
      task.stats.full_load_progress_percent >= 100 && task.stats.tables_loading == 0 &&
      task.stats.tables_queued == 0) {
    for (const auto& t : tables) {
      const auto* s = find_stats(stats, t.table);
      if (!s || s->table_state != "Table completed") return false;
    }
    return true;
  }
  // Any other status, such as "starting", or a task still loading, means keep polling.
  return false;
}

void ReplicationLoad::report(const std::vector<LoadTable>& tables,
                             const std::vector<aws::TableStatistics>& stats) {
  // Each table's line carries the totals over all tables. A table with no statistics yet counts 0
  // copied rows.
  long long copied = 0, total = 0;
  for (const auto& t : tables) {
    const auto* s = find_stats(stats, t.table);
    copied += s ? s->full_load_rows : 0;
    total += t.source_rows;
  }
  for (const auto& t : tables) {
    if (const auto* s = find_stats(stats, t.table))
      reporter_.report(t.table.display(), s->full_load_rows, t.source_rows, copied, total);
  }
}

}  // namespace orvane::data::dms
