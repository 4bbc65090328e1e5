/*
 * Checks a decomposition plan and a migration phase list, and reports findings as errors,
 * warnings, info, passed checks, recommendations and metrics. validate_mosaic makes one Run over
 * the plan and the result, calls the selected checks in a fixed order, and then derives
 * health_score from how many messages landed in each list. The dependency, data and performance
 * checks share an integer index of service names that is built on first use. It holds the edges, a
 * sorted copy for lookups, a reaches-a-cycle flag from strongly connected components, and
 * precomputed chains for services outside cycles. validate_migration_plan runs on its own and
 * checks that each service is placed once and that no phase depends on a later one.
 */
#include "zelkora/engine/validator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "core/text.h"

namespace orvane::zelkora {

namespace {

// Thresholds for the checks; most are compared with a strict greater-than, so a service with
// exactly 5 dependencies or 3 dependents raises nothing.
constexpr std::size_t kMaxDependencies = 5;
constexpr long long kMaxServiceSize = 10000;
constexpr long long kMinServiceSize = 500;
constexpr double kMaxCoupling = 0.3;
constexpr std::size_t kMaxTableOwners = 2;
constexpr std::size_t kChattyDependencies = 3;
constexpr int kBottleneckDependents = 3;
constexpr std::size_t kLongChain = 3;
constexpr std::size_t kSensitiveDependencies = 2;
constexpr double kMaxSizeRatio = 20.0;

using Graph = std::map<std::string, std::vector<std::string>>;

// Plain substring search on an already lowered name, so "knowledgebase" matches "edge" as much as
// "edgerouter" does.
bool contains_any(const std::string& lowered, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const char* w) { return lowered.find(w) != std::string::npos; });
}

// Names written as a set literal: {'A', 'B'}.
std::string set_text(const std::vector<std::string>& names) {
  // The quote is chosen per name: O'Brien is written with double quotes, and a name holding both
  // kinds of quote keeps single quotes and backslash-escapes them.
  std::string out = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    const std::string& n = names[i];
    char quote = (n.find('\'') != std::string::npos && n.find('"') == std::string::npos) ? '"' : '\'';
    out += quote;
    for (char c : n) {
      if (c == '\\' || c == quote) out += '\\';
      out += c;
    }
    out += quote;
  }
  return out + "}";
}

// Only ASCII letters count: "OrderService" passes, while "Order2", "order" and the one-letter "A"
// fail.
bool pascal_case(const std::string& name) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.size() < 2 || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
  return std::all_of(name.begin() + 1, name.end(), alpha);
}

// One validation pass over a plan, writing into a caller-owned ValidationResult; it keeps
// references to both, so neither may go away before the pass ends.
class Run {
 public:
  Run(const MosaicPlan& plan, ValidationResult& result)
      : plan_(plan), graph_(plan.get_dependency_graph()), r_(result) {}

  void dependencies() {
    // first_cycle builds the shared name index on its first call, so later checks reuse it.
    std::vector<std::string> cycle = first_cycle();
    if (!cycle.empty()) {
      r_.errors.push_back("Circular dependencies detected: " + text::join(cycle, " -> "));
      r_.recommendations.push_back(
          "Break circular dependencies by introducing event-driven communication or a mediator service");
    } else {
      r_.checks_passed.push_back("No circular dependencies");
    }

    for (const auto& s : plan_.zelkorae) {
      if (s.dependencies.size() > kMaxDependencies) {
        r_.warnings.push_back("Service '" + s.name + "' has " + std::to_string(s.dependencies.size()) +
                              " dependencies (max recommended: 5)");
        r_.recommendations.push_back("Consider reducing dependencies for '" + s.name +
                                     "' through event-driven architecture or service consolidation");
      }
    }

    // Names that appear as anyone's dependency; a service is isolated only if it has no
    // dependencies and no one names it.
    std::set<std::string> depended_on;
    std::size_t entries = 0;
    for (const auto& s : plan_.zelkorae) {
      depended_on.insert(s.dependencies.begin(), s.dependencies.end());
      entries += s.dependencies.size();
    }
    for (const auto& s : plan_.zelkorae)
      if (s.dependencies.empty() && !depended_on.count(s.name))
        r_.info.push_back("Service '" + s.name + "' appears to be isolated (no dependencies)");

    // Coupling is dependency entries over the n*(n-1) possible directed links. For example, 3
    // services with 4 entries in total give 4/6 = 0.67, which is above 0.3 and raises a warning.
    double n = static_cast<double>(plan_.zelkorae.size());
    double coupling = plan_.zelkorae.size() < 2 ? 0.0 : static_cast<double>(entries) / (n * (n - 1));
    r_.metrics["coupling_score"] = coupling;
    if (coupling > kMaxCoupling)
      r_.warnings.push_back("High overall coupling score: " + text::fixed(coupling, 2));
  }

