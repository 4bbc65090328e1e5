#pragma once
/// The mosaic plan: a complete proposed architecture, and its YAML document.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "zelkora/models/service_boundary.h"

namespace orvane::zelkora {

/// Default file name of the mosaic plan document.
inline constexpr const char* kMosaicPlanFile = "mosaic-plan.yaml";

/// The proposed services, the pattern that produced them, their extraction phases and the
/// parameters of the decomposition.
struct MosaicPlan {
  std::vector<ServiceBoundary> zelkorae;
  std::string pattern;                     ///< "domain", "data", "team" or "hybrid"
  Json metadata = Json::object();          ///< decomposition parameters
  TimePoint created_at = orvane::now();    ///< local date and time of creation
  std::optional<Json> validation_results;  ///< reserved; written as null when absent
  Json migration_phases = Json::array();   ///< list of migration phase records

  /// Number of services.
  std::size_t service_count() const { return zelkorae.size(); }
  /// Sum of the services' estimated lines of code.
  long long total_loc() const;
  /// Mean confidence of the services; 0.0 without services.
  double average_confidence() const;

  /// Each service's name to its dependency names, each name once in listed order; a later
  /// service with the same name replaces an earlier one's entry.
  std::map<std::string, std::vector<std::string>> get_dependency_graph() const;

  /// Map form: zelkorae, pattern, metadata, created_at (ISO 8601 local text), validation_results,
  /// migration_phases and a freshly computed summary (service_count, total_loc, average_confidence).
  Json to_dict() const;

  /// Reads the map form. `zelkorae` and `pattern` are required; `metadata`, `created_at` (now),
  /// `validation_results` and `migration_phases` have defaults; `summary` is ignored. Throws
  /// InvalidValueError naming the key or service and the problem.
  static MosaicPlan from_dict(const Json& map);
};

/// The plan document text: the map form as block-style YAML with sorted keys.
std::string to_mosaic_document(const MosaicPlan& plan);

/// Reads a plan document's text; throws Error (kind parse) "'<source>': <problem>".
MosaicPlan parse_mosaic_document(const std::string& text, const std::string& source);

/// Writes the plan document, creating missing parent directories.
void write_mosaic_plan(const std::filesystem::path& path, const MosaicPlan& plan);

/// Reads a plan document file; throws Error naming the file and the problem.
MosaicPlan read_mosaic_plan(const std::filesystem::path& path);

}  // namespace orvane::zelkora
