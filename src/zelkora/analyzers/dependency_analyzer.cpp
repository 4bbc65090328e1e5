/*
 * Builds a dependency report for a source tree. Python, script and Java files are each read once
 * into a cached per-file digest of their imports. Each analyze_* pass marks every import as
 * internal or external, records it per file and adds internal ones to the import_graph member; the
 * Python pass also fills internal_deps and external_deps. analyze then turns the marked imports
 * into a file graph, groups files into modules by their first path component, and derives
 * coupling, boundary suggestions and statistics, in that order, since each step reads the one
 * before. Package manifests in the root are parsed separately.
 */
#include "zelkora/analyzers/dependency_analyzer.h"

#include <re2/re2.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;
using Graph = std::vector<std::pair<std::string, std::set<std::string>>>;

// Logger for the warnings raised when a source file or manifest cannot be read; the file is then
// skipped instead of failing the run.
const Logger& logger() { return get_logger("zelkora.analyzers.dependency_analyzer"); }

// Python's \s for text patterns: every character str.isspace() accepts.
#define PY_SPACE R"([\t-\r\x{1c}-\x{20}\x{85}\p{Z}])"

// Cuts at the first of < > = ! and trims, so "django >= 3.2" gives "django"; a line with no
// operator comes back whole.
std::string package_before_operator(const std::string& text) {
  return text::trim(text.substr(0, text.find_first_of("<>=!")));
}

// Strips every leading and trailing `c`; an empty or all-`c` text gives "". For example, ",,a,b,"
// with ',' has begin 2 and last 4, so it gives "a,b".
std::string strip_both(std::string s, char c) {
  const std::size_t begin = s.find_first_not_of(c);
  if (begin == std::string::npos) return {};
  return s.substr(begin, s.find_last_not_of(c) - begin + 1);
}

// A file directly in the root forms a module named after itself.
std::string module_of(const std::string& file) { return file.substr(0, file.find('/')); }

// Whether some member of `files` is a prefix of `target` (the empty text included).
bool has_prefix_in(const std::string& target, const std::unordered_set<std::string_view>& files) {
  // n runs up to and including size, so both the empty prefix and the whole target are tried. That
  // is size+1 hash lookups instead of a scan over every file.
  for (std::size_t n = 0; n <= target.size(); ++n)
    if (files.count(std::string_view(target).substr(0, n))) return true;
  return false;
}

// The members of a per-file map, gathered and then placed in one go under keys that are distinct
// (the files of one walk are, and so are their relative paths). Json::operator[] searches every
// earlier member, which made these maps quadratic in the number of files; and an object grown
// member by member copies all earlier members whenever its storage grows (their keys are const,
// so they cannot be moved), holding the largest map twice for a moment.
class Members {
 public:
  // No duplicate check is made; callers must pass distinct keys, because move_into appends without
  // searching.
  void add(std::string key, Json value) { members_.emplace_back(std::move(key), std::move(value)); }
  std::size_t size() const { return members_.size(); }
  /// Appends the members to `object`, whose storage grows once.
  void move_into(Json& object) && {
    // Appending to the object's member storage directly skips operator[]'s search of earlier keys.
    auto& target = object.get_ref<Json::object_t&>();
    // Reserving first means the target's storage is reallocated at most once for the whole batch.
    target.reserve(target.size() + members_.size());
    for (auto& [key, value] : members_) target.emplace_back(std::move(key), std::move(value));
    // Drops the moved-from pairs so nothing stale stays behind.
    members_.clear();
  }
  // Rvalue-qualified like move_into, so a caller must std::move the Members, which are consumed.
  Json object() && {
    Json out = Json::object();
    std::move(*this).move_into(out);
    return out;
  }

 private:
  std::vector<std::pair<std::string, Json>> members_;
};

// The transparent comparator lets count take the string_view from extension_of without building a
// string.
const std::set<std::string, std::less<>> kScriptExtensions = {".js", ".ts", ".jsx", ".mjs", ".tsx"};

