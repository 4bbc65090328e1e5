/*
 * Implements the StaticAnalyzer operations over a source tree. Each operation takes the shared
 * SourceCache, or a fresh one through cache_or_fresh, and lists files through files_under. The
 * three per-file digests (route facts, code lines, Java routes) are computed through
 * SourceCache::digest, so results that a prefetch with file_digests already took are reused rather
 * than read again. analyze_structure is the one operation that walks directories itself, with
 * list_directory. It applies its own skip list.
 */
#include "zelkora/analyzers/static_analyzer.h"

#include <re2/re2.h>

#include <algorithm>
#include <deque>
#include <set>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "syntax/java_syntax.h"
#include "zelkora/analyzers/route_finder.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;

// Directory names that analyze_structure does not enter, compared against the bare directory name
// at any depth.
const std::vector<std::string> kSkippedDirectories = {".git",  ".idea",  ".vscode",     "dist",        "venv",
                                                      "build", "target", "__pycache__", "node_modules"};
// Extensions counted in the structure map. kCodeExtensions below adds the C, C++ and C# kinds,
// which count only toward lines of code.
const std::set<std::string, std::less<>> kSourceExtensions = {".py",  ".js",   ".ts", ".jsx",
                                                              ".tsx", ".java", ".go", ".rb"};
const std::set<std::string, std::less<>> kCodeExtensions = {".py", ".js", ".ts", ".jsx", ".tsx", ".java",
                                                            ".go", ".rb", ".c",  ".cpp", ".cs"};

// The error_code overload makes a path that cannot be checked count as absent instead of throwing.
bool path_exists(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::exists(path, ec);
}

bool is_file(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::is_regular_file(path, ec);
}

// Package names of a requirements file, one per non-blank line that is not a comment, cut at the
// first "==". For example "  flask==2.0 " gives "flask", and "requests" gives "requests" whole.
std::vector<std::string> requirement_names(const std::string& text) {
  std::vector<std::string> names;
  for (const std::string& raw : text::split(text, '\n')) {
    std::string line = text::trim(raw);
    if (line.empty() || line[0] == '#') continue;
    names.push_back(text::trim(line.substr(0, line.find("=="))));
  }
  return names;
}

// The script kinds searched for routes. These include .mjs and .cjs, which are not counted as
// code.
const std::set<std::string, std::less<>> kRouteScriptExtensions = {".js",  ".ts",  ".mjs",
                                                                   ".cjs", ".jsx", ".tsx"};

using RouteFactsPtr = std::shared_ptr<const RouteFacts>;

// Python and JavaScript files are searched for routes wherever they are; the other script kinds
// only outside node_modules, whose TypeScript declarations and module builds are a dependency's
// code, not the project's, and would each cost a parse for nothing.
bool searched_for_routes(const stdfs::path& file) {
  // For example "web/node_modules/x/index.js" is searched because it is .js, while
  // "node_modules/x/index.d.ts" is not.
  const std::string_view extension = extension_of(file);
  if (extension == ".py" || extension == ".js") return true;
  return kRouteScriptExtensions.count(extension) > 0 && !has_path_component(file, {"node_modules"});
}

// Route facts of a Python or script file; throws Error when it cannot be read or is not UTF-8.
const FileDigest<RouteFactsPtr>& route_facts_digest() {
  // A function-local static, so every caller hands the cache the same digest. Its name keys the
  // result slot that prefetch and digest share. Python files are scanned from their text, and
  // script files from their parse.
  static const FileDigest<RouteFactsPtr> digest{
      "static.route_facts", searched_for_routes, [](SourceCache& cache, const stdfs::path& file) {
        return extension_of(file) == ".py" ? read_python_route_facts(cache.text(file))
                                           : read_script_route_facts(cache.script(file));
      }};
  return digest;
}

// Counted code lines of one file, undecodable bytes dropped; throws Error when it cannot be read.
const FileDigest<std::int64_t>& code_lines_digest() {
  static const FileDigest<std::int64_t> digest{
      "static.code_lines",
      [](const stdfs::path& file) { return kCodeExtensions.count(extension_of(file)) > 0; },
      [](SourceCache& cache, const stdfs::path& file) {
        std::int64_t lines = 0;
        for_each_trimmed_line(cache.lenient_text(file), [&](std::string_view line) {
          if (!line.empty() && line[0] != '#' && !line.starts_with("//") && !line.starts_with("/*") &&
              line[0] != '*')
            ++lines;
        });
        return lines;
      }};
  return digest;
}

