#pragma once
/// First measurements of a monolith's source tree: structure, frameworks, routes, lines of code.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "zelkora/analyzers/source_cache.h"

namespace orvane::zelkora {

/// The source path as text in normalized form: "." components and repeated or trailing "/"
/// removed ("./app/" gives "app"); a path with nothing left is ".".
std::string normalized_source_path(const std::filesystem::path& source_path);

/// Measures a source tree. Holds no results: every operation reads the tree afresh, through the
/// shared cache when one is given (then a file read by an earlier operation is not read again).
class StaticAnalyzer {
 public:
  explicit StaticAnalyzer(std::shared_ptr<SourceCache> cache = nullptr);

  /// The structure map: `root`, `directories` (nested `files`/`subdirs` nodes), `file_count`,
  /// `total_size`, `language_distribution`. Skips .git, node_modules, venv and the like. Throws
  /// Error when the size of a counted source file cannot be read (a dangling link "x.py").
  Json analyze_structure(const std::filesystem::path& source_path) const;

  /// The framework map: `language`, `frameworks`, `has_docker`, `has_ci`, `has_tests`. Throws
  /// Error when package.json is not valid JSON or a requirements file, Gemfile, pom.xml or
  /// build.gradle cannot be read.
  Json detect_framework(const std::filesystem::path& source_path) const;

  /// Endpoint records (`path`, `method` for fastapi, express and spring, `file`, `framework`) of
  /// the flask, fastapi and django routes in *.py files, express routes in *.js files, then the
  /// Spring controller routes of *.java files (class prefix joined to each handler's mapping).
  Json find_api_endpoints(const std::filesystem::path& source_path) const;

  /// Non-blank lines that do not start with a comment prefix, over every code file in the tree.
  std::int64_t count_lines_of_code(const std::filesystem::path& source_path) const;

  /// Summary of one Python file: `classes` (`name`, `methods`, `line_number`), `functions`
  /// (`name`, `args`, `line_number`) and `imports`; or a map with only `error` on any failure.
  Json analyze_python_ast(const std::filesystem::path& file_path) const;

  /// What the operations above take from each file, for `SourceCache::prefetch`.
  static std::vector<AnyFileDigest> file_digests();
  /// The part of them that only `find_api_endpoints` takes.
  static std::vector<AnyFileDigest> route_digests();
  /// Whether an operation above looks at `file` when it walks a tree (a code file or a
  /// requirements file).
  static bool reads(const std::filesystem::path& file);

 private:
  std::shared_ptr<SourceCache> cache_;
};

}  // namespace orvane::zelkora
