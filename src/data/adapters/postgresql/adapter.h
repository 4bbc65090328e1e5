#pragma once
/// The database migration tool's PostgreSQL adapter: one libpq connection to one database.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "data/adapters/postgresql/row_digest.h"
#include "db/postgres_connection.h"

namespace orvane::data {

// Values, rows and results are the shared PostgreSQL connection's.
using db::QueryResult;
using db::quote_identifier;
using db::Row;
using db::row_value;
using db::Value;

/// A table by schema and name. Plain text names a table of schema public, so that callers
/// that only know public tables stay simple; every statement uses the qualified name.
struct TableName {
  std::string schema = "public";
  std::string name;

  TableName() = default;
  TableName(std::string table) : name(std::move(table)) {}  // implicit: a public table
  TableName(const char* table) : name(table) {}
  TableName(std::string schema_name, std::string table)
      : schema(std::move(schema_name)), name(std::move(table)) {}

  /// "schema"."name", each part a quoted identifier.
  std::string sql() const { return quote_identifier(schema) + "." + quote_identifier(name); }
  /// The table's own rows in a FROM clause: "ONLY schema.name", so that tables inheriting from
  /// it (each copied on its own) are not read a second time through their parent.
  std::string rows() const { return "ONLY " + sql(); }
  /// The name users read: bare for schema public, else "schema.name".
  std::string display() const { return schema == "public" ? name : schema + "." + name; }
  auto operator<=>(const TableName&) const = default;
};

/// SQL condition on a pg_namespace row `n`: one of the user's own schemas, not a system,
/// TOAST or temporary schema.
inline constexpr const char* kUserSchemaCondition =
    "n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_toast%'"
    " AND n.nspname NOT LIKE 'pg\\_temp\\_%'";
/// SQL condition on a pg_class row `c`: not an extension's own object.
inline constexpr const char* kNotExtensionMember =
    "NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid"
    " AND d.deptype = 'e')";

/// The piece of a table one chunk reads: the whole table, an inclusive range of key values, or a
/// window (offset, count) of the rows in key order.
struct KeyRange {
  enum class Form { whole, keys, window };
  Form form = Form::whole;
  std::string start_key, end_key;   ///< keys form: inclusive ends, as text
  long long offset = 0, count = 0;  ///< window form

  static KeyRange whole_table() { return {}; }
  static KeyRange keys(std::string start, std::string end);
  static KeyRange window(long long offset, long long count);
  bool operator==(const KeyRange&) const = default;
};

/// Extra session settings for `connect`.
struct ConnectOptions {
  bool read_only = false;  ///< every transaction of the session read-only
  /// Seconds to wait for the server, unless the connection string or PGCONNECT_TIMEOUT gives
  /// its own: libpq alone would wait for ever on a host that accepts and never answers.
  int connect_timeout = 10;
  /// row_security = off: a role whose reads a policy would filter fails with the server's error
  /// instead of reading fewer rows.
  bool all_rows = false;
  /// An exported snapshot (pg_export_snapshot) the session reads in: one read-only repeatable
  /// read transaction that imports it, begun again after a statement fails. Empty: none.
  std::string snapshot;
};

/// What `copy_rows` moved: rows read from the source and rows written to the target.
struct CopyResult {
  long long rows_read = 0;
  long long rows_written = 0;
  long long bytes = 0;  ///< COPY data that passed through, in the format used
  bool binary = false;  ///< the format used
};

/// How a table's rows travel between two databases: the columns COPY names (generated ones are
/// left to the target) and whether the binary format carries them.
struct CopyShape {
  std::vector<std::string> columns;
  bool binary = false;
};

/// How `copy_rows` writes into the target.
enum class CopyMode {
  direct,          ///< COPY straight into the table: only when no row can conflict
  skip_conflicts,  ///< COPY into a staging table, then INSERT ... ON CONFLICT DO NOTHING
  replace,         ///< empty the table and COPY into it, in one transaction (whole tables only)
};

/// One table's column as the target copy needs it.
struct ColumnType {
  std::string name;
  std::string type;  ///< format_type text, e.g. "numeric(12,2)"
  bool generated = false;
  /// Its binary form names types by this database's OIDs (arrays or composites of the
  /// database's own types), which another database does not share: only text travels and compares.
  bool oid_bound = false;
  bool operator==(const ColumnType&) const = default;
};

/// Holds one connection (autocommit) and serialises its statements with its own lock. Table,
/// column and other names placed into SQL are quoted identifiers; data values travel as bound
/// parameters. Statement failures throw DatabaseError carrying the server's message unchanged.
class PostgreSQLAdapter {
 public:
  PostgreSQLAdapter();
  ~PostgreSQLAdapter();
  PostgreSQLAdapter(const PostgreSQLAdapter&) = delete;
  PostgreSQLAdapter& operator=(const PostgreSQLAdapter&) = delete;

