/*
 * Implements the mapping-strategy names and the JSON round trip, preference rules and equality for
 * mappings, preferences and plans. Each to_dict writes every member under its field name, and each
 * from_dict reads it back through the strict readers shared with scan documents, throwing
 * InvalidValueError for a missing key, a wrong type or an unknown name. MigrationPlan nests the
 * snapshot, resource, mapping and preference readers and writers, so a plan's round trip rests on
 * each of theirs. The preference rules derive compliance and cost answers from environment and
 * compliance_level alone. Equality compares JSON members by content, so member order from a YAML
 * document does not matter.
 */
#include "migrate/models/migration_model.h"

#include "core/error.h"
#include "core/name_table.h"
#include "scanners/record_fields.h"

namespace orvane::migrate {
namespace {

// The strict member readers are shared with the scan documents.
using scanners::optional_json;
using scanners::optional_object;
using scanners::optional_text;
using scanners::optional_text_list;
using scanners::require;
using scanners::required_text;
using scanners::required_time;
using scanners::text_list;

// Backs both to_string and parse_mapping_strategy, so these texts are what plan documents hold;
// adding an enumerator needs a row here and a larger count.
constexpr NameTable<MappingStrategy, 4> kStrategies{
    {{MappingStrategy::EXACT_MATCH, "exact_match"},
     {MappingStrategy::FUNCTIONAL_MATCH, "functional_match"},
     {MappingStrategy::ARCHITECTURAL_MATCH, "architectural_match"},
     {MappingStrategy::NO_EQUIVALENT, "no_equivalent"}}};

}  // namespace

std::string to_string(MappingStrategy value) { return name_of(kStrategies, value); }
MappingStrategy parse_mapping_strategy(std::string_view text) {
  // The type name passed here is the one the error message shows next to the rejected text.
  return parse_name(kStrategies, text, "mapping strategy");
}

// ---- ServiceMapping ----

Json ServiceMapping::to_dict() const {
  Json out = Json::object();
  out["source_service"] = source_service;
  out["target_service"] = target_service;
  out["mapping_strategy"] = to_string(mapping_strategy);
  // Stored as a double; from_dict accepts any JSON number, so an integer 1 in a document reads
  // back as 1.0.
  out["confidence"] = confidence;
  out["notes"] = optional_json(notes);
  out["configuration_transformations"] = configuration_transformations;
  out["manual_steps_required"] = text_list(manual_steps_required);
  out["cost_impact"] = optional_json(cost_impact);
  return out;
}

// Required members are read in this order, so the first one missing or malformed decides the error
// message.
ServiceMapping ServiceMapping::from_dict(const Json& map) {
  ServiceMapping m;
  m.source_service = required_text(map, "source_service", "mapping");
  m.target_service = required_text(map, "target_service", "mapping");
  m.mapping_strategy = parse_mapping_strategy(required_text(map, "mapping_strategy", "mapping"));
  // require only checks presence; the type check that follows rejects text such as "0.9".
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

UserPreferences UserPreferences::from_dict(const Json& map) {
  // Checked first so that a list, text or null is rejected before items() is walked.
  if (!map.is_object()) throw InvalidValueError("preferences must be a mapping");
  UserPreferences p;
  // Both helpers put the key in the message, so the user sees which preference had the wrong type.
  auto text = [](const Json& v, const std::string& key) {
    if (!v.is_string()) throw InvalidValueError("preference '" + key + "' must be text");
    return v.get<std::string>();
  };
  auto flag = [](const Json& v, const std::string& key) {
    if (!v.is_boolean()) throw InvalidValueError("preference '" + key + "' must be true or false");
    return v.get<bool>();
  };
  // Each key present overrides one default and the rest keep theirs; an unknown key throws rather
  // than being ignored, so a misspelt preference is caught.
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
      // The list replaces the default; each item must be text, and an error names the list key,
      // not the item's position.
      if (!value.is_array()) throw InvalidValueError("preference 'compliance_requirements' must be a list");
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

// An explicit level wins even in production; with "auto", "staging" gives "standard", and any
// environment other than production or staging gives "basic".
std::string UserPreferences::get_compliance_level() const {
  if (compliance_level != "auto") return compliance_level;
  if (environment == "production") return "full";
  if (environment == "staging") return "standard";
  return "basic";
}

// This does not go through get_compliance_level: production is true even with "basic", "full" is
// true anywhere, staging is true unless "basic" (so "auto" counts), and development with "auto" is
// false. Any other environment is false unless the level is "full".
bool UserPreferences::should_enable_expensive_compliance() const {
  if (environment == "production") return true;
  if (compliance_level == "full") return true;
  if (environment == "staging") return compliance_level != "basic";
  if (environment == "development") return compliance_level == "standard" || compliance_level == "full";
  return false;
}

// Only the environment matters; any value besides production and staging gets the development
// line.
std::string UserPreferences::get_cost_impact_message() const {
  if (environment == "production")
    return "⚠️  Production environment will increase AWS costs by approximately 40-60%";
  if (environment == "staging")
    return "ℹ️  Staging environment will increase AWS costs by approximately 15-20%";
  return "✅ Development environment uses cost-optimized settings";
}

Json UserPreferences::estimate_cost_impact() const {
  // The derived level lets compliance_level override the environment: development with "full"
  // lands in the 40 branch.
  const std::string level = get_compliance_level();
  Json out = Json::object();
  // Branch order matters: staging with "full" takes this branch, and production with "basic" still
  // does because environment is tested first.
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
  // An absent estimate is written as a null member, so the key is always present in the document.
  out["estimated_cost"] = estimated_cost ? *estimated_cost : Json();
  out["creation_timestamp"] = iso_local(creation_timestamp);
  return out;
}

MigrationPlan MigrationPlan::from_dict(const Json& map) {
  MigrationPlan p;
  p.plan_id = required_text(map, "plan_id", "migration plan");
  // Errors from the nested snapshot reader propagate as thrown, without a plan-level prefix.
  p.source_snapshot = InfrastructureSnapshot::from_dict(require(map, "source_snapshot", "migration plan"));
  p.target_provider = parse_cloud_provider(required_text(map, "target_provider", "migration plan"));
  p.user_preferences = UserPreferences::from_dict(require(map, "user_preferences", "migration plan"));
  p.creation_timestamp = required_time(map, "creation_timestamp", "migration plan");
  // A missing or null list leaves target_resources empty; errors inside a resource carry no index,
  // unlike mappings below.
  if (auto it = map.find("target_resources"); it != map.end() && !it->is_null()) {
    if (!it->is_array()) throw InvalidValueError("'target_resources' must be a list");
    for (const auto& r : *it) p.target_resources.push_back(CloudResource::from_dict(r));
  }
  if (auto it = map.find("mappings"); it != map.end() && !it->is_null()) {
    if (!it->is_array()) throw InvalidValueError("'mappings' must be a list");
    // The one-based index prefixes the message, so a third mapping missing confidence reports
    // "mapping 3: ...".
    for (std::size_t i = 0; i < it->size(); ++i) {
      try {
        p.mappings.push_back(ServiceMapping::from_dict((*it)[i]));
      } catch (const InvalidValueError& e) {
        throw InvalidValueError("mapping " + std::to_string(i + 1) + ": " + e.what());
      }
    }
  }
  p.terraform_config = optional_text(map, "terraform_config");
  p.diagram_svg = optional_text(map, "diagram_svg");
  p.migration_report = optional_text(map, "migration_report");
  // Only the container type is checked; the values are stored as given.
  if (auto it = map.find("estimated_cost"); it != map.end() && !it->is_null()) {
    if (!it->is_object()) throw InvalidValueError("'estimated_cost' must be a mapping");
    p.estimated_cost = *it;
  }
  return p;
}

std::string MigrationPlan::to_json() const { return to_document(to_dict()); }

// ---- equality ----

bool ServiceMapping::operator==(const ServiceMapping& o) const {
  // configuration_transformations goes through same_content so member order is ignored, while
  // confidence needs exact double equality.
  return source_service == o.source_service && target_service == o.target_service &&
         mapping_strategy == o.mapping_strategy && confidence == o.confidence && notes == o.notes &&
         same_content(configuration_transformations, o.configuration_transformations) &&
         manual_steps_required == o.manual_steps_required && cost_impact == o.cost_impact;
}

bool MigrationPlan::operator==(const MigrationPlan& o) const {
  // Resources and mappings are compared element by element, so their order counts.
  return plan_id == o.plan_id && source_snapshot == o.source_snapshot &&
         target_provider == o.target_provider && target_resources == o.target_resources &&
         mappings == o.mappings && user_preferences == o.user_preferences &&
         terraform_config == o.terraform_config && diagram_svg == o.diagram_svg &&
         migration_report == o.migration_report &&
         estimated_cost.has_value() == o.estimated_cost.has_value() &&
         (!estimated_cost || same_content(*estimated_cost, *o.estimated_cost)) &&
         creation_timestamp == o.creation_timestamp;
}

}  // namespace orvane::migrate
