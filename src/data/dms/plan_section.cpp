/*
 * Builds the dms section of a migration plan. It sizes a replication instance from the discovery's
 * total byte count, derives a DMS-style identifier from the source database's name, and turns the
 * tables listed by the plan's data phases into selection rules. plan_section joins these three
 * parts. unknown_engine checks an --engine value against kEngines.
 */
#include "data/dms/plan_section.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/error.h"
#include "db/connection_url.h"

namespace orvane::data::dms {

namespace {

constexpr double kGiB = 1024.0 * 1024 * 1024;

// An identifier DMS accepts: letters, digits and single hyphens, starting with a letter, not
// ending with a hyphen.
std::string identifier_from(const std::string& text) {
  // Letters are lowercased, and each run of other characters becomes one '-', which is dropped at
  // the start and at the end. For example, "My_Shop DB!" becomes "my-shop-db".
  std::string id;
  for (unsigned char c : text) {
    const char ch = std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '-';
    if (ch == '-' && (id.empty() || id.back() == '-')) continue;
    id += ch;
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  return id;
}

// For example, "order_items" becomes "order[_]items", so DMS matches the underscore literally
// instead of as a wildcard.
std::string escaped_name(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '_' || c == '%') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::string source_database(const Json& discovery) {
  const std::string source = discovery.value("source", std::string());
  // Only a source written as a URL is parsed. A key-value source, or a URL that fails to parse,
  // gives "", and plan_section then falls back to "orvane-data".
  if (source.find("://") == std::string::npos) return "";
  try {
    return db::DatabaseUrl::parse(source).database;
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace

std::string unknown_engine(const std::string& engine) {
  if (std::find(std::begin(kEngines), std::end(kEngines), engine) != std::end(kEngines)) return "";
  return "Unknown engine: " + engine + " (orvane or dms)";
}

InstanceSize size_replication_instance(long long source_bytes, bool cdc) {
  // Negative byte counts are treated as 0. For example, 250 GiB without cdc falls in the xlarge
  // band, which gives dms.c5.xlarge. Its storage is ceil(25 / 10) * 10 = 30, raised to 50 by the
  // clamp. With cdc it gives dms.r5.xlarge and ceil(62.5 / 10) * 10 = 70 GiB.
  const double gib = std::max(0.0, static_cast<double>(source_bytes) / kGiB);
  std::string size;
  if (gib < 100) {
    size = "large";
  } else if (gib < 500) {
    size = "xlarge";
  } else if (gib < 2048) {
    size = "2xlarge";
  } else {
    size = "4xlarge";
  }
  InstanceSize result;
  if (cdc) {
    result.instance_class = "dms.r5." + size;
  } else {
    // The t3 class under 10 GiB applies only to a full load. With cdc, the smallest class is
    // dms.r5.large.
    result.instance_class = gib < 10 ? "dms.t3.medium" : "dms.c5." + size;
  }
  const double share = gib * (cdc ? 0.25 : 0.10);
  const int storage = static_cast<int>(std::ceil(share / 10.0)) * 10;
  result.allocated_storage = std::clamp(storage, 50, 6144);
  return result;
}

TableName parse_table_name(const std::string& text) {
  const auto dot = text.find('.');
  // The name is split at the first dot, so any further dots stay in the table name.
  if (dot == std::string::npos) return TableName(text);
  return TableName(text.substr(0, dot), text.substr(dot + 1));
}

Json table_mappings(const std::vector<TableName>& tables) {
  Json rules = Json::array();
  // Rule ids count from 1 and are written as strings, matching the "include-N" rule name of the
  // same rule.
  int id = 0;
  for (const auto& table : tables) {
    const std::string n = std::to_string(++id);
    rules.push_back(
        {{"rule-type", "selection"},
         {"rule-id", n},
         {"rule-name", "include-" + n},
         {"object-locator",
          {{"schema-name", escaped_name(table.schema)}, {"table-name", escaped_name(table.name)}}},
         {"rule-action", "include"}});
  }
  return {{"rules", rules}};
}

std::vector<TableName> planned_tables(const Json& plan) {
  std::vector<TableName> tables;
  // `listed` becomes true once any data phase has a tables array. It stays false when phases are
  // missing, when they are not objects, or when they are not data phases.
  bool listed = false;
  for (const auto& phase : plan.value("phases", Json::array())) {
    if (!phase.is_object() || phase.value("type", std::string()) != "data") continue;
    if (!phase.contains("tables") || !phase["tables"].is_array()) continue;
    listed = true;
    for (const auto& t : phase["tables"]) {
      if (!t.is_string()) throw UsageError("the data phase lists a table that is not a name");
      const TableName table = parse_table_name(t.get<std::string>());
      // A table listed by several data phases is kept only at its first place, so each one gets a
      // single selection rule.
      if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    }
  }
  if (!listed || tables.empty()) {
    throw UsageError(
        "the plan's data phases name no tables, and DMS copies only the tables it is given: "
        "list them in the data phase's \"tables\"");
  }
  return tables;
}

Json plan_section(const Json& discovery, const Json& plan, bool cdc) {
  long long bytes = 0;
  if (discovery.contains("data") && discovery["data"].is_object() &&
      discovery["data"].contains("total_size_bytes") && discovery["data"]["total_size_bytes"].is_number()) {
    // Without data.total_size_bytes, bytes stays 0, which sizes the smallest instance
    // (dms.t3.medium, or dms.r5.large with cdc) with 50 GiB of storage.
    bytes = discovery["data"]["total_size_bytes"].get<long long>();
  }
  const InstanceSize size = size_replication_instance(bytes, cdc);
  // The database name is cut to 40 characters before it is turned into an identifier, so the name
  // is "orvane-" followed by at most 40 characters.
  const std::string database = identifier_from(source_database(discovery).substr(0, 40));
  const std::string name = "orvane-" + (database.empty() ? std::string("data") : database);
  return {{"identifier", name},
          {"replication_instance_class", size.instance_class},
          {"allocated_storage", size.allocated_storage},
          {"source_size_bytes", bytes},
          {"migration_type", cdc ? "full-load-and-cdc" : "full-load"},
          {"replication_task_id", name},
          {"table_mappings", table_mappings(planned_tables(plan))},
          {"poll_interval_seconds", 15}};
}

}  // namespace orvane::data::dms