  /// Opens a connection (key-value or URI form), reads "SELECT version()", keeps the string for
  /// reconnect. A failure is passed on as one line (the caller reports it; the log has it at
  /// debug level as "Failed to connect to PostgreSQL: {e}").
  PostgreSQLAdapter& connect(const std::string& connection_string, ConnectOptions options = {});
  /// Closes the connection if one is open.
  void disconnect();
  /// disconnect, then connect with the kept connection string and options.
  void reconnect();
  bool is_connected() const;
  /// From now on (and after every reconnect) reads in the exported `snapshot`, which its
  /// exporting transaction must keep open; empty: back to autocommit reads of the latest data.
  void read_in_snapshot(const std::string& snapshot);
  /// Whether the session could not go back into its snapshot (the exporting transaction ended,
  /// as when the server restarted) and reads the latest data since.
  bool lost_snapshot() const { return lost_snapshot_; }

  /// Always "postgresql".
  const std::string& dialect() const { return dialect_; }
  /// The server's version text from the last connect.
  const std::optional<std::string>& version() const { return version_; }
  /// The connection string of the last connect.
  const std::optional<std::string>& connection_string() const { return connection_string_; }
  /// The server's major.minor version ("15.4"), from server_version.
  std::string server_version();

  /// Runs one statement with bound parameters. A non-zero `timeout` (seconds) first sets the
  /// session's statement timeout, which stays in force for later statements.
  QueryResult execute_query(const std::string& query, const std::vector<Value>& params = {},
                            double timeout = 0);

  /// Schema map: tables (columns, indexes, constraints) of every non-system schema; views,
  /// indexes, constraints and sequences stay empty maps. Column records carry `full_type`, the
  /// complete type text (e.g. "character varying(40)", "integer[]") used to recreate them.
  Json get_schema();
  /// Base tables of schema public.
  std::vector<std::string> get_tables();
  /// Every table that holds rows of its own, in every schema but pg_catalog,
  /// information_schema, pg_toast* and the extensions' own tables: plain tables and the leaf
  /// partitions of partitioned tables (whose parents hold no rows), ordered by schema and name.
  std::vector<TableName> get_all_tables();
  /// The table a plan names: "name" (schema public first, else the one schema that has it)
  /// or "schema.name". Throws NotFoundError when there is none, UsageError when ambiguous.
  TableName resolve_table(const std::string& text);
  /// Exact row count.
  long long get_row_count(const TableName& table);
  /// First column of the table's primary key, or absent.
  std::optional<std::string> get_primary_key(const TableName& table);
  /// Every column of the primary key in key order (empty without one).
  std::vector<std::string> get_primary_key_columns(const TableName& table);
  /// Index records of schema public: schema, table, name, definition.
  Json get_indexes();
  /// Constraint records of schema public: schema, table, name, type, definition.
  Json get_constraints();
  /// Sequence records of schema public: schema, name, start, increment, max, min, cache, cycle,
  /// plus `last_value` (null when never used).
  Json get_sequences();
  /// Tables of schema public with an updated_at, modified_at or last_modified column.
  std::vector<std::string> get_tables_with_timestamps();
  /// Columns of a table in order, with their full types; generated columns flagged.
  std::vector<ColumnType> get_column_types(const TableName& table);
  /// Whether the table exists.
  bool has_table(const TableName& table);
  /// Whether the table has no rows.
  bool is_empty(const TableName& table);

  /// Key ranges cutting the table into `chunk_count` pieces: integer keys by value (ranges
  /// share their boundary keys), other keys by offset windows, an empty table as one whole range.
  std::vector<KeyRange> get_key_ranges(const TableName& table, const std::string& key_column,
                                       long long chunk_count);
  /// Every row of the range, read `batch_size` rows per statement.
  std::vector<Row> fetch_chunk(const TableName& table, const KeyRange& range, long long batch_size);
  /// Inserts rows (columns of the first row; missing values NULL), skipping conflicting rows,
  /// pipelined 1000 rows per round trip.
  void insert_batch(const TableName& table, const std::vector<Row>& data);
  void insert(const TableName& table, const Row& data);

