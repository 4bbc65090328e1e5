/*
 * Reads catalogue metadata from a PostgreSQL or MySQL/MariaDB database and shapes it into tables
 * with columns, foreign-key relationships, indexes, statistics and per-schema table counts.
 * SafeDatabaseScanner picks the backend from the URL scheme at construction. scan_metadata opens
 * one connection, validates and runs each named query of that backend's list, and files the rows
 * into RawMetadata; _process_metadata then reads each field under either backend's column label.
 * The two connection classes turn driver text into JSON numbers, booleans and datetimes by column
 * type. A failing query is logged and skipped, so a scan can return partial metadata.
 */
#include "zelkora/analyzers/database_scanner.h"

#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <memory>

#include "core/log.h"
#include "core/text.h"
#include "db/libpq.h"
#include "db/mysql_connection.h"
#include "db/postgres_connection.h"
#include "zelkora/models/analysis.h"

namespace orvane::zelkora {
namespace {

const Logger& logger() { return get_logger("zelkora.database_scanner"); }

// Sent to both drivers as the client's application name.
constexpr const char* kApplicationName = "zelkora_metadata_scanner";

// The whole text must parse: empty text, trailing characters or out-of-range values give nullopt,
// so "42" → 42 but "42a" → nullopt.
std::optional<long long> to_integer(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Unsigned columns parse as unsigned long long, so values above the signed maximum stay numbers;
// unparseable text is returned as text instead of failing.
Json number_or_text(std::string_view text, bool is_unsigned = false) {
  if (is_unsigned) {
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) return value;
  } else if (auto value = to_integer(text)) {
    return *value;
  }
  return std::string(text);
}

// Requires non-empty text consumed to its end by strtod; e.g. "1.5" → 1.5, while "1.5x" stays
// text.
Json float_or_text(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end && *end == '\0' && !text.empty()) return value;
  return text;
}

// A parsed value is re-emitted in its to_text form; anything parse_datetime_value rejects passes
// through unchanged.
Json datetime_or_text(const std::string& text) {
  if (auto value = parse_datetime_value(text)) return value->to_text();
  return text;
}

// ---- PostgreSQL ----

class PostgresConnection final : public CatalogConnection {
 public:
  // statement_timeout takes milliseconds, hence × 1000, widened to long long before multiplying;
  // the port defaults to 5432 when the URL has none.
  PostgresConnection(const DatabaseUrl& url, int timeout_seconds) : password_(url.password) {
    const std::string options =
        "-c statement_timeout=" + std::to_string(static_cast<long long>(timeout_seconds) * 1000);
    // expand_dbname off: the database name is a name, never a connection string of its own.
    try {
      conn_ = std::make_unique<db::PostgresConnection>(
          db::PostgresConnection::Parameters{{"host", url.host},
                                             {"port", std::to_string(url.port.value_or(5432))},
                                             {"dbname", url.database},
                                             {"user", url.user},
                                             {"password", url.password},
                                             {"connect_timeout", std::to_string(timeout_seconds)},
                                             {"options", options},
                                             {"application_name", kApplicationName},
                                             {"client_encoding", "UTF8"}},
          false);
    } catch (const DatabaseError& e) {
      // Connection errors are rethrown after without_secret strips the password from the driver's
      // message.
      throw DatabaseError(db::without_secret(e.what(), password_));
    }
    // Every catalogue query below runs in a read-only transaction; without that, no scan.
    fetch("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY;");
  }