  void data() {
    // Owners are held as positions: one service can own thousands of tables, and its name is
    // only spelled out for a table that is actually shared.
    std::vector<std::string> order;
    // Tables are reported in first-seen plan order through `order`, not in the map's alphabetical
    // order.
    std::map<std::string, std::vector<std::size_t>> owners;
    for (std::size_t k = 0; k < plan_.zelkorae.size(); ++k) {
      for (const auto& t : plan_.zelkorae[k].database_tables) {
        auto& list = owners[t];
        if (list.empty()) order.push_back(t);
        list.push_back(k);
      }
    }
    auto owner_names = [&](const std::vector<std::size_t>& list) {
      std::vector<std::string> names;
      for (std::size_t k : list) names.push_back(plan_.zelkorae[k].name);
      return text::join(names, ", ");
    };
    bool shared = false;
    for (const auto& t : order) {
      const auto& list = owners[t];
      // More than two owners is an error and exactly two is a warning; both give the single
      // shared-table recommendation below.
      if (list.size() > kMaxTableOwners) {
        r_.errors.push_back("Table '" + t + "' is shared by " + std::to_string(list.size()) +
                            " services: " + owner_names(list));
        shared = true;
      } else if (list.size() == kMaxTableOwners) {
        r_.warnings.push_back("Table '" + t + "' is shared by: " + owner_names(list));
        shared = true;
      }
    }
    if (shared)
      r_.recommendations.push_back(
          "Consider data denormalization or event sourcing to eliminate shared database tables");
    else
      r_.checks_passed.push_back("No shared database tables");
    // Code has one owner: a component two services take over would be extracted twice.
    std::vector<std::string> component_order;
    std::map<std::string, std::vector<std::size_t>> claimed;
    for (std::size_t k = 0; k < plan_.zelkorae.size(); ++k) {
      for (const auto& c : plan_.zelkorae[k].components) {
        auto& list = claimed[c];
        if (list.empty()) component_order.push_back(c);
        // Plan positions only grow, so comparing with the last entry keeps a service that lists a
        // component twice from counting as two claimants.
        if (list.empty() || list.back() != k) list.push_back(k);
      }
    }
    for (const auto& c : component_order)
      if (claimed[c].size() > 1)
        r_.errors.push_back("Component '" + c + "' is taken over by " + std::to_string(claimed[c].size()) +
                            " services: " + owner_names(claimed[c]));

    std::vector<std::string> pairs;
    std::set<std::string> seen;
    for (const auto& s : plan_.zelkorae) {
      for (const auto& d : s.dependencies) {
        // A service calling itself is a cycle, not a transaction spanning two services.
        if (d == s.name || !graph_.count(d)) continue;
        // Only mutual dependencies are flagged; depends_on finds the reverse edge by binary search
        // on the sorted edge lists.
        if (!depends_on(d, s.name)) continue;
        // The pair is written with the smaller name first, so A->B and B->A give one "A <-> B"
        // entry.
        std::string pair = std::min(s.name, d) + " <-> " + std::max(s.name, d);
        if (seen.insert(pair).second) pairs.push_back(std::move(pair));
      }
    }
    if (!pairs.empty()) {
      r_.warnings.push_back("Potential distributed transactions detected between: " +
                            text::join(pairs, ", "));
      r_.recommendations.push_back(
          "Implement saga pattern or event-driven architecture to handle distributed transactions");
    }
    if (order.empty()) r_.info.push_back("No services have dedicated database tables");
  }