// Import texts of a Python file; throws when it cannot be read, decoded or parsed.
const FileDigest<PackedTexts>& python_imports_digest() {
  // Built once as a function-local static. The filter decides which files the digest applies to;
  // the second lambda computes the value the cache keeps and hands back by reference.
  static const FileDigest<PackedTexts> digest{
      "dependency.python_imports",
      // Skipped files are not parsed for nothing.
      [](const stdfs::path& file) {
        // Uses the same test as analyze_python_dependencies, so no file that the pass skips gets
        // parsed.
        return extension_of(file) == ".py" && !has_path_component(file, {"test", "migration"});
      },
      [](SourceCache& cache, const stdfs::path& file) {
        const syntax::PythonModule& module = cache.python(file);
        // A module that failed to parse throws; analyze_python_dependencies catches this, logs a
        // warning and gives the file no record.
        if (!module.ok()) throw Error(module.error_message(), ErrorKind::parse);
        PackedTexts imports;
        // A throwaway analyzer serves only extract_python_imports, which reads nothing but the
        // module it is given.
        for (const std::string& import : DependencyAnalyzer().extract_python_imports(module))
          imports.push_back(import);
        // The result lives on in the cache, so spare capacity is trimmed off.
        imports.shrink_to_fit();
        return imports;
      }};
  return digest;
}

// Module texts a script file loads, from its syntax tree: import and export-from statements, then
// requires, then dynamic imports, each in source order. Nothing in comments or strings counts.
const FileDigest<PackedTexts>& script_imports_digest() {
  static const FileDigest<PackedTexts> digest{
      "dependency.script_imports",
      [](const stdfs::path& file) {
        return kScriptExtensions.count(extension_of(file)) > 0 &&
               !has_path_component(file, {"node_modules", "test"});
      },
      [](SourceCache& cache, const stdfs::path& file) {
        using Kind = syntax::ScriptImport::Kind;
        const syntax::ScriptModule& module = cache.script(file);
        PackedTexts all;
        // Three passes in fixed kind groups give the order import/export-from, then require, then
        // dynamic import. A require of "a" written before an import of "b" yields ["b", "a"].
        // Duplicates are not removed.
        for (const std::initializer_list<Kind> kinds :
             {std::initializer_list<Kind>{Kind::import, Kind::export_from},
              {Kind::require},
              {Kind::dynamic_import}})
          for (const syntax::ScriptImport& import : module.imports())
            if (std::find(kinds.begin(), kinds.end(), import.kind) != kinds.end())
              all.push_back(import.source);
        all.shrink_to_fit();
        return all;
      }};
  return digest;
}

// What a Java file declares and imports.
struct JavaFacts {
  std::string package;
  std::vector<std::string> imports;
  std::vector<std::string> classes;
};
const FileDigest<JavaFacts>& java_facts_digest() {
  static const FileDigest<JavaFacts> digest{"dependency.java_facts",
                                            [](const stdfs::path& file) {
                                              return extension_of(file) == ".java" &&
                                                     !has_path_component(file, {"test"});
                                            },
                                            [](SourceCache& cache, const stdfs::path& file) {
                                              const syntax::JavaUnit& unit = cache.java(file);
                                              // Keeps only names: the package, each import's
                                              // dotted name and each declared class name.
                                              JavaFacts facts{unit.package(), {}, {}};
                                              for (const auto& i : unit.imports())
                                                facts.imports.push_back(i.name);
                                              for (const auto& c : unit.classes())
                                                facts.classes.push_back(c.name);
                                              return facts;
                                            }};
  return digest;
}

// A file with no package declaration has its classes under bare names. For example, ("com.x",
// "Foo") gives "com.x.Foo" and ("", "Foo") gives "Foo".
std::string qualified(const std::string& package, const std::string& name) {
  return package.empty() ? name : package + "." + name;
}

}  // namespace

// The three digests this analyzer reads, in Python, script, Java order.
std::vector<AnyFileDigest> DependencyAnalyzer::file_digests() {
  return {python_imports_digest(), script_imports_digest(), java_facts_digest()};
}

// Checks the extension only; unlike the digest filters, it does not exclude test, migration or
// node_modules paths.
bool DependencyAnalyzer::reads(const stdfs::path& file) {
  const std::string_view extension = extension_of(file);
  return extension == ".py" || extension == ".java" || kScriptExtensions.count(extension) > 0;
}

// cache_ may be held as given; each use passes it through cache_or_fresh first.
DependencyAnalyzer::DependencyAnalyzer(std::shared_ptr<SourceCache> cache) : cache_(std::move(cache)) {}

// The two-argument overload leaves file_dependencies as an empty object and returns the records
// separately; this one fills that key from them.
Json DependencyAnalyzer::analyze(const stdfs::path& source_path) {
  FileDependencyRecords records;
  Json result = analyze(source_path, records);
  result["file_dependencies"] = records.to_json();
  return result;
}

