#include "data/adapters/postgresql/adapter.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"

namespace orvane::data {
namespace {

using db::drain;
using db::result_message;
using db::throw_result_error;
using db::trim_message;

const Logger& logger() { return get_logger("data.adapters.postgresql"); }

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

Json nullable_text(const Value& v) { return v ? Json(*v) : Json(nullptr); }

Json nullable_int(const Value& v) { return v ? Json(std::stoll(*v)) : Json(nullptr); }

bool parse_int64(const std::string& text, long long& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

std::string join_quoted(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += quote_identifier(names[i]);
  }
  return out;
}

std::string placeholders(std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += "$" + std::to_string(from + i);
  }
  return out;
}

const std::string& required_text(const Json& record, const char* key) {
  if (!record.contains(key) || !record[key].is_string()) {
    throw Error(std::string("record has no text member '") + key + "'", ErrorKind::usage);
  }
  return record[key].get_ref<const std::string&>();
}

long long json_integer(const Json& value, long long fallback) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number()) return static_cast<long long>(value.get<double>());
  if (value.is_string()) {
    long long parsed = 0;
    if (parse_int64(value.get<std::string>(), parsed)) return parsed;
  }
  return fallback;
}

}  // namespace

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
            {"connect_timeout", options.connect_timeout ? std::to_string(*options.connect_timeout) : ""}},
        true);
    // Server notices ("already exists, skipping") are not the user's concern.
    PQsetNoticeProcessor(
        conn->native(), [](void*, const char* message) { logger().debug(db::trim_message(message)); },
        nullptr);
    // Text forms must read back identically on the other side and compare equal in checksums,
    // so every session speaks the same dialect of dates, intervals and floats.
    std::string setup =
        "SET datestyle = 'ISO, YMD'; SET intervalstyle = 'postgres'; SET extra_float_digits = 3;"
        " SET bytea_output = 'hex'; SET client_encoding = 'UTF8'";
    if (options.read_only) setup += "; SET default_transaction_read_only = on";
    conn->exec_script(setup);
    const auto version = conn->exec("SELECT version()");
    version_ = version.rows.empty() ? std::nullopt : version.rows[0][0];
    connection_ = std::move(conn);
  } catch (const std::exception& e) {
    logger().error(std::string("Failed to connect to PostgreSQL: ") + e.what());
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

// ---- catalogue -------------------------------------------------------------------------------

Json PostgreSQLAdapter::get_schema() {
  Json schema = {{"tables", Json::object()},
                 {"views", Json::object()},
                 {"indexes", Json::object()},
                 {"constraints", Json::object()},
                 {"sequences", Json::object()}};
  auto tables = execute_query(
      "SELECT t.table_name, t.table_schema, obj_description(c.oid) as comment\n"
      "FROM information_schema.tables t\n"
      "JOIN pg_class c ON c.relname = t.table_name\n"
      "  AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = t.table_schema)\n"
      "WHERE t.table_schema NOT IN ('pg_catalog', 'information_schema')\n"
      "  AND t.table_type = 'BASE TABLE'\n"
      "ORDER BY t.table_schema, t.table_name");
  for (std::size_t i = 0; i < tables.rows.size(); ++i) {
    const TableName table(tables.at(i, "table_schema").value_or(""), tables.at(i, "table_name").value_or(""));
    schema["tables"][table.display()] = {{"schema", nullable_text(tables.at(i, "table_schema"))},
                                         {"comment", nullable_text(tables.at(i, "comment"))},
                                         {"columns", table_columns(table)},
                                         {"indexes", table_indexes(table)},
                                         {"constraints", table_constraints(table)}};
  }
  return schema;
}

Json PostgreSQLAdapter::table_columns(const TableName& table) {
  auto result = execute_query(
      "SELECT column_name, data_type, character_maximum_length, numeric_precision,\n"
      "       numeric_scale, is_nullable, column_default,\n"
      "       col_description(pgc.oid, a.attnum) as comment,\n"
      "       format_type(a.atttypid, a.atttypmod) as full_type\n"
      "FROM information_schema.columns c\n"
      "JOIN pg_class pgc ON pgc.relname = c.table_name\n"
      "  AND pgc.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = c.table_schema)\n"
      "JOIN pg_attribute a ON a.attrelid = pgc.oid AND a.attname = c.column_name\n"
      "WHERE pgc.oid = $1::regclass\n"
      "ORDER BY ordinal_position",
      {table.sql()});
  Json columns = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    columns.push_back({{"name", nullable_text(result.at(i, "column_name"))},
                       {"type", nullable_text(result.at(i, "data_type"))},
                       {"length", nullable_int(result.at(i, "character_maximum_length"))},
                       {"precision", nullable_int(result.at(i, "numeric_precision"))},
                       {"scale", nullable_int(result.at(i, "numeric_scale"))},
                       {"nullable", result.at(i, "is_nullable").value_or("") == "YES"},
                       {"default", nullable_text(result.at(i, "column_default"))},
                       {"comment", nullable_text(result.at(i, "comment"))},
                       {"full_type", nullable_text(result.at(i, "full_type"))}});
  }
  return columns;
}

