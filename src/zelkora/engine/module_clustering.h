#pragma once
/// Cuts a module graph into services: greedy modularity agglomeration over the folder units,
/// with each folder tied to its enclosing package so that a package stays together unless its
/// imports say otherwise.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "zelkora/engine/module_graph.h"

namespace orvane::zelkora {

/// One group of the cut: the units it holds and their files.
struct ModuleCluster {
  std::vector<std::size_t> units;  ///< positions in ModuleGraph::units, ascending
  std::vector<std::string> files;  ///< root-relative, sorted
};

/// Weight of the tie between a folder and its enclosing package, per file of the folder.
inline constexpr double kPackagePriorWeight = 1.0;

/// Groups the graph's files. Without a target, merging stops where it no longer raises the
/// modularity; with one, exactly `target` non-empty groups come out (folders split by file when
/// there are fewer folders than that). The same graph always gives the same groups, ordered by
/// their first file. Throws Error saying why when the target cannot be met.
std::vector<ModuleCluster> cluster_modules(const ModuleGraph& graph,
                                           std::optional<int> target = std::nullopt);

}  // namespace orvane::zelkora
