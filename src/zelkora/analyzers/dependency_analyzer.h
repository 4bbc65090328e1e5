#pragma once
/// Imports of Python and script files, package manifests, module coupling and boundary ratings.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "zelkora/analyzers/file_dependency_records.h"
#include "zelkora/analyzers/source_cache.h"

namespace orvane::zelkora {

/// Reads a source tree's imports and manifests and rates its top-level modules as services. The
/// import sets and graph accumulate over calls on one object.
class DependencyAnalyzer {
 public:
  explicit DependencyAnalyzer(std::shared_ptr<SourceCache> cache = nullptr);

  /// The dependency analysis map: `file_dependencies`, `package_dependencies`,
  /// `dependency_graph`, `modules`, `coupling_metrics`, `suggested_boundaries`,
  /// `external_dependencies`, `internal_dependencies`, `statistics`. Unreadable or unparsable
  /// files and manifests are warnings and skipped; this never fails on file content.
  Json analyze(const std::filesystem::path& source_path);
  /// The same map with an empty map in place of `file_dependencies`, whose records are handed
  /// back compactly in `file_dependencies` instead (a large tree's records are most of the map).
  Json analyze(const std::filesystem::path& source_path, FileDependencyRecords& file_dependencies);

  /// Internal import texts per file (relative path), Python, script and Java files alike.
  std::map<std::string, std::set<std::string>> import_graph;
  /// Every external Python import text seen.
  std::set<std::string> external_deps;
  /// Every internal Python import text seen.
  std::set<std::string> internal_deps;
  /// Held for callers; not filled.
  Json dependencies = Json::object();
  Json module_graph = Json::object();

  // The steps of `analyze`, usable on their own.

  /// File dependency records of the Python files, keyed by relative path.
  FileDependencyRecords analyze_python_dependencies(const std::filesystem::path& source_path);
  /// Import texts of one parsed module, deduplicated, in first-seen order.
  std::vector<std::string> extract_python_imports(const syntax::PythonModule& module) const;
  bool is_internal_import(const std::string& import_text, const std::filesystem::path& source_path) const;
  /// File dependency records of the script files, keyed by relative path.
  FileDependencyRecords analyze_javascript_dependencies(const std::filesystem::path& source_path);
  /// File dependency records of the Java files (language "java"), keyed by relative path; files
  /// with a path component "test" are skipped. An import is internal when it names a class (or,
  /// with ".*", a package) declared in the tree; `targets`, when given, receives per file the
  /// relative paths of the files its internal imports name.
  FileDependencyRecords analyze_java_dependencies(
      const std::filesystem::path& source_path,
      std::map<std::string, std::set<std::string>>* targets = nullptr);
  /// Manifest key to package names, for the manifests directly in the root.
  Json analyze_package_files(const std::filesystem::path& source_path) const;
  std::vector<std::string> parse_requirements_txt(const std::filesystem::path& file) const;
  std::vector<std::string> parse_pipfile(const std::filesystem::path& file) const;
  std::vector<std::string> parse_pyproject_toml(const std::filesystem::path& file) const;
  std::vector<std::string> parse_package_json(const std::filesystem::path& file) const;
  std::vector<std::string> parse_gemfile(const std::filesystem::path& file) const;
  std::vector<std::string> parse_go_mod(const std::filesystem::path& file) const;
  /// File path to internal targets, from the Python and script records.
  std::map<std::string, std::set<std::string>> build_dependency_graph(
      const FileDependencyRecords& python_records, const FileDependencyRecords& script_records) const;
  /// `import_text` joined to the directory of `from_file`, "/"-separated, "." dropped, ".." kept.
  std::string resolve_relative_import(const std::string& from_file, const std::string& import_text) const;
  /// Module records, in order of first appearance in `graph_order`.
  Json identify_modules(const std::vector<std::pair<std::string, std::set<std::string>>>& graph) const;
  Json calculate_coupling_metrics(
      const Json& modules, const std::vector<std::pair<std::string, std::set<std::string>>>& graph) const;
  Json find_highly_coupled_pairs(const Json& coupling_matrix) const;
  Json suggest_module_boundaries(const Json& modules, const Json& coupling_metrics) const;
  Json serialize_graph(const std::vector<std::pair<std::string, std::set<std::string>>>& graph) const;
  Json calculate_statistics(const std::vector<std::pair<std::string, std::set<std::string>>>& graph,
                            const Json& modules) const;

  /// What the steps above take from each file, for `SourceCache::prefetch`.
  static std::vector<AnyFileDigest> file_digests();
  /// Whether a step above looks at `file` when it walks a tree (a Python, script or Java file).
  static bool reads(const std::filesystem::path& file);

 private:
  std::shared_ptr<SourceCache> cache_;
};

}  // namespace orvane::zelkora
