#pragma once
/// Describes a source database for planning: engine, version, tables, columns, size and rows.
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "data/adapters/postgresql/adapter.h"

namespace orvane::data {

/// Measures a PostgreSQL source through a read-only session. Tables are those of schema public,
/// the ones a migration copies.
class DiscoveryEngine {
 public:
  /// Tables whose catalogue estimate exceeds this many rows are not counted exactly.
  static constexpr long long kExactCountLimit = 1'000'000;

  /// `timestamp` is the clock's time at construction.
  explicit DiscoveryEngine(const Clock& clock = system_clock());

  /// Opens a read-only session (10-second connect timeout); returns `engine` "postgresql" and
  /// `version` (the server's version number). Connection failures propagate.
  Json connect(const std::string& source);
  /// `table_count`, `total_columns` and `tables` (name and row count of each table).
  /// `detailed` adds each table's column count.
  Json discover_schema(bool detailed = false);
  /// `total_size` (database size as text), `total_size_bytes`, `total_rows`, and
  /// `row_count_method` ("exact", or "estimated" when any table was counted from the catalogue).
  /// `sample` changes nothing.
  Json analyze_data(bool sample = false);
  /// `avg_query_time` (milliseconds, from pg_stat_statements when installed) and
  /// `queries_per_second` (committed transactions per second since the server started).
  Json capture_performance_baseline();
  /// Tables ordered so that every table comes after the tables its foreign keys reference.
  std::vector<std::string> map_dependencies();

  /// The discovery document for `source` (password removed), from the figures measured so far.
  Json document(const std::string& source);

  TimePoint timestamp() const { return timestamp_; }

 private:
  PostgreSQLAdapter& adapter();
  const Json& table_rows();

  TimePoint timestamp_;
  std::unique_ptr<PostgreSQLAdapter> adapter_;
  Json connection_ = Json::object();
  Json schema_ = Json::object();
  Json data_ = Json::object();
  Json tables_;  // measured row counts, cached between discover_schema and analyze_data
};

}  // namespace orvane::data
