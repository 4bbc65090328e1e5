/*
 * Builds the module graph from an analysis document's source section. Files are filtered by path,
 * grouped into one unit per folder, and each unit is tied to the nearest ancestor folder that
 * holds files. Resolver maps import texts to files of the tree: Python and Java dotted names
 * through a suffix index, plus relative Python and script paths. The resolved imports become
 * weights between units: undirected ones, which include imports within a unit, and directed ones
 * across units. ModuleGraphBuilder gathers files and routes; build, called once on an rvalue,
 * sorts and dedupes them before any position is given out.
 */
#include "zelkora/engine/module_graph.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "core/json_fields.h"
#include "core/text.h"

namespace orvane::zelkora {
namespace {

// Packages a file nothing imports must reach into to be taken for the composition root.
constexpr std::size_t kCompositionRootReach = 3;

// Folders whose content is never a service, matched against every folder of a path.
const std::set<std::string, std::less<>> kNeverServiceFolders{
    "test",      "tests",         "__tests__",        "testing",      "spec",      "specs",
    "e2e",       "testdata",      "fixtures",         "__fixtures__", "__mocks__", "migrations",
    "alembic",   "templates",     "static",           "public",       "assets",    "node_modules",
    "generated", "__generated__", "__pycache__",      "dist",         "build",     "built",
    "vendor",    "site-packages", "bower_components", "locale",       "coverage",
};

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A file at the root gives the empty folder, which is the key of the root unit in build.
std::string folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Takes the bare file name, lowercased, so "Test_x.PY" counts as a test too.
bool is_test_file(std::string_view name) {
  const std::string lower = text::lower(name);
  if (lower == "tests.py" || lower == "conftest.py") return true;
  if (lower.starts_with("test_") && lower.ends_with(".py")) return true;
  for (const char* ending : {"_test.py", "_tests.py", "test.java", "tests.java", "_test.go"})
    if (lower.ends_with(ending)) return true;
  // app.test.ts, app.spec.js, ...
  for (const char* mark : {".test.", ".spec.", ".stories."})
    if (lower.find(mark) != std::string::npos) return true;
  return false;
}

// "a/b/../c" without "." and "..", or nullopt when ".." leaves the root.
std::optional<std::string> normalized(std::string_view path) {
  // A leading slash or a doubled slash gives empty parts, which are dropped, so "/a//b" becomes
  // "a/b".
  std::vector<std::string> parts;
  for (const std::string& part : text::split(std::string(path), '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  // Reached only when no ".." climbed above the first part, e.g. "a/../../b" returned nullopt
  // above.
  return text::join(parts, "/");
}

// Cuts from the last dot of the file name only, so a dot in a folder is kept: "pkg/mod.py" loses 3
// characters (6 - 3) and gives "pkg/mod", and "a.b/c" stays whole.
std::string strip_extension(std::string_view path) {
  const std::string_view name = file_name(path);
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? path
                                                   : path.substr(0, path.size() - (name.size() - dot)));
}

// Finds the files that import texts name.
class Resolver {
 public:
  // Positions are those of `paths`. An __init__ file stands for its package folder, so
  // "app/core/__init__.py" is indexed as "app/core". The root __init__ names no module and gets
  // only an exact-path entry.
  explicit Resolver(const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string& p = paths[i];
      by_path_.emplace(p, i);
      if (p.ends_with(".py") || p.ends_with(".java")) {
        std::string module = strip_extension(p);
        if (module.ends_with("/__init__")) module.resize(module.size() - 9);
        if (module == "__init__") continue;
        index_suffixes(module, i, p.ends_with(".py") ? python_ : java_);
      }
    }
  }

  std::optional<std::size_t> resolve(const std::string& from, const std::string& language,
                                     const std::string& import) const {
    if (language == "python") return resolve_python(from, import);
    if (language == "java") return resolve_dotted(from, import, java_);
    return resolve_script(from, import);
  }

 private:
  using SuffixIndex = std::unordered_map<std::string, std::vector<std::size_t>>;

  // Walks from the last part backwards, so "a/b/c" is indexed under "c", "b.c" and "a.b.c". An
  // import written relative to any source root then still finds the file.
  static void index_suffixes(const std::string& module, std::size_t file, SuffixIndex& index) {
    const std::vector<std::string> parts = text::split(module, '/');
    std::string suffix;
    for (std::size_t k = parts.size(); k-- > 0;) {
      suffix = suffix.empty() ? parts[k] : parts[k] + "." + suffix;
      index[suffix].push_back(file);
    }
  }

  std::optional<std::size_t> find_path(const std::string& path) const {
    auto it = by_path_.find(path);
    if (it == by_path_.end()) return std::nullopt;
    return it->second;
  }

  // Of several files a dotted name may mean, the one nearest the importing file.
  std::optional<std::size_t> nearest(const std::string& from,
                                     const std::vector<std::size_t>& candidates) const {
    std::optional<std::size_t> best;
    std::size_t best_shared = 0;
    for (std::size_t c : candidates) {
      const std::string& path = path_of(c);
      std::size_t shared = 0;
      while (shared < path.size() && shared < from.size() && path[shared] == from[shared]) ++shared;
      if (!best || shared > best_shared || (shared == best_shared && path < path_of(*best))) {
        best = c;
        best_shared = shared;
      }
    }
    return best;
  }

  // Built on first use from by_path_, which holds one entry per position because build passes
  // paths already made unique.
  const std::string& path_of(std::size_t file) const {
    if (paths_.empty()) {
      paths_.resize(by_path_.size());
      for (const auto& [path, i] : by_path_) paths_[i] = path;
    }
    return paths_[file];
  }

  // "a.b.c", then "a.b", then "a": an import may name a module's member.
  std::optional<std::size_t> resolve_dotted(const std::string& from, std::string name,
                                            const SuffixIndex& index) const {
    if (name.ends_with(".*")) name.resize(name.size() - 2);
    while (!name.empty()) {
      if (auto it = index.find(name); it != index.end()) return nearest(from, it->second);
      const std::size_t dot = name.rfind('.');
      if (dot == std::string::npos) break;
      name.resize(dot);
    }
    return std::nullopt;
  }

  // One leading dot means the importing file's folder, and each further dot goes one folder up. A
  // climb above the root resolves nothing.
  std::optional<std::size_t> resolve_python(const std::string& from, const std::string& import) const {
    if (!import.starts_with(".")) return resolve_dotted(from, import, python_);
    std::size_t level = 0;
    while (level < import.size() && import[level] == '.') ++level;
    std::string base = folder_of(from);
    for (std::size_t up = 1; up < level; ++up) {
      if (base.empty()) return std::nullopt;
      base = folder_of(base);
    }
    // "from ..core.db" in app/api/views.py tries app/core/db.py, then app/core/db/__init__.py,
    // then app/core.py, then app/core/__init__.py.
    std::vector<std::string> parts = text::split(import.substr(level), '.');
    while (!parts.empty()) {
      const std::string joined = (base.empty() ? "" : base + "/") + text::join(parts, "/");
      if (auto f = find_path(joined + ".py")) return f;
      if (auto f = find_path(joined + "/__init__.py")) return f;
      parts.pop_back();
    }
    return std::nullopt;
  }

  // Any language other than Python and Java lands here. Only relative paths can name a file of the
  // tree.
  std::optional<std::size_t> resolve_script(const std::string& from, const std::string& import) const {
    if (!import.starts_with(".")) return std::nullopt;  // a package, not a file of the tree
    const std::string folder = folder_of(from);
    const auto target = normalized((folder.empty() ? "" : folder + "/") + import);
    if (!target) return std::nullopt;
    static const std::array<const char*, 13> kTries{
        "",          ".js",       ".ts",        ".tsx",       ".jsx",       ".mjs", ".cjs",
        "/index.js", "/index.ts", "/index.tsx", "/index.jsx", "/index.mjs", ".json"};
    // The order of kTries decides which file wins: the exact path, then file extensions, then
    // folder index files, then .json.
    for (const char* ending : kTries)
      if (auto f = find_path(*target + ending)) return f;
    // A compiled name ("./x.js") for a TypeScript source ("./x.ts").
    if (target->ends_with(".js"))
      for (const char* ending : {".ts", ".tsx"})
        if (auto f = find_path(target->substr(0, target->size() - 3) + ending)) return f;
    return std::nullopt;
  }

  std::unordered_map<std::string, std::size_t> by_path_;
  mutable std::vector<std::string> paths_;
  SuffixIndex python_, java_;
};

}  // namespace

// A part starting with a dot hides the whole path, whether it is a folder or the file itself. The
// folder list is checked only against parts before the file name, so a file named "build" is kept.
bool never_a_service(std::string_view relative_path) {
  const std::vector<std::string> parts = text::split(std::string(relative_path), '/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) continue;
    if (part.starts_with(".") && part != "." && part != "..") return true;
    if (i + 1 < parts.size() && kNeverServiceFolders.count(text::lower(part))) return true;
    // A generated Prisma client lives in prisma/client (or under node_modules/.prisma).
    if (i + 2 < parts.size() && part == "prisma" && parts[i + 1] == "client") return true;
  }
  return !parts.empty() && is_test_file(parts.back());
}

std::size_t ModuleGraph::file_count() const {
  std::size_t n = 0;
  for (const Unit& u : units) n += u.files.size();
  return n;
}

std::size_t ModuleGraph::unit_of(const std::string& file) const {
  auto it = unit_of_file_.find(file);
  return it == unit_of_file_.end() ? npos : it->second;
}

void ModuleGraphBuilder::add_file(std::string relative_path, std::string language,
                                  std::vector<std::string> imports) {
  // Filtered files never get a position, so imports pointing at them resolve to nothing.
  if (never_a_service(relative_path)) return;
  files_.push_back({std::move(relative_path), std::move(language), std::move(imports)});
}

// Routes are not filtered here. build drops those whose file has no unit.
void ModuleGraphBuilder::add_route(const std::string& file, std::string path) {
  routes_.emplace_back(file, std::move(path));
}

ModuleGraph ModuleGraphBuilder::build() && {
  // Sorting first makes unit and file positions depend only on the set of paths. Of duplicate
  // paths one entry survives.
  std::sort(files_.begin(), files_.end(), [](const File& a, const File& b) { return a.path < b.path; });
  files_.erase(std::unique(files_.begin(), files_.end(),
                           [](const File& a, const File& b) { return a.path == b.path; }),
               files_.end());
  ModuleGraph graph;
  std::vector<std::string> paths;
  std::map<std::string, std::size_t> unit_of_folder;
  for (const File& f : files_) paths.push_back(f.path);
  // std::map orders folders, so units are numbered in folder order and the root unit, when
  // present, is unit 0.
  for (const File& f : files_) unit_of_folder.emplace(folder_of(f.path), 0);
  for (auto& [folder, position] : unit_of_folder) {
    position = graph.units.size();
    graph.units.push_back({.folder = folder, .files = {}, .parent = ModuleGraph::npos});
  }
  std::vector<std::size_t> unit_of_file(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::size_t u = unit_of_folder.at(folder_of(files_[i].path));
    unit_of_file[i] = u;
    graph.units[u].files.push_back(files_[i].path);
    const std::string_view name = file_name(files_[i].path);
    if (name == "__init__.py" || name.starts_with("index.") || name.ends_with(".java"))
      graph.units[u].package = true;
    graph.unit_of_file_.emplace(files_[i].path, u);
  }
  for (ModuleGraph::Unit& unit : graph.units) {
    // The parent is the nearest ancestor folder with files of its own, skipping empty folders. The
    // empty root folder is looked up last, so root files become the parent of top-level folders.
    for (std::string up = unit.folder; !up.empty();) {
      up = folder_of(up);
      if (auto it = unit_of_folder.find(up); it != unit_of_folder.end()) {
        unit.parent = it->second;
        break;
      }
    }
  }
  const Resolver resolver(paths);
  std::vector<std::vector<std::size_t>> targets(files_.size());
  std::vector<bool> imported(files_.size(), false);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    for (const std::string& import : files_[i].imports) {
      const auto target = resolver.resolve(files_[i].path, files_[i].language, import);
      // Unresolved imports and a file importing itself are dropped.
      if (!target || *target == i) continue;
      targets[i].push_back(*target);
      imported[*target] = true;
    }
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    // A file nothing imports that reaches into several packages is the monolith's composition
    // root (an app factory, a URL root): it wires the services together and belongs to none.
    std::set<std::size_t> reached;
    for (std::size_t t : targets[i])
      if (unit_of_file[t] != unit_of_file[i]) reached.insert(unit_of_file[t]);
    // Such a file keeps its place in its unit, but none of its imports become weights.
    if (!imported[i] && reached.size() >= kCompositionRootReach) continue;
    for (std::size_t t : targets[i]) {
      const std::size_t a = unit_of_file[i], b = unit_of_file[t];
      // Same-unit imports are keyed (a, a). cluster_modules reads them as self-loops that add to a
      // group's degree.
      graph.imports[{std::min(a, b), std::max(a, b)}] += 1.0;
      if (a != b) graph.directed[{a, b}] += 1.0;
    }
  }
  for (auto& [file, route] : routes_) {
    if (graph.unit_of(file) == ModuleGraph::npos) continue;
    std::vector<std::string>& found = graph.routes[file];
    // A route listed twice for a file is kept once.
    if (std::find(found.begin(), found.end(), route) == found.end()) found.push_back(std::move(route));
  }
  return graph;
}