Json DependencyAnalyzer::analyze(const stdfs::path& source_path, FileDependencyRecords& file_dependencies) {
  // Swaps in one cache for every pass below so they share parsed files; the caller's cache_ is put
  // back before returning.
  auto previous = cache_;
  cache_ = cache_or_fresh(cache_);
  FileDependencyRecords python_records = analyze_python_dependencies(source_path);
  FileDependencyRecords script_records = analyze_javascript_dependencies(source_path);
  std::map<std::string, std::set<std::string>> java_targets;
  FileDependencyRecords java_records = analyze_java_dependencies(source_path, &java_targets);
  Json packages = analyze_package_files(source_path);
  // std::map::merge moves only keys not already present. Java paths end in .java and so never
  // collide with Python or script paths, so every Java entry moves in. Java entries hold target
  // file paths, not import texts.
  auto graph_map = build_dependency_graph(python_records, script_records);
  // Java imports point at the files they name, so modules couple through them.
  graph_map.merge(java_targets);
  // Graph order: files in the order their records were made (Python, script, then Java files).
  Graph graph;
  // graph_map has keys only for files with at least one internal import, so files without one
  // never enter the graph or the modules.
  for (const FileDependencyRecords* records : {&python_records, &script_records, &java_records}) {
    for (const FileDependencyRecords::Record& record : records->records()) {
      auto found = graph_map.find(record.file);
      if (found != graph_map.end()) {
        // Moves the target set out instead of copying it; erasing the entry makes a later
        // duplicate record find nothing.
        graph.emplace_back(record.file, std::move(found->second));
        graph_map.erase(found);  // a file listed twice takes its place once
      }
    }
  }
  // Drops any entry no record matched.
  graph_map.clear();
  // Order matters: coupling reads the module file lists, suggestions read the coupling matrix, and
  // statistics read the graph before it is cleared.
  Json modules = identify_modules(graph);
  Json coupling = calculate_coupling_metrics(modules, graph);
  Json suggestions = suggest_module_boundaries(modules, coupling);
  Json statistics = calculate_statistics(graph, modules);
  Json serialized = serialize_graph(graph);
  graph.clear();  // the document holds it from here on

  // Records are joined in the same Python, script, Java order as the graph.
  file_dependencies = std::move(python_records);
  file_dependencies.append(std::move(script_records));
  file_dependencies.append(std::move(java_records));
  Json result = Json::object();
  // Claims the first key of the result; the one-argument analyze later overwrites it in place.
  result["file_dependencies"] = Json::object();
  result["package_dependencies"] = std::move(packages);
  result["dependency_graph"] = std::move(serialized);
  result["modules"] = std::move(modules);
  result["coupling_metrics"] = std::move(coupling);
  result["suggested_boundaries"] = std::move(suggestions);
  // Lists the member sets in their iteration order; only the Python pass adds to them.
  result["external_dependencies"] =
      Json(std::vector<std::string>(external_deps.begin(), external_deps.end()));
  result["internal_dependencies"] =
      Json(std::vector<std::string>(internal_deps.begin(), internal_deps.end()));
  result["statistics"] = std::move(statistics);
  cache_ = std::move(previous);
  return result;
}

FileDependencyRecords DependencyAnalyzer::analyze_python_dependencies(const stdfs::path& source_path) {
  auto cache = cache_or_fresh(cache_);
  FileDependencyRecords records;
  // The same import texts recur in file after file; each costs up to three file-system lookups.
  std::unordered_map<std::string, bool> internal_by_text;
  // Keeps the ".py" suffix and the test/migration skip in step with the digest's filter.
  for (const stdfs::path& file : cache->files_under(source_path)) {
    if (!file.native().ends_with(".py")) continue;
    if (has_path_component(file, {"test", "migration"})) continue;
    const PackedTexts* imports = nullptr;
    try {
      // A file that cannot be read or parsed is logged and skipped, so it gets no record at all.
      imports = &cache->digest(file, python_imports_digest());
    } catch (const std::exception& e) {
      logger().warning("Failed to analyze " + file.string() + ": " + e.what());
      continue;
    }
    // Records and import_graph are keyed by the path relative to source_path.
    std::string relative = relative_path_text(file, source_path);
    PackedTexts marked;
    for (const PackedTexts::Item item : *imports) {
      const std::string import(item.text);
      auto known = internal_by_text.find(import);
      // First sight of a text runs is_internal_import; later files reuse the answer.
      if (known == internal_by_text.end())
        known = internal_by_text.emplace(import, is_internal_import(import, source_path)).first;
      if (known->second) {
        // Internal texts go into import_graph as written (dotted), not as file paths.
        internal_deps.insert(import);
        import_graph[relative].insert(import);
      } else {
        external_deps.insert(import);
      }
      // The mark carries the internal flag on to build_dependency_graph.
      marked.push_back(import, known->second);
    }
    records.add(std::move(relative), "python", std::move(marked));
  }
  return records;
}