  void security() {
    bool auth = false, gateway = false;
    for (const auto& s : plan_.zelkorae) {
      // The matching is case-insensitive and by substring, so "OAuthBroker" counts as an auth
      // service.
      std::string lowered = text::lower(s.name);
      auth = auth || contains_any(lowered, {"auth", "security", "identity"});
      gateway = gateway || contains_any(lowered, {"gateway", "proxy", "edge"});
    }
    if (!auth) {
      r_.warnings.push_back("No dedicated authentication/authorization service detected");
      r_.recommendations.push_back("Consider creating a dedicated authentication/authorization service");
    } else {
      r_.checks_passed.push_back("Authentication service present");
    }
    if (!gateway) {
      r_.info.push_back("No API gateway service detected");
      r_.recommendations.push_back(
          "Consider implementing an API gateway for centralized security, rate limiting, and routing");
    }
    for (const auto& s : plan_.zelkorae) {
      std::string lowered = text::lower(s.name);
      // Only services whose name hints at sensitive data and that have more than two dependencies
      // are warned about.
      if (contains_any(lowered, {"payment", "billing", "personal", "private", "secret", "credential"}) &&
          s.dependencies.size() > kSensitiveDependencies)
        r_.warnings.push_back("Sensitive service '" + s.name +
                              "' has many dependencies, increasing attack surface");
    }
    // Always added, so this check adds 5 to the score whatever it finds.
    r_.checks_passed.push_back("Security validation completed");
  }

  void performance() {
    std::vector<std::string> chatty;
    for (const auto& s : plan_.zelkorae)
      if (s.dependencies.size() > kChattyDependencies) chatty.push_back(s.name);
    if (!chatty.empty()) {
      r_.warnings.push_back("Services with high inter-service communication: " + text::join(chatty, ", "));
      r_.recommendations.push_back(
          "Consider implementing caching, batch APIs, or GraphQL to reduce chattiness");
    }

    std::vector<std::string> order;
    std::map<std::string, int> dependents;
    for (const auto& s : plan_.zelkorae)
      for (const auto& d : s.dependencies)
        if (dependents[d]++ == 0) order.push_back(d);
    std::vector<std::string> bottlenecks;
    for (const auto& name : order)
      if (dependents[name] > kBottleneckDependents) bottlenecks.push_back(name);
    if (!bottlenecks.empty()) {
      r_.warnings.push_back("Potential bottleneck services (many dependents): " +
                            text::join(bottlenecks, ", "));
      r_.recommendations.push_back(
          "Consider scaling strategies for bottleneck services (caching, replication, load balancing)");
    }

    std::vector<std::string> longest;
    for (const auto& s : plan_.zelkorae) {
      // The length is checked first, and the chain is built only when it beats the best so far;
      // because the test is strict, the earliest service in plan order wins ties.
      if (chain_length_from(s.name) <= longest.size()) continue;
      longest = longest_from(s.name);
    }
    if (longest.size() > kLongChain) {
      r_.warnings.push_back("Long synchronous dependency chain detected: " + text::join(longest, " -> "));
      r_.recommendations.push_back(
          "Consider async messaging or event-driven patterns to break long dependency chains");
    }
    r_.metrics["max_dependency_chain"] = longest.size();
    // The cut flag is set inside longest_ids once the shared step budget runs out; the chain
    // reported is then the longest one found before the cut.
    if (chain_search_cut_)
      r_.info.push_back(
          "Longest dependency chain not fully measured: the dependency cycles allow too many "
          "paths; " +
          std::to_string(longest.size()) + " services is the longest chain found");
    r_.checks_passed.push_back("Performance validation completed");
  }

