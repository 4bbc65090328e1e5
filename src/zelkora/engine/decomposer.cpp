/*
 * Turns an analysis document into a mosaic plan of service boundaries and migration phases.
 * `decompose` chooses the path: for the domain and hybrid patterns, with a module graph and no AI
 * boundary proposal, it cuts the graph and orders phases from the import links. Otherwise it seeds
 * services from `suggested_boundaries`, shapes them by keyword matching over the source structure,
 * database groups and team keywords, then runs `optimize_boundaries`. That step merges small
 * services, splits large ones up to the target count, merges strongly coupled pairs, and merges
 * related ones down to the target. Phases are then built in dependency order, and `make_plan`
 * stamps the time from `clock_`.
 */
#include "zelkora/engine/decomposer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <unordered_set>

#include "core/error.h"
#include "core/json_fields.h"
#include "core/lists.h"
#include "core/text.h"

namespace orvane::zelkora {

namespace {

struct KeywordGroup {
  // The key is turned into the service name by upper-casing its first letter and adding "Service",
  // so "user" gives "UserService".
  const char* key;
  std::vector<std::string> keywords;
};

// Domains are tried in this order, which is also the order of the services they produce.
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

// Each matched component counts as 500 lines in a service's size estimate.
constexpr long long kLocPerComponent = 500;
// A largest service under 2000 lines ends splitting altogether.
constexpr long long kMinSplitLoc = 2000;
// Each split half keeps 80% of the original confidence, so 0.6 gives 0.48.
constexpr double kSplitConfidenceFactor = 0.8;
// At most three services are extracted per migration phase.
constexpr std::size_t kServicesPerPhase = 3;
// A phase lasts one week per full 5000 lines of each extracted service.
constexpr long long kLocPerWeek = 5000;

// Rounds toward negative infinity, so -7/2 gives -4 where plain `/` gives -3. For non-negative
// sizes it equals `/`.
long long floor_div(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Non-arrays give an empty list, and non-string items are dropped.
std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& item : list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::string service_name(const char* key, const char* suffix) {
  // `key` must not be empty, since its first character is read.
  std::string name = key;
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name + suffix;
}

void match_walk(const Json& node, const std::string& prefix, const std::string& keyword,
                std::vector<std::string>& out) {
  // Walks keys at every depth and records the "/"-joined path of each key containing `keyword`.
  // The keyword comes in already lower-cased. Recursion also enters matching objects, so "orders"
  // and "orders/order_items" can both be found.
  for (auto it = node.begin(); it != node.end(); ++it) {
    std::string path = prefix.empty() ? it.key() : prefix + "/" + it.key();
    if (text::lower(it.key()).find(keyword) != std::string::npos) out.push_back(path);
    if (it->is_object()) match_walk(*it, path, keyword, out);
  }
}

// What the coupling score compares, each list sorted and deduplicated once.
struct CouplingProfile {
  // Sorted and deduplicated, so that `common_count` and `sorted_has` can work on them.
  std::vector<std::string> dependencies, tables, components;
};

std::vector<std::string> sorted_unique(std::vector<std::string> list) {
  // Sorting first lets `unique` remove every duplicate, not only adjacent ones.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

std::vector<CouplingProfile> coupling_profiles(const std::vector<ServiceBoundary>& services) {
  std::vector<CouplingProfile> out;
  out.reserve(services.size());
  for (const auto& s : services)
    out.push_back(
        {sorted_unique(s.dependencies), sorted_unique(s.database_tables), sorted_unique(s.components)});
  return out;
}

std::size_t common_count(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t n = 0;
  // Steps through two sorted, duplicate-free lists together, advancing the smaller side, and
  // counts equal values in one linear pass.
  for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end();) {
    if (*x < *y) {
      ++x;
    } else if (*y < *x) {
      ++y;
    } else {
      ++n, ++x, ++y;
    }
  }
  return n;
}

bool sorted_has(const std::vector<std::string>& list, const std::string& value) {
  // Valid only because the lists come from `sorted_unique`.
  return std::binary_search(list.begin(), list.end(), value);
}

// 0.5 for each direction of dependency, 0.1 per shared table, 0.2 per shared component, at most 1.
double coupling(const std::vector<ServiceBoundary>& services, const std::vector<CouplingProfile>& profiles,
                std::size_t i, std::size_t j) {
  // Example: i depends on j, and they share 2 tables and 1 component, giving 0.5 + 0.2 + 0.2 =
  // 0.9. The score is symmetric because both dependency directions are added.
  double score = 0.0;
  if (sorted_has(profiles[i].dependencies, services[j].name)) score += 0.5;
  if (sorted_has(profiles[j].dependencies, services[i].name)) score += 0.5;
  score += 0.1 * static_cast<double>(common_count(profiles[i].tables, profiles[j].tables));
  score += 0.2 * static_cast<double>(common_count(profiles[i].components, profiles[j].components));
  return std::min(score, 1.0);
}

// Positions (i < j, in order) of the pairs coupled above `limit`. With distinct names and a
// limit of zero or more only pairs that share something can qualify, so just those are scored;
// otherwise every pair is, by name as the matrix keys them.
std::vector<std::pair<std::size_t, std::size_t>> pairs_above(const std::vector<ServiceBoundary>& services,
                                                             double limit) {
  // Profiles are built once, so each pair scored costs only linear merge walks.
  const std::vector<CouplingProfile> profiles = coupling_profiles(services);
  std::map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < services.size(); ++i) position.emplace(services[i].name, i);
  std::vector<std::pair<std::size_t, std::size_t>> out;
  // `!(limit >= 0.0)` also sends a NaN limit to the full scan. Repeated names also go there, so
  // their pairs are scored by name exactly as the matrix keys them, with later services
  // overwriting earlier entries.
  if (position.size() != services.size() || !(limit >= 0.0)) {
    std::map<std::pair<std::string, std::string>, double> matrix;
    for (std::size_t i = 0; i < services.size(); ++i)
      for (std::size_t j = 0; j < services.size(); ++j)
        if (services[i].name != services[j].name)
          matrix[{services[i].name, services[j].name}] = coupling(services, profiles, i, j);
    for (std::size_t i = 0; i < services.size(); ++i)
      for (std::size_t j = i + 1; j < services.size(); ++j) {
        auto it = matrix.find({services[i].name, services[j].name});
        if ((it == matrix.end() ? 0.0 : it->second) > limit) out.emplace_back(i, j);
      }
    return out;
  }
  // `related[i]` lists candidate partners with a larger index than i, so each pair is scored once
  // as (i, j) with i < j.
  std::vector<std::vector<std::size_t>> related(services.size());
  auto link = [&](std::size_t a, std::size_t b) {
    if (a == b) return;
    related[std::min(a, b)].push_back(std::max(a, b));
  };
  std::map<std::string, std::vector<std::size_t>> by_table, by_component;
  for (std::size_t i = 0; i < services.size(); ++i) {
    for (const auto& d : profiles[i].dependencies)
      if (auto it = position.find(d); it != position.end()) link(i, it->second);
    for (const auto& t : profiles[i].tables) by_table[t].push_back(i);
    for (const auto& c : profiles[i].components) by_component[c].push_back(i);
  }
  // Every pair of services holding the same table or component is linked. This is quadratic only
  // in the number of holders of one item.
  for (const auto* index : {&by_table, &by_component})
    for (const auto& [item, holders] : *index)
      for (std::size_t x = 0; x < holders.size(); ++x)
        for (std::size_t y = x + 1; y < holders.size(); ++y) link(holders[x], holders[y]);
  for (std::size_t i = 0; i < services.size(); ++i) {
    // Sorting and deduplicating the partners emits pairs in the same (i, j) order as the full
    // scan, which `reduce_coupling` depends on for its merge order.
    std::vector<std::size_t> partners = std::move(related[i]);
    std::sort(partners.begin(), partners.end());
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    for (std::size_t j : partners)
      if (coupling(services, profiles, i, j) > limit) out.emplace_back(i, j);
  }
  return out;
}

// A service that absorbs others in place, with the result `merge_two_services` gives. The lists
// merged as unions keep a set of what they hold, so absorbing a service costs that service's size,
// not the size of everything merged so far; the reasoning is written once, at the end.
class GrowingService {
 public:
  explicit GrowingService(const ServiceBoundary& service) : service_(service) {}