// Keeps first-seen order and drops repeats. "import a, b" gives "a", "b". "from pkg import x, y"
// gives "pkg", "pkg.x", "pkg.y". "from ..pkg import x" gives "..pkg" and then "pkg.x", since the
// dots go only on the module text.
std::vector<std::string> DependencyAnalyzer::extract_python_imports(
    const syntax::PythonModule& module) const {
  std::vector<std::string> imports;
  std::set<std::string> seen;
  auto add = [&](std::string text) {
    if (seen.insert(text).second) imports.push_back(std::move(text));
  };
  for (const syntax::PythonImport& import : module.imports()) {
    if (!import.is_from) {
      for (const std::string& name : import.names) add(name);
      continue;
    }
    if (import.module.empty()) continue;  // `from . import x` names no module
    add(std::string(import.level, '.') + import.module);
    for (const std::string& name : import.names) add(import.module + "." + name);
  }
  return imports;
}

bool DependencyAnalyzer::is_internal_import(const std::string& import_text,
                                            const stdfs::path& source_path) const {
  // A leading dot means a relative import, so it is internal without a file-system check.
  if (import_text.starts_with(".")) return true;
  // "app.models" becomes "app/models". The import then counts as internal when
  // source/app/models.py, source/app/models/__init__.py or source/app/models exists. Lookup errors
  // count as absent.
  const std::string p = text::replace_all(import_text, ".", "/");
  std::error_code ec;
  return stdfs::exists(source_path / (p + ".py"), ec) || stdfs::exists(source_path / p / "__init__.py", ec) ||
         stdfs::exists(source_path / p, ec);
}

// A text counts as internal only when it starts with "."; bare package names and any other form
// are external. This pass leaves internal_deps and external_deps untouched.
FileDependencyRecords DependencyAnalyzer::analyze_javascript_dependencies(const stdfs::path& source_path) {
  auto cache = cache_or_fresh(cache_);
  FileDependencyRecords records;
  for (const stdfs::path& file : cache->files_under(source_path)) {
    if (!kScriptExtensions.count(extension_of(file)) || has_path_component(file, {"node_modules", "test"}))
      continue;
    const PackedTexts* all = nullptr;
    try {
      all = &cache->digest(file, script_imports_digest());
    } catch (const std::exception& e) {
      logger().warning("Failed to analyze " + file.string() + ": " + e.what());
      continue;
    }
    std::string relative = relative_path_text(file, source_path);
    PackedTexts marked;
    for (const PackedTexts::Item item : *all) {
      const bool internal = item.text.starts_with(".");
      // import_graph keeps the text as written; build_dependency_graph later resolves it against
      // the file's directory.
      if (internal) import_graph[relative].insert(std::string(item.text));
      marked.push_back(item.text, internal);
    }
    records.add(std::move(relative), "javascript", std::move(marked));
  }
  return records;
}