// Spring controller routes of a Java file; throws Error when it cannot be read or is not UTF-8.
const FileDigest<std::vector<syntax::JavaRoute>>& java_routes_digest() {
  // Only .java files apply. The routes come from the cached Java parse.
  static const FileDigest<std::vector<syntax::JavaRoute>> digest{
      "static.java_routes", [](const stdfs::path& file) { return extension_of(file) == ".java"; },
      [](SourceCache& cache, const stdfs::path& file) { return cache.java(file).routes(); }};
  return digest;
}

}  // namespace

// These are the digests find_api_endpoints and count_lines_of_code ask for. Handing them to
// prefetch lets those calls find their results ready.
std::vector<AnyFileDigest> StaticAnalyzer::file_digests() {
  return {route_facts_digest(), code_lines_digest(), java_routes_digest()};
}

bool StaticAnalyzer::reads(const stdfs::path& file) {
  const std::string_view extension = extension_of(file);
  if (kCodeExtensions.count(extension) || kRouteScriptExtensions.count(extension)) return true;
  // Takes the name after the last "/". When there is none, rfind gives npos, and npos + 1 wraps to
  // 0, so the whole path is the name. For example "requirements-dev.txt" is read.
  const std::string_view name = std::string_view(file.native()).substr(file.native().rfind('/') + 1);
  return name.starts_with("requirements") && name.ends_with(".txt");
}

std::vector<AnyFileDigest> StaticAnalyzer::route_digests() {
  return {route_facts_digest(), java_routes_digest()};
}

// Empty and "." components are dropped, so "./app//" gives "app". "/" keeps its leading slash and
// gives "/". An empty path gives ".". ".." components are kept as they are.
std::string normalized_source_path(const stdfs::path& source_path) {
  const std::string text = source_path.generic_string();
  const bool absolute = !text.empty() && text[0] == '/';
  std::vector<std::string> parts;
  for (const std::string& part : text::split(text, '/')) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  std::string out = (absolute ? "/" : "") + text::join(parts, "/");
  return out.empty() ? "." : out;
}

StaticAnalyzer::StaticAnalyzer(std::shared_ptr<SourceCache> cache) : cache_(std::move(cache)) {}

Json StaticAnalyzer::analyze_structure(const stdfs::path& source_path) const {
  Json structure = Json::object();
  structure["root"] = normalized_source_path(source_path);
  Json directories = Json::object();
  std::int64_t file_count = 0, total_size = 0;
  Json distribution = Json::object();

  // Directories wait in a deque and are taken from the front. Each one's subdirectories are pushed
  // in front of the rest (see below), so the walk is depth-first in name order.
  std::deque<stdfs::path> pending{source_path};
  while (!pending.empty()) {
    stdfs::path directory = pending.front();
    pending.pop_front();
    DirectoryListing listing;
    try {
      // Passing source_path as root means a link to a file outside the tree is not listed, so it
      // is never counted.
      listing = list_directory(directory, false, source_path);
    } catch (const stdfs::filesystem_error&) {
      // A directory that cannot be listed is passed over, together with everything below it.
      continue;
    }
    // The root itself gets no node. Every other directory creates or reuses one node per component
    // of its path relative to the root, descending through "subdirs".
    if (directory != source_path) {
      Json* node = &directories;
      for (const stdfs::path& part : directory.lexically_relative(source_path)) {
        Json& child = (*node)[part.string()];
        if (child.is_null()) child = Json{{"files", Json::array()}, {"subdirs", Json::object()}};
        node = &child["subdirs"];
      }
    }
    for (const stdfs::path& file : listing.files) {
      const std::string extension = file.extension().string();
      if (!kSourceExtensions.count(extension)) continue;
      std::error_code ec;
      const auto size = stdfs::file_size(file, ec);
      // Here file_size fails, for example on a dangling link named "x.py". This error ends the
      // whole operation; the directory listing errors above are not handled this way.
      if (ec) throw file_error(file.string(), ec.message());
      ++file_count;
      total_size += static_cast<std::int64_t>(size);
      Json& count = distribution[extension];
      // The first file of an extension sets the count to 1, and each later one adds 1.
      count = count.is_null() ? 1 : count.get<std::int64_t>() + 1;
    }
    // Top-down, each directory before its subdirectories, in name order.
    std::vector<stdfs::path> next;
    for (const stdfs::path& sub : listing.directories) {
      const std::string name = sub.filename().string();
      if (std::find(kSkippedDirectories.begin(), kSkippedDirectories.end(), name) ==
          kSkippedDirectories.end())
        next.push_back(sub);
    }
    // The subdirectories go in ahead of the pending ones, in name order. So with root holding a
    // and b, and a holding c, the visit order is root, a, c, b.
    pending.insert(pending.begin(), next.begin(), next.end());
  }
  structure["directories"] = std::move(directories);
  structure["file_count"] = file_count;
  structure["total_size"] = total_size;
  structure["language_distribution"] = std::move(distribution);
  return structure;
}

