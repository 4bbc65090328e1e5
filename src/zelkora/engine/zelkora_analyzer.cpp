/*
 * Runs one analysis and builds its document. Source files are read once through a shared
 * SourceCache that lists only files some analyzer reads; their per-file digests are computed on
 * worker threads, then the static, dependency and domain analyzers run one after another over
 * them, each step's digests being released once it is done. The source pass also builds a module
 * graph that is kept in `module_graph_` until `combine_analyses` takes it to cut boundaries from
 * the code, falling back to rule-based boundaries. The database, Heroku and AI sections are built
 * independently, and the AI section is empty without a client.
 */
#include "zelkora/engine/zelkora_analyzer.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "core/log.h"
#include "zelkora/analyzers/database_scanner.h"
#include "zelkora/engine/graph_decomposition.h"
#include "zelkora/models/analysis.h"

namespace orvane::zelkora {
namespace {

const Logger& logger() { return get_logger("zelkora.core.analyzer"); }

// True only for a present section that is not null, an empty object, an empty array or an empty
// string; numbers and booleans always count as non-empty.
bool non_empty(const std::optional<Json>& section) {
  return section && !section->is_null() && !(section->is_object() && section->empty()) &&
         !(section->is_array() && section->empty()) &&
         !(section->is_string() && section->get<std::string>().empty());
}

// The pointer refers into `map` and stays valid only while `map` lives unchanged; a non-object or
// a missing key gives nullptr.
const Json* member(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// Clears the caller's flag on a configuration error, so `use_ai()` then reports false; other
// exceptions pass through. The constructor passes `use_ai_` here, which works because `use_ai_` is
// declared, and so initialised, before `llm_analyzer_`.
std::unique_ptr<LLMAnalyzer> make_llm(bool& use_ai, const ZelkoraAnalyzerOptions& options) {
  if (!use_ai) return nullptr;
  try {
    return std::make_unique<LLMAnalyzer>(options.llm_config, options.llm);
  } catch (const LLMConfigurationError& e) {
    logger().warning(std::string("LLM not available: ") + e.what() +
                     ". Falling back to rule-based analysis.");
    use_ai = false;
    return nullptr;
  }
}

// Every record's imports become plain strings for the builder; an endpoint adds a route only when
// both `file` and `path` are strings, and any other endpoint is skipped.
ModuleGraph graph_of(const FileDependencyRecords& records, const Json& endpoints) {
  ModuleGraphBuilder builder;
  for (const FileDependencyRecords::Record& r : records.records()) {
    std::vector<std::string> imports;
    for (const PackedTexts::Item item : r.imports) imports.emplace_back(item.text);
    builder.add_file(r.file, r.language, std::move(imports));
  }
  for (const Json& e : endpoints) {
    const Json* file = member(e, "file");
    const Json* path = member(e, "path");
    if (file && path && file->is_string() && path->is_string())
      builder.add_route(file->get<std::string>(), path->get<std::string>());
  }
  return std::move(builder).build();
}

}  // namespace

// A digest taken last from every file the others apply to: it counts the file as read, so the
// progress is told without reaching into how the cache spreads the files over its workers.
AnyFileDigest ZelkoraAnalyzer::files_read_counter(std::span<const std::filesystem::path> files,
                                                  const std::vector<AnyFileDigest>& digests) {
  // `digests` is captured by copy because this lambda lives on in the returned digest, which the
  // caller then pushes into that same vector; a reference could dangle once the vector grows.
  const auto read_by_some = [digests](const std::filesystem::path& file) {
    return std::any_of(digests.begin(), digests.end(),
                       [&](const AnyFileDigest& d) { return d.applies(file); });
  };
  // Shared by every copy of the compute lambda, which may run on several workers at once; the
  // mutex makes the count and the report one call at a time, as the options promise.
  struct Count {
    std::mutex lock;
    std::size_t done = 0;
    std::size_t total = 0;
  };
  auto count = std::make_shared<Count>();
  // Only files that some digest applies to are counted: with 10 files of which 7 are read, the
  // reports are (0, 7), then (1, 7) up to (7, 7).
  count->total = static_cast<std::size_t>(std::count_if(files.begin(), files.end(), read_by_some));
  // Only called when `on_files_read_` is set, so the callback is never empty here.
  on_files_read_(0, count->total);
  return FileDigest<bool>{
      .name = "files read",
      .applies = read_by_some,
      .compute = [count, report = on_files_read_](SourceCache&, const std::filesystem::path&) {
        std::lock_guard<std::mutex> guard(count->lock);
        report(++count->done, count->total);
        return true;
      }};
}

// The members are initialised in declaration order, so `cache_` exists before the three analyzers
// that share it.
ZelkoraAnalyzer::ZelkoraAnalyzer(bool use_ai, ZelkoraAnalyzerOptions options)
    : use_ai_(use_ai),
      // The cache lists only the files some analyzer looks at: a tree's other files (compiled
      // modules, data, documentation) are most of its names and would be held for nothing.
      cache_(std::make_shared<SourceCache>([](const std::filesystem::path& file) {
        // A file is listed when at least one of the three analyzers reads it.
        return StaticAnalyzer::reads(file) || DependencyAnalyzer::reads(file) || DomainAnalyzer::reads(file);
      })),
      static_analyzer_(cache_),
      dependency_analyzer_(cache_),
      domain_analyzer_(cache_),
      heroku_analyzer_(options.heroku),
      threads_(options.threads),
      on_files_read_(std::move(options.on_files_read)),
      llm_analyzer_(make_llm(use_ai_, options)) {}

// The first call moves the records into the map and drops them; later calls return the map as it
// is, and `document_splices` then yields nothing.
Json& SourceSection::whole() {
  if (file_dependencies) {
    map["dependencies"]["file_dependencies"] = file_dependencies->to_json();
    file_dependencies.reset();
  }
  return map;
}

// The splice holds a pointer to this section's records, not a copy, so it is only usable while the
// section lives and before `whole()` is called.
std::vector<JsonSplice> SourceSection::document_splices() const {
  if (!file_dependencies) return {};
  return {JsonSplice{.path = {"source", "dependencies", "file_dependencies"},
                     .write = [records = &*file_dependencies](JsonWriter& out) { records->write(out); }}};
}

Json ZelkoraAnalyzer::analyze_source(const std::string& source_path, const std::string& depth,
                                     bool heroku_context) {
  // `whole()` returns a reference into the temporary section; the map is moved out before that
  // temporary is destroyed at the end of the statement.
  return std::move(analyze_source_section(source_path, depth, heroku_context).whole());
}

// The third parameter is unnamed and so never read.
SourceSection ZelkoraAnalyzer::analyze_source_section(const std::string& source_path,
                                                      const std::string& depth, bool) {
  logger().info("Analyzing source code at " + source_path);
  const std::filesystem::path root(source_path);
  // Every file is read and parsed once, on all workers, into the per-file results the analyzers
  // take; the analyzers then run one after another over those results, in their own order, so
  // the document and its warnings are the same for any number of workers.
  std::vector<AnyFileDigest> digests = StaticAnalyzer::file_digests();
  // Dependency and domain digests are appended after the static ones.
  for (auto* more : {DependencyAnalyzer::file_digests, DomainAnalyzer::file_digests})
    for (AnyFileDigest& d : more()) digests.push_back(std::move(d));
  const std::span<const std::filesystem::path> files = cache_->files_under(root);
  // Appended last, so its filter sees every other digest and counts exactly the files they read.
  if (on_files_read_) digests.push_back(files_read_counter(files, digests));
  cache_->prefetch(files, digests, threads_);
  // Each step's per-file results are let go as soon as the step is done.
  Json structure = static_analyzer_.analyze_structure(root);
  // Starts with empty records that the dependency analyzer fills in place.
  SourceSection section{.map = Json::object(), .file_dependencies = FileDependencyRecords()};
  Json dependencies = dependency_analyzer_.analyze(root, *section.file_dependencies);
  // Each release comes only after the step that reads those digests; releasing earlier would leave
  // that analyzer without its per-file results.
  cache_->release(DependencyAnalyzer::file_digests());
  Json framework = static_analyzer_.detect_framework(root);
  Json endpoints = static_analyzer_.find_api_endpoints(root);
  cache_->release(StaticAnalyzer::route_digests());
  Json domains = domain_analyzer_.detect_boundaries(root);
  cache_->release(DomainAnalyzer::file_digests());
  const std::int64_t loc = static_analyzer_.count_lines_of_code(root);
  // After this call no analyzer may read files through the cache in this run.
  cache_->clear();  // every analyzer has what it needs from the files
  // Built before `endpoints` is moved into the map below, since the routes are read from it.
  module_graph_ = graph_of(*section.file_dependencies, endpoints);

  Json& source = section.map;
  source["source_path"] = normalized_source_path(root);
  source["structure"] = std::move(structure);
  source["dependencies"] = std::move(dependencies);
  // Language and frameworks are copied out before `framework` is moved into the map.
  const Json* language = member(framework, "language");
  const Json* frameworks = member(framework, "frameworks");
  // A missing or non-string language becomes "unknown", and missing or non-array frameworks become
  // an empty array.
  const Json language_value = language && language->is_string() ? *language : Json("unknown");
  const Json frameworks_value = frameworks && frameworks->is_array() ? *frameworks : Json::array();
  source["framework"] = std::move(framework);
  source["api_endpoints"] = std::move(endpoints);
  source["domain_boundaries"] = std::move(domains);
  source["total_loc"] = loc;
  source["language"] = language_value;
  source["frameworks"] = frameworks_value;
  source["analysis_depth"] = depth;
  return section;
}

// The scanner is asked for metadata, table dependencies and schema-based table groups, and these
// are turned into plain JSON.
Json ZelkoraAnalyzer::analyze_database_metadata(const std::string& database_url) {
  logger().info("Analyzing database metadata (no data access)");
  SafeDatabaseScanner scanner(database_url);
  const DatabaseMetadata metadata = scanner.scan_metadata();
  const TableDependencies dependencies = scanner.get_table_dependencies();
  const TableGroups groups = scanner.estimate_service_boundaries_from_schema();

  Json tables = Json::array();
  for (const auto& name : metadata.table_names()) tables.push_back(name);
  Json ordered = Json::object();
  // The count is taken before `tables` is moved into the map.
  const auto table_count = tables.size();
  ordered["tables"] = std::move(tables);
  ordered["table_count"] = table_count;
  Json relationships = Json::array();
  for (const auto& r : metadata.relationships) relationships.push_back(r.to_dict());
  ordered["relationships"] = std::move(relationships);
  Json indexes = Json::array();
  for (const auto& i : metadata.indexes) indexes.push_back(i.to_dict());
  ordered["indexes"] = std::move(indexes);
  ordered["statistics"] = metadata.statistics;
  Json schema_size = Json::object();
  for (const auto& [schema, count] : metadata.schema_size) schema_size[schema] = count;
  ordered["schema_size"] = std::move(schema_size);
  Json table_dependencies = Json::object();
  // Each table maps to the list of tables it depends on.
  for (const auto& [table, targets] : dependencies) {
    Json list = Json::array();
    for (const auto& t : targets) list.push_back(t);
    table_dependencies[table] = std::move(list);
  }
  ordered["table_dependencies"] = std::move(table_dependencies);
  Json suggested = Json::array();
  // Each group becomes an array of table names; `generate_rule_based_boundaries` names them
  // DataService1, DataService2 and so on by position.
  for (const auto& group : groups) {
    Json list = Json::array();
    for (const auto& t : group) list.push_back(t);
    suggested.push_back(std::move(list));
  }
  ordered["suggested_boundaries"] = std::move(suggested);
  return ordered;
}

Json ZelkoraAnalyzer::analyze_heroku_app(const std::string& app_name) {
  logger().info("Analyzing Heroku app: " + app_name);
  return heroku_analyzer_.analyze_app(app_name);
}

// The fourth parameter is unnamed and so ignored. Service boundaries come first; validation and
// the migration strategy both work from them.
Json ZelkoraAnalyzer::get_ai_insights(const Json& source_analysis, const std::optional<Json>& db_analysis,
                                      const std::optional<Json>& heroku_analysis,
                                      const std::optional<Json>&) {
  if (!llm_analyzer_) return Json::object();
  logger().info("Getting AI-powered insights");
  const auto boundaries =
      llm_analyzer_->analyze_service_boundaries(source_analysis, db_analysis, std::nullopt);
  Json heroku_insights = Json::object();
  // Heroku patterns are asked for only when the Heroku section is non-empty; otherwise
  // `heroku_insights` stays an empty map.
  if (non_empty(heroku_analysis))
    heroku_insights = llm_analyzer_->analyze_heroku_patterns(*heroku_analysis, source_analysis);
  Json context = Json::object();
  context["source"] = source_analysis;
  // Absent sections go into the validation context as null.
  context["database"] = db_analysis ? *db_analysis : Json(nullptr);
  context["heroku"] = heroku_analysis ? *heroku_analysis : Json(nullptr);
  Json validation = llm_analyzer_->validate_boundaries(boundaries, context);
  Json strategy = llm_analyzer_->generate_migration_strategy(boundaries, "aws");

  Json suggested = Json::array();
  int high = 0, medium = 0, low = 0;
  // Buckets by confidence: 0.8 or more is high, 0.6 or more is medium, anything else is low; 0.75
  // and 0.6 count as medium, 0.59 as low.
  for (const auto& b : boundaries) {
    suggested.push_back(b.to_dict());
    const double c = b.confidence.value();
    if (c >= 0.8)
      ++high;
    else if (c >= 0.6)
      ++medium;
    else
      ++low;
  }
  Json insights = Json::object();
  insights["suggested_boundaries"] = std::move(suggested);
  insights["heroku_insights"] = std::move(heroku_insights);
  insights["validation"] = std::move(validation);
  insights["migration_strategy"] = std::move(strategy);
  insights["confidence_summary"] = {{"high", high}, {"medium", medium}, {"low", low}};
  return insights;
}

Json ZelkoraAnalyzer::combine_analyses(Json source_analysis, const std::optional<Json>& db_analysis,
                                       const std::optional<Json>& heroku_analysis,
                                       const std::optional<Json>& ai_insights,
                                       const std::optional<Json>& existing_data) {
  logger().info("Combining all analyses");
  AnalysisDocument doc;
  // Boundaries come from the code's own structure wherever the source has files to group.
  std::optional<ModuleGraph> graph = std::move(module_graph_);
  module_graph_.reset();
  // Without a stored graph, one is rebuilt from the source section when it carries one.
  if (!graph && has_module_graph(source_analysis)) graph = module_graph_of(source_analysis);
  // A graph with no files falls back to the rule-based boundaries.
  if (graph && graph->file_count() > 0) {
    doc.rule_based_boundaries = generate_graph_boundaries(*graph, source_analysis, db_analysis);
    doc.boundaries_from_code = true;
  } else {
    doc.rule_based_boundaries = generate_rule_based_boundaries(source_analysis, db_analysis);
  }
  // Moved only after the boundaries are built, since both generators read `source_analysis`.
  doc.source = std::move(source_analysis);
  doc.database = db_analysis;
  doc.heroku = heroku_analysis;
  doc.ai_insights = ai_insights;
  doc.existing_orvane_data = existing_data;
  doc.timestamp = directory_timestamp(std::filesystem::current_path());
  return std::move(doc).to_json();
}

Json ZelkoraAnalyzer::generate_rule_based_boundaries(const Json& source_analysis,
                                                     const std::optional<Json>& db_analysis) {
  Json out = Json::array();
  // Every boundary has the same eight keys; `api_endpoints` and `dependencies` are always empty
  // here.
  auto boundary = [](Json name, Json components, Json tables, Json loc, double confidence,
                     const char* reasoning) {
    Json b = Json::object();
    b["name"] = std::move(name);
    b["components"] = std::move(components);
    b["database_tables"] = std::move(tables);
    b["api_endpoints"] = Json::array();
    b["dependencies"] = Json::array();
    b["estimated_loc"] = std::move(loc);
    b["confidence"] = confidence;
    b["reasoning"] = reasoning;
    return b;
  };
  if (const Json* domains = member(source_analysis, "domain_boundaries"); domains && domains->is_array()) {
    for (const auto& domain : *domains) {
      const Json* name = member(domain, "name");
      const Json* components = member(domain, "components");
      const Json* loc = member(domain, "estimated_loc");
      // Missing fields default to "UnknownService", no components and 0 lines; database tables
      // stay empty for domain boundaries.
      out.push_back(boundary(name ? *name : Json("UnknownService"), components ? *components : Json::array(),
                             Json::array(), loc ? *loc : Json(0), 0.5,
                             "Detected using rule-based domain analysis"));
    }
  }
  // An absent or empty database section adds no services.
  if (non_empty(db_analysis)) {
    if (const Json* groups = member(*db_analysis, "suggested_boundaries"); groups && groups->is_array()) {
      // Numbering starts at 1, and each service's tables are its group as given.
      int i = 0;
      for (const auto& group : *groups)
        out.push_back(boundary("DataService" + std::to_string(++i), Json::array(), group, 0, 0.4,
                               "Detected using database relationship analysis"));
    }
  }
  return out;
}

Json ZelkoraAnalyzer::generate_graph_boundaries(const ModuleGraph& graph, const Json& source_analysis,
                                                const std::optional<Json>& db_analysis) {
  // `total_loc` is used only when it is an integer; otherwise 0 is passed.
  const Json* loc = member(source_analysis, "total_loc");
  const GraphDecomposition cut =
      decompose_module_graph(graph, std::nullopt, non_empty(db_analysis) ? *db_analysis : Json::object(),
                             loc && loc->is_number_integer() ? loc->get<long long>() : 0);
  Json out = Json::array();
  for (const ServiceBoundary& s : cut.services) {
    Json b = Json::object();
    b["name"] = s.name;
    b["components"] = s.components;
    b["database_tables"] = s.database_tables;
    b["api_endpoints"] = s.api_endpoints;
    b["dependencies"] = s.dependencies;
    b["estimated_loc"] = s.estimated_loc;
    b["confidence"] = s.confidence.value();
    b["reasoning"] = s.reasoning;
    out.push_back(std::move(b));
  }
  return out;
}

// Entries without a numeric confidence count as 0.5: confidences 0.8, missing and 0.2 give (0.8 +
// 0.5 + 0.2) / 3 = 0.5. An empty or missing list returns 0.0 before any division.
double mean_boundary_confidence(const Json& analysis_document) {
  const Json* boundaries = member(analysis_document, "suggested_boundaries");
  if (!boundaries || !boundaries->is_array() || boundaries->empty()) return 0.0;
  double sum = 0;
  std::size_t n = 0;
  for (const auto& b : *boundaries) {
    const Json* c = member(b, "confidence");
    sum += c && c->is_number() ? c->get<double>() : 0.5;
    ++n;
  }
  return sum / static_cast<double>(n);
}

}  // namespace orvane::zelkora
