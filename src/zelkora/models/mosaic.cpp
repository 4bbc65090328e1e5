/*
 * Holds the mosaic plan: the proposed services, pattern, metadata and phases, with derived totals
 * and a YAML document form. to_dict writes each service's own map plus a summary that is
 * recomputed on every call. from_dict checks the required keys in turn and hands each list entry
 * to the service rules. The document functions sit on top: text goes through YAML and then
 * from_dict, and a from_dict error is rethrown as a parse error naming the source.
 */
#include "zelkora/models/mosaic.h"

#include <algorithm>

#include "core/error.h"
#include "core/fs.h"
#include "core/lists.h"
#include "core/yaml.h"

namespace orvane::zelkora {

long long MosaicPlan::total_loc() const {
  long long total = 0;
  for (const auto& s : zelkorae) total += s.estimated_loc;
  return total;
}

double MosaicPlan::average_confidence() const {
  // An empty plan gives 0.0 instead of dividing by zero.
  if (zelkorae.empty()) return 0.0;
  double sum = 0.0;
  // For example, confidences 0.5 and 0.9 give 1.4 / 2 = 0.7.
  for (const auto& s : zelkorae) sum += s.confidence.value();
  return sum / static_cast<double>(zelkorae.size());
}

std::map<std::string, std::vector<std::string>> MosaicPlan::get_dependency_graph() const {
  std::map<std::string, std::vector<std::string>> graph;
  for (const auto& s : zelkorae) {
    // Assigning by name means a later service with a repeated name overwrites the earlier entry.
    graph[s.name] = lists::dedupe(s.dependencies);
  }
  return graph;
}

Json MosaicPlan::to_dict() const {
  Json services = Json::array();
  for (const auto& s : zelkorae) services.push_back(s.to_dict());
  Json out = Json::object();
  out["zelkorae"] = std::move(services);
  out["pattern"] = pattern;
  out["metadata"] = metadata;
  out["created_at"] = iso_local(created_at);
  out["validation_results"] = validation_results ? *validation_results : Json(nullptr);
  out["migration_phases"] = migration_phases;
  Json summary = Json::object();
  summary["service_count"] = service_count();
  summary["total_loc"] = total_loc();
  // The summary is derived here each time and is never read back by from_dict, so it cannot drift
  // from the services.
  summary["average_confidence"] = average_confidence();
  out["summary"] = std::move(summary);
  return out;
}

MosaicPlan MosaicPlan::from_dict(const Json& map) {
  if (!map.is_object()) throw InvalidValueError("the plan is not a mapping");
  MosaicPlan plan;

  auto services = map.find("zelkorae");
  // Missing and wrong-type keys get separate messages; zelkorae is checked before pattern, so its
  // errors are reported first.
  if (services == map.end()) throw InvalidValueError("the plan is missing the required key 'zelkorae'");
  if (!services->is_array()) throw InvalidValueError("'zelkorae' must be a list of services");
  plan.zelkorae = read_services(*services, "zelkorae");

  auto pattern = map.find("pattern");
  if (pattern == map.end()) throw InvalidValueError("the plan is missing the required key 'pattern'");
  if (!pattern->is_string()) throw InvalidValueError("'pattern' must be text");
  plan.pattern = pattern->get<std::string>();

  // A null metadata keeps the default empty object.
  if (auto it = map.find("metadata"); it != map.end() && !it->is_null()) {
    if (!it->is_object()) throw InvalidValueError("'metadata' must be a mapping");
    plan.metadata = *it;
  }
  // Without created_at, the plan keeps the creation time set by its member default; a present key
  // must be text that parse_iso accepts.
  if (auto it = map.find("created_at"); it != map.end()) {
    if (!it->is_string()) throw InvalidValueError("'created_at' must be an ISO 8601 date-time text");
    try {
      plan.created_at = parse_iso(it->get<std::string>());
    } catch (const Error&) {
      // The Error from parse_iso is replaced by an InvalidValueError that quotes the rejected
      // text.
      throw InvalidValueError("'created_at' is not an ISO 8601 date-time: '" + it->get<std::string>() + "'");
    }
  }
  if (auto it = map.find("validation_results"); it != map.end() && !it->is_null()) {
    if (!it->is_object()) throw InvalidValueError("'validation_results' must be a mapping or null");
    plan.validation_results = *it;
  }
  if (auto it = map.find("migration_phases"); it != map.end() && !it->is_null()) {
    if (!it->is_array()) throw InvalidValueError("'migration_phases' must be a list");
    plan.migration_phases = *it;
  }
  return plan;
}

std::string to_mosaic_document(const MosaicPlan& plan) { return to_yaml(plan.to_dict()); }

MosaicPlan parse_mosaic_document(const std::string& text, const std::string& source) {
  // YAML syntax errors from parse_yaml are not caught here; only shape errors from from_dict are
  // turned into parse errors naming the source.
  Json map = parse_yaml(text, source);
  try {
    return MosaicPlan::from_dict(map);
  } catch (const InvalidValueError& e) {
    throw file_error(source, e.what(), ErrorKind::parse);
  }
}

void write_mosaic_plan(const std::filesystem::path& path, const MosaicPlan& plan) {
  fs::write_file(path, to_mosaic_document(plan));
}

MosaicPlan read_mosaic_plan(const std::filesystem::path& path) {
  return parse_mosaic_document(fs::read_file(path), path.string());
}

}  // namespace orvane::zelkora