// Reads dependencies.file_dependencies, an object keyed by root-relative path holding an "all"
// array of import texts and a "language". It also reads api_endpoints entries with "file" and
// "path". Members of the wrong type are skipped rather than rejected.
ModuleGraph module_graph_of(const Json& source_section) {
  ModuleGraphBuilder builder;
  const Json& dependencies = fields::member_or_null(source_section, "dependencies");
  const Json& files = fields::member_or_null(dependencies, "file_dependencies");
  if (files.is_object()) {
    for (auto it = files.begin(); it != files.end(); ++it) {
      std::vector<std::string> imports;
      const Json& all = fields::member_or_null(*it, "all");
      if (all.is_array())
        for (const Json& item : all)
          if (item.is_string()) imports.push_back(item.get<std::string>());
      const Json& language = fields::member_or_null(*it, "language");
      builder.add_file(it.key(), language.is_string() ? language.get<std::string>() : "", std::move(imports));
    }
  }
  const Json& endpoints = fields::member_or_null(source_section, "api_endpoints");
  if (endpoints.is_array()) {
    for (const Json& e : endpoints) {
      const Json& file = fields::member_or_null(e, "file");
      const Json& path = fields::member_or_null(e, "path");
      if (file.is_string() && path.is_string())
        builder.add_route(file.get<std::string>(), path.get<std::string>());
    }
  }
  return std::move(builder).build();
}

}  // namespace orvane::zelkora
