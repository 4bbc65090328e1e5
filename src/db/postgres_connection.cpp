#include "db/postgres_connection.h"

#include <libpq-fe.h>

#include <memory>

#include "core/error.h"

namespace orvane::db {
namespace {

const Value kNull;

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

QueryResult to_query_result(PGresult* result) {
  QueryResult out;
  if (PQresultStatus(result) == PGRES_TUPLES_OK) {
    out.has_rows = true;
    const int fields = PQnfields(result);
    const int rows = PQntuples(result);
    out.columns.reserve(fields);
    for (int f = 0; f < fields; ++f) out.columns.emplace_back(PQfname(result, f));
    out.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
      std::vector<Value> values;
      values.reserve(fields);
      for (int f = 0; f < fields; ++f) {
        if (PQgetisnull(result, r, f)) {
          values.emplace_back(std::nullopt);
        } else {
          values.emplace_back(std::string(PQgetvalue(result, r, f), PQgetlength(result, r, f)));
        }
      }
      out.rows.push_back(std::move(values));
    }
  } else {
    const char* tuples = PQcmdTuples(result);
    out.affected = (tuples && *tuples) ? std::stoll(tuples) : 0;
  }
  return out;
}

}  // namespace

const Value& row_value(const Row& row, const std::string& column) {
  for (const auto& [name, value] : row) {
    if (name == column) return value;
  }
  return kNull;
}

std::size_t QueryResult::column(const std::string& name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == name) return i;
  }
  throw Error("result has no column " + name);
}

const Value& QueryResult::at(std::size_t row, const std::string& name) const {
  return rows.at(row).at(column(name));
}

std::vector<Row> QueryResult::as_rows() const {
  std::vector<Row> out;
  out.reserve(rows.size());
  for (const auto& values : rows) {
    Row row;
    row.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) row.emplace_back(columns[i], values[i]);
    out.push_back(std::move(row));
  }
  return out;
}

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
  if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) return primary;
  return trim_message(PQresultErrorMessage(result));
}

void throw_result_error(PGconn* conn, const PGresult* result) {
  std::string message = result_message(result);
  if (message.empty()) message = PQerrorMessage(conn);
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  throw DatabaseError(trim_message(message), state ? state : "");
}

void drain(PGconn* conn) {
  while (PGresult* r = PQgetResult(conn)) {
    const auto status = PQresultStatus(r);
    PQclear(r);
    if (status == PGRES_COPY_OUT) {
      char* buffer = nullptr;
      while (PQgetCopyData(conn, &buffer, 0) > 0) PQfreemem(buffer);
    } else if (status == PGRES_COPY_IN) {
      if (PQputCopyEnd(conn, "copy abandoned") != 1) break;
    }
    if (PQstatus(conn) == CONNECTION_BAD) break;
  }
}

PostgresConnection::PostgresConnection(const Parameters& parameters, bool expand_dbname) {
  std::vector<const char*> keys, values;
  for (const auto& [key, value] : parameters) {
    if (value.empty()) continue;
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keys.data(), values.data(), expand_dbname ? 1 : 0);
  if (!conn_) throw DatabaseError("out of memory allocating a connection");
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string message = trim_message(PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseError(message);
  }
}

PostgresConnection::~PostgresConnection() {
  if (conn_) PQfinish(conn_);
}

bool PostgresConnection::ok() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

QueryResult PostgresConnection::exec(const std::string& sql, const std::vector<Value>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  ResultPtr result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                nullptr, nullptr, 0));
  const auto status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw_result_error(conn_, result.get());
  return to_query_result(result.get());
}

void PostgresConnection::exec_script(const std::string& sql) {
  ResultPtr result(PQexec(conn_, sql.c_str()));
  const auto status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw_result_error(conn_, result.get());
}

}  // namespace orvane::db
