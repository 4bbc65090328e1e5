#include "zelkora/engine/module_clustering.h"

#include <algorithm>
#include <map>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/error.h"
#include "core/text.h"

namespace orvane::zelkora {
namespace {

// A working group: its member units, degree and links to the other live groups.
struct Group {
  std::vector<std::size_t> units;
  std::size_t files = 0;
  double degree = 0.0;
  std::unordered_map<std::size_t, double> links;
  std::unordered_set<std::size_t> ties;  ///< groups holding its enclosing package or a subpackage
  unsigned version = 0;
  bool alive = true;
};

struct Candidate {
  double gain;
  std::size_t a, b;
  unsigned version_a, version_b;
};

// Highest gain first; equal gains by the lower positions, so the order never depends on hashing.
struct Lower {
  bool operator()(const Candidate& x, const Candidate& y) const {
    if (x.gain != y.gain) return x.gain < y.gain;
    return std::tie(x.a, x.b) > std::tie(y.a, y.b);
  }
};

class Agglomeration {
 public:
  explicit Agglomeration(const ModuleGraph& graph) {
    groups_.resize(graph.units.size());
    for (std::size_t u = 0; u < graph.units.size(); ++u) {
      groups_[u].units = {u};
      groups_[u].files = graph.units[u].files.size();
    }
    auto link = [&](std::size_t a, std::size_t b, double w) {
      total_ += w;
      if (a == b) {
        groups_[a].degree += 2 * w;
        return;
      }
      groups_[a].degree += w;
      groups_[b].degree += w;
      groups_[a].links[b] += w;
      groups_[b].links[a] += w;
    };
    for (const auto& [pair, count] : graph.imports) link(pair.first, pair.second, count);
    // The package prior. The root folder's loose files (entry points, settings) are no package.
    for (std::size_t u = 0; u < graph.units.size(); ++u) {
      const std::size_t parent = graph.units[u].parent;
      if (parent != ModuleGraph::npos && graph.units[parent].package && !graph.units[parent].folder.empty()) {
        link(u, parent, kPackagePriorWeight * static_cast<double>(graph.units[u].files.size()));
        groups_[u].ties.insert(parent);
        groups_[parent].ties.insert(u);
      }
    }
    live_ = groups_.size();
    for (std::size_t a = 0; a < groups_.size(); ++a)
      for (const auto& [b, w] : groups_[a].links)
        if (a < b) push(a, b);
  }

  // Merges the best linked pairs: while the gain is positive, or down to `target` groups; never
  // below `floor` groups.
  void merge_linked(std::optional<std::size_t> target, std::optional<std::size_t> floor) {
    std::vector<Candidate> held;  // popped with a gain too low for this pass, still valid
    while (!heap_.empty()) {
      if (floor && live_ <= *floor) break;
      const Candidate c = heap_.top();
      heap_.pop();
      if (!groups_[c.a].alive || !groups_[c.b].alive || groups_[c.a].version != c.version_a ||
          groups_[c.b].version != c.version_b)
        continue;
      // Without a target only merges that raise the modularity are made; a pair passed over
      // is scored again when either side changes, and kept for a later pass towards a target.
      if (!target && modularity_gain(c.a, c.b) <= 0 && !stays_in_package(c.a, c.b)) {
        held.push_back(c);
        continue;
      }
      merge(c.a, c.b);
    }
    for (const Candidate& c : held) heap_.push(c);
  }

  // Each group that nothing links joins the group holding the folder nearest its own (sharing
  // the most leading folders, at least one), keeping at least `floor` groups.
  void attach_isolated(const ModuleGraph& graph, std::optional<std::size_t> floor) {
    std::map<std::string, std::size_t> group_of_folder;
    for (std::size_t g = 0; g < groups_.size(); ++g)
      if (groups_[g].alive)
        for (std::size_t u : groups_[g].units) group_of_folder.emplace(graph.units[u].folder, g);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      if (floor && live_ <= *floor) return;
      if (!groups_[g].alive || !groups_[g].links.empty() || groups_[g].units.size() != 1) continue;
      const std::string& folder = graph.units[groups_[g].units.front()].folder;
      std::size_t best = groups_.size(), best_shared = 0;
      for (const auto& [other_folder, other] : group_of_folder) {
        if (other == g || !groups_[other].alive) continue;
        const std::size_t shared = shared_components(folder, other_folder);
        if (shared > best_shared) {
          best = other;
          best_shared = shared;
        }
      }
      if (best == groups_.size()) continue;
      for (std::size_t u : groups_[g].units) group_of_folder[graph.units[u].folder] = best;
      merge(best, g);
    }
  }

  // Groups no import links: each pass joins the two whose folders share the longest prefix.
  void merge_unlinked(const ModuleGraph& graph, std::size_t target) {
    while (live_ > target) {
      std::vector<std::size_t> order = live_groups();
      auto folder = [&](std::size_t g) { return graph.units[groups_[g].units.front()].folder; };
      std::sort(order.begin(), order.end(),
                [&](std::size_t x, std::size_t y) { return folder(x) < folder(y); });
      std::size_t best = 0, best_shared = 0, best_size = 0;
      for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        const std::size_t shared = shared_components(folder(order[i]), folder(order[i + 1]));
        const std::size_t size = groups_[order[i]].files + groups_[order[i + 1]].files;
        if (i == 0 || shared > best_shared || (shared == best_shared && size < best_size)) {
          best = i;
          best_shared = shared;
          best_size = size;
        }
      }
      merge(order[best], order[best + 1]);
    }
  }

  std::vector<std::size_t> live_groups() const {
    std::vector<std::size_t> out;
    for (std::size_t g = 0; g < groups_.size(); ++g)
      if (groups_[g].alive) out.push_back(g);
    return out;
  }

