/*
 * Turns database metadata into suggested service boundaries. analyze_schema reads table names,
 * relationships and table_dependencies. It stores an undirected relationship adjacency and the
 * connected components of the dependency graph as members, then scores each component. A keyword
 * table picks a domain and service name, the relationships give a cohesion ratio, and size plus
 * cohesion give a confidence; these feed a reasoning text and summary metrics. Grouping uses
 * table_dependencies alone, while relationships only affect cohesion and counts.
 * analyze_access_patterns works separately, counting co-accessed table pairs from query logs
 * against groups the caller passes in.
 */
#include "zelkora/analyzers/database_analyzer.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "core/text.h"

namespace orvane::zelkora {
namespace {

// A business domain: its key becomes the domain_type and, capitalised, the service name; keywords
// are matched as substrings of lowercased table names.
struct Domain {
  const char* key;
  std::vector<const char*> keywords;
};

// Order matters, because infer_domain_from_tables keeps the first domain with the highest score. A
// group whose only hit is "preference" scores 1 for both customer and configuration, and is
// labelled customer.
const std::vector<Domain>& domains() {
  static const std::vector<Domain> table = {
      {"user", {"user", "account", "profile", "auth", "session", "role", "permission"}},
      {"order", {"order", "purchase", "cart", "checkout", "invoice", "receipt"}},
      {"product", {"product", "item", "catalog", "inventory", "stock", "category"}},
      {"payment", {"payment", "transaction", "billing", "charge", "refund", "wallet"}},
      {"customer", {"customer", "client", "contact", "address", "preference"}},
      {"shipping", {"shipping", "delivery", "fulfillment", "tracking", "carrier"}},
      {"notification", {"notification", "email", "sms", "message", "alert", "template"}},
      {"analytics", {"analytics", "metrics", "report", "dashboard", "statistics"}},
      {"audit", {"audit", "log", "history", "event", "activity"}},
      {"configuration", {"config", "setting", "preference", "option", "feature"}},
  };
  return table;
}

// Halves go to the even neighbour, as the rounding of the reference figures does.
double round_to(double value, int decimals) {
  // Example: round_to(0.125, 2) scales to 12.5, nearbyint gives 12, result 0.12; round_to(0.6667,
  // 2) gives 66.67 → 67 → 0.67.
  const double scale = std::pow(10.0, decimals);
  return std::nearbyint(value * scale) / scale;
}

// Accepts a bare string or an object with a string "name"; anything else yields an empty string,
// which names_of drops.
std::string name_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.contains("name") && value["name"].is_string())
    return value["name"].get<std::string>();
  return "";
}

