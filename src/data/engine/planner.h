#pragma once
/// Turns a discovery document into a database migration plan.
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::data {

/// Plans a phased migration: schema, data, indexes, constraints, sequences.
class MigrationPlanner {
 public:
  /// Copy throughput the duration estimate assumes, in bytes per second.
  static constexpr double kBytesPerSecond = 40.0 * 1024 * 1024;

  /// `score` 95, `warnings` and `errors` empty.
  Json analyze_compatibility(const Json& discovery_data, const std::string& target) const;
  /// "blue_green" with zero downtime, else "dump_restore".
  std::string select_strategy(const Json& discovery_data, const std::string& target,
                              bool zero_downtime = false) const;
  /// `overall_risk`, `high_risk_items`, `medium_risk_items`, `low_risk_items`.
  Json assess_risks(const Json& discovery_data, const std::string& target, const std::string& strategy) const;
  /// The plan document. Its data phase lists the discovered tables (none listed: all tables),
  /// and its duration estimate follows the measured database size.
  Json generate_plan(const Json& discovery_data, const std::string& target, const std::string& strategy,
                     const Json& compatibility, const Json& risks) const;
};

/// Number of risks an assessment names: its high and medium items (low items are routine work).
int risk_count(const Json& risks);
/// Those risks, each with its level: "Large table migration may take time (medium)".
std::vector<std::string> risk_items(const Json& risks);

/// "45 minutes", "2 hours", "1 minute": a duration in whole minutes below two hours, else hours.
std::string describe_duration(double seconds);

}  // namespace orvane::data