  const Group& group(std::size_t g) const { return groups_[g]; }

 private:
  static std::size_t shared_components(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = text::split(a, '/'), y = text::split(b, '/');
    std::size_t n = 0;
    while (n < x.size() && n < y.size() && x[n] == y[n]) ++n;
    return n;
  }

  double between(std::size_t a, std::size_t b) const {
    auto it = groups_[a].links.find(b);
    return it == groups_[a].links.end() ? 0.0 : it->second;
  }

  // A subpackage stays with its package unless most of its links lead elsewhere.
  bool stays_in_package(std::size_t a, std::size_t b) const {
    if (!groups_[a].ties.count(b)) return false;
    const std::size_t smaller = groups_[a].degree <= groups_[b].degree ? a : b;
    double outward = 0.0;
    for (const auto& [other, w] : groups_[smaller].links) outward += w;
    return outward > 0 && 2 * between(a, b) >= outward;
  }

  // Modularity change of joining two groups.
  double modularity_gain(std::size_t a, std::size_t b) const {
    if (total_ <= 0) return 0.0;
    return between(a, b) / total_ - groups_[a].degree * groups_[b].degree / (2.0 * total_ * total_);
  }

  // The order pairs are merged in: a package with its own subpackages first, then by the share
  // of the smaller group's links that go to the other, so that groups hanging off another are
  // absorbed before two services are joined.
  double gain(std::size_t a, std::size_t b) const {
    const double tied = groups_[a].ties.count(b) ? 1.0 : 0.0;
    return tied + between(a, b) / std::max(1e-12, std::min(groups_[a].degree, groups_[b].degree));
  }

  void push(std::size_t a, std::size_t b) {
    if (a > b) std::swap(a, b);
    heap_.push({gain(a, b), a, b, groups_[a].version, groups_[b].version});
  }

  void merge(std::size_t a, std::size_t b) {
    // The group with more links absorbs the other, so each link moves O(log n) times at most.
    if (groups_[a].links.size() < groups_[b].links.size()) std::swap(a, b);
    Group& into = groups_[a];
    Group& from = groups_[b];
    into.links.erase(b);
    for (const auto& [other, w] : from.links) {
      if (other == a) continue;
      into.links[other] += w;
      auto& back = groups_[other].links;
      back.erase(b);
      back[a] += w;
    }
    into.ties.erase(b);
    for (std::size_t other : from.ties) {
      if (other == a) continue;
      into.ties.insert(other);
      groups_[other].ties.erase(b);
      groups_[other].ties.insert(a);
    }
    into.units.insert(into.units.end(), from.units.begin(), from.units.end());
    into.files += from.files;
    into.degree += from.degree;
    ++into.version;
    from = Group{};
    from.alive = false;
    --live_;
    // Only pairs with the grown group change their gain.
    std::vector<std::size_t> neighbours;
    for (const auto& [other, w] : into.links) neighbours.push_back(other);
    std::sort(neighbours.begin(), neighbours.end());
    for (std::size_t other : neighbours) push(a, other);
  }

  std::vector<Group> groups_;
  std::priority_queue<Candidate, std::vector<Candidate>, Lower> heap_;
  double total_ = 0.0;
  std::size_t live_ = 0;
};

// Splits the largest groups by file (sorted halves) until there are `target` of them.
void split_to(std::vector<ModuleCluster>& clusters, std::size_t target) {
  while (clusters.size() < target) {
    auto largest = std::max_element(clusters.begin(), clusters.end(), [](const auto& x, const auto& y) {
      return x.files.size() < y.files.size();
    });
    ModuleCluster second;
    const auto middle = largest->files.begin() + static_cast<std::ptrdiff_t>(largest->files.size() / 2);
    second.files.assign(middle, largest->files.end());
    largest->files.erase(middle, largest->files.end());
    second.units = largest->units;
    clusters.push_back(std::move(second));
  }
}

}  // namespace

std::vector<ModuleCluster> cluster_modules(const ModuleGraph& graph, std::optional<int> target) {
  const std::size_t files = graph.file_count();
  if (target && *target < 0) throw InvalidValueError("The target number of services must be positive");
  const bool has_target = target && *target > 0;
  if (has_target && static_cast<std::size_t>(*target) > files)
    throw Error("Cannot make " + std::to_string(*target) + " services: the source tree has only " +
                std::to_string(files) + " source file(s) that can belong to a service");

  Agglomeration work(graph);
  const std::optional<std::size_t> wanted =
      has_target ? std::optional<std::size_t>(static_cast<std::size_t>(*target)) : std::nullopt;
  // Natural communities first; folders nothing links join their nearest relatives; only then,
  // towards a target, the merges that lower the modularity.
  work.merge_linked(std::nullopt, wanted);
  work.attach_isolated(graph, wanted);
  if (wanted) {
    work.merge_linked(wanted, wanted);
    work.merge_unlinked(graph, *wanted);
  }

  std::vector<ModuleCluster> clusters;
  for (std::size_t g : work.live_groups()) {
    ModuleCluster c;
    c.units = work.group(g).units;
    std::sort(c.units.begin(), c.units.end());
    for (std::size_t u : c.units)
      c.files.insert(c.files.end(), graph.units[u].files.begin(), graph.units[u].files.end());
    std::sort(c.files.begin(), c.files.end());
    if (!c.files.empty()) clusters.push_back(std::move(c));
  }
  if (wanted) split_to(clusters, *wanted);
  std::sort(clusters.begin(), clusters.end(),
            [](const ModuleCluster& x, const ModuleCluster& y) { return x.files.front() < y.files.front(); });
  return clusters;
}

}  // namespace orvane::zelkora
