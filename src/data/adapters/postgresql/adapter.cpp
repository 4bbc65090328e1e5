#include "data/adapters/postgresql/adapter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "data/adapters/postgresql/adapter_support.h"
#include "db/libpq.h"

namespace orvane::data {

using namespace postgresql_detail;

KeyRange KeyRange::keys(std::string start, std::string end) {
  KeyRange r;
  r.form = Form::keys;
  r.start_key = std::move(start);
  r.end_key = std::move(end);
  return r;
}

KeyRange KeyRange::window(long long offset, long long count) {
  KeyRange r;
  r.form = Form::window;
  r.offset = offset;
  r.count = count;
  return r;
}

std::string constraint_type_name(const std::string& letter) {
  if (letter == "p") return "PRIMARY KEY";
  if (letter == "f") return "FOREIGN KEY";
  if (letter == "u") return "UNIQUE";
  if (letter == "c") return "CHECK";
  if (letter == "x") return "EXCLUDE";
  return letter;
}

namespace {

// Whether the user chose a connect timeout: in the connection string, or libpq's environment.
bool sets_connect_timeout(const std::string& connection_string) {
  const char* env = std::getenv("PGCONNECT_TIMEOUT");
  if (env && *env) return true;
  char* error = nullptr;
  PQconninfoOption* options = db::libpq().PQconninfoParse(connection_string.c_str(), &error);
  if (error) db::libpq().PQfreemem(error);
  if (!options) return false;  // libpq reports the bad string itself when connecting
  bool set = false;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (std::string_view(o->keyword) == "connect_timeout" && o->val && *o->val) set = true;
  }
  db::libpq().PQconninfoFree(options);
  return set;
}

// The statements that put a session into an exported snapshot. Snapshot names are the server's
// own (hex digits and dashes); anything else is refused rather than placed into SQL.
std::string snapshot_begin(const std::string& snapshot) {
  if (snapshot.empty() || snapshot.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos)
    throw DatabaseError("not a snapshot name: " + snapshot);
  return "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SET TRANSACTION SNAPSHOT '" + snapshot + "'";
}

// Line breaks and the tabs that indent libpq's continuation lines, as single spaces.
std::string one_line(const std::string& message) {
  std::string out;
  for (const char c : message) {
    const bool blank = c == '\n' || c == '\t' || c == '\r';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

PostgreSQLAdapter::PostgreSQLAdapter() = default;

PostgreSQLAdapter::~PostgreSQLAdapter() { disconnect(); }

PostgreSQLAdapter& PostgreSQLAdapter::connect(const std::string& connection_string, ConnectOptions options) {
  std::lock_guard guard(lock_);
  connection_.reset();
  connection_string_ = connection_string;
  options_ = options;
  try {
    // expand_dbname lets the first "dbname" carry a whole key-value string or URI; the keys after
    // it override that string's settings.
    auto conn = std::make_unique<db::PostgresConnection>(
        db::PostgresConnection::Parameters{
            {"dbname", connection_string},
            // An empty value leaves the string's own setting in force.
            {"connect_timeout",
             sets_connect_timeout(connection_string) ? "" : std::to_string(options.connect_timeout)}},
        true);
    // Server notices ("already exists, skipping") are not the user's concern.
    db::libpq().PQsetNoticeProcessor(
        conn->native(), [](void*, const char* message) { logger().debug(db::trim_message(message)); },
        nullptr);
    // Text forms must read back identically on the other side and compare equal in checksums,
    // so every session speaks the same dialect of dates, intervals and floats.
    std::string setup =
        "SET datestyle = 'ISO, YMD'; SET intervalstyle = 'postgres'; SET extra_float_digits = 3;"
        " SET bytea_output = 'hex'; SET client_encoding = 'UTF8'";
    if (options.read_only) setup += "; SET default_transaction_read_only = on";
    if (options.all_rows) setup += "; SET row_security = off";
    conn->exec_script(setup);
    if (!options_.snapshot.empty()) enter_snapshot(*conn);
    const auto version = conn->exec("SELECT version()");
    version_ = version.rows.empty() ? std::nullopt : version.rows[0][0];
    connection_ = std::move(conn);
  } catch (const DatabaseError& e) {
    // The caller reports the failure once; libpq's lines ("failed: refused\n\tIs the server
    // running ...") become one.
    const std::string message = one_line(e.what());
    logger().debug("Failed to connect to PostgreSQL: " + message);
    throw DatabaseError(message, e.sqlstate());
  } catch (const std::exception& e) {
    logger().debug(std::string("Failed to connect to PostgreSQL: ") + e.what());
    throw;
  }
  logger().info("Connected to PostgreSQL: " + version_.value_or(""));
  return *this;
}

void PostgreSQLAdapter::disconnect() {
  std::lock_guard guard(lock_);
  connection_.reset();
}

void PostgreSQLAdapter::reconnect() {
  std::lock_guard guard(lock_);
  disconnect();
  if (!connection_string_) throw DatabaseError("cannot reconnect: no connection was opened before");
  connect(*connection_string_, options_);
}

bool PostgreSQLAdapter::is_connected() const { return connection_ && connection_->ok(); }

void PostgreSQLAdapter::read_in_snapshot(const std::string& snapshot) {
  std::lock_guard guard(lock_);
  require_connection();
  if (!options_.snapshot.empty() && db::libpq().PQtransactionStatus(connection_->native()) != PQTRANS_IDLE)
    connection_->exec_script("ROLLBACK");
  options_.snapshot = snapshot;
  if (!snapshot.empty()) enter_snapshot(*connection_);
}

void PostgreSQLAdapter::enter_snapshot(db::PostgresConnection& conn) {
  try {
    conn.exec_script(snapshot_begin(options_.snapshot));
  } catch (const DatabaseError& e) {
    // The exporting transaction is gone (the server ended its sessions): the rest of the copy
    // reads the source as it is, and says so.
    if (std::string(e.what()).find("snapshot") == std::string::npos || !conn.ok()) throw;
    conn.exec_script("ROLLBACK");
    logger().warning(std::string("Reading without the copy's snapshot: ") + e.what());
    options_.snapshot.clear();
    lost_snapshot_ = true;
  }
}

void PostgreSQLAdapter::keep_snapshot() {
  if (options_.snapshot.empty() || !connection_) return;
  const auto status = db::libpq().PQtransactionStatus(connection_->native());
  if (status == PQTRANS_INTRANS || status == PQTRANS_UNKNOWN) return;
  if (status == PQTRANS_INERROR) connection_->exec_script("ROLLBACK");
  enter_snapshot(*connection_);
}

PGconn* PostgreSQLAdapter::require_connection() {
  if (!connection_) throw DatabaseError("no connection to the database is open");
  return connection_->native();
}

std::string PostgreSQLAdapter::server_version() {
  auto result = execute_query("SHOW server_version");
  return result.rows.empty() ? "" : result.rows[0][0].value_or("");
}

QueryResult PostgreSQLAdapter::run_locked(const std::string& query, const std::vector<Value>& params) {
  require_connection();
  keep_snapshot();
  return connection_->exec(query, params);
}

QueryResult PostgreSQLAdapter::execute_query(const std::string& query, const std::vector<Value>& params,
                                             double timeout) {
  std::lock_guard guard(lock_);
  if (timeout != 0) {
    run_locked("SELECT set_config('statement_timeout', $1, false)",
               {std::to_string(static_cast<long long>(timeout * 1000))});
  }
  return run_locked(query, params);
}

}  // namespace orvane::data
