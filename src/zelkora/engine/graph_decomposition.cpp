/*
 * Turns a module import graph into proposed services: `cluster_modules` groups the graph's units,
 * and `decompose_module_graph` maps each unit to its group, totals the imports inside and between
 * groups, marks shared kernels, names each group after its package folder, gives it database
 * tables by word matching and folders or files as components, then builds one `ServiceBoundary`
 * per group in cluster order. The directed import counts between groups are returned alongside,
 * indexed by the same group positions. The helpers in the anonymous namespace hold no state.
 */
#include "zelkora/engine/graph_decomposition.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "core/json_fields.h"
#include "core/text.h"
#include "zelkora/analyzers/domain_analyzer.h"
#include "zelkora/engine/module_clustering.h"

namespace orvane::zelkora {
namespace {

// Folder names that say where code sits, not what it does: never a service's name.
const std::set<std::string, std::less<>> kPlaceWords{
    "src",        "app",      "apps",    "lib",     "libs",     "main",     "java",    "kotlin",
    "python",     "js",       "ts",      "com",     "org",      "net",      "io",      "server",
    "core",       "services", "service", "modules", "module",   "packages", "package", "pkg",
    "internal",   "source",   "code",    "backend", "frontend", "web",      "common",  "shared",
    "components", "features", "domain",  "scripts", "bin"};

// "a/b/c.py" gives "a/b"; a path without a slash gives the empty string, which stands for the
// root.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The last segment up to its first dot, lowercased: "src/Order.service.ts" gives "order".
std::string stem(const std::string& path) {
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  const std::size_t dot = name.find('.');
  return text::lower(dot == std::string::npos ? name : name.substr(0, dot));
}

// Drops every non-alphanumeric character and capitalises what follows it; other letters keep their
// case. "order_items" gives "OrderItems", and a leading digit gets an "M" prefix, so "2fa" gives
// "M2fa".
std::string camel(const std::string& word) {
  std::string out;
  bool upper = true;
  for (char c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  if (!out.empty() && std::isdigit(static_cast<unsigned char>(out[0]))) out = "M" + out;
  return out;
}

// The root (empty folder) has no parts.
std::vector<std::string> components_of(const std::string& folder) {
  return folder.empty() ? std::vector<std::string>{} : text::split(folder, '/');
}

// The package a group is named after: the deepest folder shared by its files that says what the
// code does, else the same taken from its largest folder.
std::string package_word(const ModuleGraph& graph, const ModuleCluster& cluster) {
  // Starts from the first file's folder parts, so the cluster needs at least one file and one
  // unit.
  std::vector<std::string> common = components_of(folder_of(cluster.files.front()));
  for (const std::string& f : cluster.files) {
    const std::vector<std::string> parts = components_of(folder_of(f));
    std::size_t n = 0;
    while (n < common.size() && n < parts.size() && common[n] == parts[n]) ++n;
    common.resize(n);
  }
  auto meaningful = [](const std::vector<std::string>& parts) -> std::string {
    // Scans from the deepest part upwards, comparing lowercased, so ["app", "orders"] gives
    // "orders".
    for (std::size_t k = parts.size(); k-- > 0;)
      if (!kPlaceWords.count(text::lower(parts[k]))) return parts[k];
    return "";
  };
  if (std::string word = meaningful(common); !word.empty()) return word;
  // Ties on file count keep the unit listed earliest.
  std::size_t largest = cluster.units.front();
  for (std::size_t u : cluster.units)
    if (graph.units[u].files.size() > graph.units[largest].files.size()) largest = u;
  if (std::string word = meaningful(components_of(graph.units[largest].folder)); !word.empty()) return word;
  // When every candidate is a place word, the deepest shared folder is used as it is, and files
  // sharing no folder fall back to the first file's stem.
  if (!common.empty()) return common.back();
  return stem(cluster.files.front());
}

std::optional<std::string> domain_of(const std::string& word) {
  const std::string lower = text::lower(word);
  // The first domain in `DOMAIN_PATTERNS` order with a keyword inside the lowercased word wins.
  for (const DomainPattern& d : DOMAIN_PATTERNS())
    for (const std::string& k : d.keywords)
      if (lower.find(k) != std::string::npos) return d.key;
  return std::nullopt;
}

// Root-relative folders wholly inside one group, or files where a folder is split.
std::vector<std::vector<std::string>> components(const std::vector<ModuleCluster>& clusters) {
  std::map<std::string, std::size_t> group_of_file;
  std::map<std::string, std::set<std::size_t>> groups_under;  // folder -> groups of its subtree
  std::map<std::string, std::set<std::string>> children;
  std::map<std::string, std::vector<std::string>> files_in;
  for (std::size_t g = 0; g < clusters.size(); ++g) {
    for (const std::string& f : clusters[g].files) {
      group_of_file[f] = g;
      files_in[folder_of(f)].push_back(f);
      // Records the group at every ancestor down to the root, so the root's set holds every group;
      // the loop stops after the root because `folder_of("")` is empty again.
      for (std::string folder = folder_of(f);; folder = folder_of(folder)) {
        groups_under[folder].insert(g);
        if (folder.empty()) break;
        children[folder_of(folder)].insert(folder);
      }
    }
  }
  std::vector<std::vector<std::string>> out(clusters.size());
  // Depth-first walk from the root; once a subtree belongs to a single group, only that folder is
  // listed and nothing below it.
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string folder = pending.back();
    pending.pop_back();
    const std::set<std::size_t>& groups = groups_under[folder];
    // If every file under "orders", at any depth, is in group 2, group 2 gets "orders"; a wholly
    // owned root is written ".".
    if (groups.size() == 1) {
      out[*groups.begin()].push_back(folder.empty() ? "." : folder);
      continue;
    }
    // A mixed folder hands its own files out one by one and descends; children are pushed in
    // reverse so they are visited in sorted order.
    for (const std::string& f : files_in[folder]) out[group_of_file[f]].push_back(f);
    const std::set<std::string>& subs = children[folder];
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) pending.push_back(*it);
  }
  for (auto& list : out) std::sort(list.begin(), list.end());
  return out;
}

// Table name to the groups whose folders or file names carry its words; a Django table
// ("{app}_{model}") goes to the group holding the app's folder.
std::vector<std::size_t> table_owners(const std::string& table,
                                      const std::vector<std::set<std::string>>& words) {
  std::vector<std::size_t> best;
  std::size_t best_score = 0;
  // Prefix matches count 2 per part, so "billing_invoice_line" scores 2, 4 or 6 for a group word
  // "billing", "billing_invoice" or the whole name; a single part, or it without a trailing "s"
  // when longer than three characters, scores only 1.
  const std::vector<std::string> parts = text::split(text::lower(table), '_');
  for (std::size_t g = 0; g < words.size(); ++g) {
    std::size_t score = 0;
    std::string prefix;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      prefix = k == 0 ? parts[k] : prefix + "_" + parts[k];
      if (words[g].count(prefix)) score = std::max<std::size_t>(score, 2 * (k + 1));
      std::string singular = parts[k];
      if (singular.size() > 3 && singular.ends_with("s")) singular.pop_back();
      if (words[g].count(parts[k]) || words[g].count(singular)) score = std::max<std::size_t>(score, 1);
    }
    // Every group tied at the best score is returned; no match returns nothing. For "shop_orders",
    // a group with "shop" (2) beats one with "order" (1).
    if (score == 0) continue;
    if (score > best_score) {
      best = {g};
      best_score = score;
    } else if (score == best_score) {
      best.push_back(g);
    }
  }
  return best;
}

}  // namespace

