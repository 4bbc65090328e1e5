#pragma once
/// The migration model: enumerations, records, the scan and plan documents, the preference rules
/// and the abstract scanner, mapper and generator interfaces.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/time.h"

namespace orvane::migrate {

/// Where a resource lives; the member order is the order configuration listings walk.
enum class CloudProvider { HEROKU, AWS, GCP, AZURE, PRIVATE };

/// What kind of service a resource is.
enum class ServiceType {
  COMPUTE,
  DATABASE,
  CACHE,
  STORAGE,
  NETWORK,
  SECURITY,
  MONITORING,
  MESSAGING,
  DNS,
  CDN,
  LOAD_BALANCER
};

/// How closely a target service matches its source.
enum class MappingStrategy { EXACT_MATCH, FUNCTIONAL_MATCH, ARCHITECTURAL_MATCH, NO_EQUIVALENT };

/// Every provider in listing order.
const std::vector<CloudProvider>& all_providers();

/// Value texts ("heroku", "load_balancer", "exact_match", ...).
std::string to_string(CloudProvider value);
std::string to_string(ServiceType value);
std::string to_string(MappingStrategy value);

/// Converts value texts; throws InvalidValueError naming the text and the type for anything else.
CloudProvider parse_cloud_provider(std::string_view text);
ServiceType parse_service_type(std::string_view text);
MappingStrategy parse_mapping_strategy(std::string_view text);

/// One discovered resource.
struct CloudResource {
  std::string id;
  std::string name;
  ServiceType service_type = ServiceType::COMPUTE;
  CloudProvider provider = CloudProvider::HEROKU;
  std::optional<std::string> region;
  Json metadata = Json::object();         ///< descriptive facts
  Json tags = Json::object();             ///< text labels (values are text)
  std::vector<std::string> dependencies;  ///< ids of resources this one belongs to or needs
  Json configuration = Json::object();    ///< settings relevant to migration

  /// Members in document order: id, name, service_type, provider, region, metadata, tags,
  /// dependencies, configuration.
  Json to_dict() const;
  /// Reads a resource map; id, name, service_type and provider are required. Throws
  /// InvalidValueError for missing keys, wrong types and unknown enumeration texts.
  static CloudResource from_dict(const Json& map);

  /// Maps compare by content: a YAML document keeps members sorted, not in discovery order.
  bool operator==(const CloudResource& other) const;
};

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

/// The scan document.
struct InfrastructureSnapshot {
  std::string scan_id;
  CloudProvider provider = CloudProvider::HEROKU;
  TimePoint scan_timestamp{};
  std::vector<CloudResource> resources;  ///< in discovery order
  Json metadata = Json::object();
  Json scan_scope = Json::object();  ///< what the scan was asked to cover

  Json to_dict() const;
  /// scan_id, provider, scan_timestamp and resources are required.
  static InfrastructureSnapshot from_dict(const Json& map);
  /// The JSON document text (two-space indentation, ASCII escapes, no final newline).
  std::string to_json() const;

  bool operator==(const InfrastructureSnapshot& other) const;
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

/// Whether two JSON values hold the same content, ignoring the order of object members.
bool same_content(const Json& a, const Json& b);

/// Whether `path` names a YAML document (".yaml" or ".yml"); anything else is JSON.
bool is_yaml_path(const std::filesystem::path& path);
/// Reads a JSON or YAML document chosen by the file name; throws Error naming the file.
Json read_document(const std::filesystem::path& path);
/// Reads a scan document (JSON or YAML by file name); throws Error naming the file and the problem.
InfrastructureSnapshot read_snapshot(const std::filesystem::path& path);
/// Writes a snapshot as its JSON text, or as block YAML with sorted keys when `yaml`, creating
/// missing parent directories.
void write_snapshot(const std::filesystem::path& path, const InfrastructureSnapshot& snapshot, bool yaml);

/// A scanner of one source platform.
class BaseScanner {
 public:
  BaseScanner(CloudProvider provider, Json credentials)
      : provider_(provider), credentials_(std::move(credentials)) {}
  virtual ~BaseScanner() = default;

  /// Reads what `scope` names (regions, services, an app name, ...) into a snapshot.
  virtual InfrastructureSnapshot scan_infrastructure(const Json& scope) = 0;
  /// True when the credentials are valid and carry the needed permissions; never throws.
  virtual bool validate_credentials() = 0;

  CloudProvider provider() const { return provider_; }

 protected:
  const Json& credentials() const { return credentials_; }

 private:
  CloudProvider provider_;
  Json credentials_;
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
