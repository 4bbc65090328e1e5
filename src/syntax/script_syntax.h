#pragma once
/// The parts of a JavaScript or TypeScript module that the decomposition analyzers read: imports
/// and requires, class and function definitions, and the route and mount calls of Express-style
/// apps and routers, taken from one tree-sitter parse.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/tree.h"

namespace orvane::syntax {

/// The grammar a script file is read with.
enum class ScriptDialect { javascript, typescript, tsx };

/// The dialect for a file name: ".ts", ".mts", ".cts" TypeScript; ".tsx" TSX; ".js", ".jsx",
/// ".mjs", ".cjs" JavaScript (JSX included); none for other names.
std::optional<ScriptDialect> script_dialect_for(const std::filesystem::path& file);

/// One module another one loads.
struct ScriptImport {
  enum class Kind { import, export_from, require, dynamic_import };
  Kind kind = Kind::import;
  std::string source;  ///< the module text as written ("./routes/users", "express")
  std::uint32_t line = 0;
  std::string binding;  ///< the local name of a default import (`import users from ...`), else empty
};

/// A call bound to a plain name (`const app = express()`, `let users = require('./users')`).
struct ScriptBinding {
  std::string name;
  std::string callee;                   ///< the called expression without white space ("express.Router")
  std::optional<std::string> argument;  ///< the first argument when it is a plain string
  std::uint32_t line = 0;
};

/// A function declaration, or a function or arrow function bound to a variable (`const f = () => ...`).
struct ScriptFunction {
  std::string name;
  std::uint32_t line = 0;
};

struct ScriptClass {
  std::string name;
  std::uint32_t line = 0;
  std::vector<std::string> methods;  ///< method names in the body, in order
};

/// A call `object.verb('path', ...)` whose first argument is a plain string: a route when the verb
/// is an HTTP method (get, post, put, delete, patch, all), a mount when it is `use`.
struct ScriptRouteCall {
  std::string object;  ///< the receiver as written ("app", "router")
  std::string verb;    ///< "get", "post", ..., "use"
  std::string path;
  std::vector<std::string> arguments;  ///< source text of every later argument
  std::uint32_t line = 0;
};

/// A parsed script module. Lists are in source order. The grammar recovers from errors, so a
/// text with a syntax error still gives what its readable parts hold, with `error()` set.
class ScriptModule {
 public:
  /// Parses UTF-8 source. Never throws.
  static ScriptModule parse(std::string_view source, ScriptDialect dialect);

  bool ok() const { return !error_; }
  const std::optional<SyntaxError>& error() const { return error_; }

  const std::vector<ScriptImport>& imports() const { return imports_; }
  const std::vector<ScriptClass>& classes() const { return classes_; }
  const std::vector<ScriptFunction>& functions() const { return functions_; }
  const std::vector<ScriptRouteCall>& route_calls() const { return route_calls_; }
  const std::vector<ScriptBinding>& bindings() const { return bindings_; }
  /// The plain name the module exports by default (`module.exports = x`, `export default x`; the
  /// last one written), else empty.
  const std::string& default_export() const { return default_export_; }

 private:
  std::optional<SyntaxError> error_;
  std::vector<ScriptImport> imports_;
  std::vector<ScriptClass> classes_;
  std::vector<ScriptFunction> functions_;
  std::vector<ScriptRouteCall> route_calls_;
  std::vector<ScriptBinding> bindings_;
  std::string default_export_;
};

/// The text of a string literal node without its quotes, or none for any other node (template
/// strings with substitutions included).
std::optional<std::string> string_literal_text(const Node& node);

}  // namespace orvane::syntax