  void size() {
    // A service with no components, tables or endpoints is an error, even though its estimated
    // size is still checked below.
    for (const auto& s : plan_.zelkorae)
      if (s.components.empty() && s.database_tables.empty() && s.api_endpoints.empty())
        r_.errors.push_back("Service '" + s.name +
                            "' is empty: it takes over no component, table or endpoint");
    for (const auto& s : plan_.zelkorae) {
      std::string loc = std::to_string(s.estimated_loc);
      if (s.estimated_loc > kMaxServiceSize) {
        r_.warnings.push_back("Service '" + s.name + "' is too large (" + loc + " LOC > 10000)");
        r_.recommendations.push_back("Consider breaking down '" + s.name + "' into smaller services");
      } else if (s.estimated_loc < kMinServiceSize) {
        r_.info.push_back("Service '" + s.name + "' is very small (" + loc + " LOC < 500)");
        r_.recommendations.push_back("Consider merging '" + s.name +
                                     "' with related services if it's not a distinct bounded context");
      }
    }
    if (plan_.zelkorae.empty()) return;
    long long total = 0, smallest = plan_.zelkorae.front().estimated_loc, largest = smallest;
    for (const auto& s : plan_.zelkorae) {
      total += s.estimated_loc;
      smallest = std::min(smallest, s.estimated_loc);
      largest = std::max(largest, s.estimated_loc);
    }
    r_.metrics["avg_service_size"] = static_cast<double>(total) / static_cast<double>(plan_.zelkorae.size());
    r_.metrics["min_service_size"] = smallest;
    r_.metrics["max_service_size"] = largest;
    // A smallest size of 0 or less makes the ratio infinite, which is reported as "inf".
    // Otherwise, for example, sizes of 100 and 3000 give 30.0x, which is above 20 and raises a
    // warning.
    double ratio = smallest > 0 ? static_cast<double>(largest) / static_cast<double>(smallest)
                                : std::numeric_limits<double>::infinity();
    if (ratio > kMaxSizeRatio)
      r_.warnings.push_back("Large size variance between services (ratio: " +
                            (std::isinf(ratio) ? std::string("inf") : text::fixed(ratio, 1)) + "x)");
  }

  void naming() {
    std::vector<std::string> issues;
    const auto& services = plan_.zelkorae;
    std::vector<std::string> lowered;
    std::map<std::string, std::size_t> spellings;
    // `lowered` gets one entry per service in plan order, so lowered[i] matches services[i], and
    // `spellings` counts case-insensitive repeats.
    for (const auto& s : services) ++spellings[lowered.emplace_back(text::lower(s.name))];
    for (std::size_t i = 0; i < services.size(); ++i) {
      const std::string& name = services[i].name;
      if (contains_any(lowered[i], {"service", "manager", "controller", "handler", "processor"}))
        issues.push_back("'" + name + "' uses generic naming");
      if (!pascal_case(name)) issues.push_back("'" + name + "' doesn't follow PascalCase convention");
      // Each spelling of a repeated name is reported, so "Orders" and "orders" give two error
      // lines.
      if (spellings[lowered[i]] > 1) r_.errors.push_back("Duplicate service name: '" + name + "'");
    }
    if (!issues.empty()) {
      r_.info.insert(r_.info.end(), issues.begin(), issues.end());
      r_.recommendations.push_back(
          "Use descriptive, domain-specific names for services (e.g., 'OrderService', 'PaymentGateway')");
    } else {
      r_.checks_passed.push_back("Service naming conventions followed");
    }
  }

 private:
  // `from` must already be an indexed name, or ids_.at throws; data() ensures this by skipping
  // dependencies absent from the graph.
  bool depends_on(const std::string& from, const std::string& to) {
    if (ids_.empty()) index_names();
    const auto& deps = sorted_edges_[static_cast<std::size_t>(ids_.at(from))];
    auto it = ids_.find(to);
    return it != ids_.end() && std::binary_search(deps.begin(), deps.end(), it->second);
  }

  // Depth first from each unvisited service in plan order, dependencies in listed order; the
  // first service met again on the current path closes the cycle that is reported.
  std::vector<std::string> first_cycle() {
    // visited keeps the walk linear over all starts, and on_path marks only the current
    // depth-first path.
    if (ids_.empty()) index_names();
    std::vector<char> visited(names_.size(), 0), on_path(names_.size(), 0);
    std::vector<int> path, found;
    for (const auto& s : plan_.zelkorae) {
      const int id = ids_.at(s.name);
      if (!visited[static_cast<std::size_t>(id)]) walk_cycles(id, visited, on_path, path, found);
    }
    std::vector<std::string> out;
    for (int id : found) out.push_back(names_[static_cast<std::size_t>(id)]);
    return out;
  }