  // On the first absorb, this service's table, endpoint and dependency lists are deduplicated into
  // their seen-sets. After that, each absorb appends only new items. Components are appended with
  // repeats kept.
  void absorb(GrowingService&& other) {
    if (!indexed_) {
      service_.database_tables = index(service_.database_tables, tables_);
      service_.api_endpoints = index(service_.api_endpoints, endpoints_);
      service_.dependencies = index(service_.dependencies, dependencies_);
      indexed_ = true;
    }
    ServiceBoundary& b = other.service_;
    lists::append(service_.components, b.components);
    add_new(service_.database_tables, tables_, b.database_tables);
    add_new(service_.api_endpoints, endpoints_, b.api_endpoints);
    add_new(service_.dependencies, dependencies_, b.dependencies);
    // Remembers where the left name ends, so that `finish` can split off the last merged part.
    // Example: A absorbs B giving "A_B" with 1 recorded, then absorbs C giving "A_B_C" with 3, so
    // the reasoning reads "Merged from A_B and C".
    left_length_ = service_.name.size();
    service_.name += '_';
    service_.name += b.name;
    service_.estimated_loc += b.estimated_loc;
    // Each absorb averages with the running value, so later parts weigh more. Example: 0.8 and 0.6
    // give 0.7, then absorbing 0.5 gives 0.6.
    service_.confidence = ConfidenceLevel((service_.confidence.value() + b.confidence.value()) / 2);
    service_.team_ownership.reset();
    // Leaves the absorbed entry empty; `reduce_coupling` marks it dead and never reads it again.
    other = GrowingService(ServiceBoundary{});
  }

