/*
 * Converts the migration model types to and from Json mappings, and holds the environment rules
 * behind user preferences. Enums go through name tables, so one list serves both `to_string` and
 * parsing. Each `from_dict` reads its required members first and then the optional ones, and every
 * bad input throws InvalidValueError naming the offending member. The snapshot and plan readers
 * add a 1-based position to errors from nested items. The document helpers at the end choose YAML
 * or JSON from the file extension when reading, and from a flag when writing.
 */
#include "migrate/models/base.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "core/yaml.h"

namespace orvane::migrate {
namespace {

// Pairs each enum member with its text. One table feeds both `name_of` and `parse_name`, so
// writing a value and reading it back always use the same spelling.
template <typename E, std::size_t N>
using NameTable = std::array<std::pair<E, const char*>, N>;

// The order of entries here is the order listed in the "expected one of" part of a parse error.
constexpr NameTable<CloudProvider, 5> kProviders{{{CloudProvider::HEROKU, "heroku"},
                                                  {CloudProvider::AWS, "aws"},
                                                  {CloudProvider::GCP, "gcp"},
                                                  {CloudProvider::AZURE, "azure"},
                                                  {CloudProvider::PRIVATE, "private"}}};

constexpr NameTable<ServiceType, 11> kServiceTypes{{{ServiceType::COMPUTE, "compute"},
                                                    {ServiceType::DATABASE, "database"},
                                                    {ServiceType::CACHE, "cache"},
                                                    {ServiceType::STORAGE, "storage"},
                                                    {ServiceType::NETWORK, "network"},
                                                    {ServiceType::SECURITY, "security"},
                                                    {ServiceType::MONITORING, "monitoring"},
                                                    {ServiceType::MESSAGING, "messaging"},
                                                    {ServiceType::DNS, "dns"},
                                                    {ServiceType::CDN, "cdn"},
                                                    {ServiceType::LOAD_BALANCER, "load_balancer"}}};

constexpr NameTable<MappingStrategy, 4> kStrategies{
    {{MappingStrategy::EXACT_MATCH, "exact_match"},
     {MappingStrategy::FUNCTIONAL_MATCH, "functional_match"},
     {MappingStrategy::ARCHITECTURAL_MATCH, "architectural_match"},
     {MappingStrategy::NO_EQUIVALENT, "no_equivalent"}}};

// Linear scan of the table. A value that has no entry yields empty text rather than throwing.
template <typename E, std::size_t N>
std::string name_of(const NameTable<E, N>& table, E value) {
  for (const auto& [member, text] : table)
    if (member == value) return text;
  return "";
}

// Matching is exact and case-sensitive. For example, "AWS" fails with "'AWS' is not a valid
// provider (expected one of heroku, aws, gcp, azure, private)". The names are listed in table
// order.
template <typename E, std::size_t N>
E parse_name(const NameTable<E, N>& table, std::string_view text, const char* type_name) {
  for (const auto& [member, name] : table)
    if (text == name) return member;
  std::vector<std::string> names;
  for (const auto& entry : table) names.emplace_back(entry.second);
  throw InvalidValueError("'" + std::string(text) + "' is not a valid " + type_name + " (expected one of " +
                          text::join(names, ", ") + ")");
}

// Readers of one member, each naming the member in its error so a user can find it.
const Json& require(const Json& map, const char* key, const char* what) {
  // The object check comes before `find`, so a list or scalar passed as a document gets a "must be
  // a mapping" error instead of a failed lookup.
  if (!map.is_object()) throw InvalidValueError(std::string(what) + " must be a mapping");
  auto it = map.find(key);
  if (it == map.end()) throw InvalidValueError(std::string(what) + " is missing '" + key + "'");
  return *it;
}

// The error names only the key. A wrong-typed item inside a list therefore reports the list's key,
// not its index.
std::string as_text(const Json& value, const char* key) {
  if (!value.is_string()) throw InvalidValueError("'" + std::string(key) + "' must be text");
  return value.get<std::string>();
}

std::string required_text(const Json& map, const char* key, const char* what) {
  return as_text(require(map, key, what), key);
}

// An absent member and an explicit null both become nullopt. This helper does not check that `map`
// is an object, so callers read a required member through `require` first.
std::optional<std::string> optional_text(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  return as_text(*it, key);
}

// Absent or null gives an empty object, so `to_dict` later writes {} where the input had null or
// nothing.
Json optional_object(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return Json::object();
  if (!it->is_object()) throw InvalidValueError("'" + std::string(key) + "' must be a mapping");
  return *it;
}

// Absent or null gives an empty list. Otherwise the member must be a list whose every item is
// text; the first non-text item throws.
std::vector<std::string> optional_text_list(const Json& map, const char* key) {
  std::vector<std::string> out;
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return out;
  if (!it->is_array()) throw InvalidValueError("'" + std::string(key) + "' must be a list");
  for (const auto& item : *it) out.push_back(as_text(item, key));
  return out;
}

Json text_list(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

// Writes nullopt as Json null, which `optional_text` reads back as nullopt, so optional text
// round-trips.
Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(); }

// The timestamp must be text in a form `parse_iso` accepts. A non-text value fails in `as_text`
// before any parsing.
TimePoint required_time(const Json& map, const char* key, const char* what) {
  return parse_iso(required_text(map, key, what));
}

}  // namespace

// Same members and order as `kProviders`.
const std::vector<CloudProvider>& all_providers() {
  static const std::vector<CloudProvider> providers{CloudProvider::HEROKU, CloudProvider::AWS,
                                                    CloudProvider::GCP, CloudProvider::AZURE,
                                                    CloudProvider::PRIVATE};
  return providers;
}

std::string to_string(CloudProvider value) { return name_of(kProviders, value); }
std::string to_string(ServiceType value) { return name_of(kServiceTypes, value); }
std::string to_string(MappingStrategy value) { return name_of(kStrategies, value); }

CloudProvider parse_cloud_provider(std::string_view text) { return parse_name(kProviders, text, "provider"); }
ServiceType parse_service_type(std::string_view text) {
  return parse_name(kServiceTypes, text, "service type");
}
MappingStrategy parse_mapping_strategy(std::string_view text) {
  return parse_name(kStrategies, text, "mapping strategy");
}

// ---- CloudResource ----

Json CloudResource::to_dict() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["service_type"] = to_string(service_type);
  out["provider"] = to_string(provider);
  out["region"] = optional_json(region);
  out["metadata"] = metadata;
  out["tags"] = tags;
  out["dependencies"] = text_list(dependencies);
  out["configuration"] = configuration;
  return out;
}