  /// Streams the rows of `range` from this database into `target`'s table of the same name with
  /// COPY (binary when both sides have the same column types, else text). With `exclude_start`
  /// a keys range is read without its start key. Generated columns are left to the target.
  /// With `read`, the rows read from the source are digested on the way (see RowDigester).
  /// `on_rows`, when given, hears the rows streamed so far every kProgressRows rows.
  CopyResult copy_rows(PostgreSQLAdapter& target, const TableName& table, const KeyRange& range,
                       CopyMode mode, bool exclude_start = false, RowsDigest* read = nullptr,
                       const std::function<void(long long rows)>& on_rows = {});
  static constexpr long long kProgressRows = 10000;
  /// The columns and format `copy_rows` uses between this database and `target` for `table`:
  /// binary only when both sides have the same column types and no column's binary form carries
  /// OIDs, else the text form every type reads.
  CopyShape copy_shape(PostgreSQLAdapter& target, const TableName& table);
  /// Reads the table's columns of `shape` with COPY in its format and digests the rows the way
  /// `copy_rows` digests what it reads, so that both digests compare.
  /// `where` (SQL written by the caller, never outside input) limits the rows read.
  RowsDigest digest_rows(const TableName& table, const CopyShape& shape, const std::string& where = "");

  /// Executes the index record's definition. Returns false (and does nothing) when an index of
  /// that name already backs the table's primary key.
  bool create_index(const Json& index);
  /// ALTER TABLE ... ADD CONSTRAINT name definition.
  void create_constraint(const Json& constraint);
  /// Whether `table` already has a constraint called `name`.
  bool has_constraint(const TableName& table, const std::string& name);
  /// Creates the sequence when missing, sets increment and cycle, and moves it to the record's
  /// `last_value` when one is given.
  void create_sequence(const Json& sequence);
  /// Creates every table of the schema map that is missing (columns, types, defaults, NOT
  /// NULL, primary key); returns the number of tables in the map.
  int apply_schema(const Json& schema);

  /// Row access by primary key.
  std::optional<Row> get_row(const TableName& table, const std::string& key);
  void update(const TableName& table, const std::string& key, const Row& data);
  void delete_row(const TableName& table, const std::string& key);

  /// Operational probes.
  void set_read_only(bool read_only);
  std::string get_read_write_status();
  long long get_active_connections();
  /// Non-idle client sessions of this database other than this adapter's own.
  long long get_other_active_connections();
  std::optional<std::string> get_last_transaction_id();
  /// "SELECT 1" under a 5-second statement timeout; the previous timeout is restored after.
  bool health_check();
  double get_replication_lag();
  double get_avg_response_time();
  double get_error_rate() const { return 0.0; }
  double get_success_rate() const { return 0.99; }
  Json get_performance_metrics();
  std::optional<std::string> get_latest_transaction_timestamp();
  bool is_replication_active();

  /// Backend process id of the connection (0 when not connected).
  int backend_pid();

 private:
  QueryResult run_locked(const std::string& query, const std::vector<Value>& params);
  /// Begins the snapshot's transaction again when a failed statement ended it (caller holds the lock).
  void keep_snapshot();
  /// Enters the snapshot on `conn`; when the server no longer has it, reads on without it.
  void enter_snapshot(db::PostgresConnection& conn);
  PGconn* require_connection();
  Json table_columns(const TableName& table_name);
  Json table_indexes(const TableName& table_name);
  Json table_constraints(const TableName& table_name);
  std::string select_range_sql(const TableName& table, const std::vector<std::string>& columns,
                               const KeyRange& range, bool exclude_start);
  std::string literal(const std::string& value);

  std::recursive_mutex lock_;
  std::unique_ptr<db::PostgresConnection> connection_;
  std::optional<std::string> connection_string_;
  ConnectOptions options_;
  std::string dialect_ = "postgresql";
  std::optional<std::string> version_;
  bool lost_snapshot_ = false;
};

/// Maps a catalogue constraint letter to its type name (p, f, u, c, x); other letters stay.
std::string constraint_type_name(const std::string& letter);

}  // namespace orvane::data