// Runs in two passes: it first gathers every Java file's facts so that an import can name any file
// in the tree, then resolves each import.
FileDependencyRecords DependencyAnalyzer::analyze_java_dependencies(
    const stdfs::path& source_path, std::map<std::string, std::set<std::string>>* targets) {
  auto cache = cache_or_fresh(cache_);
  std::vector<std::pair<std::string, const JavaFacts*>> files;
  for (const stdfs::path& file : cache->files_under(source_path)) {
    if (extension_of(file) != ".java" || has_path_component(file, {"test"})) continue;
    try {
      files.emplace_back(relative_path_text(file, source_path), &cache->digest(file, java_facts_digest()));
    } catch (const std::exception& e) {
      logger().warning("Failed to analyze " + file.string() + ": " + e.what());
    }
  }
  std::unordered_map<std::string, std::string> file_of_class;
  std::unordered_map<std::string, std::vector<std::string>> files_of_package;
  for (const auto& [relative, facts] : files) {
    // Files without a package share the "" entry.
    files_of_package[facts->package].push_back(relative);
    for (const std::string& name : facts->classes)
      file_of_class.emplace(qualified(facts->package, name), relative);
  }
  // The files an import names: a package's files for "pkg.*", else the class's file, found by
  // dropping trailing names (a static member, a nested class).
  auto named_files = [&](const std::string& import) {
    std::vector<std::string> out;
    std::string name = import;
    // "pkg.*" gives every file of that package. If no such package exists, the trimmed name falls
    // through to the class search, so "com.a.Outer.*" can still find the file of class
    // com.a.Outer.
    if (name.ends_with(".*")) {
      name.resize(name.size() - 2);
      if (auto it = files_of_package.find(name); it != files_of_package.end()) return it->second;
    }
    // Drops one trailing name per round. "com.a.Foo.bar" tries com.a.Foo.bar, then com.a.Foo. When
    // no dot is left, the result is empty.
    for (;;) {
      if (auto it = file_of_class.find(name); it != file_of_class.end())
        return std::vector<std::string>{it->second};
      const std::size_t dot = name.rfind('.');
      if (dot == std::string::npos) return out;
      name.resize(dot);
    }
  };
  FileDependencyRecords records;
  for (const auto& [relative, facts] : files) {
    PackedTexts marked;
    for (const std::string& import : facts->imports) {
      std::vector<std::string> named = named_files(import);
      // Removes the importing file itself, for example from its own package's wildcard, so a file
      // never depends on itself.
      std::erase(named, relative);
      // Internal means the import names at least one other file in the tree.
      marked.push_back(import, !named.empty());
      if (named.empty()) continue;
      import_graph[relative].insert(import);
      // targets is optional. When given, it collects file paths, which analyze merges into the
      // graph, while import_graph keeps the import text.
      if (targets) (*targets)[relative].insert(named.begin(), named.end());
    }
    records.add(relative, "java", std::move(marked));
  }
  return records;
}

Json DependencyAnalyzer::analyze_package_files(const stdfs::path& source_path) const {
  Json packages = Json::object();
  std::vector<stdfs::path> requirements;
  try {
    // Only the files list_directory returns for the root are checked. A listing error returns an
    // empty map, so the other manifests are skipped too.
    for (const stdfs::path& file : list_directory(source_path).files) {
      const std::string name = file.filename().string();
      // "requirements-dev.txt" matches and is stored under "python_requirements-dev.txt".
      if (name.find("requirements") != std::string::npos && name.ends_with(".txt"))
        requirements.push_back(file);
    }
  } catch (const stdfs::filesystem_error&) {
    return packages;
  }
  for (const stdfs::path& file : requirements) {
    packages["python_" + file.filename().string()] = parse_requirements_txt(file);
  }
  std::error_code ec;
  auto add = [&](const char* key, const char* name, auto parse) {
    // Calls the parser through a pointer to member; a lookup error counts as the file being
    // absent.
    if (stdfs::exists(source_path / name, ec)) packages[key] = (this->*parse)(source_path / name);
  };
  add("python_pipfile", "Pipfile", &DependencyAnalyzer::parse_pipfile);
  add("python_pyproject", "pyproject.toml", &DependencyAnalyzer::parse_pyproject_toml);
  add("javascript", "package.json", &DependencyAnalyzer::parse_package_json);
  add("ruby", "Gemfile", &DependencyAnalyzer::parse_gemfile);
  add("go", "go.mod", &DependencyAnalyzer::parse_go_mod);
  return packages;
}

namespace {
// Runs one manifest reader; a failure is a warning and keeps the names read so far.
template <typename Fn>
std::vector<std::string> read_manifest(const stdfs::path& file, Fn&& fn) {
  // names is filled by reference, so a reader that throws part-way still returns what it read
  // before the throw, plus a warning.
  std::vector<std::string> names;
  try {
    SourceCache cache;
    fn(cache.text(file), names);
  } catch (const std::exception& e) {
    logger().warning("Failed to parse " + file.string() + ": " + e.what());
  }
  return names;
}
}  // namespace

std::vector<std::string> DependencyAnalyzer::parse_requirements_txt(const stdfs::path& file) const {
  // "flask==2.0" gives "flask". Blank lines and lines starting with '#' are skipped.
  return read_manifest(file, [](const std::string& content, std::vector<std::string>& names) {
    for (const std::string& raw : text::split(content, '\n')) {
      const std::string line = text::trim(raw);
      if (line.empty() || line[0] == '#') continue;
      std::string name = package_before_operator(line);
      if (!name.empty()) names.push_back(std::move(name));
    }
  });
}