bool has_module_graph(const Json& source_section) {
  const Json& files =
      fields::member_or_null(fields::member_or_null(source_section, "dependencies"), "file_dependencies");
  // True only when `dependencies.file_dependencies` is an object with at least one entry.
  return files.is_object() && !files.empty();
}

GraphDecomposition decompose_module_graph(const ModuleGraph& graph, std::optional<int> target,
                                          const Json& database, long long total_loc) {
  const std::vector<ModuleCluster> clusters = cluster_modules(graph, target);
  GraphDecomposition out;
  const std::size_t n = clusters.size();
  // At least 1, so the line estimate below never divides by zero.
  const std::size_t total_files = std::max<std::size_t>(1, graph.file_count());

  // Imports between groups, from the directed unit counts; a split folder's imports stay with
  // its first half.
  std::vector<std::size_t> group_of_unit(graph.units.size(), n);
  // The value n marks a unit in no group; such a unit's imports are skipped.
  for (std::size_t g = 0; g < n; ++g)
    for (std::size_t u : clusters[g].units)
      if (group_of_unit[u] == n) group_of_unit[u] = g;
  std::map<std::pair<std::size_t, std::size_t>, double> between;
  std::vector<double> inside(n, 0.0), outside(n, 0.0);
  // `inside` and `outside` feed only the confidence: a pair within one group counts inside,
  // otherwise it counts outside for both groups.
  for (const auto& [pair, count] : graph.imports) {
    const std::size_t a = group_of_unit[pair.first], b = group_of_unit[pair.second];
    if (a == n || b == n) continue;
    if (a == b) {
      inside[a] += count;
    } else {
      outside[a] += count;
      outside[b] += count;
    }
  }
  for (const auto& [pair, count] : graph.directed) {
    const std::size_t a = group_of_unit[pair.first], b = group_of_unit[pair.second];
    // `between[{a, b}]` is the count of group a importing from group b, as the dependency list
    // below reads it.
    if (a != n && b != n && a != b) between[{a, b}] += count;
  }

  // A group that most others import from, importing little itself, is a shared kernel.
  std::vector<std::size_t> importers(n, 0), imported(n, 0);
  // Each key is a distinct pair, so `importers[g]` counts the groups importing from g and
  // `imported[g]` the groups g imports from.
  for (const auto& [pair, count] : between) {
    ++importers[pair.second];
    ++imported[pair.first];
  }
  std::vector<bool> kernel(n, false);
  // Needs three groups or more. With n = 5, a group imported by 3 and importing from 1 qualifies:
  // 3 ≥ 2, 6 ≥ 4 and 2 < 3.
  for (std::size_t g = 0; g < n && n >= 3; ++g)
    kernel[g] = importers[g] >= 2 && 2 * importers[g] >= n - 1 && imported[g] * 2 < importers[g];

  // Names: the package word, qualified by its parent folder or numbered when two groups share it.
  std::vector<std::string> words(n), names(n);
  for (std::size_t g = 0; g < n; ++g) words[g] = package_word(graph, clusters[g]);
  std::map<std::string, std::vector<std::size_t>> by_name;
  for (std::size_t g = 0; g < n; ++g) {
    names[g] = camel(words[g]) + (kernel[g] ? "Library" : "Service");
    by_name[names[g]].push_back(g);
  }
  for (auto& [name, groups] : by_name) {
    if (groups.size() < 2) continue;
    // Two groups both named "OrdersService" become "OrdersService1" and "OrdersService2", in group
    // order.
    for (std::size_t k = 0; k < groups.size(); ++k) names[groups[k]] = name + std::to_string(k + 1);
  }

  // Tables, from the database section.
  std::vector<std::set<std::string>> vocabulary(n);
  // A group's vocabulary is its units' lowercased folder parts plus its files' stems, the words
  // `table_owners` matches against.
  for (std::size_t g = 0; g < n; ++g) {
    for (std::size_t u : clusters[g].units)
      for (const std::string& part : components_of(graph.units[u].folder))
        vocabulary[g].insert(text::lower(part));
    for (const std::string& f : clusters[g].files) vocabulary[g].insert(stem(f));
  }
  std::vector<std::vector<std::string>> tables(n), shared_tables(n);
  const Json& table_list = fields::member_or_null(database, "tables");
  // Non-string entries are skipped, a table with no owner is dropped, and one with several owners
  // goes to each and is listed as shared.
  if (table_list.is_array()) {
    for (const Json& t : table_list) {
      if (!t.is_string()) continue;
      const std::vector<std::size_t> owners = table_owners(t.get<std::string>(), vocabulary);
      for (std::size_t g : owners) {
        tables[g].push_back(t.get<std::string>());
        if (owners.size() > 1) shared_tables[g].push_back(t.get<std::string>());
      }
    }
  }

  const std::vector<std::vector<std::string>> component_lists = components(clusters);
  for (std::size_t g = 0; g < n; ++g) {
    ServiceBoundary s;
    s.name = names[g];
    s.components = component_lists[g];
    // Endpoints are kept once, in the order first met across the group's files.
    for (const std::string& f : clusters[g].files)
      if (auto it = graph.routes.find(f); it != graph.routes.end())
        for (const std::string& r : it->second)
          if (std::find(s.api_endpoints.begin(), s.api_endpoints.end(), r) == s.api_endpoints.end())
            s.api_endpoints.push_back(r);
    s.database_tables = tables[g];
    s.type = kernel[g]                 ? ServiceType::GENERIC
             : s.api_endpoints.empty() ? ServiceType::SUPPORTING
                                       : ServiceType::CORE;
    // Dependencies run from most imports to fewest, ties by name.
    std::vector<std::pair<long long, std::size_t>> calls;
    for (const auto& [pair, count] : between)
      if (pair.first == g) calls.emplace_back(static_cast<long long>(count), pair.second);
    std::sort(calls.begin(), calls.end(), [&](const auto& x, const auto& y) {
      return x.first != y.first ? x.first > y.first : names[x.second] < names[y.second];
    });
    std::vector<std::string> call_texts;
    for (const auto& [count, to] : calls) {
      s.dependencies.push_back(names[to]);
      call_texts.push_back(names[to] + " (" + std::to_string(count) + ")");
    }
    // Lines are shared out by file count: 10000 lines and 12 of 40 files give 3000.
    s.estimated_loc = static_cast<long long>(
        std::llround(static_cast<double>(total_loc) * static_cast<double>(clusters[g].files.size()) /
                     static_cast<double>(total_files)));
    const double links = inside[g] + outside[g];
    // Ranges from 0.5 to 0.95 by the share of imports kept inside: 30 inside and 10 outside give
    // 0.5 + 0.45 × 0.75 = 0.8375; a group with no imports stays at 0.5.
    s.confidence = ConfidenceLevel(links > 0 ? 0.5 + 0.45 * inside[g] / links : 0.5);
    std::string why = std::to_string(clusters[g].files.size()) + " file(s) held together by their imports";
    if (kernel[g])
      why = "Shared library: imported by " + std::to_string(importers[g]) + " of the other " +
            std::to_string(n - 1) + " services; " + why;
    if (auto domain = domain_of(words[g])) why += "; matches the " + *domain + " domain";
    if (!call_texts.empty()) why += "; imports from " + text::join(call_texts, ", ");
    if (!shared_tables[g].empty()) why += "; shares tables " + text::join(shared_tables[g], ", ");
    s.reasoning = why;
    out.services.push_back(std::move(s));
  }
  // In pair order, with group indices matching positions in `out.services`.
  for (const auto& [pair, count] : between)
    out.imports.push_back({pair.first, pair.second, static_cast<long long>(count)});
  return out;
}

}  // namespace orvane::zelkora