Json PostgreSQLAdapter::table_indexes(const TableName& table) {
  // array_position keeps each index's columns in key order.
  auto result = execute_query(
      "SELECT i.relname as index_name, a.attname as column_name,\n"
      "       ix.indisunique as is_unique, ix.indisprimary as is_primary\n"
      "FROM pg_index ix\n"
      "JOIN pg_class t ON t.oid = ix.indrelid\n"
      "JOIN pg_class i ON i.oid = ix.indexrelid\n"
      "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = ANY(ix.indkey)\n"
      "WHERE t.oid = $1::regclass\n"
      "ORDER BY i.relname, array_position(ix.indkey::int2[], a.attnum)",
      {table.sql()});
  Json indexes = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    const std::string name = result.at(i, "index_name").value_or("");
    Json* record = nullptr;
    for (auto& existing : indexes) {
      if (existing["name"] == name) record = &existing;
    }
    if (!record) {
      indexes.push_back({{"name", name},
                         {"columns", Json::array()},
                         {"unique", result.at(i, "is_unique").value_or("") == "t"},
                         {"primary", result.at(i, "is_primary").value_or("") == "t"}});
      record = &indexes.back();
    }
    (*record)["columns"].push_back(result.at(i, "column_name").value_or(""));
  }
  return indexes;
}

Json PostgreSQLAdapter::table_constraints(const TableName& table) {
  auto result = execute_query(
      "SELECT con.conname as constraint_name, con.contype as constraint_type,\n"
      "       pg_get_constraintdef(con.oid) as definition\n"
      "FROM pg_constraint con\n"
      "JOIN pg_class t ON t.oid = con.conrelid\n"
      "WHERE t.oid = $1::regclass",
      {table.sql()});
  Json constraints = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    constraints.push_back({{"name", nullable_text(result.at(i, "constraint_name"))},
                           {"type", constraint_type_name(result.at(i, "constraint_type").value_or(""))},
                           {"definition", nullable_text(result.at(i, "definition"))}});
  }
  return constraints;
}

std::vector<std::string> PostgreSQLAdapter::get_tables() {
  auto result = execute_query(
      "SELECT table_name FROM information_schema.tables\n"
      "WHERE table_schema = 'public' AND table_type = 'BASE TABLE'");
  std::vector<std::string> tables;
  for (const auto& row : result.rows) tables.push_back(row[0].value_or(""));
  return tables;
}

std::vector<TableName> PostgreSQLAdapter::get_all_tables() {
  auto result =
      execute_query(std::string("SELECT n.nspname, c.relname\n"
                                "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
                                "WHERE c.relkind = 'r' AND ") +
                    kUserSchemaCondition + " AND " + kNotExtensionMember + " ORDER BY n.nspname, c.relname");
  std::vector<TableName> tables;
  for (const auto& row : result.rows) tables.emplace_back(row[0].value_or(""), row[1].value_or(""));
  return tables;
}

TableName PostgreSQLAdapter::resolve_table(const std::string& text) {
  const auto all = get_all_tables();
  auto find = [&](const std::string& schema, const std::string& name) {
    return std::find(all.begin(), all.end(), TableName(schema, name)) != all.end();
  };
  if (find("public", text)) return TableName(text);
  if (const auto dot = text.find('.'); dot != std::string::npos) {
    TableName qualified(text.substr(0, dot), text.substr(dot + 1));
    if (find(qualified.schema, qualified.name)) return qualified;
  }
  std::vector<TableName> matches;
  for (const auto& table : all) {
    if (table.name == text) matches.push_back(table);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) throw NotFoundError("the source has no table " + text);
  throw UsageError("the table name " + text + " is in several schemas; write it as schema.name");
}

long long PostgreSQLAdapter::get_row_count(const TableName& table) {
  auto result = execute_query("SELECT count(*) FROM " + table.sql());
  return std::stoll(result.rows.at(0).at(0).value_or("0"));
}

std::vector<std::string> PostgreSQLAdapter::get_primary_key_columns(const TableName& table) {
  // Ordered by the key's own column order so that chunking and continuation are deterministic.
  auto result = execute_query(
      "SELECT a.attname\n"
      "FROM pg_index i\n"
      "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey)\n"
      "WHERE i.indrelid = $1::regclass AND i.indisprimary\n"
      "ORDER BY array_position(i.indkey::int2[], a.attnum)",
      {table.sql()});
  std::vector<std::string> columns;
  for (const auto& row : result.rows) columns.push_back(row[0].value_or(""));
  return columns;
}

std::optional<std::string> PostgreSQLAdapter::get_primary_key(const TableName& table) {
  auto columns = get_primary_key_columns(table);
  if (columns.empty()) return std::nullopt;
  return columns.front();
}

