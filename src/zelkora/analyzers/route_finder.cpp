/*
 * Finds the HTTP routes of a source tree for Flask, FastAPI, Django and Express, each with the
 * full path it is served under after mounts and includes. Each file is first reduced to a
 * RouteFacts record: Python files by regular expressions over the text, scripts from their parsed
 * syntax module. Resolver then numbers all files together, Python first and scripts after. It maps
 * module names and relative paths to those numbers, records route objects and imports, and links
 * each mounted object to its parents. routes() then emits one record per route and per prefix
 * chain above it. Mount depth and the number of prefixes per object are capped.
 */
#include "zelkora/analyzers/route_finder.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "core/text.h"

namespace orvane::zelkora {
namespace {

// Mounts are followed this deep and an object collects at most this many prefixes, so a
// hostile tree (cycles, fan-out) cannot make the search explode.
constexpr int kMaxMountDepth = 16;
constexpr std::size_t kMaxPrefixes = 64;

// The kind decides how a mount prefix combines with the object's own prefix in prefixes().
enum class ObjectKind { flask_app, blueprint, fastapi_app, api_router, express_app, express_router };

// An object named by its file's number in Resolver's combined numbering plus its local name. It is
// ordered so that it can key mounts_.
struct ObjectRef {
  std::size_t file = 0;
  std::string name;
  friend auto operator<=>(const ObjectRef&, const ObjectRef&) = default;
};

struct RouteObject {
  ObjectKind kind;
  std::string own_prefix;  // Blueprint(url_prefix=...), APIRouter(prefix=...)
};

struct Mount {
  ObjectRef parent;
  std::optional<std::string> prefix;  // absent: the child's own prefix applies unchanged
};

// A local name brought in by an import: the module file (when it is in the tree) and the name
// it has there (empty when the module itself was imported).
struct ImportedName {
  // nullopt when the imported module matches no file of the tree.
  std::optional<std::size_t> file;
  std::string original;
};

// Resolver's per-file view: objects defined there, local names bound by imports, and the default
// export.
struct FileFacts {
  std::map<std::string, RouteObject> objects;
  std::map<std::string, ImportedName> imports;
  std::string default_export;  // module.exports = x / export default x
};

// The text between the parenthesis at `open` and its partner (quotes respected), or the rest.
std::string_view call_arguments(std::string_view text, std::size_t open) {
  // Depth counts all three bracket kinds, so nested calls and lists stay inside. From the first
  // '(' of "f(a, g(b), [1])" it returns "a, g(b), [1]". Inside a quote, a backslash skips the next
  // character.
  int depth = 0;
  char quote = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) return text.substr(open + 1, i - open - 1);
    }
  }
  // Without a balancing close, everything after the opening parenthesis is returned.
  return text.substr(std::min(open + 1, text.size()));
}