  void walk_cycles(int node, std::vector<char>& visited, std::vector<char>& on_path, std::vector<int>& path,
                   std::vector<int>& found) {
    const auto at = static_cast<std::size_t>(node);
    if (on_path[at]) {
      if (found.empty()) {
        // Only the first cycle is kept: the walk A -> B -> C -> B gives [B, C, B], which is joined
        // as "B -> C -> B".
        found.assign(std::find(path.begin(), path.end(), node), path.end());
        found.push_back(node);
      }
      return;
    }
    if (visited[at]) return;
    visited[at] = 1;
    on_path[at] = 1;
    path.push_back(node);
    for (int dep : edges_[at]) walk_cycles(dep, visited, on_path, path, found);
    path.pop_back();
    on_path[at] = 0;
  }

  // Longest path from `node` that repeats no name of its own path; earlier dependencies win ties.
  // From a service that reaches no cycle every walk is a path, so its chain is fixed and computed
  // once; only services that reach a cycle need the search that tracks the names on the path.
  std::vector<std::string> longest_from(const std::string& node) {
    if (ids_.empty()) index_names();
    const int id = ids_.at(node);
    std::vector<int> chain;
    // Outside cycles the chain is read off the next_ links, so no search is needed.
    if (!reaches_cycle_[static_cast<std::size_t>(id)]) {
      for (int at = id; at >= 0; at = next_[static_cast<std::size_t>(at)]) chain.push_back(at);
    } else if (auto known = searched_chains_.find(id); known != searched_chains_.end()) {
      chain = known->second;  // a search cut short is not run again
    } else {
      // One bit per service id on the current path; for example, id 70 is bit 6 of word 1.
      std::vector<std::uint64_t> on_path((names_.size() + 63) / 64, 0);
      chain = longest_ids(id, on_path);
      searched_chains_.emplace(id, chain);
    }
    std::vector<std::string> out;
    for (int at : chain) out.push_back(names_[static_cast<std::size_t>(at)]);
    return out;
  }

  std::size_t chain_length_from(const std::string& node) {
    if (ids_.empty()) index_names();
    const auto id = static_cast<std::size_t>(ids_.at(node));
    // For a service that reaches a cycle, this runs the search and caches it in searched_chains_,
    // so the longest_from call that follows reuses the result.
    return reaches_cycle_[id] ? longest_from(node).size() : length_[id];
  }

  // This returns a reference into memo_, acyclic_chains_, cut_chain_ or the empty kNone. The
  // unordered_map and map nodes keep their addresses as entries are added, so a caller's reference
  // to a tail stays valid across the recursion.
  const std::vector<int>& longest_ids(int node, std::vector<std::uint64_t>& on_path) {
    static const std::vector<int> kNone;
    auto word = static_cast<std::size_t>(node) / 64;
    std::uint64_t bit = std::uint64_t{1} << (static_cast<unsigned>(node) % 64);
    // A service already on the path ends the chain, so no name repeats within one path.
    if (on_path[word] & bit) return kNone;
    if (!reaches_cycle_[static_cast<std::size_t>(node)]) {
      auto [it, added] = acyclic_chains_.try_emplace(node);
      if (added)
        for (int at = node; at >= 0; at = next_[static_cast<std::size_t>(at)]) it->second.push_back(at);
      return it->second;
    }

    // chain_steps_ is never reset, so the budget is shared by every start in this pass. Once it is
    // spent, each cyclic node returns only itself, which ends the remaining search quickly.
    if (++chain_steps_ > kChainSearchSteps) {
      chain_search_cut_ = true;
      cut_chain_.assign(1, node);
      return cut_chain_;
    }
    // The key is the node's bytes plus the whole on-path bitset, so the same node reached with
    // different names on its path is memoized separately.
    std::string key(reinterpret_cast<const char*>(&node), sizeof node);
    key.append(reinterpret_cast<const char*>(on_path.data()), on_path.size() * sizeof(std::uint64_t));
    if (auto hit = memo_.find(key); hit != memo_.end()) return hit->second;

    std::vector<int> best{node};
    on_path[word] |= bit;
    for (int dep : edges_[static_cast<std::size_t>(node)]) {
      const std::vector<int>& tail = longest_ids(dep, on_path);
      // The strict comparison keeps the first dependency, in listed order, that gives the longest
      // tail.
      if (tail.size() + 1 > best.size()) {
        best.assign(1, node);
        best.insert(best.end(), tail.begin(), tail.end());
      }
    }
    // The bit is cleared before returning, so on_path again matches the caller's path.
    on_path[word] &= ~bit;
    return memo_.emplace(std::move(key), std::move(best)).first->second;
  }