// Non-array input gives no names, and entries without a usable name are dropped, so the result can
// be shorter than the list.
std::vector<std::string> names_of(const Json& list) {
  std::vector<std::string> names;
  if (!list.is_array()) return names;
  for (const Json& entry : list) {
    if (std::string name = name_of(entry); !name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// A non-object relationship, a missing key or a non-string value all give an empty string, which
// build_relationship_graph treats as a missing end.
std::string end_of(const Json& relationship, const char* key) {
  if (!relationship.is_object()) return "";
  auto it = relationship.find(key);
  return it != relationship.end() && it->is_string() ? it->get<std::string>() : "";
}

// TableGroup is a std::set, so the array lists tables in sorted order.
Json group_json(const DatabaseAnalyzer::TableGroup& group) {
  return Json(std::vector<std::string>(group.begin(), group.end()));
}

}  // namespace

// Non-object or empty input returns a reduced result without relationship_count, table_groups or
// metrics, and leaves the groups and adjacency stored by an earlier call unchanged.
Json DatabaseAnalyzer::analyze_schema(const Json& db_metadata) {
  if (!db_metadata.is_object() || db_metadata.empty()) {
    Json empty = Json::object();
    empty["table_count"] = 0;
    empty["relationships"] = Json::array();
    empty["suggested_boundaries"] = Json::array();
    return empty;
  }
  // value() falls back only when a key is missing; a present but non-array "tables" still yields
  // no names through names_of, and a non-object dependency map is ignored by
  // identify_table_groups.
  const std::vector<std::string> tables = names_of(db_metadata.value("tables", Json::array()));
  Json relationships = db_metadata.value("relationships", Json::array());
  if (!relationships.is_array()) relationships = Json::array();
  const Json dependencies = db_metadata.value("table_dependencies", Json::object());

  // Called for its side effect of storing relationships_; the returned adjacency is discarded and
  // plays no part in grouping.
  build_relationship_graph(relationships);
  table_groups_ = identify_table_groups(tables, dependencies);

  Json result = Json::object();
  result["table_count"] = tables.size();
  // Counts every relationship entry, including those build_relationship_graph skipped for lacking
  // a named end.
  result["relationship_count"] = relationships.size();
  result["table_groups"] = Json::array();
  for (const auto& group : table_groups_) result["table_groups"].push_back(group_json(group));
  result["suggested_boundaries"] = suggest_boundaries(table_groups_, relationships);
  result["metrics"] = calculate_metrics(tables, relationships, table_groups_);
  result["relationships"] = relationships;
  return result;
}

// Each named pair is inserted in both directions and the sets drop repeats, so two foreign keys
// between the same tables give one edge; a self-reference puts a table in its own neighbour set.
DatabaseAnalyzer::Adjacency DatabaseAnalyzer::build_relationship_graph(const Json& relationships) {
  Adjacency graph;
  for (const Json& relationship : relationships) {
    const std::string from = end_of(relationship, "from_table");
    const std::string to = end_of(relationship, "to_table");
    if (from.empty() || to.empty()) continue;
    graph[from].insert(to);
    graph[to].insert(from);
  }
  relationships_ = graph;
  return graph;
}

// Listed tables get node indexes first, in input order; dependency names not seen yet are
// appended, so a dependency table absent from `tables` still becomes a node and appears in a
// group. Example: tables [a, b, c] with dependencies {a: [c]} give groups {a, c} and {b}.
std::vector<DatabaseAnalyzer::TableGroup> DatabaseAnalyzer::identify_table_groups(
    const std::vector<std::string>& tables, const Json& table_dependencies) const {
  std::vector<std::string> nodes;
  std::map<std::string, std::size_t> index;
  auto node = [&](const std::string& name) {
    auto [it, inserted] = index.try_emplace(name, nodes.size());
    if (inserted) nodes.push_back(name);
    return it->second;
  };
  for (const auto& table : tables) node(table);
  std::vector<std::vector<std::size_t>> edges;
  if (table_dependencies.is_object()) {
    for (const auto& [table, targets] : table_dependencies.items()) {
      for (const std::string& target : names_of(targets)) {
        const std::size_t a = node(table), b = node(target);
        // edges grows inside the loop because node() may have just appended a or b, and both
        // indexes must be valid before push_back.
        edges.resize(nodes.size());
        edges[a].push_back(b);
        edges[b].push_back(a);
      }
    }
  }
  // Gives an empty edge list to every node without dependencies, including when table_dependencies
  // is not an object at all.
  edges.resize(nodes.size());

  std::vector<TableGroup> groups;
  std::vector<bool> visited(nodes.size(), false);
  // Iterative depth-first search; groups come out in the order of each component's earliest node.
  for (std::size_t start = 0; start < nodes.size(); ++start) {
    if (visited[start]) continue;
    TableGroup group;
    std::vector<std::size_t> stack{start};
    // Nodes are marked visited when pushed, not when popped, so each enters the stack once.
    visited[start] = true;
    while (!stack.empty()) {
      const std::size_t current = stack.back();
      stack.pop_back();
      group.insert(nodes[current]);
      for (std::size_t next : edges[current]) {
        if (!visited[next]) {
          visited[next] = true;
          stack.push_back(next);
        }
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

Json DatabaseAnalyzer::suggest_boundaries(const std::vector<TableGroup>& groups,
                                          const Json& relationships) const {
  std::vector<Json> records;
  for (const auto& group : groups) {
    // Each group is scored independently: domain from names, cohesion from the raw relationship
    // list, confidence from size and cohesion.
    const DomainMatch domain = infer_domain_from_tables(group);
    const double cohesion = calculate_cohesion(group, relationships);
    const double confidence = calculate_confidence(group, cohesion);
    Json record = Json::object();
    record["name"] = domain.service_name;
    record["tables"] = group_json(group);
    record["table_count"] = group.size();
    record["domain_type"] = domain.domain_type;
    record["cohesion_score"] = cohesion;
    record["confidence"] = confidence;
    record["reasoning"] = generate_reasoning(group, domain, cohesion);
    records.push_back(std::move(record));
  }
  // stable_sort keeps groups with equal confidence in the order identify_table_groups produced
  // them.
  std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
    return a["confidence"].get<double>() > b["confidence"].get<double>();
  });
  return Json(records);
}

// Each keyword adds the number of names containing it, so one name can score several times:
// "user_account" gives user 2 ("user" and "account"). A zero best score leaves best null.
DatabaseAnalyzer::DomainMatch DatabaseAnalyzer::infer_domain_from_tables(const TableGroup& tables) const {
  std::vector<std::string> lowered;
  for (const auto& table : tables) lowered.push_back(text::lower(table));
  const Domain* best = nullptr;
  int best_score = 0;
  for (const Domain& domain : domains()) {
    int score = 0;
    for (const char* keyword : domain.keywords) {
      score += static_cast<int>(std::count_if(lowered.begin(), lowered.end(), [&](const std::string& name) {
        return text::contains(name, keyword);
      }));
    }
    if (score > best_score) best = &domain, best_score = score;
  }
  if (!best) return {"UnknownService", "generic", 0};
  std::string key = best->key;
  // Only the first character is uppercased: "order" becomes "OrderService".
  return {text::upper(key.substr(0, 1)) + key.substr(1) + "Service", key, best_score};
}

// A relationship is internal when both ends lie in the group, external when exactly one does, and
// ignored otherwise. Example: 3 internal and 1 external give 3 / 4 = 0.75.
double DatabaseAnalyzer::calculate_cohesion(const TableGroup& tables, const Json& relationships) const {
  if (tables.size() <= 1) return 1.0;
  int internal = 0, external = 0;
  for (const Json& relationship : relationships) {
    const bool from_in = tables.count(end_of(relationship, "from_table")) > 0;
    const bool to_in = tables.count(end_of(relationship, "to_table")) > 0;
    if (from_in && to_in) {
      ++internal;
    } else if (from_in != to_in) {
      ++external;
    }
  }
  // No relationship touches the group, so a neutral 0.5 avoids dividing by zero.
  if (internal + external == 0) return 0.5;
  return round_to(static_cast<double>(internal) / (internal + external), 2);
}

// Sizes 3–7 add 0.2, a single table subtracts 0.2, more than 10 subtracts 0.1, and sizes 2 and
// 8–10 are unchanged. Example: 5 tables at cohesion 1.0 give 0.5 + 0.2 + 0.3 = 1.0; one table at
// cohesion 1.0 gives 0.6.
double DatabaseAnalyzer::calculate_confidence(const TableGroup& tables, double cohesion) const {
  const std::size_t n = tables.size();
  double confidence = 0.5;
  if (n >= 3 && n <= 7) {
    confidence += 0.2;
  } else if (n == 1) {
    confidence -= 0.2;
  } else if (n > 10) {
    confidence -= 0.1;
  }
  confidence += cohesion * 0.3;
  return std::clamp(round_to(confidence, 2), 0.0, 1.0);
}

std::string DatabaseAnalyzer::generate_reasoning(const TableGroup& tables, const DomainMatch& domain,
                                                 double cohesion) const {
  std::vector<std::string> parts;
  if (domain.score > 0) parts.push_back("Tables match " + domain.domain_type + " domain pattern");
  // The bands are strict, so cohesion exactly 0.5, the value for a group no relationship touches,
  // reads as low.
  if (cohesion > 0.7) {
    parts.push_back("High cohesion - tables are tightly related");
  } else if (cohesion > 0.5) {
    parts.push_back("Moderate cohesion - tables share some relationships");
  } else {
    parts.push_back("Low cohesion - consider splitting further");
  }
  // Size remarks follow the same bands as calculate_confidence, so groups of 2 or 8–10 tables get
  // no size remark.
  const std::size_t n = tables.size();
  if (n >= 3 && n <= 7) {
    parts.push_back("Good size (" + std::to_string(n) + " tables)");
  } else if (n == 1) {
    parts.push_back("Single table - might be too granular");
  } else if (n > 10) {
    parts.push_back("Large group (" + std::to_string(n) + " tables) - consider splitting");
  }
  return text::join(parts, "; ");
}

Json DatabaseAnalyzer::calculate_metrics(const std::vector<std::string>& tables, const Json& relationships,
                                         const std::vector<TableGroup>& groups) const {
  // smallest starts at the first group's size and is then minimised, so it stays 0 only when there
  // are no groups; isolated counts single-table groups.
  std::size_t largest = 0, smallest = 0, isolated = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    largest = std::max(largest, groups[i].size());
    smallest = i == 0 ? groups[i].size() : std::min(smallest, groups[i].size());
    if (groups[i].size() == 1) ++isolated;
  }
  Json metrics = Json::object();
  metrics["total_tables"] = tables.size();
  metrics["total_relationships"] = relationships.size();
  metrics["identified_groups"] = groups.size();
  if (groups.empty()) {
    metrics["avg_tables_per_group"] = 0;
  } else {
    // Divides the listed tables, not the grouped nodes, so dependency-only tables are excluded
    // from the numerator; e.g. 6 tables in 4 groups give 1.5.
    metrics["avg_tables_per_group"] = round_to(static_cast<double>(tables.size()) / groups.size(), 1);
  }
  metrics["largest_group_size"] = largest;
  metrics["smallest_group_size"] = smallest;
  metrics["isolated_tables"] = isolated;
  return metrics;
}

// patterns is a nested map a → b → count. Every unordered pair of tables in one log entry is
// incremented under both orders, and entries that are not objects are skipped.
Json DatabaseAnalyzer::analyze_access_patterns(const Json& query_logs,
                                               const std::vector<TableGroup>& table_groups) const {
  Json patterns = Json::object();
  if (query_logs.is_array()) {
    for (const Json& entry : query_logs) {
      if (!entry.is_object()) continue;
      const std::vector<std::string> tables = names_of(entry.value("tables", Json::array()));
      for (std::size_t i = 0; i < tables.size(); ++i) {
        for (std::size_t j = i + 1; j < tables.size(); ++j) {
          for (const auto& [a, b] : {std::pair{tables[i], tables[j]}, std::pair{tables[j], tables[i]}}) {
            Json& count = patterns[a][b];
            count = count.is_null() ? 1 : count.get<long long>() + 1;
          }
        }
      }
    }
  }
  std::vector<std::tuple<std::string, std::string, long long>> strong;
  for (const auto& [a, row] : patterns.items()) {
    for (const auto& [b, count] : row.items()) {
      // The threshold is strictly above 10. Both orders of a pair carry the same count, so a
      // strong pair is listed twice.
      if (count.get<long long>() > 10) strong.emplace_back(a, b, count.get<long long>());
    }
  }
  Json result = Json::object();
  result["access_patterns"] = patterns;
  result["strong_relationships"] = Json::array();
  // Each strong pair is stored as a three-element array [a, b, count].
  for (const auto& [a, b, n] : strong) result["strong_relationships"].push_back(Json{a, b, n});
  result["recommendation"] = recommend_boundary_adjustments(strong, table_groups);
  return result;
}

// A table found in several of the passed groups counts under the last one, and a table in none
// gives no advice. Because strong lists each pair in both orders, a separated pair produces two
// messages.
Json DatabaseAnalyzer::recommend_boundary_adjustments(
    const std::vector<std::tuple<std::string, std::string, long long>>& strong,
    const std::vector<TableGroup>& groups) const {
  auto last_group_of = [&](const std::string& table) -> std::optional<std::size_t> {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (groups[i].count(table)) found = i;
    }
    return found;
  };
  Json recommendations = Json::array();
  for (const auto& [a, b, n] : strong) {
    const auto group_a = last_group_of(a);
    const auto group_b = last_group_of(b);
    if (group_a && group_b && *group_a != *group_b) {
      recommendations.push_back("Consider merging groups containing '" + a + "' and '" + b +
                                "' (accessed together " + std::to_string(n) + " times)");
    }
  }
  return recommendations;
}

}  // namespace orvane::zelkora