  // A null result is treated as a fatal error reported with the connection's message. Both
  // row-returning and command results count as success, the latter giving an empty array, as for
  // the SET in the constructor. The result is cleared on the error path and the success path.
  Json fetch(std::string_view sql) override {
    const db::LibpqFunctions& pq = db::libpq();
    PGconn* conn = conn_->native();
    PGresult* result = pq.PQexec(conn, std::string(sql).c_str());
    const auto status = result ? pq.PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      const std::string reason = result ? pq.PQresultErrorMessage(result) : pq.PQerrorMessage(conn);
      const char* state = result ? pq.PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
      const std::string sqlstate = state ? state : "";
      pq.PQclear(result);
      throw DatabaseError(db::without_secret(reason, password_), sqlstate);
    }
    Json rows = Json::array();
    const int fields = pq.PQnfields(result);
    for (int r = 0; r < pq.PQntuples(result); ++r) {
      Json row = Json::object();
      for (int f = 0; f < fields; ++f) {
        // Rows are keyed by column name, so two result columns with the same name keep only the
        // later value.
        row[pq.PQfname(result, f)] = pq.PQgetisnull(result, r, f)
                                         ? Json(nullptr)
                                         : convert(pq.PQftype(result, f), pq.PQgetvalue(result, r, f));
      }
      rows.push_back(std::move(row));
    }
    pq.PQclear(result);
    return rows;
  }

 private:
  // Type OIDs from pg_type; other types (numeric, names, text) arrive as text.
  static Json convert(Oid type, const std::string& value) {
    switch (type) {
      // Only the text "t" yields true; any other text yields false.
      case 16:
        return value == "t";
      case 20:
      case 21:
      case 23:
      case 26:
        return number_or_text(value);
      case 700:
      case 701:
        return float_or_text(value);
      case 1082:
      case 1114:
      case 1184:
        return datetime_or_text(value);
      default:
        return value;
    }
  }

  std::unique_ptr<db::PostgresConnection> conn_;
  std::string password_;
};

// ---- MySQL / MariaDB ----

class MysqlConnection final : public CatalogConnection {
 public:
  // Unlike the PostgreSQL connection, a failure to make the session read-only is only logged at
  // debug level, and the connection is used anyway.
  MysqlConnection(const DatabaseUrl& url, int timeout_seconds)
      : conn_(url, timeout_seconds, kApplicationName) {
    try {
      fetch("SET SESSION TRANSACTION READ ONLY;");
    } catch (const DatabaseError& e) {
      logger().debug("Session stays writable: " + std::string(e.what()));
    }
  }

