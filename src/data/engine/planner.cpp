/*
 * Builds a migration plan document from a discovery document and offers fixed compatibility,
 * strategy and risk answers plus helpers that list and count risks and word a duration. The plan
 * always has five phases (schema, data, indexes, constraints, sequences) whose weights add up to
 * the plan's 100 total steps, and its duration comes from the discovered data size.
 */
#include "data/engine/planner.h"

#include <cmath>

namespace orvane::data {

// Both arguments are ignored, so every call returns the same result.
Json MigrationPlanner::analyze_compatibility(const Json&, const std::string&) const {
  return {{"score", 95}, {"warnings", Json::array()}, {"errors", Json::array()}};
}

// Only `zero_downtime` picks the strategy; the discovery data and target are not read.
std::string MigrationPlanner::select_strategy(const Json&, const std::string&, bool zero_downtime) const {
  return zero_downtime ? "blue_green" : "dump_restore";
}

// A fixed assessment whatever the inputs: one medium item and one low item.
Json MigrationPlanner::assess_risks(const Json&, const std::string&, const std::string&) const {
  return {{"overall_risk", "LOW"},
          {"high_risk_items", Json::array()},
          {"medium_risk_items", Json::array({"Large table migration may take time"})},
          {"low_risk_items", Json::array({"Index recreation needed"})}};
}

// High items come before medium items, and low items are never read. A missing key or a non-array
// value adds nothing, and a non-string item is written as its JSON text, so {"a":1} becomes
// "{\"a\":1} (high)".
std::vector<std::string> risk_items(const Json& risks) {
  std::vector<std::string> items;
  for (const auto& [key, level] :
       {std::pair{"high_risk_items", "high"}, std::pair{"medium_risk_items", "medium"}}) {
    if (!risks.contains(key) || !risks[key].is_array()) continue;
    for (const auto& item : risks[key])
      items.push_back((item.is_string() ? item.get<std::string>() : item.dump()) + " (" + level + ")");
  }
  return items;
}

int risk_count(const Json& risks) { return static_cast<int>(risk_items(risks).size()); }

// Rounds up to whole minutes with a floor of one: 0 s gives "1 minute" and 7199 s gives "120
// minutes"? No: 7199 s is 119.98, which rounds up to 120 and so falls to hours as "2 hours". 7140
// s gives "119 minutes".
std::string describe_duration(double seconds) {
  const long long minutes = std::max(1LL, static_cast<long long>(std::ceil(seconds / 60.0)));
  if (minutes < 120) return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  // The minutes are rounded up again into hours: 7201 s is 121 minutes, and 121 / 60 = 2.02 gives
  // "3 hours".
  const long long hours = static_cast<long long>(std::ceil(minutes / 60.0));
  return std::to_string(hours) + " hours";
}

Json MigrationPlanner::generate_plan(const Json& discovery_data, const std::string& target,
                                     const std::string& strategy, const Json&, const Json&) const {
  // A missing or non-string source leaves the source connection empty.
  const std::string source = discovery_data.contains("source") && discovery_data["source"].is_string()
                                 ? discovery_data["source"].get<std::string>()
                                 : "";
  Json data_phase = {{"name", "Data Migration"}, {"weight", 60}, {"type", "data"}};
  // Discovered tables are listed so the user can edit the plan; without them the engine copies
  // every table of the source.
  if (discovery_data.contains("schema") && discovery_data["schema"].contains("tables") &&
      discovery_data["schema"]["tables"].is_array() && !discovery_data["schema"]["tables"].empty()) {
    Json tables = Json::array();
    // An object contributes its "name" value as it stands. A bare string is taken whole, and any
    // other entry is skipped.
    for (const auto& t : discovery_data["schema"]["tables"]) {
      if (t.is_object() && t.contains("name")) tables.push_back(t["name"]);
      if (t.is_string()) tables.push_back(t);
    }
    data_phase["tables"] = tables;
  }
  // With no numeric size the estimate is 0 seconds, which describe_duration shows as "1 minute".
  double bytes = 0;
  if (discovery_data.contains("data") && discovery_data["data"].contains("total_size_bytes") &&
      discovery_data["data"]["total_size_bytes"].is_number()) {
    bytes = discovery_data["data"]["total_size_bytes"].get<double>();
  }
  // Copying, then building indexes and constraints over the same data, about doubles the time.
  const double seconds = 2.0 * bytes / kBytesPerSecond;
  // Example: 12 GiB is 12288 MiB, and 2 × 12288 / 40 = 614.4 s, which comes to 11 minutes. The
  // target connection is only the target type followed by "://target".
  return {{"estimated_duration", describe_duration(seconds)},
          {"estimated_downtime", "0 minutes"},
          {"phases", Json::array({{{"name", "Schema Migration"}, {"weight", 10}, {"type", "schema"}},
                                  data_phase,
                                  {{"name", "Index Creation"}, {"weight", 15}, {"type", "indexes"}},
                                  {{"name", "Constraint Creation"}, {"weight", 10}, {"type", "constraints"}},
                                  {{"name", "Sequence Sync"}, {"weight", 5}, {"type", "sequences"}}})},
          {"total_steps", 100},
          {"source", {{"type", "postgresql"}, {"connection", source}}},
          {"target", {{"type", target}, {"connection", target + "://target"}}},
          {"strategy", strategy},
          {"batch_size", 10000}};
}

}  // namespace orvane::data