// `id` is read first, so its `require` call is what rejects a non-object resource. `metadata` and
// `configuration` may hold any Json, but every tag value must be text.
CloudResource CloudResource::from_dict(const Json& map) {
  CloudResource r;
  r.id = required_text(map, "id", "resource");
  r.name = required_text(map, "name", "resource");
  r.service_type = parse_service_type(required_text(map, "service_type", "resource"));
  r.provider = parse_cloud_provider(required_text(map, "provider", "resource"));
  r.region = optional_text(map, "region");
  r.metadata = optional_object(map, "metadata");
  r.tags = optional_object(map, "tags");
  for (const auto& [key, value] : r.tags.items())
    if (!value.is_string()) throw InvalidValueError("tag '" + key + "' must be text");
  r.dependencies = optional_text_list(map, "dependencies");
  r.configuration = optional_object(map, "configuration");
  return r;
}

// ---- ServiceMapping ----

Json ServiceMapping::to_dict() const {
  Json out = Json::object();
  out["source_service"] = source_service;
  out["target_service"] = target_service;
  out["mapping_strategy"] = to_string(mapping_strategy);
  out["confidence"] = confidence;
  out["notes"] = optional_json(notes);
  out["configuration_transformations"] = configuration_transformations;
  out["manual_steps_required"] = text_list(manual_steps_required);
  out["cost_impact"] = optional_json(cost_impact);
  return out;
}

// `confidence` accepts any Json number, integers included, and stores it as a double with no range
// check.
ServiceMapping ServiceMapping::from_dict(const Json& map) {
  ServiceMapping m;
  m.source_service = required_text(map, "source_service", "mapping");
  m.target_service = required_text(map, "target_service", "mapping");
  m.mapping_strategy = parse_mapping_strategy(required_text(map, "mapping_strategy", "mapping"));
  const Json& confidence = require(map, "confidence", "mapping");
  if (!confidence.is_number()) throw InvalidValueError("'confidence' must be a number");
  m.confidence = confidence.get<double>();
  m.notes = optional_text(map, "notes");
  m.configuration_transformations = optional_object(map, "configuration_transformations");
  m.manual_steps_required = optional_text_list(map, "manual_steps_required");
  m.cost_impact = optional_text(map, "cost_impact");
  return m;
}