Json PostgreSQLAdapter::get_indexes() {
  auto result = execute_query(
      "SELECT schemaname, tablename, indexname, indexdef\n"
      "FROM pg_indexes WHERE schemaname = 'public'");
  Json indexes = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    indexes.push_back({{"schema", nullable_text(result.at(i, "schemaname"))},
                       {"table", nullable_text(result.at(i, "tablename"))},
                       {"name", nullable_text(result.at(i, "indexname"))},
                       {"definition", nullable_text(result.at(i, "indexdef"))}});
  }
  return indexes;
}

Json PostgreSQLAdapter::get_constraints() {
  auto result = execute_query(
      "SELECT n.nspname as schema, t.relname as table, con.conname as name,\n"
      "       con.contype as type, pg_get_constraintdef(con.oid) as definition\n"
      "FROM pg_constraint con\n"
      "JOIN pg_class t ON t.oid = con.conrelid\n"
      "JOIN pg_namespace n ON n.oid = t.relnamespace\n"
      "WHERE n.nspname = 'public'");
  Json constraints = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    constraints.push_back({{"schema", nullable_text(result.at(i, "schema"))},
                           {"table", nullable_text(result.at(i, "table"))},
                           {"name", nullable_text(result.at(i, "name"))},
                           {"type", constraint_type_name(result.at(i, "type").value_or(""))},
                           {"definition", nullable_text(result.at(i, "definition"))}});
  }
  return constraints;
}

Json PostgreSQLAdapter::get_sequences() {
  // pg_sequences carries the cache size and the current value, which information_schema lacks.
  auto result = execute_query(
      "SELECT schemaname, sequencename, start_value, increment_by, max_value, min_value,\n"
      "       cache_size, cycle, last_value\n"
      "FROM pg_sequences WHERE schemaname NOT IN ('pg_catalog', 'information_schema')");
  Json sequences = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    sequences.push_back({{"schema", nullable_text(result.at(i, "schemaname"))},
                         {"name", nullable_text(result.at(i, "sequencename"))},
                         {"start", nullable_int(result.at(i, "start_value"))},
                         {"increment", nullable_int(result.at(i, "increment_by"))},
                         {"max", nullable_int(result.at(i, "max_value"))},
                         {"min", nullable_int(result.at(i, "min_value"))},
                         {"cache", nullable_int(result.at(i, "cache_size"))},
                         {"cycle", result.at(i, "cycle").value_or("") == "t"},
                         {"last_value", nullable_int(result.at(i, "last_value"))}});
  }
  return sequences;
}

std::vector<std::string> PostgreSQLAdapter::get_tables_with_timestamps() {
  auto result = execute_query(
      "SELECT DISTINCT table_name FROM information_schema.columns\n"
      "WHERE table_schema = 'public'\n"
      "  AND column_name IN ('updated_at', 'modified_at', 'last_modified')");
  std::vector<std::string> tables;
  for (const auto& row : result.rows) tables.push_back(row[0].value_or(""));
  return tables;
}

std::vector<ColumnType> PostgreSQLAdapter::get_column_types(const TableName& table) {
  auto result = execute_query(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attgenerated <> ''\n"
      "FROM pg_attribute a\n"
      "WHERE a.attrelid = $1::regclass AND a.attnum > 0 AND NOT a.attisdropped\n"
      "ORDER BY a.attnum",
      {table.sql()});
  std::vector<ColumnType> columns;
  for (const auto& row : result.rows) {
    columns.push_back({row[0].value_or(""), row[1].value_or(""), row[2].value_or("") == "t"});
  }
  return columns;
}

bool PostgreSQLAdapter::has_table(const TableName& table) {
  return execute_query("SELECT to_regclass($1) IS NOT NULL", {table.sql()}).rows.at(0).at(0) == "t";
}

bool PostgreSQLAdapter::is_empty(const TableName& table) {
  auto result = execute_query("SELECT NOT EXISTS (SELECT 1 FROM " + table.sql() + ")");
  return result.rows.at(0).at(0).value_or("") == "t";
}

// ---- chunked reads ---------------------------------------------------------------------------

std::vector<KeyRange> PostgreSQLAdapter::get_key_ranges(const TableName& table, const std::string& key_column,
                                                        long long chunk_count) {
  chunk_count = std::max(1LL, chunk_count);
  const std::string key = quote_identifier(key_column);
  // Ordering rather than min()/max(): uuid and other key types have a btree order but no min().
  const std::string from = " FROM " + table.sql() + " WHERE " + key + " IS NOT NULL ORDER BY " + key;
  auto bounds =
      execute_query("SELECT lo::text, hi::text, pg_typeof(lo)::text FROM (SELECT (SELECT " + key + from +
                    " LIMIT 1) AS lo, (SELECT " + key + from + " DESC LIMIT 1) AS hi) bounds");
  const auto& row = bounds.rows.at(0);
  if (!row[0] || !row[1]) return {KeyRange::whole_table()};
  const std::string type = row[2].value_or("");
  long long low = 0, high = 0;
  if ((type == "smallint" || type == "integer" || type == "bigint") && parse_int64(*row[0], low) &&
      parse_int64(*row[1], high)) {
    // 128-bit arithmetic: max - min of a bigint key can exceed the 64-bit range.
    const __int128 width = (static_cast<__int128>(high) - low) / chunk_count;
    std::vector<KeyRange> ranges;
    for (long long i = 0; i < chunk_count; ++i) {
      const auto start = static_cast<long long>(low + i * width);
      const auto end = i == chunk_count - 1 ? high : static_cast<long long>(low + (i + 1) * width);
      ranges.push_back(KeyRange::keys(std::to_string(start), std::to_string(end)));
    }
    return ranges;
  }
  const long long total = get_row_count(table);
  const long long size = total / chunk_count;
  std::vector<KeyRange> ranges;
  for (long long i = 0; i < chunk_count; ++i) {
    ranges.push_back(
        KeyRange::window(i * size, i == chunk_count - 1 ? total - (chunk_count - 1) * size : size));
  }
  return ranges;
}

