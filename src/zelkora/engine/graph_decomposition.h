#pragma once
/// Proposed services cut from the module graph: each with its components, endpoints, tables and
/// the services it imports from, named from its packages.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "zelkora/engine/module_graph.h"
#include "zelkora/models/service_boundary.h"

namespace orvane::zelkora {

/// How many imports one service makes into another.
struct ServiceImports {
  std::size_t from = 0, to = 0;  ///< positions in GraphDecomposition::services
  long long count = 0;
};

struct GraphDecomposition {
  std::vector<ServiceBoundary> services;
  std::vector<ServiceImports> imports;  ///< between different services, by (from, to)
};

/// Whether the analysis document's `source` section carries the per-file imports the graph is
/// built from.
bool has_module_graph(const Json& source_section);

/// Cuts `graph` into services (see cluster_modules). `database` (the analysis document's database
/// section, possibly empty) gives the tables; `total_loc` is spread over the files.
/// Components are root-relative folders, or files where a folder is split. A group every other
/// one imports from becomes a shared library (type generic). Throws Error when the target cannot
/// be met.
GraphDecomposition decompose_module_graph(const ModuleGraph& graph, std::optional<int> target,
                                          const Json& database, long long total_loc);

}  // namespace orvane::zelkora