// ---- UserPreferences ----

Json UserPreferences::to_dict() const {
  Json out = Json::object();
  out["compute_strategy"] = compute_strategy;
  out["database_strategy"] = database_strategy;
  out["prefer_serverless"] = prefer_serverless;
  out["prefer_managed_services"] = prefer_managed_services;
  out["cost_priority"] = cost_priority;
  out["region_preference"] = optional_json(region_preference);
  out["compliance_requirements"] = text_list(compliance_requirements);
  out["environment"] = environment;
  out["compliance_level"] = compliance_level;
  out["cost_optimization_priority"] = cost_optimization_priority;
  return out;
}

// Starts from the default `UserPreferences` and overrides only the keys present. Any key not
// listed below throws "unknown preference", so a misspelled key fails instead of being ignored.
UserPreferences UserPreferences::from_dict(const Json& map) {
  if (!map.is_object()) throw InvalidValueError("preferences must be a mapping");
  UserPreferences p;
  auto text = [](const Json& v, const std::string& key) {
    if (!v.is_string()) throw InvalidValueError("preference '" + key + "' must be text");
    return v.get<std::string>();
  };
  auto flag = [](const Json& v, const std::string& key) {
    if (!v.is_boolean()) throw InvalidValueError("preference '" + key + "' must be true or false");
    return v.get<bool>();
  };
  for (const auto& [key, value] : map.items()) {
    if (key == "compute_strategy")
      p.compute_strategy = text(value, key);
    else if (key == "database_strategy")
      p.database_strategy = text(value, key);
    else if (key == "prefer_serverless")
      p.prefer_serverless = flag(value, key);
    else if (key == "prefer_managed_services")
      p.prefer_managed_services = flag(value, key);
    else if (key == "cost_priority")
      p.cost_priority = text(value, key);
    else if (key == "region_preference")
      p.region_preference = value.is_null() ? std::nullopt : std::optional(text(value, key));
    else if (key == "compliance_requirements") {
      if (!value.is_array()) throw InvalidValueError("preference 'compliance_requirements' must be a list");
      // Clearing first means the given list replaces the default one instead of being appended to
      // it.
      p.compliance_requirements.clear();
      for (const auto& item : value) p.compliance_requirements.push_back(text(item, key));
    } else if (key == "environment")
      p.environment = text(value, key);
    else if (key == "compliance_level")
      p.compliance_level = text(value, key);
    else if (key == "cost_optimization_priority")
      p.cost_optimization_priority = text(value, key);
    else
      throw InvalidValueError("unknown preference '" + key + "'");
  }
  return p;
}

// "auto" resolves from `environment`: production gives "full", staging gives "standard", and any
// other environment gives "basic". Any explicit level is returned unchanged, even one outside
// those three.
std::string UserPreferences::get_compliance_level() const {
  if (compliance_level != "auto") return compliance_level;
  if (environment == "production") return "full";
  if (environment == "staging") return "standard";
  return "basic";
}

// Reads `compliance_level` as stored, not the resolved level. For example, level "auto" returns
// true in staging (since "auto" != "basic") but false in development. Production, or a level of
// "full", returns true in every environment.
bool UserPreferences::should_enable_expensive_compliance() const {
  if (environment == "production") return true;
  if (compliance_level == "full") return true;
  if (environment == "staging") return compliance_level != "basic";
  if (environment == "development") return compliance_level == "standard" || compliance_level == "full";
  return false;
}

// Only production and staging get their own message. Every other environment value, unknown ones
// included, gets the development text.
std::string UserPreferences::get_cost_impact_message() const {
  if (environment == "production")
    return "⚠️  Production environment will increase AWS costs by approximately 40-60%";
  if (environment == "staging")
    return "ℹ️  Staging environment will increase AWS costs by approximately 15-20%";
  return "✅ Development environment uses cost-optimized settings";
}

// Uses the resolved level, and tests the production/full tier first. So production with level
// "basic" still reports 40. Development with level "standard" reports 15, and development with
// "auto" resolves to "basic" and reports 0.
Json UserPreferences::estimate_cost_impact() const {
  const std::string level = get_compliance_level();
  Json out = Json::object();
  if (environment == "production" || level == "full") {
    out["percentage_increase"] = 40;
    out["main_drivers"] = Json::array({"multi_az", "backups", "monitoring", "security_services"});
    out["monthly_estimate"] = "$500-1500 extra per app";
  } else if (environment == "staging" || level == "standard") {
    out["percentage_increase"] = 15;
    out["main_drivers"] = Json::array({"encryption", "basic_backups", "logging"});
    out["monthly_estimate"] = "$100-300 extra per app";
  } else {
    out["percentage_increase"] = 0;
    out["main_drivers"] = Json::array();
    out["monthly_estimate"] = "Minimal additional cost";
  }
  return out;
}