std::vector<Row> PostgreSQLAdapter::fetch_chunk(const TableName& table, const KeyRange& range,
                                                long long batch_size) {
  batch_size = std::max(1LL, batch_size);
  const auto key_columns = get_primary_key_columns(table);
  const std::string from = " FROM " + table.sql();
  std::vector<Row> rows;
  if (key_columns.empty()) {
    // Without a key there is nothing to continue from, so the table is read in one statement.
    return execute_query("SELECT *" + from).as_rows();
  }
  const std::string order = " ORDER BY " + join_quoted(key_columns);
  if (range.form == KeyRange::Form::window) {
    long long offset = range.offset;
    long long remaining = range.count;
    while (remaining > 0) {
      const long long limit = std::min(batch_size, remaining);
      auto batch = execute_query("SELECT *" + from + order + " OFFSET $1 LIMIT $2",
                                 {std::to_string(offset), std::to_string(limit)})
                       .as_rows();
      const auto got = static_cast<long long>(batch.size());
      std::move(batch.begin(), batch.end(), std::back_inserter(rows));
      if (got < limit) break;
      offset += got;
      remaining -= got;
    }
    return rows;
  }
  // Key ranges and whole tables are read by keyset continuation on the complete primary key, so
  // a composite key never loses the rows that share the last value of its first column.
  std::vector<std::string> conditions;
  std::vector<Value> base_params;
  if (range.form == KeyRange::Form::keys) {
    const std::string key = quote_identifier(key_columns.front());
    conditions.push_back(key + " >= $1 AND " + key + " <= $2");
    base_params = {range.start_key, range.end_key};
  }
  std::optional<std::vector<Value>> last_key;
  while (true) {
    std::vector<std::string> where = conditions;
    std::vector<Value> params = base_params;
    if (last_key) {
      where.push_back("(" + join_quoted(key_columns) + ") > (" +
                      placeholders(params.size() + 1, key_columns.size()) + ")");
      params.insert(params.end(), last_key->begin(), last_key->end());
    }
    std::string sql = "SELECT *" + from;
    for (std::size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
    sql += order + " LIMIT " + std::to_string(batch_size);
    auto result = execute_query(sql, params);
    const auto got = static_cast<long long>(result.rows.size());
    if (got > 0) {
      std::vector<Value> key_values;
      for (const auto& column : key_columns)
        key_values.push_back(result.rows.back().at(result.column(column)));
      last_key = std::move(key_values);
    }
    auto batch = result.as_rows();
    std::move(batch.begin(), batch.end(), std::back_inserter(rows));
    if (got < batch_size) break;
  }
  return rows;
}

void PostgreSQLAdapter::insert_batch(const TableName& table, const std::vector<Row>& data) {
  if (data.empty()) return;
  std::vector<std::string> columns;
  for (const auto& [name, value] : data.front()) columns.push_back(name);
  const std::string sql = "INSERT INTO " + table.sql() + " (" + join_quoted(columns) + ") VALUES (" +
                          placeholders(1, columns.size()) + ") ON CONFLICT DO NOTHING";
  constexpr std::size_t kRowsPerRoundTrip = 1000;

  std::lock_guard guard(lock_);
  PGconn* conn = require_connection();
  if (!PQenterPipelineMode(conn)) throw DatabaseError(trim_message(PQerrorMessage(conn)));
  std::optional<DatabaseError> failure;
  auto leave_pipeline = [&] {
    drain(conn);
    PQexitPipelineMode(conn);
  };
  auto check_send = [&](int ok) {
    if (!ok) throw DatabaseError(trim_message(PQerrorMessage(conn)));
  };
  try {
    check_send(PQsendPrepare(conn, "", sql.c_str(), static_cast<int>(columns.size()), nullptr));
    check_send(PQpipelineSync(conn));
    std::size_t pending_syncs = 1;
    // Reads answers until only `keep` groups are still outstanding; the first failure is kept.
    auto collect = [&](std::size_t keep) {
      while (pending_syncs > keep) {
        PGresult* raw = PQgetResult(conn);
        if (!raw) {
          if (PQstatus(conn) != CONNECTION_OK) throw DatabaseError(trim_message(PQerrorMessage(conn)));
          continue;
        }
        ResultPtr result(raw);
        const auto status = PQresultStatus(raw);
        if (status == PGRES_PIPELINE_SYNC) {
          --pending_syncs;
        } else if (status == PGRES_FATAL_ERROR && !failure) {
          const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
          failure.emplace(result_message(raw), state ? state : "");
        }
      }
    };
    std::vector<const char*> values(columns.size());
    for (std::size_t start = 0; start < data.size() && !failure; start += kRowsPerRoundTrip) {
      const std::size_t end = std::min(data.size(), start + kRowsPerRoundTrip);
      for (std::size_t r = start; r < end; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
          const Value& v = row_value(data[r], columns[c]);
          values[c] = v ? v->c_str() : nullptr;
        }
        check_send(PQsendQueryPrepared(conn, "", static_cast<int>(columns.size()), values.data(), nullptr,
                                       nullptr, 0));
      }
      check_send(PQpipelineSync(conn));
      ++pending_syncs;
      // Collect the previous group's answers while the server works on this one.
      collect(1);
    }
    collect(0);
  } catch (...) {
    leave_pipeline();
    throw;
  }
  PQexitPipelineMode(conn);
  if (failure) throw *failure;
}

