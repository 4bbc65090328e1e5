#include "zelkora/engine/decomposer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "core/error.h"
#include "core/lists.h"
#include "core/text.h"

namespace orvane::zelkora {

namespace {

struct KeywordGroup {
  const char* key;
  std::vector<std::string> keywords;
};

const std::array<KeywordGroup, 7> kDomains{{
    {"user", {"auth", "user", "account", "profile", "session"}},
    {"order", {"order", "checkout", "cart", "purchase"}},
    {"payment", {"payment", "billing", "invoice", "charge"}},
    {"product", {"product", "catalog", "inventory", "item"}},
    {"notification", {"email", "sms", "notification", "alert"}},
    {"reporting", {"report", "analytics", "metrics", "dashboard"}},
    {"shipping", {"shipping", "delivery", "fulfillment", "tracking"}},
}};

const std::array<KeywordGroup, 4> kTeams{{
    {"frontend", {"ui", "frontend", "client", "web", "mobile"}},
    {"backend", {"api", "server", "backend", "service"}},
    {"data", {"etl", "pipeline", "analytics", "warehouse"}},
    {"infrastructure", {"deploy", "infra", "devops", "monitoring"}},
}};

constexpr long long kLocPerComponent = 500;
constexpr long long kMinSplitLoc = 2000;
constexpr double kSplitConfidenceFactor = 0.8;
constexpr std::size_t kServicesPerPhase = 3;
constexpr long long kLocPerWeek = 5000;

long long floor_div(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

const Json& member(const Json& map, const char* key) {
  static const Json kNull;
  if (!map.is_object()) return kNull;
  auto it = map.find(key);
  return it == map.end() ? kNull : *it;
}

std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& item : list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::string service_name(const char* key, const char* suffix) {
  std::string name = key;
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name + suffix;
}

void match_walk(const Json& node, const std::string& prefix, const std::string& keyword,
                std::vector<std::string>& out) {
  for (auto it = node.begin(); it != node.end(); ++it) {
    std::string path = prefix.empty() ? it.key() : prefix + "/" + it.key();
    if (text::lower(it.key()).find(keyword) != std::string::npos) out.push_back(path);
    if (it->is_object()) match_walk(*it, path, keyword, out);
  }
}

}  // namespace

Json MigrationPhase::to_dict() const {
  Json out = Json::object();
  out["phase_number"] = phase_number;
  out["name"] = name;
  out["services"] = services;
  out["duration_weeks"] = duration_weeks;
  out["risk_level"] = risk_level;
  out["description"] = description;
  return out;
}

MosaicPlan ZelkoraDecomposer::decompose(const Json& analysis_data, const std::string& pattern,
                                        std::optional<int> target_services, long long min_service_size,
                                        double max_coupling) const {
  Boundaries start;
  if (analysis_data.is_object() && analysis_data.contains("suggested_boundaries"))
    start = read_services(analysis_data["suggested_boundaries"], "suggested_boundaries");

  Boundaries shaped;
  if (pattern == "domain")
    shaped = domain_driven_decomposition(analysis_data, start);
  else if (pattern == "data")
    shaped = data_driven_decomposition(analysis_data, start);
  else if (pattern == "team")
    shaped = team_oriented_decomposition(analysis_data, start);
  else if (pattern == "hybrid")
    shaped = hybrid_decomposition(analysis_data, start);
  else
    shaped = start;

  MosaicPlan plan;
  plan.zelkorae = optimize_boundaries(shaped, target_services, min_service_size, max_coupling);
  plan.pattern = pattern;
  plan.metadata = Json::object();
  plan.metadata["min_service_size"] = min_service_size;
  plan.metadata["max_coupling"] = max_coupling;
  plan.metadata["target_services"] = target_services ? Json(*target_services) : Json(nullptr);
  plan.migration_phases = Json::array();
  for (const auto& phase : generate_migration_phases(plan.zelkorae))
    plan.migration_phases.push_back(phase.to_dict());
  plan.created_at = clock_.now();
  return plan;
}

std::vector<std::string> ZelkoraDecomposer::find_matching_components(const Json& structure,
                                                                     const std::string& keyword) const {
  std::vector<std::string> out;
  if (structure.is_object()) match_walk(structure, "", text::lower(keyword), out);
  return out;
}

std::vector<std::string> ZelkoraDecomposer::find_components_for_tables(
    const Json& source, const std::vector<std::string>& tables) const {
  const Json& structure = member(source, "structure");
  std::vector<std::string> found;
  for (const auto& table : tables) {
    for (const auto& word : text::words(text::replace_all(text::lower(table), "_", " "))) {
      if (text::code_points(word) > 3) lists::append(found, find_matching_components(structure, word));
    }
  }
  return lists::dedupe(found);
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::domain_driven_decomposition(const Json& analysis,
                                                                             const Boundaries& start) const {
  if (!start.empty()) return start;
  const Json& source = member(analysis, "source");
  const Json& structure = member(source, "structure");
  const Json& endpoints = member(source, "api_endpoints");
  bool has_database = analysis.is_object() && analysis.contains("database");
  std::vector<std::string> table_names = texts(member(member(analysis, "database"), "tables"));

  Boundaries out;
  for (const auto& domain : kDomains) {
    std::vector<std::string> components, tables, paths;
    for (const auto& keyword : domain.keywords) {
      lists::append(components, find_matching_components(structure, keyword));
      if (has_database) {
        for (const auto& table : table_names)
          if (text::lower(table).find(keyword) != std::string::npos) tables.push_back(table);
      }
      if (endpoints.is_array()) {
        for (std::size_t i = 0; i < endpoints.size(); ++i) {
          const Json& path = member(endpoints[i], "path");
          if (!path.is_string())
            throw InvalidValueError("API endpoint " + std::to_string(i + 1) + " has no 'path'");
          std::string text = path.get<std::string>();
          if (text::lower(text).find(keyword) != std::string::npos) paths.push_back(text);
        }
      }
    }
    if (components.empty() && tables.empty() && paths.empty()) continue;
    ServiceBoundary b;
    b.name = service_name(domain.key, "Service");
    b.type = ServiceType::CORE;
    b.components = lists::dedupe(components);
    b.database_tables = lists::dedupe(tables);
    b.api_endpoints = lists::dedupe(paths);
    b.estimated_loc = kLocPerComponent * static_cast<long long>(components.size());
    b.confidence = ConfidenceLevel(0.6);
    b.reasoning = std::string("Identified based on domain pattern matching for ") + domain.key;
    out.push_back(std::move(b));
  }
  return out;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::data_driven_decomposition(const Json& analysis,
                                                                           const Boundaries& start) const {
  const Json& database = member(analysis, "database");
  if (!database.is_object() || database.empty()) return start;
  const Json& source = member(analysis, "source");
  const Json& groups = member(database, "suggested_boundaries");

  Boundaries out;
  if (groups.is_array()) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      std::vector<std::string> tables = texts(groups[i]);
      ServiceBoundary b;
      b.name = "DataService" + std::to_string(i + 1);
      b.type = ServiceType::CORE;
      b.components = find_components_for_tables(source, tables);
      b.database_tables = tables;
      b.estimated_loc = kLocPerComponent * static_cast<long long>(b.components.size());
      b.confidence = ConfidenceLevel(0.7);
      b.reasoning = "Grouped by database relationships and foreign keys";
      out.push_back(std::move(b));
    }
  }
  return out.empty() ? start : out;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::team_oriented_decomposition(const Json& analysis,
                                                                             const Boundaries& start) const {
  const Json& structure = member(member(analysis, "source"), "structure");
  Boundaries out = start;
  for (const auto& team : kTeams) {
    std::vector<std::string> components;
    for (const auto& keyword : team.keywords)
      lists::append(components, find_matching_components(structure, keyword));
    std::string name = service_name(team.key, "Service");
    if (components.empty()) continue;
    if (std::any_of(out.begin(), out.end(), [&](const ServiceBoundary& s) { return s.name == name; }))
      continue;
    ServiceBoundary b;
    b.name = name;
    b.type = ServiceType::SUPPORTING;
    b.components = lists::dedupe(components);
    b.estimated_loc = kLocPerComponent * static_cast<long long>(components.size());
    b.confidence = ConfidenceLevel(0.5);
    b.reasoning = std::string("Aligned with typical ") + team.key + " team responsibilities";
    b.team_ownership = team.key;
    out.push_back(std::move(b));
  }
  return out;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::hybrid_decomposition(const Json& analysis,
                                                                      const Boundaries& start) const {
  Boundaries domain = domain_driven_decomposition(analysis, start);
  Boundaries data = data_driven_decomposition(analysis, {});
  Boundaries merged = merge_boundaries(domain, data);
  Boundaries team = team_oriented_decomposition(analysis, {});
  return merge_boundaries(merged, team);
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::merge_boundaries(const Boundaries& first,
                                                                  const Boundaries& second) const {
  Boundaries out = first;
  for (const auto& r : second) {
    auto target = std::find_if(out.begin(), out.end(), [&](const ServiceBoundary& s) {
      return lists::shared_count(s.components, r.components) > 0 ||
             lists::shared_count(s.database_tables, r.database_tables) > 0;
    });
    if (target == out.end()) {
      out.push_back(r);
      continue;
    }
    target->components = lists::union_of(target->components, r.components);
    target->database_tables = lists::union_of(target->database_tables, r.database_tables);
    target->api_endpoints = lists::union_of(target->api_endpoints, r.api_endpoints);
    target->estimated_loc = std::max(target->estimated_loc, r.estimated_loc);
    target->confidence = ConfidenceLevel((target->confidence.value() + r.confidence.value()) / 2);
  }
  return out;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::optimize_boundaries(const Boundaries& boundaries,
                                                                     std::optional<int> target_services,
                                                                     long long min_service_size,
                                                                     double max_coupling) const {
  bool has_target = target_services && *target_services != 0;
  Boundaries out = merge_small_services(boundaries, min_service_size);
  if (has_target && static_cast<long long>(out.size()) < *target_services)
    out = split_large_services(out, *target_services);
  out = reduce_coupling(out, max_coupling);
  if (has_target && static_cast<long long>(out.size()) > *target_services)
    out = merge_related_services(out, *target_services);
  return out;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::merge_small_services(const Boundaries& boundaries,
                                                                      long long min_size) const {
  Boundaries out, small;
  for (const auto& s : boundaries) (s.estimated_loc >= min_size ? out : small).push_back(s);
  for (const auto& s : small) {
    auto host = std::find_if(out.begin(), out.end(), [&](const ServiceBoundary& candidate) {
      return lists::contains(s.dependencies, candidate.name);
    });
    if (host == out.end()) {
      out.push_back(s);
      continue;
    }
    lists::append(host->components, s.components);
    lists::append(host->database_tables, s.database_tables);
    lists::append(host->api_endpoints, s.api_endpoints);
    host->estimated_loc += s.estimated_loc;
  }
  return out;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::split_large_services(const Boundaries& boundaries,
                                                                      int target) const {
  Boundaries out = boundaries;
  while (static_cast<long long>(out.size()) < target && !out.empty()) {
    auto largest = out.begin();
    for (auto it = out.begin(); it != out.end(); ++it)
      if (it->estimated_loc > largest->estimated_loc) largest = it;
    if (largest->estimated_loc < kMinSplitLoc) break;
    auto [core, support] = split_service(*largest);
    out.erase(largest);
    out.push_back(std::move(core));
    out.push_back(std::move(support));
  }
  return out;
}

std::pair<ServiceBoundary, ServiceBoundary> ZelkoraDecomposer::split_service(
    const ServiceBoundary& service) const {
  auto halves = [](const std::vector<std::string>& list) {
    auto middle = list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2);
    return std::pair{std::vector<std::string>(list.begin(), middle),
                     std::vector<std::string>(middle, list.end())};
  };
  auto [c1, c2] = halves(service.components);
  auto [t1, t2] = halves(service.database_tables);
  auto [e1, e2] = halves(service.api_endpoints);
  ServiceBoundary first, second;
  first.name = service.name + "_Core";
  first.type = service.type;
  first.components = std::move(c1);
  first.database_tables = std::move(t1);
  first.api_endpoints = std::move(e1);
  second.name = service.name + "_Support";
  second.type = ServiceType::SUPPORTING;
  second.components = std::move(c2);
  second.database_tables = std::move(t2);
  second.api_endpoints = std::move(e2);
  for (ServiceBoundary* half : {&first, &second}) {
    half->estimated_loc = floor_div(service.estimated_loc, 2);
    half->confidence = ConfidenceLevel(service.confidence.value() * kSplitConfidenceFactor);
    half->reasoning = "Split from " + service.name + " for optimization";
  }
  return {std::move(first), std::move(second)};
}

ZelkoraDecomposer::CouplingMatrix ZelkoraDecomposer::calculate_coupling_matrix(
    const Boundaries& boundaries) const {
  CouplingMatrix matrix;
  for (const auto& a : boundaries) {
    for (const auto& b : boundaries) {
      if (a.name == b.name) continue;
      double score = 0.0;
      if (lists::contains(a.dependencies, b.name)) score += 0.5;
      if (lists::contains(b.dependencies, a.name)) score += 0.5;
      score += 0.1 * static_cast<double>(lists::shared_count(a.database_tables, b.database_tables));
      score += 0.2 * static_cast<double>(lists::shared_count(a.components, b.components));
      // Later services with a repeated name overwrite earlier entries.
      matrix[{a.name, b.name}] = std::min(score, 1.0);
    }
  }
  return matrix;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::reduce_coupling(const Boundaries& boundaries,
                                                                 double max_coupling) const {
  CouplingMatrix matrix = calculate_coupling_matrix(boundaries);
  // Services live in `pool`: the inputs first, merged ones appended; `holder[i]` is the pool
  // entry that now holds input i, so a partner met after its first merge joins the service
  // that absorbed it instead of reappearing.
  std::vector<ServiceBoundary> pool = boundaries;
  std::vector<bool> alive(pool.size(), true);
  std::vector<std::size_t> holder(boundaries.size());
  for (std::size_t i = 0; i < holder.size(); ++i) holder[i] = i;

  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    for (std::size_t j = i + 1; j < boundaries.size(); ++j) {
      auto it = matrix.find({boundaries[i].name, boundaries[j].name});
      double score = it == matrix.end() ? 0.0 : it->second;
      if (!(score > max_coupling)) continue;
      std::size_t a = holder[i], b = holder[j];
      if (a == b) continue;
      ServiceBoundary merged = merge_two_services(pool[a], pool[b]);
      alive[a] = alive[b] = false;
      pool.push_back(std::move(merged));
      alive.push_back(true);
      std::size_t now = pool.size() - 1;
      for (auto& h : holder)
        if (h == a || h == b) h = now;
    }
  }
  Boundaries out;
  for (std::size_t k = 0; k < pool.size(); ++k)
    if (alive[k]) out.push_back(std::move(pool[k]));
  return out;
}

double ZelkoraDecomposer::calculate_relation_score(const ServiceBoundary& a, const ServiceBoundary& b) const {
  double score = 0.0;
  std::string other = text::lower(b.name);
  for (const auto& piece : text::split(text::lower(a.name), '_')) {
    if (other.find(piece) != std::string::npos) {
      score += 0.3;
      break;
    }
  }
  if (lists::contains(a.dependencies, b.name) || lists::contains(b.dependencies, a.name)) score += 0.4;
  std::vector<std::string> left, right;
  for (const auto& c : a.components) left.push_back(text::lower(c));
  for (const auto& c : b.components) right.push_back(text::lower(c));
  score += 0.1 * static_cast<double>(lists::shared_count(left, right));
  return std::min(score, 1.0);
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::merge_related_services(const Boundaries& boundaries,
                                                                        int target) const {
  Boundaries out = boundaries;
  while (static_cast<long long>(out.size()) > target) {
    double best = 0.0;
    std::optional<std::pair<std::size_t, std::size_t>> pair;
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        double score = calculate_relation_score(out[i], out[j]);
        if (score > best) {
          best = score;
          pair = {i, j};
        }
      }
    }
    if (!pair) break;
    ServiceBoundary merged = merge_two_services(out[pair->first], out[pair->second]);
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(pair->second));
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(pair->first));
    out.push_back(std::move(merged));
  }
  return out;
}

ServiceBoundary ZelkoraDecomposer::merge_two_services(const ServiceBoundary& a,
                                                      const ServiceBoundary& b) const {
  ServiceBoundary m;
  m.name = a.name + "_" + b.name;
  m.type = a.type;
  m.components = a.components;
  lists::append(m.components, b.components);
  m.database_tables = lists::union_of(a.database_tables, b.database_tables);
  m.api_endpoints = lists::union_of(a.api_endpoints, b.api_endpoints);
  m.dependencies = lists::union_of(a.dependencies, b.dependencies);
  m.estimated_loc = a.estimated_loc + b.estimated_loc;
  m.confidence = ConfidenceLevel((a.confidence.value() + b.confidence.value()) / 2);
  m.reasoning = "Merged from " + a.name + " and " + b.name;
  return m;
}

std::vector<MigrationPhase> ZelkoraDecomposer::generate_migration_phases(const Boundaries& boundaries) const {
  std::vector<const ServiceBoundary*> remaining;
  for (const auto& s : boundaries) remaining.push_back(&s);
  std::stable_sort(remaining.begin(), remaining.end(),
                   [](const ServiceBoundary* x, const ServiceBoundary* y) {
                     if (x->confidence.value() != y->confidence.value())
                       return x->confidence.value() > y->confidence.value();
                     if (x->dependencies.size() != y->dependencies.size())
                       return x->dependencies.size() < y->dependencies.size();
                     return x->estimated_loc > y->estimated_loc;
                   });

  std::vector<MigrationPhase> phases;
  int number = 1;
  while (!remaining.empty()) {
    std::vector<const ServiceBoundary*> taken;
    const auto snapshot = remaining;
    for (const ServiceBoundary* s : snapshot) {
      if (taken.size() >= kServicesPerPhase) break;
      bool ready = std::all_of(s->dependencies.begin(), s->dependencies.end(), [&](const std::string& dep) {
        bool still_remaining = std::any_of(remaining.begin(), remaining.end(),
                                           [&](const ServiceBoundary* r) { return r->name == dep; });
        bool in_phase =
            std::any_of(taken.begin(), taken.end(), [&](const ServiceBoundary* t) { return t->name == dep; });
        return !still_remaining || in_phase;
      });
      if (!ready) continue;
      taken.push_back(s);
      remaining.erase(std::find(remaining.begin(), remaining.end(), s));
    }

    MigrationPhase phase;
    phase.phase_number = number;
    if (!taken.empty()) {
      long long weeks = 0;
      for (const ServiceBoundary* s : taken) {
        phase.services.push_back(s->name);
        weeks += floor_div(s->estimated_loc, kLocPerWeek);
      }
      phase.name = "Phase " + std::to_string(number) + ": Extract " + text::join(phase.services, ", ");
      phase.duration_weeks = std::max(2LL, weeks);
      phase.risk_level = number == 1 ? "low" : "medium";
      phase.description = generate_phase_description(taken, number);
    } else {
      const ServiceBoundary* s = remaining.front();
      remaining.erase(remaining.begin());
      phase.name = "Phase " + std::to_string(number) + ": Force extract " + s->name;
      phase.services = {s->name};
      phase.duration_weeks = std::max(3LL, floor_div(s->estimated_loc, kLocPerWeek));
      phase.risk_level = "high";
      phase.description = "Force extraction of " + s->name + " (circular dependencies detected)";
    }
    phases.push_back(std::move(phase));
    ++number;
  }
  return phases;
}

std::string ZelkoraDecomposer::generate_phase_description(const std::vector<const ServiceBoundary*>& services,
                                                          int phase_number) const {
  std::string k = std::to_string(services.size());
  if (phase_number == 1)
    return "Initial extraction of " + k +
           " service(s) with clear boundaries and minimal dependencies. This phase establishes the pattern "
           "for "
           "subsequent extractions.";
  if (std::any_of(services.begin(), services.end(),
                  [](const ServiceBoundary* s) { return s->confidence.value() < 0.6; }))
    return "Extract " + k +
           " service(s) with lower confidence boundaries. Additional validation and testing recommended.";
  return "Extract " + k +
         " core service(s). Ensure backward compatibility and implement service communication patterns.";
}

}  // namespace orvane::zelkora