Json StaticAnalyzer::detect_framework(const stdfs::path& source_path) const {
  auto cache = cache_or_fresh(cache_);
  std::string language = "unknown";
  Json frameworks = Json::array();

  std::vector<stdfs::path> requirements;
  for (const stdfs::path& file : cache->files_under(source_path)) {
    const std::string name = file.filename().string();
    if (name.starts_with("requirements") && name.ends_with(".txt")) requirements.push_back(file);
  }
  if (!requirements.empty() || path_exists(source_path / "pyproject.toml") ||
      path_exists(source_path / "Pipfile")) {
    language = "python";
    std::set<std::string> names;
    for (const stdfs::path& file : requirements) {
      for (std::string& name : requirement_names(cache->text(file))) names.insert(std::move(name));
    }
    for (const char* framework : {"django", "flask", "fastapi", "pyramid"}) {
      if (names.count(framework)) frameworks.push_back(framework);
    }
  }
  if (path_exists(source_path / "package.json")) {
    language = "javascript";
    const stdfs::path manifest = source_path / "package.json";
    // parse_json throws when package.json is not valid JSON. Only an object's dependencies and
    // devDependencies objects are looked at.
    Json package = parse_json(cache->text(manifest), manifest.string());
    std::set<std::string> names;
    for (const char* section : {"dependencies", "devDependencies"}) {
      if (package.is_object() && package.contains(section) && package[section].is_object()) {
        for (const auto& [name, version] : package[section].items()) names.insert(name);
      }
    }
    // npm package name paired with the framework name reported, as with "next" giving "nextjs".
    for (const auto& [name, framework] :
         std::vector<std::pair<std::string, std::string>>{{"express", "express"},
                                                          {"react", "react"},
                                                          {"vue", "vue"},
                                                          {"angular", "angular"},
                                                          {"next", "nextjs"}}) {
      if (names.count(name)) frameworks.push_back(framework);
    }
  }
  if (path_exists(source_path / "Gemfile")) {
    language = "ruby";
    const std::string gemfile = cache->text(source_path / "Gemfile");
    // This is a plain substring test on the whole Gemfile, so "rails" anywhere in it counts.
    if (text::contains(gemfile, "rails")) frameworks.push_back("rails");
    if (text::contains(gemfile, "sinatra")) frameworks.push_back("sinatra");
  }
  const bool has_pom = path_exists(source_path / "pom.xml"),
             has_gradle = path_exists(source_path / "build.gradle");
  if (has_pom || has_gradle) {
    language = "java";
    // The manifest is lower-cased first, so "Spring" matches. When both pom.xml and build.gradle
    // mention it, "spring" is pushed twice.
    if (has_pom && text::contains(python_lower(cache->text(source_path / "pom.xml")), "spring"))
      frameworks.push_back("spring");
    if (has_gradle && text::contains(python_lower(cache->text(source_path / "build.gradle")), "spring"))
      frameworks.push_back("spring");
  }
  Json result = Json::object();
  result["language"] = language;
  result["frameworks"] = std::move(frameworks);
  result["has_docker"] = path_exists(source_path / "Dockerfile");
  result["has_ci"] = path_exists(source_path / ".github/workflows") ||
                     path_exists(source_path / ".gitlab-ci.yml") || path_exists(source_path / ".circleci");
  result["has_tests"] = path_exists(source_path / "tests") || path_exists(source_path / "test") ||
                        path_exists(source_path / "spec");
  return result;
}

