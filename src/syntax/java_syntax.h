#pragma once
/// The parts of a Java compilation unit that the decomposition analyzers read: package, imports,
/// classes with their annotations and methods, and the HTTP routes of Spring controllers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/tree.h"

namespace orvane::syntax {

/// An annotation (`@GetMapping("/x")`), with the paths and request methods it names.
struct JavaAnnotation {
  std::string name;                       ///< simple name: "GetMapping" for `@org.x.GetMapping` too
  std::vector<std::string> paths;         ///< the bare value, or `value =` / `path =`, one or a list
  std::vector<std::string> http_methods;  ///< `method = RequestMethod.POST` (or a list): "POST"
};

struct JavaMethod {
  std::string name;
  std::uint32_t line = 0;  ///< line of its name, annotations not included
  std::vector<JavaAnnotation> annotations;
};

/// A class, interface, enum or record, nested ones included (named by their simple name).
struct JavaClass {
  std::string name;
  std::string kind;        ///< "class", "interface", "enum" or "record"
  std::uint32_t line = 0;  ///< line of its name
  std::vector<JavaAnnotation> annotations;
  std::vector<JavaMethod> methods;
};

struct JavaImport {
  std::string name;  ///< "org.springframework.web.bind.annotation.GetMapping", "java.util.*"
  bool is_static = false;
  std::uint32_t line = 0;
};

/// One Spring handler: the class-level @RequestMapping prefix joined to the method's mapping.
struct JavaRoute {
  std::string method;  ///< "GET", "POST", ...; "ANY" for a @RequestMapping that names no method
  std::string path;    ///< always begins with "/"
  std::string class_name;
  std::string handler;
  std::uint32_t line = 0;
};

/// A parsed compilation unit. Lists are in source order; the grammar recovers from errors, so a
/// text with a syntax error still gives what its readable parts hold, with `error()` set.
class JavaUnit {
 public:
  /// Parses UTF-8 source. Never throws.
  static JavaUnit parse(std::string_view source);

  bool ok() const { return !error_; }
  const std::optional<SyntaxError>& error() const { return error_; }

  const std::string& package() const { return package_; }  ///< empty for the default package
  const std::vector<JavaImport>& imports() const { return imports_; }
  const std::vector<JavaClass>& classes() const { return classes_; }

  /// Routes of the classes annotated @RestController, @Controller or @RequestMapping: every
  /// class prefix with every path of every mapping method (@GetMapping, @PostMapping,
  /// @PutMapping, @DeleteMapping, @PatchMapping, @RequestMapping).
  std::vector<JavaRoute> routes() const;

 private:
  std::optional<SyntaxError> error_;
  std::string package_;
  std::vector<JavaImport> imports_;
  std::vector<JavaClass> classes_;
};

/// Joins a class prefix and a method path the way Spring does: one "/" between non-empty parts,
/// a leading "/", and "/" alone when both are empty.
std::string join_spring_path(std::string_view prefix, std::string_view path);

}  // namespace orvane::syntax