  ServiceBoundary finish() && {
    // A service that never absorbed anything keeps its own reasoning.
    if (left_length_ != std::string::npos)
      service_.reasoning = "Merged from " + service_.name.substr(0, left_length_) + " and " +
                           service_.name.substr(left_length_ + 1);
    return std::move(service_);
  }

 private:
  using Seen = std::unordered_set<std::string>;

  // Returns `list` without repeats, in first-seen order, and fills `seen` with its items.
  static std::vector<std::string> index(const std::vector<std::string>& list, Seen& seen) {
    std::vector<std::string> out;
    add_new(out, seen, list);
    return out;
  }

  static void add_new(std::vector<std::string>& to, Seen& seen, const std::vector<std::string>& from) {
    // `insert(...).second` is true only for values not seen before, so each value is added once.
    for (const auto& item : from)
      if (seen.insert(item).second) to.push_back(item);
  }

  ServiceBoundary service_;
  Seen tables_, endpoints_, dependencies_;
  bool indexed_ = false;
  std::size_t left_length_ = std::string::npos;  ///< name length before the last merge
};

}  // namespace

Json MigrationPhase::to_dict() const {
  Json out = Json::object();
  // Field names match the keys the plan's `migration_phases` array carries.
  out["phase_number"] = phase_number;
  out["name"] = name;
  out["services"] = services;
  out["duration_weeks"] = duration_weeks;
  out["risk_level"] = risk_level;
  out["description"] = description;
  return out;
}

MosaicPlan ZelkoraDecomposer::make_plan(Boundaries services, const std::vector<MigrationPhase>& phases,
                                        const std::string& pattern, std::optional<int> target_services,
                                        long long min_service_size, double max_coupling) const {
  MosaicPlan plan;
  plan.zelkorae = std::move(services);
  plan.pattern = pattern;
  plan.metadata = Json::object();
  plan.metadata["min_service_size"] = min_service_size;
  plan.metadata["max_coupling"] = max_coupling;
  // A missing target is written as JSON null rather than omitted.
  plan.metadata["target_services"] = target_services ? Json(*target_services) : Json(nullptr);
  plan.migration_phases = Json::array();
  for (const auto& phase : phases) plan.migration_phases.push_back(phase.to_dict());
  // The timestamp comes from the injected `clock_`, the only state `make_plan` reads.
  plan.created_at = clock_.now();
  return plan;
}

MosaicPlan ZelkoraDecomposer::decompose(const Json& analysis_data, const std::string& pattern,
                                        std::optional<int> target_services, long long min_service_size,
                                        double max_coupling) const {
  // The domain and hybrid patterns cut the module graph when the analysis carries one (and no
  // AI proposal stands in its place): the code's imports decide the boundaries.
  const Json& source = fields::member_or_null(analysis_data, "source");
  const Json& ai =
      fields::member_or_null(fields::member_or_null(analysis_data, "ai_insights"), "suggested_boundaries");
  // A non-empty `ai_insights.suggested_boundaries` array turns off the graph cut even when a
  // module graph exists.
  if ((pattern == "domain" || pattern == "hybrid") && has_module_graph(source) &&
      !(ai.is_array() && !ai.empty())) {
    const Json& database = fields::member_or_null(analysis_data, "database");
    const Json& loc = fields::member_or_null(source, "total_loc");
    const GraphDecomposition cut = decompose_module_graph(module_graph_of(source), target_services,
                                                          database.is_object() ? database : Json::object(),
                                                          loc.is_number_integer() ? loc.get<long long>() : 0);
    return make_plan(cut.services, graph_migration_phases(cut), pattern, target_services, min_service_size,
                     max_coupling);
  }

  Boundaries start;
  // Without `suggested_boundaries`, the shaping step starts from no services.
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

  Boundaries services = optimize_boundaries(shaped, target_services, min_service_size, max_coupling);
  std::vector<MigrationPhase> phases = generate_migration_phases(services);
  return make_plan(std::move(services), phases, pattern, target_services, min_service_size, max_coupling);
}

std::vector<std::string> ZelkoraDecomposer::find_matching_components(const Json& structure,
                                                                     const std::string& keyword) const {
  std::vector<std::string> out;
  // Non-object structures give no matches, and the keyword is lower-cased to match how
  // `match_walk` compares.
  if (structure.is_object()) match_walk(structure, "", text::lower(keyword), out);
  return out;
}

std::vector<std::string> ZelkoraDecomposer::find_components_for_tables(
    const Json& source, const std::vector<std::string>& tables) const {
  const Json& structure = fields::member_or_null(source, "structure");
  std::vector<std::string> found;
  for (const auto& table : tables) {
    // Splits table names on "_" and searches only words longer than three code points. Example:
    // "order_line_items" searches "order", "line" and "items", while "tax_id" searches nothing.
    for (const auto& word : text::words(text::replace_all(text::lower(table), "_", " "))) {
      if (text::code_points(word) > 3) lists::append(found, find_matching_components(structure, word));
    }
  }
  return lists::dedupe(found);
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::domain_driven_decomposition(const Json& analysis,
                                                                             const Boundaries& start) const {
  // Suggested boundaries, when present, win over keyword matching entirely.
  if (!start.empty()) return start;
  const Json& source = fields::member_or_null(analysis, "source");
  const Json& structure = fields::member_or_null(source, "structure");
  const Json& endpoints = fields::member_or_null(source, "api_endpoints");
  // Tables are matched whenever a "database" key is present, even if its "tables" are missing;
  // `texts` then gives an empty list.
  bool has_database = analysis.is_object() && analysis.contains("database");
  std::vector<std::string> table_names =
      texts(fields::member_or_null(fields::member_or_null(analysis, "database"), "tables"));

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
          const Json& path = fields::member_or_null(endpoints[i], "path");
          // Any endpoint without a string "path" ends the whole decomposition with an error. The
          // check runs only when endpoints form an array.
          if (!path.is_string())
            throw InvalidValueError("API endpoint " + std::to_string(i + 1) + " has no 'path'");
          std::string text = path.get<std::string>();
          if (text::lower(text).find(keyword) != std::string::npos) paths.push_back(text);
        }
      }
    }
    // A domain with no matching component, table or endpoint produces no service.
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
  const Json& database = fields::member_or_null(analysis, "database");
  // A missing or empty database falls back to `start`, as does a result with no groups.
  if (!database.is_object() || database.empty()) return start;
  const Json& source = fields::member_or_null(analysis, "source");
  const Json& groups = fields::member_or_null(database, "suggested_boundaries");

  Boundaries out;
  if (groups.is_array()) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      // Each group is read as a list of table names; a group that is not an array gives a service
      // with no tables.
      std::vector<std::string> tables = texts(groups[i]);
      ServiceBoundary b;
      // Names come from the group's position: the first group gives "DataService1".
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
  const Json& structure = fields::member_or_null(fields::member_or_null(analysis, "source"), "structure");
  Boundaries out = start;
  for (const auto& team : kTeams) {
    std::vector<std::string> components;
    for (const auto& keyword : team.keywords)
      lists::append(components, find_matching_components(structure, keyword));
    std::string name = service_name(team.key, "Service");
    // A team with no matching component, or whose name is already taken (say "BackendService"
    // among the suggested services), adds nothing.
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
  // Only the domain step sees the suggested services; the data and team steps start empty, so
  // their results are merged in afterwards.
  Boundaries data = data_driven_decomposition(analysis, {});
  Boundaries merged = merge_boundaries(domain, data);
  Boundaries team = team_oriented_decomposition(analysis, {});
  return merge_boundaries(merged, team);
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::merge_boundaries(const Boundaries& first,
                                                                  const Boundaries& second) const {
  // Records from `second` join the earliest record of the result that shares a component or table.
  // A record with nothing shared is appended, and it can then take later records of `second`.
  Boundaries out = first;
  // First position holding each component and table, so the first sharing record is found
  // without comparing every pair; a merge only adds items to a record, never removes them.
  std::map<std::string, std::size_t> component_at, table_at;
  auto index = [&](std::size_t position) {
    for (const auto& c : out[position].components) component_at.emplace(c, position);
    for (const auto& t : out[position].database_tables) table_at.emplace(t, position);
  };
  for (std::size_t i = 0; i < out.size(); ++i) index(i);
  for (const auto& r : second) {
    std::size_t target = out.size();
    for (const auto& c : r.components)
      if (auto it = component_at.find(c); it != component_at.end()) target = std::min(target, it->second);
    for (const auto& t : r.database_tables)
      if (auto it = table_at.find(t); it != table_at.end()) target = std::min(target, it->second);
    if (target == out.size()) {
      out.push_back(r);
      // Indexing the new or grown record lets later records of `second` find it. `emplace` keeps
      // the earlier positions already stored.
      index(target);
      continue;
    }
    ServiceBoundary& s = out[target];
    s.components = lists::union_of(s.components, r.components);
    s.database_tables = lists::union_of(s.database_tables, r.database_tables);
    s.api_endpoints = lists::union_of(s.api_endpoints, r.api_endpoints);
    // On a merge the target keeps its name, type and dependencies, takes the larger size estimate
    // and averages the confidences. The endpoint, table and component lists become unions.
    s.estimated_loc = std::max(s.estimated_loc, r.estimated_loc);
    s.confidence = ConfidenceLevel((s.confidence.value() + r.confidence.value()) / 2);
    index(target);
  }
  return out;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::optimize_boundaries(const Boundaries& boundaries,
                                                                     std::optional<int> target_services,
                                                                     long long min_service_size,
                                                                     double max_coupling) const {
  // A target of 0 counts as no target.
  bool has_target = target_services && *target_services != 0;
  // Order matters: small services are merged before splitting, and coupled pairs are merged before
  // the final merge down to the target.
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
  // A service is small when its estimate is below `min_size`. Large services keep their order at
  // the front, and small ones are handled after them in input order.
  for (const auto& s : boundaries) (s.estimated_loc >= min_size ? out : small).push_back(s);
  // First position of each name in the result; names never change here, records only grow.
  std::map<std::string, std::size_t> first_at;
  for (std::size_t i = 0; i < out.size(); ++i) first_at.emplace(out[i].name, i);
  for (auto& s : small) {
    std::size_t host = out.size();
    // A small service joins the earliest service, large or already kept, that one of its
    // dependencies names. Its own name and dependencies disappear in that merge.
    for (const auto& d : s.dependencies)
      if (auto it = first_at.find(d); it != first_at.end()) host = std::min(host, it->second);
    // A small service with no named host stays on its own and can host later small services.
    if (host == out.size()) {
      first_at.emplace(s.name, out.size());
      out.push_back(std::move(s));
      continue;
    }
    lists::append(out[host].components, s.components);
    lists::append(out[host].database_tables, s.database_tables);
    lists::append(out[host].api_endpoints, s.api_endpoints);
    out[host].estimated_loc += s.estimated_loc;
  }
  return out;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::split_large_services(const Boundaries& boundaries,
                                                                      int target) const {
  Boundaries out = boundaries;
  // Each split adds one service, so the loop ends at the target unless the largest service drops
  // under the split threshold first.
  while (static_cast<long long>(out.size()) < target && !out.empty()) {
    auto largest = out.begin();
    // The strict comparison picks the first of equally large services.
    for (auto it = out.begin(); it != out.end(); ++it)
      if (it->estimated_loc > largest->estimated_loc) largest = it;
    if (largest->estimated_loc < kMinSplitLoc) break;
    auto [core, support] = split_service(*largest);
    out.erase(largest);
    // Both halves go to the end, so splitting changes the order of services.
    out.push_back(std::move(core));
    out.push_back(std::move(support));
  }
  return out;
}

std::pair<ServiceBoundary, ServiceBoundary> ZelkoraDecomposer::split_service(
    const ServiceBoundary& service) const {
  auto halves = [](const std::vector<std::string>& list) {
    // With an odd count the second half gets the extra item: 5 components split into 2 and 3.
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
  // Only the first half keeps the original type; dependencies and team ownership are carried to
  // neither half.
  second.type = ServiceType::SUPPORTING;
  second.components = std::move(c2);
  second.database_tables = std::move(t2);
  second.api_endpoints = std::move(e2);
  for (ServiceBoundary* half : {&first, &second}) {
    // Each half gets half the size rounded down, so 4001 lines gives 2000 and 2000.
    half->estimated_loc = floor_div(service.estimated_loc, 2);
    half->confidence = ConfidenceLevel(service.confidence.value() * kSplitConfidenceFactor);
    half->reasoning = "Split from " + service.name + " for optimization";
  }
  return {std::move(first), std::move(second)};
}

ZelkoraDecomposer::CouplingMatrix ZelkoraDecomposer::calculate_coupling_matrix(
    const Boundaries& boundaries) const {
  const std::vector<CouplingProfile> profiles = coupling_profiles(boundaries);
  CouplingMatrix matrix;
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    for (std::size_t j = 0; j < boundaries.size(); ++j) {
      // Pairs of services with the same name are left out of the matrix.
      if (boundaries[i].name == boundaries[j].name) continue;
      // Later services with a repeated name overwrite earlier entries.
      matrix[{boundaries[i].name, boundaries[j].name}] = coupling(boundaries, profiles, i, j);
    }
  }
  return matrix;
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::reduce_coupling(const Boundaries& boundaries,
                                                                 double max_coupling) const {
  // Pairs are found once, from the input, and scores are not recomputed as services grow. A pair
  // still merges whatever its services hold by then.
  const std::vector<std::pair<std::size_t, std::size_t>> pairs = pairs_above(boundaries, max_coupling);
  // Each input starts as its own growing service; a merge grows the service holding the
  // earlier partner in place and empties the other. `holder[i]` is the entry that now holds
  // input i, so a partner met after its first merge joins the service that absorbed it instead
  // of reappearing. A merged service takes the next rank, so it is listed after every service
  // that existed before it, as if appended.
  std::vector<GrowingService> pool;
  pool.reserve(boundaries.size());
  for (const auto& s : boundaries) pool.emplace_back(s);
  std::vector<std::size_t> holder(boundaries.size()), rank(boundaries.size());
  std::vector<std::vector<std::size_t>> members(boundaries.size());
  for (std::size_t i = 0; i < holder.size(); ++i) {
    holder[i] = rank[i] = i;
    members[i] = {i};
  }
  std::vector<bool> alive(boundaries.size(), true);
  std::size_t next_rank = boundaries.size();
  for (const auto& [i, j] : pairs) {
    std::size_t a = holder[i], b = holder[j];
    // Both partners already sit in one merged service, so nothing changes.
    if (a == b) continue;
    // Example: with pairs (0,2) then (1,2), service 0 first absorbs 2. Next, holder[2] is 0, so
    // service 1 absorbs service 0, giving the name "B_A_C" with input names A, B, C in order.
    pool[a].absorb(std::move(pool[b]));
    alive[b] = false;
    rank[a] = next_rank++;
    for (std::size_t input : members[b]) holder[input] = a;
    lists::append(members[a], members[b]);
    members[b] = {};
  }
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < pool.size(); ++k)
    if (alive[k]) kept.push_back(k);
  // Unmerged services keep their input order; merged ones follow, in the order of their last
  // merge.
  std::sort(kept.begin(), kept.end(), [&](std::size_t x, std::size_t y) { return rank[x] < rank[y]; });
  Boundaries out;
  out.reserve(kept.size());
  for (std::size_t k : kept) out.push_back(std::move(pool[k]).finish());
  return out;
}

double ZelkoraDecomposer::calculate_relation_score(const ServiceBoundary& a, const ServiceBoundary& b) const {
  double score = 0.0;
  std::string other = text::lower(b.name);
  // Adds 0.3 once if any "_"-separated piece of a's lower-cased name occurs anywhere inside b's
  // name. The test is one-way, so it can score a and b differently. Example: "Order_Core" against
  // "order_support" matches on "order".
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
  // Adds 0.1 per component the two share, compared case-insensitively.
  score += 0.1 * static_cast<double>(lists::shared_count(left, right));
  return std::min(score, 1.0);
}

ZelkoraDecomposer::Boundaries ZelkoraDecomposer::merge_related_services(const Boundaries& boundaries,
                                                                        int target) const {
  Boundaries out = boundaries;
  // Each pass merges the highest-scoring pair. Ties go to the first pair found, because of the
  // strict comparison.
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
    // When every pair scores 0 no merge happens, so the result can stay above the target.
    if (!pair) break;
    ServiceBoundary merged = merge_two_services(out[pair->first], out[pair->second]);
    // Erasing the higher index first keeps the lower index valid for the second erase.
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
  // The merged service keeps a's type. Team ownership is left unset.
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
  std::vector<const ServiceBoundary*> order;
  for (const auto& s : boundaries) order.push_back(&s);
  // Higher confidence comes first, then fewer dependency entries, then larger size. The stable
  // sort keeps the input order for full ties.
  std::stable_sort(order.begin(), order.end(), [](const ServiceBoundary* x, const ServiceBoundary* y) {
    if (x->confidence.value() != y->confidence.value()) return x->confidence.value() > y->confidence.value();
    if (x->dependencies.size() != y->dependencies.size())
      return x->dependencies.size() < y->dependencies.size();
    return x->estimated_loc > y->estimated_loc;
  });

  // A service can be extracted once none of its dependencies names a service still remaining.
  // `blocking[p]` counts the dependency entries of the service at sorted position p that still
  // name a remaining service; `ready` holds the positions where that count is zero.
  const std::size_t n = order.size();
  std::map<std::string, std::size_t> remaining_named;
  std::map<std::string, std::vector<std::size_t>> waiting_on;
  // Counts how many services carry each name, so a repeated name keeps blocking until every
  // service with it is extracted.
  for (const ServiceBoundary* s : order) ++remaining_named[s->name];
  std::vector<std::size_t> blocking(n, 0);
  std::set<std::size_t> remaining, ready;
  for (std::size_t p = 0; p < n; ++p) {
    for (const auto& dep : order[p]->dependencies) {
      // Dependencies naming no planned service never block. A repeated entry is counted twice and
      // also queued twice, so the two cancel out.
      if (!remaining_named.count(dep)) continue;
      ++blocking[p];
      waiting_on[dep].push_back(p);
    }
    remaining.insert(p);
    if (blocking[p] == 0) ready.insert(p);
  }
  auto extract = [&](std::size_t p) {
    remaining.erase(p);
    ready.erase(p);
    const std::string& name = order[p]->name;
    // Waiters are released only when the last service of that name leaves.
    if (--remaining_named[name] > 0) return;
    for (std::size_t waiter : waiting_on[name])
      if (--blocking[waiter] == 0 && remaining.count(waiter)) ready.insert(waiter);
  };

  std::vector<MigrationPhase> phases;
  int number = 1;
  while (!remaining.empty()) {
    // One walk over the remaining services in order: a service taken early in the walk can free
    // a later one for the same phase, never an earlier one.
    std::vector<const ServiceBoundary*> taken;
    std::size_t cursor = 0;
    while (taken.size() < kServicesPerPhase) {
      // Takes the next ready service at or after the cursor. A service freed at an earlier sorted
      // position waits for the next phase.
      auto next = ready.lower_bound(cursor);
      if (next == ready.end()) break;
      const std::size_t p = *next;
      taken.push_back(order[p]);
      extract(p);
      cursor = p + 1;
    }

    MigrationPhase phase;
    phase.phase_number = number;
    if (!taken.empty()) {
      long long weeks = 0;
      for (const ServiceBoundary* s : taken) {
        phase.services.push_back(s->name);
        // Adds the full weeks of each service. Example: 12000 and 3000 lines give 2 + 0 weeks, and
        // the phase is then raised to the 2-week minimum.
        weeks += floor_div(s->estimated_loc, kLocPerWeek);
      }
      phase.name = "Phase " + std::to_string(number) + ": Extract " + text::join(phase.services, ", ");
      phase.duration_weeks = std::max(2LL, weeks);
      phase.risk_level = number == 1 ? "low" : "medium";
      phase.description = generate_phase_description(taken, number);
    } else {
      // Nothing is ready only when the remaining services block each other in a cycle. The first
      // remaining one in sorted order is taken alone, with at least 3 weeks.
      const std::size_t p = *remaining.begin();
      const ServiceBoundary* s = order[p];
      extract(p);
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

std::vector<MigrationPhase> ZelkoraDecomposer::graph_migration_phases(const GraphDecomposition& cut) const {
  const std::size_t n = cut.services.size();
  // Links are kept dearest first; a link that would close a cycle of the kept ones is dropped,
  // so each cycle gives up its cheapest import link.
  std::vector<ServiceImports> links = cut.imports;
  // The sort is stable, so links with equal counts keep the order of `cut.imports`.
  std::stable_sort(links.begin(), links.end(),
                   [](const ServiceImports& x, const ServiceImports& y) { return x.count > y.count; });
  std::vector<std::vector<std::size_t>> kept(n);
  // The services on a path of kept links from `from` to `to` (both included), or none.
  auto path_between = [&](std::size_t from, std::size_t to) {
    // Breadth-first search over the kept links; `n` marks a service not yet reached.
    std::vector<std::size_t> came_from(n, n);
    std::vector<std::size_t> queue{from};
    came_from[from] = from;
    for (std::size_t k = 0; k < queue.size(); ++k) {
      const std::size_t x = queue[k];
      if (x == to) break;
      for (std::size_t y : kept[x])
        if (came_from[y] == n) {
          came_from[y] = x;
          queue.push_back(y);
        }
    }
    std::vector<std::size_t> path;
    if (came_from[to] == n) return path;
    // Follows `came_from` back from `to`, then reverses, so the path runs from `from` to `to`.
    for (std::size_t x = to; x != from; x = came_from[x]) path.push_back(x);
    path.push_back(from);
    std::reverse(path.begin(), path.end());
    return path;
  };
  std::map<std::size_t, std::vector<std::string>> broken;  // service -> reasons
  for (const ServiceImports& link : links) {
    // The dearest links are kept first, so a link closing a cycle is that cycle's cheapest.
    const std::vector<std::size_t> back = path_between(link.to, link.from);
    if (back.empty()) {
      kept[link.from].push_back(link.to);
      continue;
    }
    // Example: link A -> B with kept links B -> C -> A gives the back path [B, C, A], and the text
    // "the cycle A -> B -> C -> A". The reason is filed under the importing service A.
    std::vector<std::string> cycle{cut.services[link.from].name};
    for (std::size_t x : back) cycle.push_back(cut.services[x].name);
    broken[link.from].push_back("the cycle " + text::join(cycle, " -> ") + " is broken at " +
                                cut.services[link.from].name + " -> " + cut.services[link.to].name + " (" +
                                std::to_string(link.count) + " imports to replace with calls)");
  }
  Boundaries acyclic = cut.services;
  for (std::size_t i = 0; i < n; ++i) {
    // Phases are ordered only by the kept links, so every cycle is already broken before phase
    // planning.
    acyclic[i].dependencies.clear();
    for (std::size_t to : kept[i]) acyclic[i].dependencies.push_back(cut.services[to].name);
  }
  std::vector<MigrationPhase> phases = generate_migration_phases(acyclic);
  std::map<std::string, std::size_t> position;
  // `emplace` keeps the first position of a repeated name; every name in a phase comes from
  // `cut.services`.
  for (std::size_t i = 0; i < n; ++i) position.emplace(cut.services[i].name, i);
  for (MigrationPhase& phase : phases) {
    std::vector<std::string> reasons;
    for (const std::string& name : phase.services)
      if (auto it = broken.find(position[name]); it != broken.end()) lists::append(reasons, it->second);
    // The reasons of every service in the phase are appended to the description produced by
    // `generate_migration_phases`.
    if (!reasons.empty()) phase.description += " Strangler order: " + text::join(reasons, "; ") + ".";
  }
  return phases;
}

std::string ZelkoraDecomposer::generate_phase_description(const std::vector<const ServiceBoundary*>& services,
                                                          int phase_number) const {
  std::string k = std::to_string(services.size());
  // Phase 1 always gets the initial text. Later phases get the lower-confidence text when any of
  // their services is below 0.6, and the core text otherwise.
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