void PostgreSQLAdapter::insert(const TableName& table, const Row& data) { insert_batch(table, {data}); }

std::string PostgreSQLAdapter::literal(const std::string& value) {
  PGconn* conn = require_connection();
  char* escaped = PQescapeLiteral(conn, value.c_str(), value.size());
  if (!escaped) throw DatabaseError(trim_message(PQerrorMessage(conn)));
  std::string out(escaped);
  PQfreemem(escaped);
  return out;
}

std::string PostgreSQLAdapter::select_range_sql(const TableName& table,
                                                const std::vector<std::string>& columns,
                                                const KeyRange& range, bool exclude_start) {
  // COPY takes no bound parameters, so the range's key values are written as literals escaped
  // by libpq; they come from the database itself and are never interpreted as SQL.
  std::string sql = "SELECT " + join_quoted(columns) + " FROM " + table.sql();
  if (range.form == KeyRange::Form::whole) return sql;
  const auto key_columns = get_primary_key_columns(table);
  if (key_columns.empty()) return sql;
  if (range.form == KeyRange::Form::keys) {
    const std::string key = quote_identifier(key_columns.front());
    sql += " WHERE " + key + (exclude_start ? " > " : " >= ") + literal(range.start_key) + " AND " + key +
           " <= " + literal(range.end_key);
    return sql;
  }
  sql += " ORDER BY " + join_quoted(key_columns) + " OFFSET " + std::to_string(range.offset) + " LIMIT " +
         std::to_string(range.count);
  return sql;
}

CopyShape PostgreSQLAdapter::copy_shape(PostgreSQLAdapter& target, const TableName& table) {
  const auto source_columns = get_column_types(table);
  const auto target_columns = target.get_column_types(table);
  CopyShape shape;
  std::vector<ColumnType> copied_source, copied_target;
  for (const auto& column : source_columns) {
    if (column.generated) continue;
    shape.columns.push_back(column.name);
    copied_source.push_back(column);
  }
  if (shape.columns.empty()) throw DatabaseError("table " + table.display() + " has no columns to copy");
  for (const auto& c : target_columns) {
    if (std::find(shape.columns.begin(), shape.columns.end(), c.name) != shape.columns.end())
      copied_target.push_back(c);
  }
  std::sort(copied_source.begin(), copied_source.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::sort(copied_target.begin(), copied_target.end(), [](auto& a, auto& b) { return a.name < b.name; });
  shape.binary = copied_source == copied_target;
  return shape;
}

RowsDigest PostgreSQLAdapter::digest_rows(const TableName& table, const CopyShape& shape,
                                          const std::string& where) {
  std::lock_guard guard(lock_);
  PGconn* conn = require_connection();
  const std::string sql = "COPY (SELECT " + join_quoted(shape.columns) + " FROM " + table.sql() +
                          (where.empty() ? "" : " WHERE " + where) + ") TO STDOUT" +
                          (shape.binary ? " (FORMAT binary)" : "");
  RowDigester digester(shape.binary);
  ResultPtr out(PQexec(conn, sql.c_str()));
  if (PQresultStatus(out.get()) != PGRES_COPY_OUT) {
    const std::string message = result_message(out.get());
    drain(conn);
    throw DatabaseError(message.empty() ? trim_message(PQerrorMessage(conn)) : message);
  }
  while (true) {
    char* buffer = nullptr;
    const int n = PQgetCopyData(conn, &buffer, 0);
    if (n == -1) break;
    if (n == -2) {
      const std::string message = trim_message(PQerrorMessage(conn));
      drain(conn);
      throw DatabaseError(message);
    }
    try {
      digester.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    } catch (...) {
      PQfreemem(buffer);
      drain(conn);
      throw;
    }
    PQfreemem(buffer);
  }
  ResultPtr done(PQgetResult(conn));
  if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
    std::string message = done ? result_message(done.get()) : "";
    if (message.empty()) message = trim_message(PQerrorMessage(conn));
    drain(conn);
    throw DatabaseError(message);
  }
  drain(conn);
  return digester.result();
}