  void index_names() {
    auto id_of = [&](const std::string& name) {
      auto [it, added] = ids_.emplace(name, static_cast<int>(names_.size()));
      if (added) {
        names_.push_back(name);
        edges_.emplace_back();
      }
      return it->second;
    };
    // Plan services are indexed first, so they take ids 0..n-1 in plan order. Names that appear
    // only as dependencies get later ids.
    for (const auto& s : plan_.zelkorae) id_of(s.name);
    for (const auto& [name, deps] : graph_) {
      int from = id_of(name);
      for (const auto& d : deps) {
        int to = id_of(d);
        edges_[static_cast<std::size_t>(from)].push_back(to);
      }
    }
    // edges_ keeps the listed order for cycle reports and tie-breaking, while sorted_edges_ serves
    // binary searches.
    sorted_edges_ = edges_;
    for (auto& deps : sorted_edges_) std::sort(deps.begin(), deps.end());
    // mark_cycles must run before chain_acyclic, which skips every service flagged as reaching a
    // cycle.
    mark_cycles();
    chain_acyclic();
  }

  // Tarjan's strongly connected components, without recursion so long chains cannot exhaust the
  // stack; a service reaches a cycle when its component has a cycle or it depends on one that does.
  void mark_cycles() {
    const std::size_t n = names_.size();
    std::vector<int> index(n, -1), low(n, 0), stack;
    std::vector<char> on_stack(n, 0);
    reaches_cycle_.assign(n, 0);
    int counter = 0;
    struct Frame {
      int node;
      std::size_t edge;
    };
    for (std::size_t root = 0; root < n; ++root) {
      if (index[root] >= 0) continue;
      std::vector<Frame> frames{{static_cast<int>(root), 0}};
      // index is the discovery order, and low is the smallest index reachable through the stack; a
      // node with low equal to index is the root of a component.
      index[root] = low[root] = counter++;
      stack.push_back(static_cast<int>(root));
      on_stack[root] = 1;
      while (!frames.empty()) {
        Frame& f = frames.back();
        const auto v = static_cast<std::size_t>(f.node);
        if (f.edge < edges_[v].size()) {
          const auto w = static_cast<std::size_t>(edges_[v][f.edge++]);
          if (index[w] < 0) {
            index[w] = low[w] = counter++;
            stack.push_back(static_cast<int>(w));
            on_stack[w] = 1;
            frames.push_back({static_cast<int>(w), 0});
          } else if (on_stack[w]) {
            // Only nodes still on the stack lower `low`; an edge into a component already finished
            // does not merge the two.
            low[v] = std::min(low[v], index[w]);
          }
          continue;
        }
        // All of v's dependencies are done: their components are complete.
        if (low[v] == index[v]) {
          std::vector<int> component;
          int w;
          do {
            w = stack.back();
            stack.pop_back();
            on_stack[static_cast<std::size_t>(w)] = 0;
            component.push_back(w);
          } while (w != f.node);
          // A one-node component is cyclic only with a self-dependency. Dependencies in other
          // components are already finished, so their flags are final when read here.
          bool cyclic = component.size() > 1 || sorted_has(sorted_edges_[v], f.node);
          for (int member : component)
            for (int dep : edges_[static_cast<std::size_t>(member)])
              cyclic = cyclic || reaches_cycle_[static_cast<std::size_t>(dep)];
          if (cyclic)
            for (int member : component) reaches_cycle_[static_cast<std::size_t>(member)] = 1;
        }
        frames.pop_back();
        if (!frames.empty()) {
          const auto parent = static_cast<std::size_t>(frames.back().node);
          // The child's low is passed up, as the return of the recursive form would do.
          low[parent] = std::min(low[parent], low[v]);
        }
      }
    }
  }

