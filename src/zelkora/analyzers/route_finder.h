#pragma once
/// HTTP routes of a source tree with the paths they are served under: Flask blueprints and their
/// registration prefixes, FastAPI routers and `include_router`, Django `include()` and Express
/// routers mounted with `app.use`.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "syntax/script_syntax.h"

namespace orvane::zelkora {

/// One source file handed to the route finder: its path relative to the root ("/" separators)
/// and its text.
struct RouteSource {
  std::string relative;
  std::string_view text;
};

/// What one file's text says about routes (route objects, imports, mounts, decorators), read
/// without looking at any other file. Small beside the text, so a tree's facts can be kept while
/// its texts are not.
struct RouteFacts;

/// The facts of one Python file's text.
std::shared_ptr<const RouteFacts> read_python_route_facts(std::string_view text);

/// The facts of one parsed script file: its route objects, imports, default export and calls.
std::shared_ptr<const RouteFacts> read_script_route_facts(const syntax::ScriptModule& module);

/// One file handed to the route finder as its facts.
struct RouteFile {
  std::string relative;
  std::shared_ptr<const RouteFacts> facts;
};

/// Endpoint records, as the other form, from facts read file by file.
Json find_routes(const std::vector<RouteFile>& python, const std::vector<RouteFile>& scripts);

/// Endpoint records (`path`, `method` for the fastapi and express kinds, `file`, `framework`):
/// per Python file its flask, then fastapi, then django routes; then the Express routes of the
/// JavaScript files. `python` and `scripts` are in walk order. A route declared on a blueprint or
/// router carries every prefix it is mounted under (one record per mount); a route on an object
/// that is never mounted carries the object's own prefix.
Json find_routes(const std::vector<RouteSource>& python, const std::vector<RouteSource>& scripts);

/// Joins a mount prefix and a route the way Flask and FastAPI do: one "/" between them; an empty
/// route gives the prefix alone.
std::string join_route(std::string_view prefix, std::string_view route);

}  // namespace orvane::zelkora
