// The PostgreSQL adapter: operational probes of the server and the session.
#include <algorithm>
#include <optional>
#include <set>

#include "core/error.h"
#include "core/text.h"
#include "data/adapters/postgresql/adapter.h"
#include "data/adapters/postgresql/adapter_support.h"
#include "db/libpq.h"

namespace orvane::data {

using namespace postgresql_detail;

// Both statements run under one hold of the lock, so the database whose name is read is the one
// altered. The setting is a database default, which PostgreSQL applies to sessions as they start.
void PostgreSQLAdapter::set_read_only(bool read_only) {
  std::lock_guard guard(lock_);
  auto name = run_locked("SELECT current_database()", {});
  run_locked("ALTER DATABASE " + quote_identifier(name.rows.at(0).at(0).value_or("")) +
                 " SET default_transaction_read_only = " + (read_only ? "TRUE" : "FALSE"),
             {});
}

// Reads this session's value of the setting. Only the exact value "on" means read-only; an empty
// result or any other value reports read-write.
std::string PostgreSQLAdapter::get_read_write_status() {
  auto result = execute_query("SHOW default_transaction_read_only");
  return (!result.rows.empty() && result.rows[0][0].value_or("") == "on") ? "read-only" : "read-write";
}

// Counts non-idle backends of the current database, including this session, which is active while
// it runs the query. With two other busy clients the result is 3. A non-numeric cell makes stoll
// throw.
long long PostgreSQLAdapter::get_active_connections() {
  auto result = execute_query(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state <> 'idle'");
  return std::stoll(result.rows.at(0).at(0).value_or("0"));
}

// Leaves out this session's own pid and every backend that is not a client backend, such as
// background workers, so two other busy clients give 2.
long long PostgreSQLAdapter::get_other_active_connections() {
  auto result = execute_query(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state <> 'idle'"
      " AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
  return std::stoll(result.rows.at(0).at(0).value_or("0"));
}

// txid_current gives the current transaction an id if it has none yet. A NULL cell is returned as
// an empty optional, the same as no row.
std::optional<std::string> PostgreSQLAdapter::get_last_transaction_id() {
  auto result = execute_query("SELECT txid_current()");
  if (result.rows.empty()) return std::nullopt;
  return result.rows[0][0];
}

// Saves statement_timeout, runs the probe with a 5-second limit and then restores the saved value.
// A failed probe is swallowed so that the restore still runs, and any failure in the save or the
// restore makes the result false.
bool PostgreSQLAdapter::health_check() {
  try {
    std::lock_guard guard(lock_);
    auto previous = run_locked("SELECT current_setting('statement_timeout')", {});
    const std::string saved = previous.rows.at(0).at(0).value_or("0");
    bool healthy = false;
    try {
      healthy = !execute_query("SELECT 1", {}, 5).rows.empty();
    } catch (...) {
    }
    // The probe's 5-second limit must not outlive it: it would cancel long chunk copies.
    run_locked("SELECT set_config('statement_timeout', $1, false)", {saved});
    return healthy;
  } catch (...) {
    return false;
  }
}

// pg_last_xact_replay_timestamp is NULL on a server that is not replaying, and that case gives
// 0.0, the same as an error. The value is in seconds.
double PostgreSQLAdapter::get_replication_lag() {
  try {
    auto result =
        execute_query("SELECT EXTRACT(EPOCH FROM (now() - pg_last_xact_replay_timestamp())) as lag");
    if (result.rows.empty() || !result.rows[0][0]) return 0.0;
    return std::stod(*result.rows[0][0]);
  } catch (...) {
    return 0.0;
  }
}

// This is the plain mean of the per-statement means, not weighted by calls: a 10 ms statement
// called 1000 times and a 100 ms statement called once give 55. An error, for example when
// pg_stat_statements is absent, gives 0.0.
double PostgreSQLAdapter::get_avg_response_time() {
  try {
    auto result = execute_query(
        "SELECT AVG(total_exec_time / calls) as avg_time FROM pg_stat_statements WHERE calls > 0");
    if (result.rows.empty() || !result.rows[0][0]) return 0.0;
    return std::stod(*result.rows[0][0]);
  } catch (...) {
    return 0.0;
  }
}

// Unlike the replication and response-time probes, get_active_connections does not catch its
// errors, so a failure there propagates out of this call.
Json PostgreSQLAdapter::get_performance_metrics() {
  return {{"avg_response_time", get_avg_response_time()},
          {"active_connections", get_active_connections()},
          {"error_rate", get_error_rate()},
          {"success_rate", get_success_rate()}};
}

// now() is the start time of the current transaction, not the wall-clock time of the call.
std::optional<std::string> PostgreSQLAdapter::get_latest_transaction_timestamp() {
  auto result = execute_query("SELECT now() as timestamp");
  if (result.rows.empty()) return std::nullopt;
  return result.rows[0][0];
}

// Counts senders in the streaming state, so this is true only while this server streams to at
// least one standby.
bool PostgreSQLAdapter::is_replication_active() {
  auto result = execute_query("SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'");
  return std::stoll(result.rows.at(0).at(0).value_or("0")) > 0;
}

// The lock guards connection_; with no connection the result is 0.
int PostgreSQLAdapter::backend_pid() {
  std::lock_guard guard(lock_);
  return connection_ ? db::libpq().PQbackendPID(connection_->native()) : 0;
}

}  // namespace orvane::data
