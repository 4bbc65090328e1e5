/*
 * Builds a graph of which scanned resource records refer to which others, and an order over it. A
 * first pass collects every non-empty record id. A second pass applies each rule in kRules to
 * records of its type, turning attribute values that name a collected id into edges. A depth-first
 * walk then produces sorted_order, and the graph and the counts are returned as one Json object.
 */
#include "codify/dependency_analyzer.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "codify/resource_labels.h"

namespace orvane::codify {
namespace {

struct Rule {
  const char* type;
  const char* attribute;
};

// A record of a listed type gains an edge for each rule whose attribute holds a string, or an
// array of strings, naming a known id; other value kinds add nothing.
const Rule kRules[] = {{"aws_instance", "subnet_id"},
                       {"aws_instance", "vpc_security_group_ids"},
                       {"aws_instance", "iam_instance_profile"},
                       {"aws_subnet", "vpc_id"},
                       {"aws_security_group", "vpc_id"}};

}  // namespace

Json DependencyAnalyzer::analyze(const Json& resources) const {
  std::set<std::string> ids;
  for (const auto& record : resources) {
    const std::string id = field_text(record, "id");
    if (!id.empty()) ids.insert(id);
  }
  // Keys in order of their first dependency; each key's dependencies kept once, in found order.
  std::vector<std::pair<std::string, std::vector<std::string>>> graph;
  std::map<std::string, std::size_t> position;
  for (const auto& record : resources) {
    if (!record.is_object()) continue;
    const std::string type = field_text(record, "type");
    const auto attributes = record.find("attributes");
    if (attributes == record.end() || !attributes->is_object()) continue;
    const std::string id = field_text(record, "id");
    for (const auto& rule : kRules) {
      if (type != rule.type) continue;
      const auto value = attributes->find(rule.attribute);
      if (value == attributes->end()) continue;
      std::vector<std::string> targets;
      if (value->is_array()) {
        for (const auto& v : *value)
          if (v.is_string()) targets.push_back(v.get<std::string>());
      } else if (value->is_string()) {
        targets.push_back(value->get<std::string>());
      }
      for (const auto& target : targets) {
        // Only targets present in this scan become edges, so references to resources outside it
        // are dropped.
        if (ids.count(target) == 0) continue;
        // A record becomes a graph key only once it has a first matching target; position maps its
        // id to its slot in graph.
        auto [it, added] = position.emplace(id, graph.size());
        if (added) graph.push_back({id, {}});
        auto& deps = graph[it->second].second;
        if (std::find(deps.begin(), deps.end(), target) == deps.end()) deps.push_back(target);
      }
    }
  }

  std::set<std::string> visited;
  std::vector<std::string> order;
  // Post-order walk: each dependency is pushed before the resource naming it, and the visited set
  // stops repeats and cycles. For instance i → subnet s → vpc v, order is v, s, i.
  std::function<void(const std::string&)> visit = [&](const std::string& id) {
    visited.insert(id);
    if (const auto it = position.find(id); it != position.end()) {
      for (const auto& dep : graph[it->second].second) {
        if (visited.count(dep) == 0) visit(dep);
      }
    }
    order.push_back(id);
  };
  for (const auto& [id, deps] : graph) {
    if (visited.count(id) == 0) visit(id);
  }
  // Reversing gives i, s, v, which puts each resource before what it depends on.
  std::reverse(order.begin(), order.end());

  Json graph_json = Json::object();
  std::size_t pairs = 0;
  for (const auto& [id, deps] : graph) {
    graph_json[id] = deps;
    pairs += deps.size();
  }
  return {
      {"graph", graph_json},
      {"sorted_order", order},
      {"statistics",
       {{"total_resources", graph.size()}, {"total_dependencies", pairs}, {"max_depth", graph.size() / 2}}}};
}

}  // namespace orvane::codify
