#pragma once
/// The parts of a Python module that the decomposition analyzers read: class and function
/// definitions, imports and annotated class attributes, taken from one tree-sitter parse.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/tree.h"

namespace orvane::syntax {

/// A function definition (`def` or `async def`), at any depth.
struct PythonFunction {
  std::string name;
  /// Ordinary positional parameters: neither positional-only (before "/"), keyword-only, `*` nor `**`.
  std::vector<std::string> args;
  std::uint32_t line = 0;  ///< line of the `def` (or `async`) keyword, decorators not included
  bool is_async = false;
};

/// An annotated assignment directly in a class body (`id: int`, `items: List[OrderItem] = []`).
struct PythonAnnotatedAttribute {
  /// The target's name when the target is a plain name; empty for `self.x: int` and the like.
  std::string target;
  /// For an annotation `X[Y]` where X and Y are both plain names: X and Y; empty otherwise.
  std::string subscript_base;
  std::string subscript_argument;
  std::uint32_t line = 0;
};

/// A class definition, at any depth.
struct PythonClass {
  std::string name;
  std::uint32_t line = 0;  ///< line of the `class` keyword
  /// Names of the plain (not async) function definitions directly in the body, in order.
  std::vector<std::string> methods;
  /// Annotated assignments directly in the body, in order.
  std::vector<PythonAnnotatedAttribute> attributes;
};

/// One `import` or `from ... import` statement.
struct PythonImport {
  bool is_from = false;  ///< `from m import ...` (including `from __future__ import ...`)
  /// `import`: unused (empty). `from`: the dotted module without leading dots, empty for `from . import x`.
  std::string module;
  std::uint32_t level = 0;  ///< number of leading dots of a relative `from` import
  /// `import a.b as c, d`: {"a.b", "d"} (never aliases). `from m import x as y, z`: {"x", "z"};
  /// a wildcard gives {"*"}.
  std::vector<std::string> names;
  std::uint32_t line = 0;
};

/// A parsed Python module. Lists are in the order a breadth-first walk of Python's own syntax
/// tree visits the definitions (statements nearer the top level first, source order among equals).
class PythonModule {
 public:
  /// Parses UTF-8 Python source. Never throws: a text that does not parse has `error()` set and
  /// empty lists. A leading byte-order mark is ignored.
  static PythonModule parse(std::string_view source);

  /// True when the text parsed without any error or missing node.
  bool ok() const { return !error_; }
  /// The first syntax error (line and reason) when the text does not parse.
  const std::optional<SyntaxError>& error() const { return error_; }
  /// "invalid syntax (line N: reason)" for a text that did not parse, else empty.
  std::string error_message() const;

  const std::vector<PythonClass>& classes() const { return classes_; }
  /// Plain and async function definitions (methods included).
  const std::vector<PythonFunction>& functions() const { return functions_; }
  const std::vector<PythonImport>& imports() const { return imports_; }

 private:
  std::optional<SyntaxError> error_;
  std::vector<PythonClass> classes_;
  std::vector<PythonFunction> functions_;
  std::vector<PythonImport> imports_;
};

}  // namespace orvane::syntax