  static bool sorted_has(const std::vector<int>& list, int value) {
    return std::binary_search(list.begin(), list.end(), value);
  }

  // Chain length and next link of every service that reaches no cycle, dependencies before
  // dependents; the first dependency with the longest chain wins ties.
  void chain_acyclic() {
    const std::size_t n = names_.size();
    length_.assign(n, 0);
    next_.assign(n, -1);
    std::vector<char> state(n, 0);  // 0 new, 1 open, 2 done
    for (std::size_t root = 0; root < n; ++root) {
      // Services outside cycles depend only on other such services, because the cycle flag spreads
      // to dependents. So this walk never enters a flagged node.
      if (reaches_cycle_[root] || state[root]) continue;
      std::vector<std::pair<std::size_t, std::size_t>> frames{{root, 0}};
      state[root] = 1;
      while (!frames.empty()) {
        auto& [v, edge] = frames.back();
        if (edge < edges_[v].size()) {
          const auto w = static_cast<std::size_t>(edges_[v][edge++]);
          if (!state[w]) {
            state[w] = 1;
            frames.emplace_back(w, 0);
          }
          continue;
        }
        // The length counts services, so a service with no dependencies has a chain of 1 and next_
        // stays -1, which ends the walk in longest_from.
        length_[v] = 1;
        for (int dep : edges_[v]) {
          const auto d = static_cast<std::size_t>(dep);
          if (length_[d] + 1 > length_[v]) {
            length_[v] = length_[d] + 1;
            next_[v] = dep;
          }
        }
        state[v] = 2;
        frames.pop_back();
      }
    }
  }

  // The fields from here to cut_chain_ make up the shared index, filled by index_names and the
  // chain searches; ids are positions in names_ and edges_.
  std::map<std::string, int> ids_;
  std::vector<std::string> names_;
  std::vector<std::vector<int>> edges_, sorted_edges_;
  std::vector<char> reaches_cycle_;
  std::vector<std::size_t> length_;
  std::vector<int> next_;
  std::map<int, std::vector<int>> acyclic_chains_;
  // Entries stay in place after insertion, which the references returned by longest_ids rely on.
  std::unordered_map<std::string, std::vector<int>> memo_;  // (node, names on path) -> chain
  // The longest simple path through cycles is an exponential search: past this many steps the
  // longest chain found so far stands, and the result says the search was cut short.
  static constexpr std::size_t kChainSearchSteps = 200000;
  std::size_t chain_steps_ = 0;
  bool chain_search_cut_ = false;
  std::vector<int> cut_chain_;
  // Kept so that a search cut by the step budget is not run again for the same start.
  std::map<int, std::vector<int>> searched_chains_;  // start -> chain, for services reaching a cycle
  const MosaicPlan& plan_;
  // A copy of the plan's dependency graph, which index_names and the mutual-dependency test read.
  Graph graph_;
  ValidationResult& r_;
};

Json list(const std::vector<std::string>& v) { return Json(v); }

}  // namespace

Json ValidationResult::to_json() const {
  Json out = Json::object();
  out["has_errors"] = has_errors();
  out["has_warnings"] = has_warnings();
  out["errors"] = list(errors);
  out["warnings"] = list(warnings);
  out["info"] = list(info);
  out["checks_passed"] = list(checks_passed);
  out["recommendations"] = list(recommendations);
  out["metrics"] = metrics;
  out["health_score"] = health_score;
  return out;
}

Json MigrationPlanCheck::to_json() const {
  Json out = Json::object();
  out["valid"] = valid;
  out["issues"] = list(issues);
  out["recommendations"] = list(recommendations);
  return out;
}

