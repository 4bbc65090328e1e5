#pragma once
/// Runs the source, database, Heroku and AI analyzers for one `zelkora analyze` run and
/// assembles the analysis document.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/json.h"
#include "zelkora/ai/llm_analyzer.h"
#include "zelkora/analyzers/database_analyzer.h"
#include "zelkora/analyzers/dependency_analyzer.h"
#include "zelkora/analyzers/domain_analyzer.h"
#include "zelkora/analyzers/heroku_analyzer.h"
#include "zelkora/analyzers/static_analyzer.h"
#include "zelkora/engine/module_graph.h"

namespace orvane::zelkora {

/// How the orchestrator reaches the outside; the defaults are the real ones.
struct ZelkoraAnalyzerOptions {
  HerokuAnalyzerSettings heroku{};        ///< where the Heroku analyzer looks and how long it waits
  LLMAnalyzerOptions llm{};               ///< transport and output of the AI client
  std::optional<LLMConfig> llm_config{};  ///< absent: settings from the environment
  unsigned threads = 0;                   ///< workers reading and parsing the source; 0: one per core
  /// Told how many of the source files analyze_source reads have been read and parsed: once with
  /// 0 before the first, then after each file. Called from the workers, one call at a time.
  std::function<void(std::size_t done, std::size_t total)> on_files_read{};
};

/// The `source` section with its largest member, `dependencies.file_dependencies`, held as
/// compact records beside the map (an empty map holding its place) until the document is written.
struct SourceSection {
  Json map = Json::object();
  std::optional<FileDependencyRecords> file_dependencies;  ///< absent once put into `map`

  /// The whole section, the records put into the map (for a caller that reads the section).
  Json& whole();
  /// What writes the records in their place in the analysis document (none once in `map`).
  /// The splices refer to this section, which must outlive them.
  std::vector<JsonSplice> document_splices() const;
};

/// The analysis orchestrator. Holds no results between runs; create one per run.
class ZelkoraAnalyzer {
 public:
  /// Creates the analyzers. With `use_ai`, the AI client is set up from the environment; when
  /// no provider is configured the warning "LLM not available: {error}. Falling back to
  /// rule-based analysis." is logged and `use_ai()` becomes false.
  explicit ZelkoraAnalyzer(bool use_ai = true, ZelkoraAnalyzerOptions options = {});

  /// AI analysis wanted and available.
  bool use_ai() const noexcept { return use_ai_; }
  /// The AI provider's settings when the AI analysis will run.
  const LLMConfig* ai_config() const noexcept { return llm_analyzer_ ? &llm_analyzer_->config() : nullptr; }

  /// The `source` section: structure, dependencies, framework, endpoints, domains, size.
  /// `heroku_context` is accepted and has no effect; `depth` is only recorded.
  Json analyze_source(const std::string& source_path, const std::string& depth = "standard",
                      bool heroku_context = false);
  /// The same section, its file dependency records held beside the map.
  SourceSection analyze_source_section(const std::string& source_path, const std::string& depth = "standard",
                                       bool heroku_context = false);

  /// The `database` section from the catalogue of `database_url` (read-only, no data).
  Json analyze_database_metadata(const std::string& database_url);

  /// The `heroku` section for `app_name`.
  Json analyze_heroku_app(const std::string& app_name);

  /// The `ai_insights` section, or an empty map without an AI client. A failing model call
  /// ends the step with that failure.
  Json get_ai_insights(const Json& source_analysis, const std::optional<Json>& db_analysis,
                       const std::optional<Json>& heroku_analysis, const std::optional<Json>& existing_data);

  /// The whole analysis document. An absent `ai_insights` means AI was not requested.
  Json combine_analyses(Json source_analysis, const std::optional<Json>& db_analysis,
                        const std::optional<Json>& heroku_analysis, const std::optional<Json>& ai_insights,
                        const std::optional<Json>& existing_data);

  /// Rule-based proposed services: one per domain boundary (confidence 0.5), then one per
  /// database table group ("DataService{i}", confidence 0.4); eight keys each.
  static Json generate_rule_based_boundaries(const Json& source_analysis,
                                             const std::optional<Json>& db_analysis);
  /// Proposed services cut from the module graph (eight keys each), with their tables from the
  /// database analysis.
  static Json generate_graph_boundaries(const ModuleGraph& graph, const Json& source_analysis,
                                        const std::optional<Json>& db_analysis);

 private:
  AnyFileDigest files_read_counter(std::span<const std::filesystem::path> files,
                                   const std::vector<AnyFileDigest>& digests);

  bool use_ai_;
  std::shared_ptr<SourceCache> cache_;  // the run's files, read and parsed once
  StaticAnalyzer static_analyzer_;
  DependencyAnalyzer dependency_analyzer_;
  DomainAnalyzer domain_analyzer_;
  DatabaseAnalyzer database_analyzer_;
  HerokuAnalyzer heroku_analyzer_;
  unsigned threads_;
  std::function<void(std::size_t, std::size_t)> on_files_read_;
  std::unique_ptr<LLMAnalyzer> llm_analyzer_;
  std::optional<ModuleGraph> module_graph_;  // of the last source analysis
};

/// Mean confidence of the document's `suggested_boundaries` (0.0 without any); the figure
/// `zelkora analyze` reports as the analysis confidence.
double mean_boundary_confidence(const Json& analysis_document);

}  // namespace orvane::zelkora