CopyResult PostgreSQLAdapter::copy_rows(PostgreSQLAdapter& target, const TableName& table,
                                        const KeyRange& range, CopyMode mode, bool exclude_start,
                                        RowsDigest* read) {
  std::scoped_lock guard(lock_, target.lock_);
  PGconn* src = require_connection();
  PGconn* dst = target.require_connection();

  const CopyShape shape = copy_shape(target, table);
  const std::vector<std::string>& names = shape.columns;
  const bool binary = shape.binary;

  const std::string column_list = " (" + join_quoted(names) + ")";
  const std::string stage = quote_identifier("orvane_stage");
  std::string destination = table.sql();
  bool in_transaction = false;
  auto target_exec = [&](const std::string& sql) { return target.run_locked(sql, {}); };
  try {
    bool freeze = false;
    if (mode == CopyMode::skip_conflicts) {
      target_exec("BEGIN");
      in_transaction = true;
      target_exec("CREATE TEMP TABLE " + stage + " (LIKE " + table.sql() + ") ON COMMIT DROP");
      destination = stage;
    } else if (mode == CopyMode::replace) {
      target_exec("BEGIN");
      in_transaction = true;
      // TRUNCATE is refused on a table other tables reference; DELETE empties it as well.
      const bool referenced =
          target
              .run_locked("SELECT EXISTS (SELECT 1 FROM pg_constraint WHERE confrelid = $1::regclass)",
                          {table.sql()})
              .rows.at(0)
              .at(0) == "t";
      target_exec((referenced ? "DELETE FROM " : "TRUNCATE ONLY ") + table.sql());
      // Rows copied into a table emptied in this transaction may be written frozen: no later
      // vacuum has to visit them.
      freeze = !referenced;
    }
    std::vector<std::string> copy_options;
    if (binary) copy_options.push_back("FORMAT binary");
    if (freeze) copy_options.push_back("FREEZE");
    const std::string format = copy_options.empty() ? "" : " (" + text::join(copy_options, ", ") + ")";
    ResultPtr in(PQexec(dst, ("COPY " + destination + column_list + " FROM STDIN" + format).c_str()));
    if (PQresultStatus(in.get()) != PGRES_COPY_IN) throw_result_error(dst, in.get());

    // A failed source read ends the target's COPY with an error, so nothing of it is kept.
    auto fail_source = [&](std::string message) {
      if (message.empty()) message = trim_message(PQerrorMessage(src));
      drain(src);
      PQputCopyEnd(dst, "source read failed");
      drain(dst);
      throw DatabaseError(message);
    };
    const std::string select = select_range_sql(table, names, range, exclude_start);
    ResultPtr out(PQexec(
        src, ("COPY (" + select + ") TO STDOUT" + std::string(binary ? " (FORMAT binary)" : "")).c_str()));
    if (PQresultStatus(out.get()) != PGRES_COPY_OUT) fail_source(result_message(out.get()));
    long long bytes = 0;
    std::optional<RowDigester> digester;
    if (read) digester.emplace(binary);
    while (true) {
      char* buffer = nullptr;
      const int n = PQgetCopyData(src, &buffer, 0);
      if (n > 0) bytes += n;
      if (n == -1) break;
      if (n == -2) fail_source("");
      if (digester && n > 0) {
        try {
          digester->feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        } catch (const std::exception& e) {
          PQfreemem(buffer);
          fail_source(e.what());
        }
      }
      const int ok = PQputCopyData(dst, buffer, n);
      PQfreemem(buffer);
      if (ok != 1) {
        const std::string message = trim_message(PQerrorMessage(dst));
        drain(src);
        throw DatabaseError(message);
      }
    }
    CopyResult copied;
    copied.bytes = bytes;
    copied.binary = binary;
    {
      ResultPtr done(PQgetResult(src));
      if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) fail_source(done ? result_message(done.get()) : "");
      const char* tuples = PQcmdTuples(done.get());
      copied.rows_read = (tuples && *tuples) ? std::stoll(tuples) : 0;
      drain(src);
    }
    if (PQputCopyEnd(dst, nullptr) != 1) throw DatabaseError(trim_message(PQerrorMessage(dst)));
    {
      ResultPtr done(PQgetResult(dst));
      if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
        std::string message = done ? result_message(done.get()) : "";
        if (message.empty()) message = trim_message(PQerrorMessage(dst));
        drain(dst);
        throw DatabaseError(message);
      }
      const char* tuples = PQcmdTuples(done.get());
      copied.rows_written = (tuples && *tuples) ? std::stoll(tuples) : 0;
      drain(dst);
    }
    if (mode == CopyMode::skip_conflicts) {
      auto inserted =
          target_exec("INSERT INTO " + table.sql() + column_list + " OVERRIDING SYSTEM VALUE SELECT " +
                      join_quoted(names) + " FROM " + stage + " ON CONFLICT DO NOTHING");
      copied.rows_written = inserted.affected;
    }
    if (in_transaction) {
      target_exec("COMMIT");
      in_transaction = false;
    }
    if (digester) *read = digester->result();
    return copied;
  } catch (...) {
    if (in_transaction && PQstatus(dst) == CONNECTION_OK) {
      drain(dst);
      ResultPtr rollback(PQexec(dst, "ROLLBACK"));
    }
    throw;
  }
}

