#pragma once
/// Read-only scanner of a database catalogue (PostgreSQL through libpq, MySQL and MariaDB
/// through MariaDB Connector/C): tables, columns, foreign keys, indexes and size statistics,
/// never a row of user data.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "db/connection_url.h"

namespace orvane::zelkora {

/// A query refused by the scanner's validation before it reached the server.
class SecurityError : public Error {
 public:
  explicit SecurityError(const std::string& message) : Error(message, ErrorKind::usage) {}
};

/// One fixed catalogue query: its name (the result list it feeds) and its text.
struct MetadataQuery {
  std::string_view name;
  std::string_view sql;
};

/// Keywords that make a query unsafe, checked in this order.
inline constexpr std::array<std::string_view, 12> FORBIDDEN_KEYWORDS = {
    "INSERT", "UPDATE",  "DELETE", "DROP", "TRUNCATE", "ALTER",
    "CREATE", "REPLACE", "MERGE",  "CALL", "EXECUTE",  "EXEC"};

/// PostgreSQL catalogue queries, sent in this order.
inline constexpr std::array<MetadataQuery, 6> POSTGRES_METADATA_QUERIES = {{
    {"tables",
     "SELECT schemaname as schema, tablename as name, "
     "pg_size_pretty(pg_total_relation_size(schemaname||'.'||tablename)) as size "
     "FROM pg_tables WHERE schemaname NOT IN ('pg_catalog', 'information_schema') "
     "ORDER BY schemaname, tablename;"},
    {"columns",
     "SELECT table_schema, table_name, column_name, data_type, is_nullable, column_default, "
     "character_maximum_length FROM information_schema.columns "
     "WHERE table_schema NOT IN ('pg_catalog', 'information_schema') "
     "ORDER BY table_schema, table_name, ordinal_position;"},
    {"foreign_keys",
     "SELECT tc.table_schema, tc.table_name, kcu.column_name, ccu.table_schema AS foreign_table_schema, "
     "ccu.table_name AS foreign_table_name, ccu.column_name AS foreign_column_name "
     "FROM information_schema.table_constraints AS tc "
     "JOIN information_schema.key_column_usage AS kcu "
     "ON tc.constraint_name = kcu.constraint_name AND tc.table_schema = kcu.table_schema "
     "JOIN information_schema.constraint_column_usage AS ccu "
     "ON ccu.constraint_name = tc.constraint_name AND ccu.table_schema = tc.table_schema "
     "WHERE tc.constraint_type = 'FOREIGN KEY';"},
    {"indexes",
     "SELECT schemaname, tablename, indexname, indexdef FROM pg_indexes "
     "WHERE schemaname NOT IN ('pg_catalog', 'information_schema');"},
    {"table_stats",
     "SELECT schemaname, relname as tablename, n_live_tup as row_estimate, n_dead_tup as dead_rows, "
     "last_vacuum, last_analyze FROM pg_stat_user_tables;"},
    {"size_stats",
     "SELECT pg_database_size(current_database()) as database_size, COUNT(DISTINCT schemaname) as "
     "schema_count, "
     "COUNT(*) as table_count FROM pg_tables WHERE schemaname NOT IN ('pg_catalog', 'information_schema');"},
}};

/// MySQL / MariaDB catalogue queries, sent in this order (no statistics queries).
inline constexpr std::array<MetadataQuery, 4> MYSQL_METADATA_QUERIES = {{
    {"tables",
     "SELECT TABLE_SCHEMA as schema_name, TABLE_NAME as name, TABLE_ROWS as row_count, "
     "DATA_LENGTH + INDEX_LENGTH as size_bytes, TABLE_COMMENT as comment FROM information_schema.TABLES "
     "WHERE TABLE_SCHEMA NOT IN ('information_schema', 'mysql', 'performance_schema', 'sys') "
     "ORDER BY TABLE_SCHEMA, TABLE_NAME;"},
    {"columns",
     "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, DATA_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
     "CHARACTER_MAXIMUM_LENGTH, COLUMN_COMMENT FROM information_schema.COLUMNS "
     "WHERE TABLE_SCHEMA NOT IN ('information_schema', 'mysql', 'performance_schema', 'sys') "
     "ORDER BY TABLE_SCHEMA, TABLE_NAME, ORDINAL_POSITION;"},
    {"foreign_keys",
     "SELECT CONSTRAINT_SCHEMA, TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME, "
     "REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE "
     "WHERE REFERENCED_TABLE_NAME IS NOT NULL "
     "AND CONSTRAINT_SCHEMA NOT IN ('information_schema', 'mysql', 'performance_schema', 'sys');"},
    {"indexes",
     "SELECT TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) as "
     "columns, "
     "INDEX_TYPE, CARDINALITY FROM information_schema.STATISTICS "
     "WHERE TABLE_SCHEMA NOT IN ('information_schema', 'mysql', 'performance_schema', 'sys') "
     "GROUP BY TABLE_SCHEMA, TABLE_NAME, INDEX_NAME;"},
}};

/// One column of a scanned table.
struct ColumnRecord {
  std::string name;
  std::string type;
  bool nullable = true;
  std::optional<std::string> default_value;  ///< the `default` member; null when the column has none
  std::optional<long long> max_length;       ///< character maximum length; null for non-text types

