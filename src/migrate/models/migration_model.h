#pragma once
/// The migration model: mappings, preferences and the plan document built on the shared scan
/// records, with the abstract mapper and generator interfaces.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "scanners/cloud_resource.h"
#include "scanners/snapshot.h"

namespace orvane::migrate {

// The scan side of a migration is the shared scanner record; the model names it as its own.
using scanners::all_providers;
using scanners::BaseScanner;
using scanners::CloudProvider;
using scanners::CloudResource;
using scanners::InfrastructureSnapshot;
using scanners::is_yaml_path;
using scanners::parse_cloud_provider;
using scanners::parse_service_type;
using scanners::read_document;
using scanners::read_snapshot;
using scanners::same_content;
using scanners::ServiceType;
using scanners::to_string;
using scanners::write_snapshot;

/// How closely a target service matches its source.
enum class MappingStrategy { EXACT_MATCH, FUNCTIONAL_MATCH, ARCHITECTURAL_MATCH, NO_EQUIVALENT };

/// Value text ("exact_match", ...).
std::string to_string(MappingStrategy value);
/// Converts value texts; throws InvalidValueError naming the text and the type for anything else.
MappingStrategy parse_mapping_strategy(std::string_view text);

/// One source-to-target decision of a mapper.
struct ServiceMapping {
  std::string source_service;
  std::string target_service;
  MappingStrategy mapping_strategy = MappingStrategy::FUNCTIONAL_MATCH;
  double confidence = 0.0;
  std::optional<std::string> notes;
  Json configuration_transformations = Json::object();
  std::vector<std::string> manual_steps_required;
  std::optional<std::string> cost_impact;  ///< "much lower", "lower", "similar", "higher", "much higher"

  Json to_dict() const;
  /// Reads a mapping map; the first four members are required.
  static ServiceMapping from_dict(const Json& map);

  bool operator==(const ServiceMapping& other) const;
};

/// The choices that steer a mapper. Texts are not validated here; the command line restricts them.
struct UserPreferences {
  std::string compute_strategy = "managed";
  std::string database_strategy = "aurora";
  bool prefer_serverless = true;
  bool prefer_managed_services = true;
  std::string cost_priority = "balanced";
  std::optional<std::string> region_preference;
  std::vector<std::string> compliance_requirements;
  std::string environment = "development";
  std::string compliance_level = "auto";
  std::string cost_optimization_priority = "balanced";

  Json to_dict() const;
  /// Builds preferences from a map of field names; missing keys take the defaults above. A key
  /// that is not a field name, or a value of the wrong type, throws InvalidValueError.
  static UserPreferences from_dict(const Json& map);

  /// The level in force: `compliance_level`, or for "auto" full/standard/basic by environment.
  std::string get_compliance_level() const;
  /// Whether costly compliance features (Multi-AZ, long backups, ...) are switched on.
  bool should_enable_expensive_compliance() const;
  /// One line telling the user what the environment does to costs.
  std::string get_cost_impact_message() const;
  /// {percentage_increase, main_drivers, monthly_estimate}.
  Json estimate_cost_impact() const;

  bool operator==(const UserPreferences&) const = default;
};

/// The plan document.
struct MigrationPlan {
  std::string plan_id;
  InfrastructureSnapshot source_snapshot;
  CloudProvider target_provider = CloudProvider::AWS;
  std::vector<CloudResource> target_resources;
  std::vector<ServiceMapping> mappings;
  UserPreferences user_preferences;
  std::optional<std::string> terraform_config;
  std::optional<std::string> diagram_svg;
  std::optional<std::string> migration_report;
  std::optional<Json> estimated_cost;  ///< map of text to number
  TimePoint creation_timestamp = now();

  Json to_dict() const;
  /// Reads a whole plan document: plan_id, source_snapshot, target_provider, user_preferences
  /// and creation_timestamp are required; target_resources and mappings default to empty.
  static MigrationPlan from_dict(const Json& map);
  std::string to_json() const;

  bool operator==(const MigrationPlan& other) const;
};

/// Turns a source snapshot into service mappings for a target provider.
class BaseMapper {
 public:
  virtual ~BaseMapper() = default;
  virtual std::vector<ServiceMapping> map_infrastructure(const InfrastructureSnapshot& source_snapshot,
                                                         CloudProvider target_provider,
                                                         const UserPreferences& user_preferences) = 0;
};

/// Renders a plan as infrastructure code or a diagram.
class BaseGenerator {
 public:
  virtual ~BaseGenerator() = default;
  /// Terraform text for the plan.
  virtual std::string generate_terraform(const MigrationPlan& migration_plan) = 0;
  /// An SVG document for the plan.
  virtual std::string generate_diagram(const MigrationPlan& migration_plan) = 0;
};

}  // namespace orvane::migrate
