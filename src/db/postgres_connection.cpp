/*
 * Wraps one libpq connection and copies each statement's result into a QueryResult. exec and
 * exec_script check the result status and route failures through throw_result_error, which prefers
 * the server's primary message and attaches the SQLSTATE. ResultPtr clears each PGresult, also
 * when an exception leaves the scope. drain is for callers that stop partway through a command, so
 * that the connection can run the next one.
 */
#include "db/postgres_connection.h"

#include <memory>

#include "core/error.h"
#include "db/libpq.h"

namespace orvane::db {
namespace {

// A static NULL, so that row_value can return a reference that stays valid for a column the row
// lacks.
const Value kNull;

struct ResultDeleter {
  void operator()(PGresult* r) const { libpq().PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// Only a row-returning status copies column names and text values; any other status records just
// the affected count, where PQcmdTuples gives "3" for an UPDATE of three rows and an empty string
// for commands without a count, which becomes 0.
QueryResult to_query_result(PGresult* result) {
  QueryResult out;
  if (libpq().PQresultStatus(result) == PGRES_TUPLES_OK) {
    out.has_rows = true;
    const int fields = libpq().PQnfields(result);
    const int rows = libpq().PQntuples(result);
    out.columns.reserve(fields);
    for (int f = 0; f < fields; ++f) out.columns.emplace_back(libpq().PQfname(result, f));
    out.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
      std::vector<Value> values;
      values.reserve(fields);
      for (int f = 0; f < fields; ++f) {
        // PQgetisnull is what tells NULL from an empty string, since PQgetvalue returns "" for
        // both.
        if (libpq().PQgetisnull(result, r, f)) {
          values.emplace_back(std::nullopt);
        } else {
          values.emplace_back(
              std::string(libpq().PQgetvalue(result, r, f), libpq().PQgetlength(result, r, f)));
        }
      }
      out.rows.push_back(std::move(values));
    }
  } else {
    const char* tuples = libpq().PQcmdTuples(result);
    out.affected = (tuples && *tuples) ? std::stoll(tuples) : 0;
  }
  return out;
}

}  // namespace

// A linear search in which the first column of that name wins when names repeat.
const Value& row_value(const Row& row, const std::string& column) {
  for (const auto& [name, value] : row) {
    if (name == column) return value;
  }
  return kNull;
}

// The first column of that name wins when names repeat.
std::size_t QueryResult::column(const std::string& name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == name) return i;
  }
  throw Error("result has no column " + name);
}

// rows.at checks the row number and throws std::out_of_range when it is past the end.
const Value& QueryResult::at(std::size_t row, const std::string& name) const {
  return rows.at(row).at(column(name));
}

std::vector<Row> QueryResult::as_rows() const {
  std::vector<Row> out;
  out.reserve(rows.size());
  for (const auto& values : rows) {
    Row row;
    row.reserve(columns.size());
    // Relies on each row holding one value per column, as to_query_result builds them.
    for (std::size_t i = 0; i < columns.size(); ++i) row.emplace_back(columns[i], values[i]);
    out.push_back(std::move(row));
  }
  return out;
}

// Each double quote is doubled: a"b becomes "a""b".
std::string quote_identifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string trim_message(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

std::string result_message(const PGresult* result) {
  if (!result) return "";
  // The primary field has no severity prefix and no context lines; errors that libpq raises itself
  // lack it, so the full message is trimmed instead.
  if (const char* primary = libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) return primary;
  return trim_message(libpq().PQresultErrorMessage(result));
}

void throw_result_error(PGconn* conn, const PGresult* result) {
  std::string message = result_message(result);
  // A null result (no memory, or a lost connection) yields an empty message, so the connection's
  // own message is used.
  if (message.empty()) message = libpq().PQerrorMessage(conn);
  const char* state = result ? libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  throw DatabaseError(trim_message(message), state ? state : "");
}

void drain(PGconn* conn) {
  // PQgetResult returns null once the current command is finished, which ends the loop.
  while (PGresult* r = libpq().PQgetResult(conn)) {
    const auto status = libpq().PQresultStatus(r);
    libpq().PQclear(r);
    if (status == PGRES_COPY_OUT) {
      char* buffer = nullptr;
      while (libpq().PQgetCopyData(conn, &buffer, 0) > 0) libpq().PQfreemem(buffer);
    } else if (status == PGRES_COPY_IN) {
      // Ending the copy with an error message makes the server fail the COPY; if even that cannot
      // be sent, draining stops.
      if (libpq().PQputCopyEnd(conn, "copy abandoned") != 1) break;
    }
    // On a broken connection the loop stops instead of waiting for results that will not arrive.
    if (libpq().PQstatus(conn) == CONNECTION_BAD) break;
  }
}

// Empty values are skipped and both arrays end with null, as PQconnectdbParams requires; the
// pointers stay valid because `parameters` outlives the call.
PostgresConnection::PostgresConnection(const Parameters& parameters, bool expand_dbname) {
  std::vector<const char*> keys, values;
  for (const auto& [key, value] : parameters) {
    if (value.empty()) continue;
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = libpq().PQconnectdbParams(keys.data(), values.data(), expand_dbname ? 1 : 0);
  // A null handle means libpq could not allocate one; any other failure returns a handle whose
  // status is checked, and that handle is freed before throwing.
  if (!conn_) throw DatabaseError("out of memory allocating a connection");
  if (libpq().PQstatus(conn_) != CONNECTION_OK) {
    const std::string message = trim_message(libpq().PQerrorMessage(conn_));
    libpq().PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseError(message);
  }
}

PostgresConnection::~PostgresConnection() {
  if (conn_) libpq().PQfinish(conn_);
}

bool PostgresConnection::ok() const { return conn_ && libpq().PQstatus(conn_) == CONNECTION_OK; }

QueryResult PostgresConnection::exec(const std::string& sql, const std::vector<Value>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  // nullopt becomes a null pointer, which libpq sends as SQL NULL; the null types, lengths and
  // formats pass everything as text.
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  ResultPtr result(libpq().PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                        values.data(), nullptr, nullptr, 0));
  const auto status = libpq().PQresultStatus(result.get());
  // A null result reads as PGRES_FATAL_ERROR, so it also reaches throw_result_error.
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw_result_error(conn_, result.get());
  return to_query_result(result.get());
}

void PostgresConnection::exec_script(const std::string& sql) {
  // With several statements, PQexec returns only the last one's result, so only that result's
  // status is checked.
  ResultPtr result(libpq().PQexec(conn_, sql.c_str()));
  const auto status = libpq().PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw_result_error(conn_, result.get());
}

}  // namespace orvane::db
