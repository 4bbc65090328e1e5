#pragma once
/// The module graph a decomposition is cut from: the tree's source files grouped by the folder
/// that holds them, and the imports between them weighted by how often they occur.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::zelkora {

/// Whether a root-relative path can never be part of a service: tests, migrations, templates and
/// static assets, fixtures, dot-folders, installed or generated code (node_modules, Prisma client).
bool never_a_service(std::string_view relative_path);

/// Source files grouped into units, one per folder holding files (the package prior: a folder's
/// files start together), with weighted, undirected links between the units.
struct ModuleGraph {
  struct Unit {
    std::string folder;              ///< root-relative, "" for the root itself
    std::vector<std::string> files;  ///< root-relative, sorted
    std::size_t parent = npos;       ///< nearest enclosing folder that holds files
    /// Whether the folder is a package its subfolders belong to (`__init__.py`, an index
    /// module, Java sources); a folder of loose files is not.
    bool package = false;
  };
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::vector<Unit> units;  ///< sorted by folder
  /// Import counts from unit to unit (first < second for links, first == second inside a unit).
  std::map<std::pair<std::size_t, std::size_t>, double> imports;
  /// Directed import counts between units, for the dependencies a service has.
  std::map<std::pair<std::size_t, std::size_t>, double> directed;
  /// Endpoint paths defined in each file, in the order found, distinct.
  std::map<std::string, std::vector<std::string>> routes;

  std::size_t file_count() const;
  /// Position of the unit holding `file`, or npos.
  std::size_t unit_of(const std::string& file) const;

 private:
  friend class ModuleGraphBuilder;
  std::map<std::string, std::size_t, std::less<>> unit_of_file_;
};

/// Builds a ModuleGraph from file import texts as the dependency analysis records them
/// (Python dotted names and relative ".x" names, script specifiers, Java qualified names).
class ModuleGraphBuilder {
 public:
  /// A source file and the import texts it holds (one per distinct import, as recorded).
  void add_file(std::string relative_path, std::string language, std::vector<std::string> imports);
  /// A route found in `file`.
  void add_route(const std::string& file, std::string path);

  ModuleGraph build() &&;

 private:
  struct File {
    std::string path, language;
    std::vector<std::string> imports;
  };
  std::vector<File> files_;
  std::vector<std::pair<std::string, std::string>> routes_;
};

/// The graph of an analysis document's `source` section (`dependencies.file_dependencies` and
/// `api_endpoints`); an empty graph when the section holds no files.
ModuleGraph module_graph_of(const Json& source_section);

}  // namespace orvane::zelkora
