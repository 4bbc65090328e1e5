/*
 * Measures a PostgreSQL source over one read-only session. connect must run first, because every
 * other measurement goes through adapter(), which throws until a session exists. Per-table row and
 * column figures are fetched once into tables_, and discover_schema and analyze_data both read
 * from that cache. connect, discover_schema and analyze_data keep their latest result, and
 * document assembles those results with the construction timestamp. The performance baseline and
 * the dependency order are computed afresh on each call and are not kept.
 */
#include "data/engine/discovery.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/error.h"
#include "db/connection_url.h"

namespace orvane::data {

// The clock is read once here, so every document from this engine carries the construction time,
// not the time it is written.
DiscoveryEngine::DiscoveryEngine(const Clock& clock) : timestamp_(clock.now()) {}

PostgreSQLAdapter& DiscoveryEngine::adapter() {
  if (!adapter_) throw Error("not connected to a source database");
  return *adapter_;
}

Json DiscoveryEngine::connect(const std::string& source) {
  // adapter_ is replaced only after the new session's connect succeeds, so a failed connect leaves
  // any earlier session in place.
  auto adapter = std::make_unique<PostgreSQLAdapter>();
  adapter->connect(source, ConnectOptions{.read_only = true});
  adapter_ = std::move(adapter);
  std::string version = adapter_->server_version();
  // "15.4 (Debian 15.4-2)" -> "15.4"
  version = version.substr(0, version.find(' '));
  connection_ = {{"engine", "postgresql"}, {"version", version}};
  return connection_;
}

const Json& DiscoveryEngine::table_rows() {
  // The first call queries the catalogue and may count some tables exactly. Later calls return the
  // cached array, so discover_schema and analyze_data report the same figures.
  if (!tables_.is_null()) return tables_;
  auto& db = adapter();
  auto estimates = db.execute_query(std::string(
      "SELECT n.nspname, c.relname, c.reltuples::bigint,\n"
      "       (SELECT count(*) FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT "
      "a.attisdropped)\n"
      "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
      "WHERE c.relkind = 'r' AND " +
      std::string(kUserSchemaCondition) + " AND " + kNotExtensionMember + " ORDER BY n.nspname, c.relname"));
  tables_ = Json::array();
  for (const auto& raw : estimates.rows) {
    // The same tables a migration copies, named as a plan names them.
    const TableName table(raw[0].value_or(""), raw[1].value_or(""));
    const std::string name = table.display();
    // row drops the schema column, so row[1] is reltuples and row[2] is the column count.
    const std::vector<Value> row(raw.begin() + 1, raw.end());
    const long long estimate = std::stoll(row[1].value_or("-1"));
    // reltuples is -1 for a table never analysed; such a table gets an exact count.
    const bool estimated = estimate > kExactCountLimit;
    // Example: a reltuples of 2,500,000 exceeds kExactCountLimit and is reported as is. A
    // reltuples of 40,000 or -1 falls to get_row_count's exact figure.
    const long long rows = estimated ? estimate : db.get_row_count(table);
    tables_.push_back({{"name", name},
                       {"row_count", rows},
                       {"estimated", estimated},
                       {"columns", std::stoll(row[2].value_or("0"))}});
  }
  return tables_;
}

Json DiscoveryEngine::discover_schema(bool detailed) {
  long long columns = 0;
  Json tables = Json::array();
  for (const auto& t : table_rows()) {
    columns += t["columns"].get<long long>();
    Json entry = {{"name", t["name"]}, {"row_count", t["row_count"]}};
    // estimated is written only when true, so an exactly counted table's entry has just its name
    // and row_count.
    if (t["estimated"].get<bool>()) entry["estimated"] = true;
    if (detailed) entry["columns"] = t["columns"];
    tables.push_back(std::move(entry));
  }
  // schema_ keeps this result for document, so the detailed flag of the latest call also decides
  // what the document shows.
  schema_ = {{"table_count", tables.size()}, {"total_columns", columns}, {"tables", tables}};
  return schema_;
}

Json DiscoveryEngine::analyze_data(bool) {
  auto& db = adapter();
  auto size = db.execute_query(
      "SELECT pg_size_pretty(pg_database_size(current_database())), pg_database_size(current_database())");
  long long rows = 0;
  bool estimated = false;
  for (const auto& t : table_rows()) {
    rows += t["row_count"].get<long long>();
    // Example: if one of 200 tables is estimated, row_count_method is "estimated", even though
    // total_rows sums exact and estimated counts together.
    estimated = estimated || t["estimated"].get<bool>();
  }
  data_ = {{"total_size", size.rows.at(0).at(0).value_or("")},
           {"total_size_bytes", std::stoll(size.rows.at(0).at(1).value_or("0"))},
           {"total_rows", rows},
           {"row_count_method", estimated ? "estimated" : "exact"}};
  return data_;
}

Json DiscoveryEngine::capture_performance_baseline() {
  auto& db = adapter();
  auto rate = db.execute_query(
      "SELECT d.xact_commit / GREATEST(EXTRACT(EPOCH FROM now() - pg_postmaster_start_time()), 1)\n"
      "FROM pg_stat_database d WHERE d.datname = current_database()");
  // Example: 36,000 commits over 7,200 seconds since the postmaster started gives 5.0. A server up
  // for under a second divides by 1. A missing row or a null value gives 0.
  const double qps = rate.rows.empty() || !rate.rows[0][0] ? 0.0 : std::stod(*rate.rows[0][0]);
  return {{"avg_query_time", db.get_avg_response_time()}, {"queries_per_second", qps}};
}

std::vector<std::string> DiscoveryEngine::map_dependencies() {
  auto& db = adapter();
  auto tables = db.get_tables();
  std::sort(tables.begin(), tables.end());
  auto edges = db.execute_query(
      "SELECT t.relname, r.relname FROM pg_constraint con\n"
      "JOIN pg_class t ON t.oid = con.conrelid JOIN pg_class r ON r.oid = con.confrelid\n"
      "JOIN pg_namespace n ON n.oid = t.relnamespace\n"
      "WHERE con.contype = 'f' AND n.nspname = 'public'");
  std::map<std::string, std::set<std::string>> references;
  for (const auto& row : edges.rows) {
    // Self-references are dropped, so a table that points at itself never blocks its own
    // placement.
    if (row[0] != row[1]) references[row[0].value_or("")].insert(row[1].value_or(""));
  }
  std::vector<std::string> ordered;
  std::set<std::string> placed;
  // Repeatedly place every table whose references are placed; a cycle is broken by name order.
  while (ordered.size() < tables.size()) {
    bool progressed = false;
    for (const auto& t : tables) {
      if (placed.count(t)) continue;
      bool ready = true;
      for (const auto& r : references[t]) {
        // A referenced table outside get_tables' list never blocks placement.
        if (!placed.count(r) && std::find(tables.begin(), tables.end(), r) != tables.end()) ready = false;
      }
      if (ready) {
        ordered.push_back(t);
        // placed grows during a pass, so a table later in name order can join the same pass as a
        // table it references.
        placed.insert(t);
        progressed = true;
      }
    }
    // Example: a references b, b references a, and nothing else is left. No pass progresses, so a,
    // first by name, is placed, and the next pass places b.
    if (!progressed) {
      for (const auto& t : tables) {
        if (!placed.count(t)) {
          ordered.push_back(t);
          placed.insert(t);
          break;
        }
      }
    }
  }
  return ordered;
}

Json DiscoveryEngine::document(const std::string& source) {
  // connection_, schema_ and data_ stay empty objects until connect, discover_schema and
  // analyze_data have each run.
  return {{"source", db::remove_password(source)},
          {"connection", connection_},
          {"schema", schema_},
          {"data", data_},
          {"timestamp", iso_local(timestamp_)}};
}

}  // namespace orvane::data
