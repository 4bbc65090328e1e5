#pragma once
/// Checks a mosaic plan for common microservice design problems and scores its health.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "zelkora/models/mosaic.h"

namespace orvane::zelkora {

/// Findings of `validate_mosaic`, each an English sentence.
struct ValidationResult {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<std::string> info;
  std::vector<std::string> checks_passed;
  std::vector<std::string> recommendations;
  /// coupling_score, max_dependency_chain, avg/min/max_service_size, each when its check ran.
  Json metrics = Json::object();
  int health_score = 100;  ///< 0 to 100

  bool has_errors() const { return !errors.empty(); }
  bool has_warnings() const { return !warnings.empty(); }

  /// The result map: has_errors, has_warnings, errors, warnings, info, checks_passed,
  /// recommendations, metrics, health_score.
  Json to_json() const;
};

/// Outcome of checking a phased migration order against a plan.
struct MigrationPlanCheck {
  bool valid = true;
  std::vector<std::string> issues;
  std::vector<std::string> recommendations;

  /// The map: valid, issues, recommendations.
  Json to_json() const;
};

/// Reads a plan and reports dependency, data, security, performance, size and naming findings.
class ZelkoraValidator {
 public:
  /// Names of the six checks, in the order they always run.
  static const std::vector<std::string>& check_names();

  /// Runs the named checks (absent: all six) in their fixed order; unknown names are ignored.
  ValidationResult validate_mosaic(
      const MosaicPlan& mosaic, const std::optional<std::vector<std::string>>& checks = std::nullopt) const;

  /// Checks that `phases` (migration phase records; only `services` is read) place every
  /// service once and no service before the services it depends on.
  MigrationPlanCheck validate_migration_plan(const MosaicPlan& mosaic, const Json& phases) const;
};

}  // namespace orvane::zelkora
