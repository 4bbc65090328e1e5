#pragma once
/// Business domains of a source tree, found from names, code and aggregate roots.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "zelkora/analyzers/source_cache.h"

namespace orvane::zelkora {

/// One row of the domain table: a domain key with its keywords, entity and operation names.
struct DomainPattern {
  std::string key;
  std::vector<std::string> keywords;
  std::vector<std::string> entities;
  std::vector<std::string> operations;
};

/// The eight business domains, in the order that decides ties.
const std::vector<DomainPattern>& DOMAIN_PATTERNS();

/// Detects domain boundaries in the manner of domain-driven design.
class DomainAnalyzer {
 public:
  explicit DomainAnalyzer(std::shared_ptr<SourceCache> cache = nullptr);

  /// Domain boundary records, highest confidence first. Unreadable or unparsable files are
  /// warnings and skipped. Throws Error when `source_path` is not a listable directory.
  Json detect_boundaries(const std::filesystem::path& source_path);

  /// The last result of `detect_boundaries`.
  Json boundaries = Json::array();
  /// File path (as formed from the source path) to the domain key found for it.
  std::map<std::string, std::string> file_domains;
  /// The aggregates found by the last run.
  Json aggregate_roots = Json::array();

  // The steps of `detect_boundaries`, usable on their own.

  Json analyze_directory_structure(const std::filesystem::path& source_path);
  /// A directory finding, or null when the directory matches no domain and is small.
  Json analyze_directory(const std::filesystem::path& directory);
  std::int64_t estimate_loc(const std::filesystem::path& directory);
  /// Domain key to file entries, keys in order of first finding.
  Json analyze_code_content(const std::filesystem::path& source_path);
  /// `{domain, score, entities, operations}` or null.
  Json analyze_python_file_domain(const std::filesystem::path& file, const std::string& relative);
  /// `{domain, score}` or null.
  Json analyze_javascript_file_domain(const std::filesystem::path& file, const std::string& relative);
  Json identify_aggregates(const std::filesystem::path& source_path);
  bool is_aggregate_root(const syntax::PythonClass& cls) const;
  std::vector<std::string> find_related_entities(const syntax::PythonClass& cls) const;
  Json combine_domain_analyses(const Json& directory_findings, const Json& content_findings,
                               const Json& aggregates) const;
  Json calculate_confidence_scores(Json boundaries) const;
  std::string generate_boundary_reasoning(const Json& boundary) const;

  /// What the steps above take from each file, for `SourceCache::prefetch`.
  static std::vector<AnyFileDigest> file_digests();
  /// Whether a step above looks at `file` when it walks a tree (a file whose lines or names count).
  static bool reads(const std::filesystem::path& file);

 private:
  std::shared_ptr<SourceCache> cache_;
};

}  // namespace orvane::zelkora