  /// Map form: name, type, nullable, default, max_length.
  Json to_dict() const;
  friend bool operator==(const ColumnRecord&, const ColumnRecord&) = default;
};

/// One scanned table with its columns in catalogue order.
struct TableRecord {
  std::string schema;
  std::string name;  ///< bare table name
  std::vector<ColumnRecord> columns;

  /// Map form: schema, name, columns.
  Json to_dict() const;
  friend bool operator==(const TableRecord&, const TableRecord&) = default;
};

/// One foreign-key column; table names are "schema.table".
struct Relationship {
  std::string from_table;
  std::string from_column;
  std::string to_table;
  std::string to_column;

  /// Map form: from_table, from_column, to_table, to_column.
  Json to_dict() const;
  friend bool operator==(const Relationship&, const Relationship&) = default;
};

/// One index; `definition` is the index definition on PostgreSQL and the comma-separated column
/// list on MySQL.
struct IndexRecord {
  std::string table;  ///< "schema.table"
  std::string name;
  std::string definition;

  /// Map form: table, name, definition.
  Json to_dict() const;
  friend bool operator==(const IndexRecord&, const IndexRecord&) = default;
};

/// The result of one catalogue scan.
struct DatabaseMetadata {
  std::vector<TableRecord> tables;          ///< tables that have columns, in catalogue order
  std::vector<Relationship> relationships;  ///< foreign keys
  std::vector<IndexRecord> indexes;
  /// Query name ("table_stats", "size_stats") to its list of row maps; only queries that
  /// succeeded are present, and MySQL has none.
  Json statistics = Json::object();
  /// Schema name to the number of tables listed in it, in order of first appearance.
  std::vector<std::pair<std::string, long long>> schema_size;

  /// Bare names of `tables`, in order.
  std::vector<std::string> table_names() const;
  /// Map form: tables, relationships, indexes, statistics, schema_size.
  Json to_dict() const;
};

/// Raw rows of the catalogue queries, keyed by the labels the server returned.
struct RawMetadata {
  Json tables = Json::array();
  Json columns = Json::array();
  Json foreign_keys = Json::array();
  Json indexes = Json::array();
  Json statistics = Json::object();  ///< every other query's rows under its name
};

/// The parts of a database URL the scanner connects with (shared with the data tool).
using db::DatabaseUrl;

/// A read-only catalogue session opened by the scanner; closed when destroyed.
class CatalogConnection {
 public:
  virtual ~CatalogConnection() = default;
  /// Sends one statement as given (the scanner validates its queries before they get here)
  /// and returns its rows as maps from the column labels the server returned to values
  /// (numbers, booleans, null, text; date-times as text). Throws DatabaseError with the
  /// server's message when the statement fails.
  virtual Json fetch(std::string_view sql) = 0;
};

/// "schema.table" of a table with foreign keys to the set of "schema.table" names they reference.
using TableDependencies = std::map<std::string, std::set<std::string>>;
/// Groups of related tables (bare names).
using TableGroups = std::vector<std::set<std::string>>;

/// Reads a database's schema over a read-only session. Every connection carries a connect
/// timeout (and on PostgreSQL a statement timeout) and is closed when its scan ends. The URL's
/// credentials never appear in a log line or an error message.
class SafeDatabaseScanner {
 public:
  /// Fixes the database type from the URL's scheme. Throws InvalidValueError
  /// "Unsupported database type: {scheme}" for a scheme that is neither PostgreSQL nor MySQL.
  explicit SafeDatabaseScanner(std::string connection_string, int timeout_seconds = 30);

  /// "postgresql" or "mysql".
  const std::string& db_type() const noexcept { return db_type_; }
  /// Connect, read and statement timeout in seconds.
  int timeout() const noexcept { return timeout_; }

  /// One full scan over one new connection. A query that fails validation or execution is
  /// logged as a warning and skipped. Throws DatabaseError when no connection can be made.
  DatabaseMetadata scan_metadata() const;
  /// Scans and maps each table with foreign keys to the tables it references.
  TableDependencies get_table_dependencies() const;
  /// Scans twice (through get_table_dependencies and directly) and returns the connected
  /// components of the foreign-key graph, one set of bare names per group, in table order.
  TableGroups estimate_service_boundaries_from_schema() const;

  /// "postgresql" or "mysql" for a URL scheme; throws InvalidValueError otherwise.
  static std::string _detect_database_type(const std::string& connection_string);
  /// Throws SecurityError unless `query` is a SELECT free of every forbidden keyword.
  static void _validate_query(std::string_view query);
  /// Turns the raw query rows into table, relationship and index records, reading each field
  /// under its PostgreSQL label and else under its MySQL label.
  static DatabaseMetadata _process_metadata(const RawMetadata& raw);
  /// Opens a connection with the connect timeout (and on PostgreSQL the statement timeout)
  /// and marks the session read-only. Throws DatabaseError when the server cannot be reached
  /// or refuses the login; the message never holds the password.
  std::unique_ptr<CatalogConnection> _get_safe_connection() const;
  /// Groups of `metadata.tables` joined by the foreign keys of `dependencies`.
  static TableGroups _group_tables(const DatabaseMetadata& metadata, const TableDependencies& dependencies);

 private:
  /// Connects (read-only session) and runs the fixed queries; the connection is closed on return.
  RawMetadata _run_queries() const;

  std::string connection_string_;
  int timeout_;
  std::string db_type_;
};

}  // namespace orvane::zelkora