std::vector<std::string> DependencyAnalyzer::parse_pipfile(const stdfs::path& file) const {
  // Reading starts at a line containing "[packages]" and stops at the next line starting with "[",
  // so a following [dev-packages] table is not read. For example, requests = "*" gives "requests".
  return read_manifest(file, [](const std::string& content, std::vector<std::string>& names) {
    bool in_packages = false;
    for (const std::string& line : text::split(content, '\n')) {
      if (text::contains(line, "[packages]")) {
        in_packages = true;
      } else if (in_packages && line.starts_with("[")) {
        break;
      } else if (in_packages && text::contains(line, "=")) {
        std::string name = text::trim(line.substr(0, line.find('=')));
        if (!name.empty()) names.push_back(std::move(name));
      }
    }
  });
}

std::vector<std::string> DependencyAnalyzer::parse_pyproject_toml(const stdfs::path& file) const {
  return read_manifest(file, [](const std::string& content, std::vector<std::string>& names) {
    // Only the first exact "dependencies = [" counts. The section runs to the next ']', or to the
    // end of the content if there is none.
    const std::size_t start = content.find("dependencies = [");
    if (start == std::string::npos) return;
    const std::size_t end = content.find(']', start);
    const std::string section =
        content.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<std::string> lines = text::split(section, '\n');
    for (std::size_t i = 1; i < lines.size(); ++i) {
      // Strips commas, then double quotes, then single quotes. For example, "requests>=2.0",
      // becomes requests>=2.0 and then "requests".
      std::string item = strip_both(strip_both(strip_both(text::trim(lines[i]), ','), '"'), '\'');
      if (item.empty()) continue;
      std::string name = package_before_operator(item);
      if (!name.empty()) names.push_back(std::move(name));
    }
  });
}

std::vector<std::string> DependencyAnalyzer::parse_package_json(const stdfs::path& file) const {
  return read_manifest(file, [&](const std::string& content, std::vector<std::string>& names) {
    // Invalid JSON throws here and read_manifest turns it into a warning.
    Json package = parse_json(content, file.string());
    for (const char* section : {"dependencies", "devDependencies"}) {
      // A non-object root, or a missing section, yields nothing for that section.
      if (!package.is_object() || !package.contains(section)) continue;
      // Names already read from "dependencies" survive this throw.
      if (!package[section].is_object()) throw Error(std::string("'") + section + "' is not an object");
      for (const auto& [name, version] : package[section].items()) names.push_back(name);
    }
  });
}

