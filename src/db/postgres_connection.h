#pragma once
/// One libpq connection and the result shapes the suite reads from it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace orvane::db {

/// One column value in PostgreSQL's text form; absent means SQL NULL.
using Value = std::optional<std::string>;

/// One row: column names and values in column order.
using Row = std::vector<std::pair<std::string, Value>>;

/// The value of `column` in `row`, or NULL when the row has no such column.
const Value& row_value(const Row& row, const std::string& column);

/// Rows of a statement, readable by column name and by position.
struct QueryResult {
  bool has_rows = false;             ///< the statement yields rows (else `affected` counts)
  std::vector<std::string> columns;  ///< column names in result order
  std::vector<std::vector<Value>> rows;
  long long affected = 0;  ///< rows affected by a statement without a result set

  /// Column index by name; throws Error when the result has no such column.
  std::size_t column(const std::string& name) const;
  /// Value by row number and column name.
  const Value& at(std::size_t row, const std::string& name) const;
  /// The rows as row maps.
  std::vector<Row> as_rows() const;
};

/// A SQL identifier in double quotes, embedded double quotes doubled.
std::string quote_identifier(const std::string& name);

/// Message text without trailing newlines and spaces.
std::string trim_message(std::string message);
/// The server's own message of a failed result (without "ERROR:" and context lines); failures
/// libpq detects itself carry libpq's message.
std::string result_message(const PGresult* result);
/// Throws DatabaseError with the result's message (or the connection's) and its SQLSTATE.
[[noreturn]] void throw_result_error(PGconn* conn, const PGresult* result);
/// Reads what libpq still holds for the current command so the connection is usable again; a
/// COPY in progress is read to its end (outgoing) or ended with an error (incoming).
void drain(PGconn* conn);

/// Owns one open connection; closed when destroyed.
class PostgresConnection {
 public:
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  /// Connects with keyword/value parameters (empty values are left out). With `expand_dbname`
  /// the first "dbname" may carry a whole key=value string or URI, and later keys override it.
  /// Throws DatabaseError with libpq's message when the server cannot be reached or refuses.
  PostgresConnection(const Parameters& parameters, bool expand_dbname);
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  PGconn* native() const { return conn_; }
  /// Whether the connection is still usable.
  bool ok() const;

  /// Runs exactly one statement with bound parameters (the extended protocol, so no text can
  /// smuggle in a second statement). Throws DatabaseError with the server's message.
  QueryResult exec(const std::string& sql, const std::vector<Value>& params = {});
  /// Runs trusted text that may hold several statements (session set-up, restore scripts).
  void exec_script(const std::string& sql);

 private:
  PGconn* conn_ = nullptr;
};

}  // namespace orvane::db