Json StaticAnalyzer::find_api_endpoints(const stdfs::path& source_path) const {
  auto cache = cache_or_fresh(cache_);
  std::vector<RouteFile> python, scripts;
  std::vector<stdfs::path> java;
  for (const stdfs::path& file : cache->files_under(source_path)) {
    const std::string_view extension = extension_of(file);
    // Java files are collected before the route filter, which never accepts .java. Their routes
    // come from a separate digest after the others.
    if (extension == ".java") java.push_back(file);
    if (!searched_for_routes(file)) continue;
    const bool is_python = extension == ".py";
    RouteFactsPtr facts;
    try {
      facts = cache->digest(file, route_facts_digest());
    } catch (const Error&) {
      // Python and script files are kept apart because find_routes takes them as two lists.
      continue;  // unreadable or not UTF-8: no routes from it
    }
    (is_python ? python : scripts)
        .push_back(RouteFile{relative_path_text(file, source_path), std::move(facts)});
  }
  Json endpoints = find_routes(python, scripts);
  for (const stdfs::path& file : java) {
    try {
      for (const syntax::JavaRoute& route : cache->digest(file, java_routes_digest())) {
        Json r = Json::object();
        r["path"] = route.path;
        r["method"] = route.method;
        r["file"] = relative_path_text(file, source_path);
        r["framework"] = "spring";
        endpoints.push_back(std::move(r));
      }
    } catch (const Error&) {
      // unreadable or not UTF-8: no routes from it
    }
  }
  return endpoints;
}

std::int64_t StaticAnalyzer::count_lines_of_code(const stdfs::path& source_path) const {
  auto cache = cache_or_fresh(cache_);
  std::int64_t total = 0;
  for (const stdfs::path& file : cache->files_under(source_path)) {
    // The is_file check skips a directory or dangling link named with a code extension. A file
    // that cannot be read adds nothing.
    if (!kCodeExtensions.count(extension_of(file)) || !is_file(file)) continue;
    try {
      total += cache->digest(file, code_lines_digest());
    } catch (const Error&) {
    }
  }
  return total;
}

Json StaticAnalyzer::analyze_python_ast(const stdfs::path& file_path) const {
  auto cache = cache_or_fresh(cache_);
  try {
    const syntax::PythonModule& module = cache->python(file_path);
    // A syntax error becomes an "error"-only map rather than a partial summary.
    if (!module.ok()) return Json{{"error", module.error_message()}};
    Json classes = Json::array(), functions = Json::array(), imports = Json::array();
    for (const syntax::PythonClass& cls : module.classes()) {
      classes.push_back(Json{{"name", cls.name}, {"methods", cls.methods}, {"line_number", cls.line}});
    }
    for (const syntax::PythonFunction& function : module.functions()) {
      // Async functions are left out of the functions list.
      if (function.is_async) continue;
      functions.push_back(
          Json{{"name", function.name}, {"args", function.args}, {"line_number", function.line}});
    }
    std::set<std::string> seen;
    // Adds each import name the first time it is seen, so the list keeps first-seen order without
    // duplicates.
    auto add = [&](const std::string& name) {
      if (seen.insert(name).second) imports.push_back(name);
    };
    for (const syntax::PythonImport& import : module.imports()) {
      // A from-import records its module, and a plain import records each name it imports.
      if (import.is_from) {
        add(import.module);
      } else {
        for (const std::string& name : import.names) add(name);
      }
    }
    return Json{{"classes", std::move(classes)},
                {"functions", std::move(functions)},
                {"imports", std::move(imports)}};
  } catch (const std::exception& e) {
    // Any std::exception, including a read or decode Error, becomes the "error"-only map rather
    // than propagating.
    return Json{{"error", std::string(e.what())}};
  }
}

}  // namespace orvane::zelkora