const std::vector<std::string>& ZelkoraValidator::check_names() {
  static const std::vector<std::string> kNames{"dependencies", "data", "security",
                                               "performance",  "size", "naming"};
  return kNames;
}

ValidationResult ZelkoraValidator::validate_mosaic(
    const MosaicPlan& mosaic, const std::optional<std::vector<std::string>>& checks) const {
  ValidationResult result;
  Run run(mosaic, result);
  auto wanted = [&](const std::string& name) {
    return !checks || std::find(checks->begin(), checks->end(), name) != checks->end();
  };
  if (wanted("dependencies")) run.dependencies();
  if (wanted("data")) run.data();
  if (wanted("security")) run.security();
  if (wanted("performance")) run.performance();
  if (wanted("size")) run.size();
  if (wanted("naming")) run.naming();

  // Each error costs 20, each warning 10 and each info 2, while each passed check adds 5. For
  // example, 1 error, 2 warnings, 3 info and 4 passed checks give 100-20-20-6+20 = 74, and the
  // result is clamped to the range 0..100.
  long long score = 100 - 20 * static_cast<long long>(result.errors.size()) -
                    10 * static_cast<long long>(result.warnings.size()) -
                    2 * static_cast<long long>(result.info.size()) +
                    5 * static_cast<long long>(result.checks_passed.size());
  result.health_score = static_cast<int>(std::clamp(score, 0LL, 100LL));
  return result;
}

MigrationPlanCheck ZelkoraValidator::validate_migration_plan(const MosaicPlan& mosaic,
                                                             const Json& phases) const {
  MigrationPlanCheck check;
  std::vector<std::vector<std::string>> placed_by_phase;
  // A phase that is not an object, or has no "services" array, still counts as an empty phase, so
  // later phase numbers stay the same.
  if (phases.is_array()) {
    for (const auto& phase : phases) {
      std::vector<std::string> names;
      if (phase.is_object()) {
        auto it = phase.find("services");
        if (it != phase.end() && it->is_array())
          for (const auto& n : *it)
            if (n.is_string()) names.push_back(n.get<std::string>());
      }
      placed_by_phase.push_back(std::move(names));
    }
  }

  std::set<std::string> placed;
  for (const auto& names : placed_by_phase) {
    // Names are compared only with earlier phases, because placed grows after the check; a name
    // listed twice within one phase is not reported.
    std::vector<std::string> repeated;
    for (const auto& n : names)
      if (placed.count(n) && std::find(repeated.begin(), repeated.end(), n) == repeated.end())
        repeated.push_back(n);
    if (!repeated.empty()) {
      check.issues.push_back("Services " + set_text(repeated) + " appear in multiple phases");
      check.valid = false;
    }
    placed.insert(names.begin(), names.end());
  }

  // Each plan service absent from every phase is listed once, in plan order.
  std::vector<std::string> missing;
  for (const auto& s : mosaic.zelkorae)
    if (!placed.count(s.name) && std::find(missing.begin(), missing.end(), s.name) == missing.end())
      missing.push_back(s.name);
  if (!missing.empty()) {
    check.issues.push_back("Services not included in migration: " + set_text(missing));
    check.valid = false;
  }

  Graph graph = mosaic.get_dependency_graph();
  for (std::size_t i = 0; i < placed_by_phase.size(); ++i) {
    for (const auto& service : placed_by_phase[i]) {
      if (!graph.count(service)) continue;
      for (const auto& dep : graph[service]) {
        // Each later phase holding the dependency gives its own issue and recommendation, and
        // phase numbers are reported 1-based.
        for (std::size_t j = i + 1; j < placed_by_phase.size(); ++j) {
          const auto& later = placed_by_phase[j];
          if (std::find(later.begin(), later.end(), dep) == later.end()) continue;
          check.issues.push_back("Service '" + service + "' in phase " + std::to_string(i + 1) +
                                 " depends on '" + dep + "' in phase " + std::to_string(j + 1));
          check.recommendations.push_back("Consider moving '" + dep + "' to phase " + std::to_string(i + 1) +
                                          " or earlier");
        }
      }
    }
  }
  return check;
}

}  // namespace orvane::zelkora