// ---- InfrastructureSnapshot ----

Json InfrastructureSnapshot::to_dict() const {
  Json out = Json::object();
  out["scan_id"] = scan_id;
  out["provider"] = to_string(provider);
  // The timestamp is written through `iso_local`, and `from_dict` reads it back with `parse_iso`.
  out["scan_timestamp"] = iso_local(scan_timestamp);
  Json list = Json::array();
  for (const auto& r : resources) list.push_back(r.to_dict());
  out["resources"] = std::move(list);
  out["metadata"] = metadata;
  out["scan_scope"] = scan_scope;
  return out;
}

// Resource errors are rethrown with a 1-based position. For example, a third resource without a
// name gives "resource 3: resource is missing 'name'".
InfrastructureSnapshot InfrastructureSnapshot::from_dict(const Json& map) {
  InfrastructureSnapshot s;
  s.scan_id = required_text(map, "scan_id", "scan document");
  s.provider = parse_cloud_provider(required_text(map, "provider", "scan document"));
  s.scan_timestamp = required_time(map, "scan_timestamp", "scan document");
  const Json& resources = require(map, "resources", "scan document");
  if (!resources.is_array()) throw InvalidValueError("'resources' must be a list");
  for (std::size_t i = 0; i < resources.size(); ++i) {
    try {
      s.resources.push_back(CloudResource::from_dict(resources[i]));
    } catch (const InvalidValueError& e) {
      throw InvalidValueError("resource " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  s.metadata = optional_object(map, "metadata");
  s.scan_scope = optional_object(map, "scan_scope");
  return s;
}

// Same content as `to_dict`, rendered as document text by `to_document`.
std::string InfrastructureSnapshot::to_json() const { return to_document(to_dict()); }

// ---- MigrationPlan ----

Json MigrationPlan::to_dict() const {
  Json out = Json::object();
  out["plan_id"] = plan_id;
  out["source_snapshot"] = source_snapshot.to_dict();
  out["target_provider"] = to_string(target_provider);
  Json targets = Json::array();
  for (const auto& r : target_resources) targets.push_back(r.to_dict());
  out["target_resources"] = std::move(targets);
  Json list = Json::array();
  for (const auto& m : mappings) list.push_back(m.to_dict());
  out["mappings"] = std::move(list);
  out["user_preferences"] = user_preferences.to_dict();
  out["terraform_config"] = optional_json(terraform_config);
  out["diagram_svg"] = optional_json(diagram_svg);
  out["migration_report"] = optional_json(migration_report);
  out["estimated_cost"] = estimated_cost ? *estimated_cost : Json();
  out["creation_timestamp"] = iso_local(creation_timestamp);
  return out;
}

// Reads the required members first, so a missing one fails before any list is parsed.
// `target_resources` and `mappings` may be absent or null, which leaves them empty.
MigrationPlan MigrationPlan::from_dict(const Json& map) {
  MigrationPlan p;
  p.plan_id = required_text(map, "plan_id", "migration plan");
  p.source_snapshot = InfrastructureSnapshot::from_dict(require(map, "source_snapshot", "migration plan"));
  p.target_provider = parse_cloud_provider(required_text(map, "target_provider", "migration plan"));
  p.user_preferences = UserPreferences::from_dict(require(map, "user_preferences", "migration plan"));
  p.creation_timestamp = required_time(map, "creation_timestamp", "migration plan");
  if (auto it = map.find("target_resources"); it != map.end() && !it->is_null()) {
    if (!it->is_array()) throw InvalidValueError("'target_resources' must be a list");
    // Unlike `mappings` below, errors from a target resource carry no position prefix.
    for (const auto& r : *it) p.target_resources.push_back(CloudResource::from_dict(r));
  }
  if (auto it = map.find("mappings"); it != map.end() && !it->is_null()) {
    if (!it->is_array()) throw InvalidValueError("'mappings' must be a list");
    for (std::size_t i = 0; i < it->size(); ++i) {
      try {
        p.mappings.push_back(ServiceMapping::from_dict((*it)[i]));
      } catch (const InvalidValueError& e) {
        // Mapping errors get a 1-based position, as resources do in snapshots.
        throw InvalidValueError("mapping " + std::to_string(i + 1) + ": " + e.what());
      }
    }
  }
  p.terraform_config = optional_text(map, "terraform_config");
  p.diagram_svg = optional_text(map, "diagram_svg");
  p.migration_report = optional_text(map, "migration_report");
  // Absent or null leaves `estimated_cost` unset, and `to_dict` writes it back as null. A present
  // value must be an object.
  if (auto it = map.find("estimated_cost"); it != map.end() && !it->is_null()) {
    if (!it->is_object()) throw InvalidValueError("'estimated_cost' must be a mapping");
    p.estimated_cost = *it;
  }
  return p;
}

std::string MigrationPlan::to_json() const { return to_document(to_dict()); }

// ---- equality ----

bool same_content(const Json& a, const Json& b) { return nlohmann::json(a) == nlohmann::json(b); }

// Json members are compared by content through `same_content`. Plain members, including the
// optional region and the dependency list in its order, use their own `==`.
bool CloudResource::operator==(const CloudResource& o) const {
  return id == o.id && name == o.name && service_type == o.service_type && provider == o.provider &&
         region == o.region && same_content(metadata, o.metadata) && same_content(tags, o.tags) &&
         dependencies == o.dependencies && same_content(configuration, o.configuration);
}

// `confidence` is compared with exact double equality, so values that differ only by rounding make
// two mappings unequal.
bool ServiceMapping::operator==(const ServiceMapping& o) const {
  return source_service == o.source_service && target_service == o.target_service &&
         mapping_strategy == o.mapping_strategy && confidence == o.confidence && notes == o.notes &&
         same_content(configuration_transformations, o.configuration_transformations) &&
         manual_steps_required == o.manual_steps_required && cost_impact == o.cost_impact;
}

bool InfrastructureSnapshot::operator==(const InfrastructureSnapshot& o) const {
  return scan_id == o.scan_id && provider == o.provider && scan_timestamp == o.scan_timestamp &&
         resources == o.resources && same_content(metadata, o.metadata) &&
         same_content(scan_scope, o.scan_scope);
}

// Two unset costs are equal, and one set with one unset are not. Only when both are set is their
// content compared; the has_value test comes first, so the dereference only happens when both
// exist.
bool MigrationPlan::operator==(const MigrationPlan& o) const {
  return plan_id == o.plan_id && source_snapshot == o.source_snapshot &&
         target_provider == o.target_provider && target_resources == o.target_resources &&
         mappings == o.mappings && user_preferences == o.user_preferences &&
         terraform_config == o.terraform_config && diagram_svg == o.diagram_svg &&
         migration_report == o.migration_report &&
         estimated_cost.has_value() == o.estimated_cost.has_value() &&
         (!estimated_cost || same_content(*estimated_cost, *o.estimated_cost)) &&
         creation_timestamp == o.creation_timestamp;
}

// ---- documents ----

bool is_yaml_path(const std::filesystem::path& path) {
  // The extension is lowercased, so ".YML" and ".Yaml" count as YAML. Every other extension, or
  // none, is treated as JSON.
  const std::string ext = text::lower(path.extension().string());
  return ext == ".yaml" || ext == ".yml";
}

Json read_document(const std::filesystem::path& path) {
  // The format comes from the path alone, never from the file's content.
  return is_yaml_path(path) ? read_yaml_file(path) : read_json_file(path);
}

// Only `from_dict` errors are rewrapped as a file error carrying the path. Errors thrown while
// reading or parsing the document itself pass through as `read_document` raised them.
InfrastructureSnapshot read_snapshot(const std::filesystem::path& path) {
  Json document = read_document(path);
  try {
    return InfrastructureSnapshot::from_dict(document);
  } catch (const InvalidValueError& e) {
    throw file_error(path.string(), e.what(), ErrorKind::invalid_value);
  }
}

// The caller's flag picks the format regardless of the path. For example, `yaml` false with a
// ".yaml" path writes JSON, which `read_snapshot` would then try to parse as YAML.
void write_snapshot(const std::filesystem::path& path, const InfrastructureSnapshot& snapshot, bool yaml) {
  if (yaml) {
    write_yaml_file(path, snapshot.to_dict());
  } else {
    fs::write_file(path, snapshot.to_json());
  }
}

}  // namespace orvane::migrate