// The keyword arguments that carry a mount prefix.
const RE2& url_prefix_keyword() {
  // The \b stops prefix= from matching inside url_prefix=, since '_' is a word character.
  static const RE2 pattern(R"re(\burl_prefix\s*=\s*['"]([^'"]*)['"])re");
  return pattern;
}
const RE2& prefix_keyword() {
  static const RE2 pattern(R"re(\bprefix\s*=\s*['"]([^'"]*)['"])re");
  return pattern;
}

// Gives the first quoted value. nullopt when the keyword is absent, which keeps "no prefix"
// distinct from an empty prefix "".
std::optional<std::string> keyword_text(std::string_view arguments, const RE2& pattern) {
  std::string value;
  if (RE2::PartialMatch(re2::StringPiece(arguments.data(), arguments.size()), pattern, &value)) return value;
  return std::nullopt;
}

// Every match of `pattern` in `text`, as the offset where it starts and its groups.
template <std::size_t Groups>
std::vector<std::pair<std::size_t, std::array<std::string, Groups>>> matches(const RE2& pattern,
                                                                             std::string_view text) {
  std::vector<std::pair<std::size_t, std::array<std::string, Groups>>> out;
  re2::StringPiece groups[Groups + 1];
  const re2::StringPiece whole(text.data(), text.size());
  std::size_t pos = 0;
  // pos <= size lets an empty match at the very end be found once. After an empty match the search
  // moves one past it, so it cannot match the same place forever.
  while (pos <= text.size() && pattern.Match(whole, pos, text.size(), RE2::UNANCHORED, groups, Groups + 1)) {
    std::array<std::string, Groups> row;
    for (std::size_t i = 0; i < Groups; ++i) row[i] = std::string(groups[i + 1].data(), groups[i + 1].size());
    // group 0 is the whole match; its offset within text is where the match starts.
    const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    out.emplace_back(start, std::move(row));
    const std::size_t end = start + groups[0].size();
    pos = groups[0].empty() ? end + 1 : end;
  }
  return out;
}

// "a/b/c.py" gives "a/b", and a path without a slash gives "".
std::string parent_dir(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? "" : relative.substr(0, slash);
}

// Lexically joins a relative module path to a directory ("a/b" + "../c" gives "a/c").
std::string join_relative(const std::string& dir, const std::string& path) {
  // A ".." with nothing left to remove is dropped, so "" plus "../x" gives "x".
  std::vector<std::string> parts = dir.empty() ? std::vector<std::string>{} : text::split(dir, '/');
  for (const std::string& piece : text::split(path, '/')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(piece);
  }
  return text::join(parts, "/");
}

}  // namespace

// Everything the finder needs from one file, in the order its patterns match.
struct PythonMount {
  // Both names are kept as written and may be dotted, like "api.bp".
  std::string parent, child;
  std::optional<std::string> prefix;  // the registration's url_prefix= / prefix= keyword
};
struct DjangoPath {
  std::string route;
  std::optional<std::string> included;  // the module of an include() right after the route
};
struct ScriptMount {
  std::string parent, prefix;
  std::vector<std::string> arguments;  // every argument after the prefix, trimmed
};
struct RouteFacts {
  // Python
  std::vector<std::pair<std::string, RouteObject>> definitions;
  std::vector<std::array<std::string, 3>> from_imports;   // dots, module, imported list
  std::vector<std::array<std::string, 2>> plain_imports;  // module, alias
  std::vector<PythonMount> mounts;
  std::vector<std::array<std::string, 3>> decorators;  // object, method, route
  std::vector<DjangoPath> django_paths;
  std::vector<std::array<std::string, 2>> django_includes;  // prefix, module
  // Scripts
  std::vector<std::array<std::string, 3>> script_objects;  // name, "express" or "", "Router" or ""
  std::vector<std::array<std::string, 2>> script_imports;  // name, relative path
  std::string default_export;
  std::vector<ScriptMount> uses;
  std::vector<std::array<std::string, 3>> express_routes;  // object, method, route
};

namespace {

void read_definitions(const RE2& definition, std::string_view text, RouteFacts& facts);

void read_python_facts(std::string_view text, RouteFacts& facts) {
  // Matches "name = [module.]Class(" at the start of a line; "bp = flask.Blueprint(" gives name bp
  // and class Blueprint.
  static const RE2 definition(
      R"re((?m)^[ \t]*([A-Za-z_]\w*)[ \t]*=[ \t]*(?:[A-Za-z_][\w.]*\.)?(Flask|Blueprint|FastAPI|APIRouter)[ \t]*\()re");
  // Captures the leading dots, the module, and the imported list. The list is either a
  // parenthesized group, which may span lines, or the rest of the line up to a '#'.
  static const RE2 from_import(
      R"re((?m)^[ \t]*from[ \t]+(\.*)([\w.]*)[ \t]+import[ \t]+(\([^)]*\)|[^\n#]+))re");
  // Only aliased plain imports are read; "import x.y" without "as" is not captured.
  static const RE2 plain_import(R"re((?m)^[ \t]*import[ \t]+([\w.]+)[ \t]+as[ \t]+(\w+))re");
  // Captures only the first argument, as a possibly dotted name. Its keywords are read afterwards
  // from the full argument text.
  static const RE2 mount(
      R"re(([A-Za-z_]\w*)\.(register_blueprint|include_router)\s*\(\s*([A-Za-z_][\w.]*))re");
  static const RE2 decorator(
      R"re(@[ \t]*([A-Za-z_]\w*)\.(route|get|post|put|delete|patch)\(\s*['"]([^'"]*)['"])re");
  // path(), re_path() and the older url(), their route a plain or raw string that may follow on
  // the next line of a call spread over several.
  static const RE2 django(R"re((?:path|\burl)\(\s*[rRuU]?['"]([^'"]+)['"])re");
  // Anchored at the start of the text that follows the route's closing quote.
  static const RE2 include_module(R"re(^\s*,\s*include\(\s*['"]([\w.]+)['"])re");
  static const RE2 include(
      R"re((?:path|\burl)\(\s*[rRuU]?['"]([^'"]*)['"]\s*,\s*include\(\s*['"]([\w.]+)['"])re");
  // Each pattern is run only over a text holding a word that every match of it holds: most files
  // declare no route, and a search for a word is much cheaper than a pass of the pattern.
  const auto holds = [&](std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
  };
  if (holds({"Flask", "Blueprint", "FastAPI", "APIRouter"})) read_definitions(definition, text, facts);
  if (holds({"from"}))
    for (auto& [at, g] : matches<3>(from_import, text)) facts.from_imports.push_back(std::move(g));
  if (holds({"import"}))
    for (auto& [at, g] : matches<2>(plain_import, text)) facts.plain_imports.push_back(std::move(g));
  if (holds({"register_blueprint", "include_router"}))
    for (auto& [at, g] : matches<3>(mount, text)) {
      // at is where the match starts, at the parent's name, so the next '(' opens this call.
      const std::string_view arguments = call_arguments(text, text.find('(', at));
      // Flask registrations carry url_prefix=, while FastAPI's include_router carries prefix=.
      const bool flask = g[1] == "register_blueprint";
      facts.mounts.push_back(
          PythonMount{std::move(g[0]), std::move(g[2]),
                      keyword_text(arguments, flask ? url_prefix_keyword() : prefix_keyword())});
    }
  if (holds({"@"}))
    for (auto& [at, g] : matches<3>(decorator, text)) facts.decorators.push_back(std::move(g));
  // re_path( contains "path(", so it passes this check too.
  if (!holds({"path(", "url("})) return;
  for (auto& [at, g] : matches<1>(django, text)) {
    DjangoPath p{std::move(g[0]), std::nullopt};
    // Finds the route's opening quote after the call's '(' and steps over the route and its
    // closing quote. For path('api/', include('app.urls')), after then points at ", include(...".
    const std::size_t quote = text.find_first_of("'\"", text.find('(', at));
    const std::size_t after = quote + 1 + p.route.size() + 1;  // quote + route + quote
    std::string included;
    if (after <= text.size() && RE2::PartialMatch(re2::StringPiece(text.data() + after, text.size() - after),
                                                  include_module, &included))
      p.included = std::move(included);
    facts.django_paths.push_back(std::move(p));
  }
  // Each include is kept separately as its prefix and the included module.
  if (holds({"include("}))
    for (auto& [at, g] : matches<2>(include, text)) facts.django_includes.push_back(std::move(g));
}

void read_definitions(const RE2& definition, std::string_view text, RouteFacts& facts) {
  // A Blueprint takes url_prefix= and an APIRouter takes prefix=. When the keyword is missing,
  // own_prefix is "".
  for (const auto& [at, g] : matches<2>(definition, text)) {
    RouteObject object{};
    const std::string_view arguments = call_arguments(text, text.find('(', at));
    if (g[1] == "Flask") {
      object.kind = ObjectKind::flask_app;
    } else if (g[1] == "Blueprint") {
      object.kind = ObjectKind::blueprint;
      object.own_prefix = keyword_text(arguments, url_prefix_keyword()).value_or("");
    } else if (g[1] == "FastAPI") {
      object.kind = ObjectKind::fastapi_app;
    } else {
      object.kind = ObjectKind::api_router;
      object.own_prefix = keyword_text(arguments, prefix_keyword()).value_or("");
    }
    facts.definitions.emplace_back(g[0], object);
  }
}

// Route objects, the names other files are imported under, mounts and routes, from the syntax
// tree: calls spread over lines are read, and calls inside comments and strings are not.
void read_script_facts(const syntax::ScriptModule& module, RouteFacts& facts) {
  // express() makes an app, and Router() or x.Router() makes a router. require of a path starting
  // with "." is an import; package requires are ignored.
  for (const syntax::ScriptBinding& b : module.bindings()) {
    if (b.callee == "express")
      facts.script_objects.push_back({b.name, "express", ""});
    else if (b.callee == "Router" || b.callee.ends_with(".Router"))
      facts.script_objects.push_back({b.name, "", "Router"});
    else if (b.callee == "require" && b.argument && b.argument->starts_with("."))
      facts.script_imports.push_back({b.name, *b.argument});
  }
  for (const syntax::ScriptImport& i : module.imports())
    if (i.kind == syntax::ScriptImport::Kind::import && !i.binding.empty() && i.source.starts_with("."))
      facts.script_imports.push_back({i.binding, i.source});
  facts.default_export = module.default_export();
  for (const syntax::ScriptRouteCall& call : module.route_calls()) {
    // use() is a mount: the parent object, its path (possibly empty) and the later arguments. A
    // use() with none of those arguments is dropped.
    if (call.verb == "use") {
      if (!call.arguments.empty()) facts.uses.push_back(ScriptMount{call.object, call.path, call.arguments});
    } else if (call.verb != "all" && !call.path.empty()) {
      facts.express_routes.push_back({call.object, call.verb, call.path});
    }
  }
}

class Resolver {
 public:
  // The order matters. Module names and script paths are indexed before any declaration is read.
  // Every file's declarations are read before any mount, because resolving a mount can follow an
  // import into any file. imports_read_ must be sized before the first resolve, which reads
  // imports lazily.
  Resolver(const std::vector<RouteFile>& python, const std::vector<RouteFile>& scripts)
      : python_(python), scripts_(scripts), facts_(python.size() + scripts.size()) {
    for (std::size_t i = 0; i < python_.size(); ++i) index_python_module(i);
    for (std::size_t i = 0; i < scripts_.size(); ++i)
      script_files_[scripts_[i].relative] = python_.size() + i;
    for (std::size_t i = 0; i < python_.size(); ++i) read_python_declarations(i);
    imports_read_.resize(python_.size());
    for (std::size_t i = 0; i < scripts_.size(); ++i) read_script_declarations(python_.size() + i);
    for (std::size_t i = 0; i < python_.size(); ++i) read_python_mounts(i);
    for (std::size_t i = 0; i < scripts_.size(); ++i) read_script_mounts(python_.size() + i);
  }

  Json routes() {
    Json out = Json::array();
    // Python routes come first, then script routes, each group in input file order.
    for (std::size_t i = 0; i < python_.size(); ++i) python_routes(i, out);
    for (std::size_t i = 0; i < scripts_.size(); ++i) script_routes(python_.size() + i, out);
    return out;
  }

 private:
  const RouteFile& source(std::size_t file) const {
    return file < python_.size() ? python_[file] : scripts_[file - python_.size()];
  }

  // ---- Python ----

  void index_python_module(std::size_t file) {
    // "pkg/views/__init__.py" becomes "pkg.views", and "src/app.py" becomes "src.app". When two
    // files give the same name, the first keeps it.
    std::string module = python_[file].relative;
    if (module.ends_with(".py")) module.resize(module.size() - 3);
    if (module.ends_with("/__init__")) module.resize(module.size() - 9);
    module = text::replace_all(module, "/", ".");
    python_modules_.emplace(module, file);
    module_names_.push_back(module);
    // Every shorter dotted tail, for trees whose import root lies below the source root.
    for (std::size_t dot = module.find('.'); dot != std::string::npos; dot = module.find('.', dot + 1)) {
      auto [it, added] = module_tails_.emplace(module.substr(dot + 1), file);
      if (!added) it->second = kAmbiguous;
    }
  }

  // The file of a dotted module imported from `file`, relative imports included; also tried as a
  // suffix of the tree's modules for source roots above the import root.
  std::optional<std::size_t> python_module(std::size_t file, std::string_view dots,
                                           std::string module) const {
    // One dot is the file's own package, and each further dot climbs one level. "from ..models" in
    // "app/api/v1.py" looks up "app.models"; "from . import x" leaves the package name alone.
    if (!dots.empty()) {
      std::string base = parent_dir(python_[file].relative);
      for (std::size_t up = 1; up < dots.size(); ++up) base = parent_dir(base);
      std::string prefix = text::replace_all(base, "/", ".");
      module = prefix.empty() ? module : (module.empty() ? prefix : prefix + "." + module);
    }
    // An exact dotted name wins; otherwise an unambiguous tail is used.
    if (auto it = python_modules_.find(module); it != python_modules_.end()) return it->second;
    if (auto it = module_tails_.find(module); it != module_tails_.end() && it->second != kAmbiguous)
      return it->second;
    return std::nullopt;
  }

  void read_python_declarations(std::size_t file) {
    FileFacts& facts = facts_[file];
    // A name defined twice in one file keeps the later object and is listed once. defined_in_
    // lists each file that defines the name, for the last fallback of resolve.
    for (const auto& [name, object] : python_[file].facts->definitions) {
      if (facts.objects.emplace(name, object).second)
        defined_in_[name].push_back(file);
      else
        facts.objects[name] = object;
    }
  }

  // Imports are read once every file's objects are known, to tell `from pkg import views` (a
  // module) from `from pkg.views import users` (an object); and only for the files a name is
  // looked up in, since most files of a tree take part in no route.
  void read_python_imports(std::size_t file) {
    // Done at most once per file.
    if (imports_read_[file]) return;
    imports_read_[file] = true;
    FileFacts& facts = facts_[file];
    for (const auto& g : python_[file].facts->from_imports) {
      const auto& [dots, module_name, list] = g;
      const std::optional<std::size_t> module = python_module(file, dots, module_name);
      std::string names = list;
      // The parentheses of a grouped list are stripped, and newlines become commas, so every name
      // is split out.
      if (!names.empty() && names[0] == '(') names = names.substr(1, names.size() - 2);
      for (const std::string& raw : text::split(text::replace_all(names, "\n", ","), ',')) {
        const std::vector<std::string> words = text::words(raw);
        // Skips star imports and comment lines inside a multi-line list.
        if (words.empty() || words[0] == "*" || words[0].starts_with("#")) continue;
        const std::string& name = words[0];
        // "users as u" binds u, while "users" alone binds users.
        const std::string local = words.size() >= 3 && words[1] == "as" ? words[2] : name;
        // A route object in the imported module wins. Otherwise a submodule of that name stands
        // for the module itself, with an empty original. From "from pkg import views" with
        // pkg/views.py in the tree, views becomes ImportedName{views file, ""}.
        const bool object_there = module && facts_[*module].objects.count(name);
        const auto submodule =
            python_module(file, dots, module_name.empty() ? name : module_name + "." + name);
        if (submodule && !object_there)
          facts.imports[local] = ImportedName{submodule, ""};
        else
          facts.imports[local] = ImportedName{module, name};
      }
    }
    // The alias stands for the whole module, with no original name.
    for (const auto& g : python_[file].facts->plain_imports)
      facts.imports[g[1]] = ImportedName{python_module(file, "", g[0]), ""};
  }

  void read_python_mounts(std::size_t file) {
    for (const PythonMount& m : python_[file].facts->mounts) {
      // Both names are resolved from the registering file, and unresolved mounts are skipped.
      // mounts_ is keyed by the child, so prefixes() walks upward from a route's object.
      const auto parent = resolve(file, m.parent, 0);
      const auto child = resolve(file, m.child, 0);
      if (!parent || !child) continue;
      mounts_[*child].push_back(Mount{*parent, m.prefix});
    }
  }

  // The object a (possibly dotted) name of `file` stands for, following imports.
  std::optional<ObjectRef> resolve(std::size_t file, const std::string& dotted, int depth) {
    // The depth cap ends import cycles.
    if (depth > kMaxMountDepth) return std::nullopt;
    const std::vector<std::string> parts = text::split(dotted, '.');
    read_python_imports(file);
    const FileFacts& facts = facts_[file];
    // A local object is tried first, but only for an undotted name.
    if (parts.size() == 1 && facts.objects.count(parts[0])) return ObjectRef{file, parts[0]};
    // An imported object's original name goes first. With "from pkg.users import bp as b", "b"
    // resolves bp in users. With "from pkg import users" (a module), "users.bp" resolves bp there,
    // and "users" alone resolves to nothing.
    if (auto it = facts.imports.find(parts[0]); it != facts.imports.end() && it->second.file) {
      const ImportedName& imported = it->second;
      std::vector<std::string> rest(parts.begin() + 1, parts.end());
      if (!imported.original.empty()) rest.insert(rest.begin(), imported.original);
      if (rest.empty()) return std::nullopt;
      return resolve(*imported.file, text::join(rest, "."), depth + 1);
    }
    if (parts.size() > 1) {
      // `pkg.views.bp` inside a package: a submodule of the file's own package.
      const std::string child = module_names_[file] + "." + parts[0];
      auto it = python_modules_.find(child);
      if (it == python_modules_.end()) return std::nullopt;
      return resolve(it->second, text::join({parts.begin() + 1, parts.end()}, "."), depth + 1);
    }
    // A name defined as a route object in exactly one file of the tree.
    auto it = defined_in_.find(parts[0]);
    if (it == defined_in_.end() || it->second.size() != 1) return std::nullopt;
    return ObjectRef{it->second.front(), parts[0]};
  }

  // nullptr when the file has no such object, as for the fallback reference of an unresolved
  // decorator.
  const RouteObject* object(const ObjectRef& ref) const {
    const auto& objects = facts_[ref.file].objects;
    auto it = objects.find(ref.name);
    return it == objects.end() ? nullptr : &it->second;
  }

  // Every prefix an object is served under: through each chain of mounts up to an object that is
  // mounted nowhere.
  std::vector<std::string> prefixes(const ObjectRef& ref, int depth = 0) const {
    // An object mounted nowhere yields just its own prefix, and at the depth cap the chain stops
    // there.
    const RouteObject* self = object(ref);
    const std::string own = self ? self->own_prefix : "";
    auto it = mounts_.find(ref);
    if (it == mounts_.end() || depth > kMaxMountDepth) return {own};
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const Mount& mount : it->second) {
      // Blueprint: the registration's url_prefix replaces its own. APIRouter: the include prefix
      // goes before its own. Others: the mount path is joined with join_mount. A router with
      // prefix "/users", included with prefix "/api" into an unmounted app, gives "/api/users".
      for (const std::string& above : prefixes(mount.parent, depth + 1)) {
        std::string full;
        if (self && self->kind == ObjectKind::blueprint)
          full = join_route(above, mount.prefix.value_or(own));  // registration overrides
        else if (self && self->kind == ObjectKind::api_router)
          full = join_route(join_route(above, mount.prefix.value_or("")), own);
        else
          full = join_mount(above, mount.prefix.value_or(""));
        // Duplicates are dropped, and at most kMaxPrefixes prefixes are kept.
        if (seen.insert(full).second && out.size() < kMaxPrefixes) out.push_back(full);
      }
    }
    return out;
  }

  // A mount path of "/" or "" adds nothing: join_mount("/api", "/") is "/api". With an empty
  // prefix the route is kept as is, so a top-level "/" stays "/".
  static std::string join_mount(std::string_view prefix, std::string_view route) {
    if (route.empty() || route == "/") return prefix.empty() ? std::string(route) : std::string(prefix);
    return join_route(prefix, route);
  }

  void python_routes(std::size_t file, Json& out) {
    const RouteFacts& file_facts = *python_[file].facts;
    struct Found {
      std::string path, method;
      ObjectRef on;
    };
    std::vector<Found> flask, fastapi;
    // Resolved decorators are classified by their object's kind. Unresolved ones fall back on
    // names: "app.route" counts as Flask, and app or router with another method as FastAPI.
    for (const auto& g : file_facts.decorators) {
      const auto ref = resolve(file, g[0], 0);
      const RouteObject* target = ref ? object(*ref) : nullptr;
      const bool on_flask =
          target ? (target->kind == ObjectKind::flask_app || target->kind == ObjectKind::blueprint)
                 : g[0] == "app" && g[1] == "route";
      const bool on_fastapi =
          target ? (target->kind == ObjectKind::fastapi_app || target->kind == ObjectKind::api_router)
                 : (g[0] == "app" || g[0] == "router") && g[1] != "route";
      // An unresolved name still gets a reference in this file. prefixes() then finds no object
      // and gives "" unless that reference is mounted.
      const ObjectRef on = ref.value_or(ObjectRef{file, g[0]});
      if (on_flask)
        flask.push_back({g[2], "", on});
      else if (on_fastapi && g[1] != "route")
        fastapi.push_back({g[2], text::upper(g[1]), on});
    }
    const std::string& relative = python_[file].relative;
    auto record = [&](const std::string& path, const std::string& method, const char* kind) {
      Json r = Json::object();
      r["path"] = path;
      if (!method.empty()) r["method"] = method;
      r["file"] = relative;
      r["framework"] = kind;
      out.push_back(std::move(r));
    };
    for (const Found& f : flask)
      for (const std::string& prefix : prefixes(f.on)) record(join_route(prefix, f.path), "", "flask");
    for (const Found& f : fastapi)
      for (const std::string& prefix : prefixes(f.on))
        record(join_route(prefix, f.path), f.method, "fastapi");
    // Computed once per file, whether or not the file holds Django patterns.
    const std::vector<std::string> above = django_prefixes(file, 0);
    for (const DjangoPath& p : file_facts.django_paths) {
      // A pattern that includes another urls module in the tree is a prefix, not an endpoint:
      // the included module's patterns are reported under it.
      if (p.included && python_module(file, "", *p.included)) continue;
      // Django parts are concatenated without joining slashes: prefix "api/" and route "users/"
      // give "api/users/".
      for (const std::string& prefix : above) record(prefix + p.route, "", "django");
    }
  }

  // Prefixes under which the patterns of a urls module are served: one per include() chain.
  std::vector<std::string> django_prefixes(std::size_t file, int depth) {
    // The include graph is built lazily, once for the whole tree.
    if (!django_includes_read_) read_django_includes();
    auto it = django_includes_.find(file);
    // A urls module that nothing includes is served at the root, under "".
    if (it == django_includes_.end() || depth > kMaxMountDepth) return {""};
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& [from, prefix] : it->second)
      for (const std::string& above : django_prefixes(from, depth + 1))
        if (seen.insert(above + prefix).second && out.size() < kMaxPrefixes) out.push_back(above + prefix);
    return out;
  }

  void read_django_includes() {
    django_includes_read_ = true;
    for (std::size_t file = 0; file < python_.size(); ++file)
      for (const auto& g : python_[file].facts->django_includes)
        if (auto target = python_module(file, "", g[1]); target && *target != file)
          django_includes_[*target].emplace_back(file, g[0]);
  }

  // ---- JavaScript ----

  std::optional<std::size_t> script_module(std::size_t file, const std::string& path) const {
    // Tries the path as given, then with each extension, then as a directory index.
    // require('./routes') from "src/app.js" finds "src/routes.js" or "src/routes/index.js".
    const std::string base = join_relative(parent_dir(source(file).relative), path);
    for (const char* suffix : {"", ".js", ".ts", ".mjs", ".cjs", ".jsx", ".tsx", "/index.js", "/index.ts"}) {
      if (auto it = script_files_.find(base + suffix); it != script_files_.end()) return it->second;
    }
    return std::nullopt;
  }

  void read_script_declarations(std::size_t file) {
    const RouteFacts& file_facts = *source(file).facts;
    FileFacts& facts = facts_[file];
    for (const auto& g : file_facts.script_objects)
      facts.objects[g[0]] =
          RouteObject{g[1].empty() ? ObjectKind::express_router : ObjectKind::express_app, ""};
    for (const auto& g : file_facts.script_imports)
      facts.imports[g[0]] = ImportedName{script_module(file, g[1]), ""};
    facts.default_export = file_facts.default_export;
  }

  std::optional<ObjectRef> resolve_script(std::size_t file, const std::string& argument, int depth) const {
    static const RE2 inline_require(R"re(^require\(\s*['"](\.[^'"]*)['"]\s*\)$)re");
    if (depth > kMaxMountDepth) return std::nullopt;
    const FileFacts& facts = facts_[file];
    std::optional<std::size_t> module;
    std::string path;
    // Tried in order: an inline require, a local object, then an imported name. A module is
    // followed through its default export, so "const users = require('./users')" with
    // "module.exports = router" in users.js resolves to router there.
    if (RE2::FullMatch(argument, inline_require, &path)) {
      module = script_module(file, path);
    } else if (facts.objects.count(argument)) {
      return ObjectRef{file, argument};
    } else if (auto it = facts.imports.find(argument); it != facts.imports.end()) {
      module = it->second.file;
    }
    // Unknown names, and modules without a default export, resolve to nothing.
    if (!module || facts_[*module].default_export.empty()) return std::nullopt;
    return resolve_script(*module, facts_[*module].default_export, depth + 1);
  }

  void read_script_mounts(std::size_t file) {
    for (const ScriptMount& m : source(file).facts->uses) {
      const auto parent = resolve_script(file, m.parent, 0);
      if (!parent) continue;
      for (const std::string& argument : m.arguments)
        if (auto child = resolve_script(file, argument, 0); child && *child != *parent)
          mounts_[*child].push_back(Mount{*parent, m.prefix});
    }
  }

  void script_routes(std::size_t file, Json& out) {
    const RouteFile& src = source(file);
    // Only .js files report Express routes; other script files take part only through mounts and
    // imports.
    if (!src.relative.ends_with(".js")) return;
    for (const auto& g : src.facts->express_routes) {
      const auto ref = resolve_script(file, g[0], 0);
      // An unresolved object is kept only when its name ends in app or router, and then only at
      // the root.
      if (!ref && !g[0].ends_with("app") && !g[0].ends_with("router")) continue;
      for (const std::string& prefix : ref ? prefixes(*ref) : std::vector<std::string>{""}) {
        Json r = Json::object();
        // join_mount keeps "/" under "/api" as "/api".
        r["path"] = join_mount(prefix, g[2]);
        r["method"] = text::upper(g[1]);
        r["file"] = src.relative;
        r["framework"] = "express";
        out.push_back(std::move(r));
      }
    }
  }

  // Held by reference, so the inputs must outlive the Resolver; find_routes builds and discards it
  // in one expression.
  const std::vector<RouteFile>& python_;
  const std::vector<RouteFile>& scripts_;
  std::vector<FileFacts> facts_;
  // Marks a module tail claimed by more than one file; as the largest size_t it is never a file
  // number.
  static constexpr std::size_t kAmbiguous = static_cast<std::size_t>(-1);
  // Full dotted module names, shorter dotted tails and script relative paths, each mapped to a
  // combined file number.
  std::map<std::string, std::size_t> python_modules_, module_tails_, script_files_;
  std::vector<std::string> module_names_;
  std::map<std::string, std::vector<std::size_t>> defined_in_;  // route object name -> files
  // Keyed by the mounted child; each entry holds a parent and the prefix given at that mount.
  std::map<ObjectRef, std::vector<Mount>> mounts_;
  std::vector<bool> imports_read_;  // per Python file
  // Included urls file mapped to the files that include it, each with its prefix.
  std::map<std::size_t, std::vector<std::pair<std::size_t, std::string>>> django_includes_;
  bool django_includes_read_ = false;
};

}  // namespace

// Leaves exactly one slash at the join: ("/api/", "/users") gives "/api/users". An empty side
// returns the other unchanged.
std::string join_route(std::string_view prefix, std::string_view route) {
  if (prefix.empty()) return std::string(route);
  if (route.empty()) return std::string(prefix);
  std::string out(prefix);
  while (!out.empty() && out.back() == '/') out.pop_back();
  std::size_t start = 0;
  while (start < route.size() && route[start] == '/') ++start;
  return out + "/" + std::string(route.substr(start));
}

// Each file is read once into immutable facts that a RouteFile can share.
std::shared_ptr<const RouteFacts> read_python_route_facts(std::string_view text) {
  auto facts = std::make_shared<RouteFacts>();
  read_python_facts(text, *facts);
  return facts;
}

std::shared_ptr<const RouteFacts> read_script_route_facts(const syntax::ScriptModule& module) {
  auto facts = std::make_shared<RouteFacts>();
  read_script_facts(module, *facts);
  return facts;
}

Json find_routes(const std::vector<RouteFile>& python, const std::vector<RouteFile>& scripts) {
  return Resolver(python, scripts).routes();
}

Json find_routes(const std::vector<RouteSource>& python, const std::vector<RouteSource>& scripts) {
  std::vector<RouteFile> python_files, script_files;
  for (const RouteSource& s : python) python_files.push_back({s.relative, read_python_route_facts(s.text)});
  for (const RouteSource& s : scripts) {
    // The dialect comes from the file name, with JavaScript when it is not recognized.
    const auto dialect = syntax::script_dialect_for(s.relative).value_or(syntax::ScriptDialect::javascript);
    script_files.push_back(
        {s.relative, read_script_route_facts(syntax::ScriptModule::parse(s.text, dialect))});
  }
  return find_routes(python_files, script_files);
}

}  // namespace orvane::zelkora