std::vector<std::string> DependencyAnalyzer::parse_gemfile(const stdfs::path& file) const {
  // Matches "gem", one or more Python-style spaces, then a quoted name. For example, gem 'rails',
  // '~> 7.0' gives "rails".
  static const RE2 gem("gem" PY_SPACE R"re(+['"]([^'"]+)['"])re");
  return read_manifest(file, [](const std::string& content, std::vector<std::string>& names) {
    for (const std::string& raw : text::split(content, '\n')) {
      // The trimmed line must start with "gem" plus a literal space, so a tab after gem is not
      // accepted.
      if (!text::trim(raw).starts_with("gem ")) continue;
      std::string name;
      if (RE2::PartialMatch(raw, gem, &name)) names.push_back(std::move(name));
    }
  });
}

std::vector<std::string> DependencyAnalyzer::parse_go_mod(const stdfs::path& file) const {
  return read_manifest(file, [](const std::string& content, std::vector<std::string>& names) {
    bool reading = false;
    for (const std::string& raw : text::split(content, '\n')) {
      const std::string line = text::trim(raw);
      // A line starting with "require" only turns reading on; names come from the lines after it
      // until a line starting with ")".
      if (line.starts_with("require")) {
        reading = true;
      } else if (reading && line.starts_with(")")) {
        reading = false;
      } else if (reading && !line.empty() && !line.starts_with("//")) {
        // "github.com/x/y v1.2.3" gives "github.com/x/y"; a line with no blank or tab is kept
        // whole.
        names.push_back(line.substr(0, line.find_first_of(" \t")));
      }
    }
  });
}

std::map<std::string, std::set<std::string>> DependencyAnalyzer::build_dependency_graph(
    const FileDependencyRecords& python_records, const FileDependencyRecords& script_records) const {
  // A file gets a key only when it has an internal import, so every set in the result is
  // non-empty.
  std::map<std::string, std::set<std::string>> graph;
  for (const FileDependencyRecords::Record& r : python_records.records())
    for (const PackedTexts::Item import : r.imports)
      if (import.mark) graph[r.file].insert(std::string(import.text));
  for (const FileDependencyRecords::Record& r : script_records.records())
    for (const PackedTexts::Item import : r.imports)
      if (import.mark) graph[r.file].insert(resolve_relative_import(r.file, std::string(import.text)));
  return graph;
}

std::string DependencyAnalyzer::resolve_relative_import(const std::string& from_file,
                                                        const std::string& import_text) const {
  // Joins the directory's parts with the import's parts, dropping empty and "." parts, and keeps
  // ".." parts as they are. "src/app/main.js" with "./utils/x" gives "src/app/utils/x", and
  // "../lib" gives "src/app/../lib". No parts gives ".".
  std::vector<std::string> parts;
  const std::size_t slash = from_file.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : from_file.substr(0, slash);
  for (const std::string& source : {directory, import_text}) {
    for (const std::string& part : text::split(source, '/')) {
      if (!part.empty() && part != ".") parts.push_back(part);
    }
  }
  return parts.empty() ? "." : text::join(parts, "/");
}

Json DependencyAnalyzer::identify_modules(const Graph& graph) const {
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::size_t>> members;  // module -> graph positions
  for (std::size_t i = 0; i < graph.size(); ++i) {
    // The module is the first path component; a file in the root forms its own module.
    const std::string module = module_of(graph[i].first);
    // order keeps modules in order of first appearance in the graph, while members is sorted by
    // name.
    if (!members.count(module)) order.push_back(module);
    members[module].push_back(i);
  }
  Json modules = Json::array();
  for (const std::string& name : order) {
    std::vector<std::string> own;
    std::unordered_set<std::string_view> own_set;
    for (std::size_t i : members[name]) {
      own.push_back(graph[i].first);
      own_set.insert(graph[i].first);
    }
    std::set<std::string> seen;
    std::vector<std::string> internal, external;
    for (std::size_t i : members[name]) {
      for (const std::string& target : graph[i].second) {
        // A target shared by several files of the module is counted once.
        if (!seen.insert(target).second) continue;
        (has_prefix_in(target, own_set) ? internal : external).push_back(target);
      }
    }
    // The +1 keeps the denominator above zero. For example, 3 internal and 1 external targets give
    // 3/5 = 0.6.
    const double cohesion =
        static_cast<double>(internal.size()) / static_cast<double>(internal.size() + external.size() + 1);
    modules.push_back(Json{{"name", name},
                           {"files", own},
                           {"file_count", own.size()},
                           {"internal_dependencies", internal},
                           {"external_dependencies", external},
                           {"cohesion", cohesion}});
  }
  return modules;
}

Json DependencyAnalyzer::calculate_coupling_metrics(const Json& modules, const Graph& graph) const {
  // Each file's module, by position in `modules`; a link from A to B is a (file of A, target)
  // pair whose target begins with the path of some file of B, so a target's modules are found
  // from its own prefixes instead of by comparing it with every file.
  std::unordered_map<std::string_view, std::size_t> module_of_file;
  for (std::size_t m = 0; m < modules.size(); ++m)
    for (const Json& file : modules[m]["files"])
      module_of_file.emplace(file.get_ref<const std::string&>(), m);
  // counts[a][b] is the number of (file of a, target) links reaching module b.
  std::vector<std::map<std::size_t, std::int64_t>> counts(modules.size());
  std::vector<std::size_t> reached;
  for (const auto& [file, targets] : graph) {
    auto from = module_of_file.find(file);
    if (from == module_of_file.end()) continue;
    for (const std::string& target : targets) {
      reached.clear();
      for (std::size_t n = 0; n <= target.size(); ++n)
        if (auto to = module_of_file.find(std::string_view(target).substr(0, n)); to != module_of_file.end())
          reached.push_back(to->second);
      // Sorting and deduplicating means a target counts once per module, even when several files
      // of that module are its prefixes.
      std::sort(reached.begin(), reached.end());
      reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
      for (std::size_t b : reached)
        if (b != from->second) ++counts[from->second][b];
    }
  }
  // Only non-zero pairs appear. Rows follow module order, and each row's columns follow ascending
  // module position.
  Json matrix = Json::object();
  std::int64_t total = 0;
  for (std::size_t a = 0; a < modules.size(); ++a) {
    for (const auto& [b, count] : counts[a]) {
      matrix[modules[a]["name"].get<std::string>()][modules[b]["name"].get<std::string>()] = count;
      total += count;
    }
  }
  Json metrics = Json::object();
  metrics["coupling_matrix"] = matrix;
  metrics["total_coupling"] = total;
  // Divided by the module count, not by the number of pairs.
  metrics["average_coupling"] =
      modules.empty() ? 0.0 : static_cast<double>(total) / static_cast<double>(modules.size());
  metrics["highly_coupled_pairs"] = find_highly_coupled_pairs(matrix);
  return metrics;
}

Json DependencyAnalyzer::find_highly_coupled_pairs(const Json& coupling_matrix) const {
  std::vector<Json> pairs;
  for (const auto& [a, row] : coupling_matrix.items()) {
    for (const auto& [b, count] : row.items()) {
      // The threshold is 5 links or more.
      if (count.get<std::int64_t>() >= 5) pairs.push_back(Json::array({a, b, count}));
    }
  }
  // Stable sort, descending by count, keeps matrix order on ties. For example, [a,b,7], [a,c,5],
  // [b,a,9] become [b,a,9], [a,b,7], [a,c,5].
  std::stable_sort(pairs.begin(), pairs.end(), [](const Json& x, const Json& y) {
    return x[2].get<std::int64_t>() > y[2].get<std::int64_t>();
  });
  return Json(pairs);
}

Json DependencyAnalyzer::suggest_module_boundaries(const Json& modules, const Json& coupling_metrics) const {
  std::vector<Json> suggestions;
  // Sort key: high first, then medium, then anything else.
  auto rank = [](const std::string& s) { return s == "high" ? 0 : s == "medium" ? 1 : 2; };
  for (const Json& module : modules) {
    std::string suitability = "high";
    std::vector<std::string> reasons;
    const double cohesion = module["cohesion"].get<double>();
    // High cohesion adds a reason but never raises suitability.
    if (cohesion > 0.7) {
      reasons.emplace_back("High internal cohesion");
    } else if (cohesion < 0.3) {
      suitability = "low";
      reasons.emplace_back("Low internal cohesion - consider splitting");
    }
    std::int64_t outgoing = 0;
    const Json& matrix = coupling_metrics["coupling_matrix"];
    const std::string name = module["name"].get<std::string>();
    if (matrix.contains(name)) {
      for (const auto& [other, count] : matrix[name].items()) outgoing += count.get<std::int64_t>();
    }
    // outgoing is the module's row total in the coupling matrix.
    if (outgoing > 20) {
      suitability = "medium";
      reasons.emplace_back("High coupling with other modules");
    } else {
      reasons.emplace_back("Low coupling with other modules");
    }
    const std::int64_t file_count = module["file_count"].get<std::int64_t>();
    // Each later rule overwrites suitability, so the last one that fires wins. Cohesion 0.2,
    // outgoing 25 and 10 files go low, then medium, and end "medium".
    if (file_count < 3) {
      suitability = "low";
      reasons.emplace_back("Too small - consider merging");
    } else if (file_count > 50) {
      suitability = "medium";
      reasons.emplace_back("Large module - consider splitting");
    } else {
      reasons.emplace_back("Good size for a microservice");
    }
    suggestions.push_back(Json{{"module", name},
                               {"files", module["files"]},
                               {"file_count", file_count},
                               {"suitability", suitability},
                               {"reasons", reasons}});
  }
  // Stable sort, so modules of equal suitability keep module order.
  std::stable_sort(suggestions.begin(), suggestions.end(), [&](const Json& a, const Json& b) {
    return rank(a["suitability"].get<std::string>()) < rank(b["suitability"].get<std::string>());
  });
  return Json(suggestions);
}

Json DependencyAnalyzer::serialize_graph(const Graph& graph) const {
  // The graph's file keys are distinct, which is the rule Members needs.
  Members out;
  for (const auto& [file, targets] : graph)
    out.add(file, std::vector<std::string>(targets.begin(), targets.end()));
  return std::move(out).object();
}

Json DependencyAnalyzer::calculate_statistics(const Graph& graph, const Json& modules) const {
  std::int64_t total = 0;
  // total counts edges of graph files only, which are the files with at least one internal
  // dependency.
  for (const auto& [file, targets] : graph) total += static_cast<std::int64_t>(targets.size());
  Json statistics = Json::object();
  statistics["total_files_analyzed"] = graph.size();
  statistics["total_dependencies"] = total;
  statistics["average_dependencies_per_file"] =
      graph.empty() ? 0.0 : static_cast<double>(total) / static_cast<double>(graph.size());
  statistics["total_modules"] = modules.size();
  // These counts come from the member sets, which only the Python pass fills.
  statistics["external_dependency_count"] = external_deps.size();
  statistics["internal_dependency_count"] = internal_deps.size();
  return statistics;
}

}  // namespace orvane::zelkora