// ---- structure -------------------------------------------------------------------------------

bool PostgreSQLAdapter::create_index(const Json& index) {
  const std::string& name = required_text(index, "name");
  std::lock_guard guard(lock_);
  auto existing = run_locked(
      "SELECT 1 FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid\n"
      "WHERE i.relname = $1 AND ix.indisprimary\n"
      "  AND i.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = $2)",
      {name, index.value("schema", std::string("public"))});
  if (!existing.rows.empty()) return false;
  run_locked(required_text(index, "definition"), {});
  return true;
}

void PostgreSQLAdapter::create_constraint(const Json& constraint) {
  execute_query("ALTER TABLE " + quote_identifier(required_text(constraint, "table")) + " ADD CONSTRAINT " +
                quote_identifier(required_text(constraint, "name")) + " " +
                required_text(constraint, "definition"));
}

bool PostgreSQLAdapter::has_constraint(const TableName& table, const std::string& name) {
  auto result = execute_query("SELECT 1 FROM pg_constraint WHERE conrelid = $1::regclass AND conname = $2",
                              {table.sql(), name});
  return !result.rows.empty();
}

void PostgreSQLAdapter::create_sequence(const Json& sequence) {
  const std::string name = quote_identifier(sequence.value("schema", std::string("public"))) + "." +
                           quote_identifier(required_text(sequence, "name"));
  const long long start = json_integer(sequence.value("start", Json(1)), 1);
  const long long increment = json_integer(sequence.value("increment", Json(1)), 1);
  const bool cycle = sequence.value("cycle", false);
  const std::string options = " INCREMENT BY " + std::to_string(increment) + (cycle ? " CYCLE" : " NO CYCLE");
  std::lock_guard guard(lock_);
  run_locked("CREATE SEQUENCE IF NOT EXISTS " + name + options + " START WITH " + std::to_string(start), {});
  // The sequence may already exist, created with a table whose default draws from it.
  run_locked("ALTER SEQUENCE " + name + options + " START WITH " + std::to_string(start), {});
  // Without this the target hands out values the copied rows already use.
  if (sequence.contains("last_value") && !sequence["last_value"].is_null()) {
    run_locked("SELECT setval($1::regclass, $2, true)",
               {name, std::to_string(json_integer(sequence["last_value"], start))});
  }
}

int PostgreSQLAdapter::apply_schema(const Json& schema) {
  if (!schema.contains("tables") || !schema["tables"].is_object()) return 0;
  const Json& tables = schema["tables"];
  std::lock_guard guard(lock_);
  for (const auto& [table_name, table] : tables.items()) {
    const std::string schema_name = table.value("schema", Json("public")).is_string()
                                        ? table.value("schema", std::string("public"))
                                        : std::string("public");
    const std::string qualified = quote_identifier(schema_name) + "." + quote_identifier(table_name);
    run_locked("CREATE SCHEMA IF NOT EXISTS " + quote_identifier(schema_name), {});
    std::vector<std::string> definitions;
    for (const auto& column : table.value("columns", Json::array())) {
      std::string type = column.contains("full_type") && column["full_type"].is_string()
                             ? column["full_type"].get<std::string>()
                             : column.value("type", std::string("text"));
      std::string definition = quote_identifier(column.value("name", std::string())) + " " + type;
      if (column.contains("default") && column["default"].is_string()) {
        const std::string def = column["default"].get<std::string>();
        // A serial column's default draws from its sequence, which must exist before the table;
        // the sequence phase later sets its options and current value.
        const std::string prefix = "nextval('";
        const std::string suffix = "'::regclass)";
        if (def.rfind(prefix, 0) == 0 && def.size() > prefix.size() + suffix.size() &&
            def.compare(def.size() - suffix.size(), suffix.size(), suffix) == 0) {
          std::string regclass_text = def.substr(prefix.size(), def.size() - prefix.size() - suffix.size());
          regclass_text = [&] {
            std::string out;
            for (std::size_t i = 0; i < regclass_text.size(); ++i) {
              out += regclass_text[i];
              if (regclass_text[i] == '\'' && i + 1 < regclass_text.size() && regclass_text[i + 1] == '\'')
                ++i;
            }
            return out;
          }();
          auto parts = run_locked("SELECT unnest(parse_ident($1))", {regclass_text});
          std::string sequence_name;
          for (std::size_t i = 0; i < parts.rows.size(); ++i) {
            if (i) sequence_name += ".";
            sequence_name += quote_identifier(parts.rows[i][0].value_or(""));
          }
          if (parts.rows.size() == 1) sequence_name = quote_identifier(schema_name) + "." + sequence_name;
          run_locked("CREATE SEQUENCE IF NOT EXISTS " + sequence_name, {});
        }
        definition += " DEFAULT " + def;
      }
      if (!column.value("nullable", true)) definition += " NOT NULL";
      definitions.push_back(std::move(definition));
    }
    for (const auto& constraint : table.value("constraints", Json::array())) {
      if (constraint.value("type", std::string()) == "PRIMARY KEY" && constraint.contains("definition")) {
        definitions.push_back("CONSTRAINT " + quote_identifier(constraint.value("name", std::string())) +
                              " " + constraint["definition"].get<std::string>());
      }
    }
    std::string sql = "CREATE TABLE IF NOT EXISTS " + qualified + " (";
    for (std::size_t i = 0; i < definitions.size(); ++i) sql += (i ? ", " : "") + definitions[i];
    run_locked(sql + ")", {});
  }
  return static_cast<int>(tables.size());
}