  Json fetch(std::string_view sql) override {
    const db::MysqlResult result = conn_.query(sql);
    Json rows = Json::array();
    for (const auto& values : result.rows) {
      Json row = Json::object();
      for (std::size_t f = 0; f < result.fields.size(); ++f) {
        // An absent value in the row becomes JSON null; otherwise it is converted by the column's
        // type.
        row[result.fields[f].name] = values[f] ? convert(result.fields[f], *values[f]) : Json(nullptr);
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  static Json convert(const db::MysqlField& field, const std::string& value) {
    switch (static_cast<enum_field_types>(field.type)) {
      case MYSQL_TYPE_TINY:
      case MYSQL_TYPE_SHORT:
      case MYSQL_TYPE_LONG:
      case MYSQL_TYPE_INT24:
      case MYSQL_TYPE_LONGLONG:
      case MYSQL_TYPE_YEAR:
        // The field's unsigned flag is passed on so that unsigned integer columns parse into
        // unsigned numbers.
        return number_or_text(value, field.is_unsigned);
      case MYSQL_TYPE_FLOAT:
      case MYSQL_TYPE_DOUBLE:
        return float_or_text(value);
      case MYSQL_TYPE_DATE:
      case MYSQL_TYPE_DATETIME:
      case MYSQL_TYPE_TIMESTAMP:
        return datetime_or_text(value);
      default:
        return value;
    }
  }

  db::MysqlConnection conn_;
};

// ---- processing ----

// A field under its PostgreSQL label, else under its MySQL label; null counts as missing.
const Json* field(const Json& row, const char* postgres_label, const char* mysql_label) {
  for (const char* label : {postgres_label, mysql_label}) {
    if (!label) continue;
    auto it = row.find(label);
    if (it != row.end() && !it->is_null()) return &*it;
  }
  return nullptr;
}

std::string as_text(const Json* value, const std::string& fallback = "") {
  if (!value) return fallback;
  if (value->is_string()) return value->get<std::string>();
  // Non-string values are rendered as JSON text, e.g. 5 → "5" and true → "true".
  return value->dump();
}

std::string text_field(const Json& row, const char* postgres_label, const char* mysql_label,
                       const std::string& fallback = "") {
  return as_text(field(row, postgres_label, mysql_label), fallback);
}

// Accepts an integer value or text that parses wholly as one; floats and other types give nullopt.
std::optional<long long> integer_field(const Json& row, const char* postgres_label, const char* mysql_label) {
  const Json* value = field(row, postgres_label, mysql_label);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<long long>();
  if (value->is_string()) return to_integer(value->get<std::string>());
  return std::nullopt;
}

}  // namespace

Json ColumnRecord::to_dict() const {
  Json out = Json::object();
  out["name"] = name;
  out["type"] = type;
  out["nullable"] = nullable;
  // Absent optionals become JSON null rather than omitted keys, so every column dict has the same
  // five keys.
  out["default"] = default_value ? Json(*default_value) : Json(nullptr);
  out["max_length"] = max_length ? Json(*max_length) : Json(nullptr);
  return out;
}

Json TableRecord::to_dict() const {
  Json out = Json::object();
  out["schema"] = schema;
  out["name"] = name;
  out["columns"] = Json::array();
  for (const auto& column : columns) out["columns"].push_back(column.to_dict());
  return out;
}

Json Relationship::to_dict() const {
  return Json{{"from_table", from_table},
              {"from_column", from_column},
              {"to_table", to_table},
              {"to_column", to_column}};
}

Json IndexRecord::to_dict() const {
  return Json{{"table", table}, {"name", name}, {"definition", definition}};
}

std::vector<std::string> DatabaseMetadata::table_names() const {
  std::vector<std::string> names;
  for (const auto& table : tables) names.push_back(table.name);
  return names;
}

Json DatabaseMetadata::to_dict() const {
  Json out = Json::object();
  out["tables"] = Json::array();
  for (const auto& table : tables) out["tables"].push_back(table.to_dict());
  out["relationships"] = Json::array();
  for (const auto& relationship : relationships) out["relationships"].push_back(relationship.to_dict());
  out["indexes"] = Json::array();
  for (const auto& index : indexes) out["indexes"].push_back(index.to_dict());
  out["statistics"] = statistics;
  out["schema_size"] = Json::object();
  // schema_size is written in its stored first-seen order.
  for (const auto& [schema, count] : schema_size) out["schema_size"][schema] = count;
  return out;
}

// Type detection runs in the initializer, so an unsupported scheme throws InvalidValueError and no
// scanner is constructed.
SafeDatabaseScanner::SafeDatabaseScanner(std::string connection_string, int timeout_seconds)
    : connection_string_(std::move(connection_string)),
      timeout_(timeout_seconds),
      db_type_(_detect_database_type(connection_string_)) {}

// Substring matching on the scheme, so any scheme containing "postgres" selects PostgreSQL, and
// one containing "mysql" or "mariadb" selects MySQL.
std::string SafeDatabaseScanner::_detect_database_type(const std::string& connection_string) {
  const std::string scheme = db::url_scheme(connection_string);
  if (text::contains(scheme, "postgres")) return "postgresql";
  if (text::contains(scheme, "mysql") || text::contains(scheme, "mariadb")) return "mysql";
  throw InvalidValueError("Unsupported database type: " + scheme);
}

// The query is uppercased and searched for each forbidden keyword as a substring, so a match
// inside a longer identifier also rejects it; it must also contain SELECT somewhere.
void SafeDatabaseScanner::_validate_query(std::string_view query) {
  const std::string upper = text::upper(query);
  for (std::string_view keyword : FORBIDDEN_KEYWORDS) {
    if (upper.find(keyword) != std::string::npos) {
      throw SecurityError("Forbidden keyword '" + std::string(keyword) + "' detected in query");
    }
  }
  if (upper.find("SELECT") == std::string::npos) throw SecurityError("Only SELECT queries are allowed");
}

// Anything not detected as postgresql goes to MySQL; the URL is parsed and a new connection opened
// on each call.
std::unique_ptr<CatalogConnection> SafeDatabaseScanner::_get_safe_connection() const {
  const DatabaseUrl url = DatabaseUrl::parse(connection_string_);
  if (db_type_ == "postgresql") return std::make_unique<PostgresConnection>(url, timeout_);
  return std::make_unique<MysqlConnection>(url, timeout_);
}

RawMetadata SafeDatabaseScanner::_run_queries() const {
  RawMetadata raw;
  // One connection serves every query of a scan. Opening it sits outside the try, so a connection
  // failure propagates out of scan_metadata, while a failing query is only logged.
  auto run = [&](const auto& queries) {
    const auto connection = _get_safe_connection();
    for (const MetadataQuery& query : queries) {
      const std::string name(query.name);
      try {
        _validate_query(query.sql);
        Json rows = connection->fetch(query.sql);
        // Four names fill fixed slots; every other query name becomes a key of raw.statistics.
        if (name == "tables") {
          raw.tables = std::move(rows);
        } else if (name == "columns") {
          raw.columns = std::move(rows);
        } else if (name == "foreign_keys") {
          raw.foreign_keys = std::move(rows);
        } else if (name == "indexes") {
          raw.indexes = std::move(rows);
        } else {
          raw.statistics[name] = std::move(rows);
        }
        logger().info("Successfully executed " + name + " query");
      } catch (const Error& e) {
        logger().warning("Failed to execute " + name + " query: " + e.what());
      }
    }
  };
  if (db_type_ == "postgresql") {
    run(POSTGRES_METADATA_QUERIES);
  } else {
    run(MYSQL_METADATA_QUERIES);
  }
  return raw;
}

DatabaseMetadata SafeDatabaseScanner::scan_metadata() const {
  logger().info("Starting metadata scan for " + db_type_ + " database");
  return _process_metadata(_run_queries());
}

// Tables come only from column rows, keyed by "schema.table" in first-seen order, so a table
// without column rows never appears; raw.tables feeds schema_size alone.
DatabaseMetadata SafeDatabaseScanner::_process_metadata(const RawMetadata& raw) {
  DatabaseMetadata out;
  std::map<std::string, std::size_t> table_index;
  for (const Json& row : raw.columns) {
    // Rows without a schema label default to "public".
    const std::string schema = text_field(row, "table_schema", "TABLE_SCHEMA", "public");
    const std::string table = text_field(row, "table_name", "TABLE_NAME");
    const std::string key = schema + "." + table;
    auto [it, inserted] = table_index.try_emplace(key, out.tables.size());
    if (inserted) out.tables.push_back(TableRecord{.schema = schema, .name = table});
    ColumnRecord column;
    column.name = text_field(row, "column_name", "COLUMN_NAME");
    column.type = text_field(row, "data_type", "DATA_TYPE");
    // Nullable only when the catalogue text is exactly "YES".
    column.nullable = text_field(row, "is_nullable", "IS_NULLABLE") == "YES";
    if (const Json* value = field(row, "column_default", "COLUMN_DEFAULT"))
      column.default_value = as_text(value);
    column.max_length = integer_field(row, "character_maximum_length", "CHARACTER_MAXIMUM_LENGTH");
    out.tables[it->second].columns.push_back(std::move(column));
  }
  for (const Json& row : raw.foreign_keys) {
    // Both ends are built as "schema.table", with a missing schema defaulting to "public",
    // matching the keys used for column rows.
    out.relationships.push_back(Relationship{
        .from_table = text_field(row, "table_schema", "CONSTRAINT_SCHEMA", "public") + "." +
                      text_field(row, "table_name", "TABLE_NAME"),
        .from_column = text_field(row, "column_name", "COLUMN_NAME"),
        .to_table = text_field(row, "foreign_table_schema", "REFERENCED_TABLE_SCHEMA", "public") + "." +
                    text_field(row, "foreign_table_name", "REFERENCED_TABLE_NAME"),
        .to_column = text_field(row, "foreign_column_name", "REFERENCED_COLUMN_NAME"),
    });
  }
  for (const Json& row : raw.indexes) {
    out.indexes.push_back(IndexRecord{
        .table = text_field(row, "schemaname", "TABLE_SCHEMA", "public") + "." +
                 text_field(row, "tablename", "TABLE_NAME"),
        .name = text_field(row, "indexname", "INDEX_NAME"),
        .definition = text_field(row, "indexdef", "columns"),
    });
  }
  for (const Json& row : raw.tables) {
    const std::string schema = text_field(row, "schema_name", "schema", "public");
    // schema_size is a list of pairs searched linearly, which keeps schemas in first-seen order;
    // e.g. rows for public, sales, public give [(public, 2), (sales, 1)].
    auto it = std::find_if(out.schema_size.begin(), out.schema_size.end(),
                           [&](const auto& entry) { return entry.first == schema; });
    if (it == out.schema_size.end()) {
      out.schema_size.emplace_back(schema, 1);
    } else {
      ++it->second;
    }
  }
  out.statistics = raw.statistics;
  return out;
}

// Runs a full scan; repeated foreign keys between the same tables collapse into one entry of the
// target set.
TableDependencies SafeDatabaseScanner::get_table_dependencies() const {
  TableDependencies dependencies;
  for (const auto& relationship : scan_metadata().relationships) {
    dependencies[relationship.from_table].insert(relationship.to_table);
  }
  return dependencies;
}

TableGroups SafeDatabaseScanner::estimate_service_boundaries_from_schema() const {
  const TableDependencies dependencies = get_table_dependencies();
  // get_table_dependencies and this call each run their own scan, so two scans happen per call.
  return _group_tables(scan_metadata(), dependencies);
}

TableGroups SafeDatabaseScanner::_group_tables(const DatabaseMetadata& metadata,
                                               const TableDependencies& dependencies) {
  // Relationship ends are matched against "schema.name" of each table record, so a foreign key
  // into an unlisted table (or a same-named table of another schema) joins nothing.
  std::vector<std::string> nodes;
  std::map<std::string, std::size_t> node_index;
  std::map<std::string, std::size_t> by_full_name;
  // Nodes are keyed by bare table name, so same-named tables of different schemas share one node,
  // and each full name maps to that shared node.
  for (const auto& table : metadata.tables) {
    auto [it, inserted] = node_index.try_emplace(table.name, nodes.size());
    if (inserted) nodes.push_back(table.name);
    by_full_name.emplace(table.schema + "." + table.name, it->second);
  }
  std::vector<std::vector<std::size_t>> edges(nodes.size());
  for (const auto& [from, targets] : dependencies) {
    const auto a = by_full_name.find(from);
    if (a == by_full_name.end()) continue;
    for (const auto& to : targets) {
      const auto b = by_full_name.find(to);
      if (b == by_full_name.end()) continue;
      edges[a->second].push_back(b->second);
      edges[b->second].push_back(a->second);
    }
  }
  // The same iterative depth-first search as DatabaseAnalyzer: groups follow the first appearance
  // of each component's earliest table, and a table without matched dependencies forms a group of
  // one.
  TableGroups groups;
  std::vector<bool> visited(nodes.size(), false);
  for (std::size_t start = 0; start < nodes.size(); ++start) {
    if (visited[start]) continue;
    std::set<std::string> group;
    std::vector<std::size_t> stack{start};
    visited[start] = true;
    while (!stack.empty()) {
      const std::size_t node = stack.back();
      stack.pop_back();
      group.insert(nodes[node]);
      for (std::size_t next : edges[node]) {
        if (!visited[next]) {
          visited[next] = true;
          stack.push_back(next);
        }
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace orvane::zelkora