// ---- row access ------------------------------------------------------------------------------

std::optional<Row> PostgreSQLAdapter::get_row(const TableName& table, const std::string& key) {
  auto pk = get_primary_key(table);
  if (!pk) return std::nullopt;
  auto rows = execute_query(
                  "SELECT * FROM " + table.sql() + " WHERE " + quote_identifier(*pk) + " = $1 LIMIT 1", {key})
                  .as_rows();
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

void PostgreSQLAdapter::update(const TableName& table, const std::string& key, const Row& data) {
  auto pk = get_primary_key(table);
  if (!pk) throw DatabaseError("No primary key found for table " + table.display());
  std::vector<std::string> sets;
  std::vector<Value> params;
  for (const auto& [column, value] : data) {
    if (column == *pk) continue;
    params.push_back(value);
    sets.push_back(quote_identifier(column) + " = $" + std::to_string(params.size()));
  }
  if (sets.empty()) return;
  params.push_back(key);
  std::string sql = "UPDATE " + table.sql() + " SET ";
  for (std::size_t i = 0; i < sets.size(); ++i) sql += (i ? ", " : "") + sets[i];
  execute_query(sql + " WHERE " + quote_identifier(*pk) + " = $" + std::to_string(params.size()), params);
}

void PostgreSQLAdapter::delete_row(const TableName& table, const std::string& key) {
  auto pk = get_primary_key(table);
  if (!pk) throw DatabaseError("No primary key found for table " + table.display());
  execute_query("DELETE FROM " + table.sql() + " WHERE " + quote_identifier(*pk) + " = $1", {key});
}

// ---- probes ----------------------------------------------------------------------------------

void PostgreSQLAdapter::set_read_only(bool read_only) {
  std::lock_guard guard(lock_);
  auto name = run_locked("SELECT current_database()", {});
  run_locked("ALTER DATABASE " + quote_identifier(name.rows.at(0).at(0).value_or("")) +
                 " SET default_transaction_read_only = " + (read_only ? "TRUE" : "FALSE"),
             {});
}

std::string PostgreSQLAdapter::get_read_write_status() {
  auto result = execute_query("SHOW default_transaction_read_only");
  return (!result.rows.empty() && result.rows[0][0].value_or("") == "on") ? "read-only" : "read-write";
}

long long PostgreSQLAdapter::get_active_connections() {
  auto result = execute_query(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state <> 'idle'");
  return std::stoll(result.rows.at(0).at(0).value_or("0"));
}

long long PostgreSQLAdapter::get_other_active_connections() {
  auto result = execute_query(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state <> 'idle'"
      " AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
  return std::stoll(result.rows.at(0).at(0).value_or("0"));
}

std::optional<std::string> PostgreSQLAdapter::get_last_transaction_id() {
  auto result = execute_query("SELECT txid_current()");
  if (result.rows.empty()) return std::nullopt;
  return result.rows[0][0];
}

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

Json PostgreSQLAdapter::get_performance_metrics() {
  return {{"avg_response_time", get_avg_response_time()},
          {"active_connections", get_active_connections()},
          {"error_rate", get_error_rate()},
          {"success_rate", get_success_rate()}};
}

std::optional<std::string> PostgreSQLAdapter::get_latest_transaction_timestamp() {
  auto result = execute_query("SELECT now() as timestamp");
  if (result.rows.empty()) return std::nullopt;
  return result.rows[0][0];
}

bool PostgreSQLAdapter::is_replication_active() {
  auto result = execute_query("SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'");
  return std::stoll(result.rows.at(0).at(0).value_or("0")) > 0;
}

int PostgreSQLAdapter::backend_pid() {
  std::lock_guard guard(lock_);
  return connection_ ? PQbackendPID(connection_->native()) : 0;
}

}  // namespace orvane::data
