/*
 * Reads JavaScript, TypeScript or TSX source with tree-sitter. It collects static imports,
 * re-exports, require and dynamic imports, route-registration calls such as `app.get('/x',
 * handler)`, named classes, function declarations and function-valued variables, bindings of call
 * results, and the default export name. ScriptModule::parse visits every named node in one walk
 * and enters each one, so nested occurrences are recorded too. String arguments count only when
 * string_literal_text gets plain literal text from them. A syntax error is stored, but the walk
 * still runs.
 */
#include "syntax/script_syntax.h"

#include <array>

namespace orvane::syntax {
namespace {

// Any call whose property name is exactly one of these, with a literal first argument, is taken as
// a route call, whatever the object: `router.use('/x')` and `cache.get('k')` both qualify.
constexpr std::array<std::string_view, 7> kRouteVerbs = {"get",   "post", "put", "delete",
                                                         "patch", "all",  "use"};

Language language_of(ScriptDialect dialect) {
  switch (dialect) {
    case ScriptDialect::typescript:
      return Language::typescript;
    case ScriptDialect::tsx:
      return Language::tsx;
    case ScriptDialect::javascript:
      break;
  }
  // The javascript dialect, and any value not listed in the switch, map to the JavaScript grammar.
  return Language::javascript;
}

// Comments are removed before the first argument is chosen. `rest` receives the remaining
// arguments in order. The result is nullopt when there are no arguments, or only comments.
std::optional<Node> first_argument(const Node& call, std::vector<Node>* rest = nullptr) {
  auto arguments = call.child_by_field("arguments");
  if (!arguments) return std::nullopt;
  std::vector<Node> named = arguments->named_children();
  std::erase_if(named, [](const Node& n) { return n.type() == "comment"; });
  if (named.empty()) return std::nullopt;
  if (rest) rest->assign(named.begin() + 1, named.end());
  return named.front();
}

// `require('x')` and `import('x')`.
void read_call(const Node& call, std::vector<ScriptImport>& imports, std::vector<ScriptRouteCall>& routes) {
  auto function = call.child_by_field("function");
  if (!function) return;
  const std::string_view type = function->type();
  // `require('x')` gives Kind::require and `import('x')` gives dynamic_import. A non-literal
  // argument such as `require(name)` is dropped, and either call returns before the route checks.
  if ((type == "identifier" && function->text() == "require") || type == "import") {
    if (auto argument = first_argument(call))
      if (auto source = string_literal_text(*argument))
        imports.push_back(
            {type == "import" ? ScriptImport::Kind::dynamic_import : ScriptImport::Kind::require, *source,
             call.start().line});
    return;
  }
  if (type != "member_expression") return;
  auto object = function->child_by_field("object");
  auto property = function->child_by_field("property");
  if (!object || !property) return;
  const std::string_view verb = property->text();
  if (std::find(kRouteVerbs.begin(), kRouteVerbs.end(), verb) == kRouteVerbs.end()) return;
  std::vector<Node> rest;
  auto argument = first_argument(call, &rest);
  if (!argument) return;
  auto path = string_literal_text(*argument);
  if (!path) return;
  // The object text is kept as written, such as "app" or "this.router", and the remaining
  // arguments, such as middleware and handler, are kept as source text.
  ScriptRouteCall route{std::string(object->text()), std::string(verb), *path, {}, call.start().line};
  for (const Node& n : rest) route.arguments.emplace_back(n.text());
  routes.push_back(std::move(route));
}

// Removes spaces, tabs, CR and LF, so "module . exports" still matches and "express . Router"
// becomes "express.Router".
std::string without_spaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// The local name of `import name from '...'` (also `import name, { x } from`), else empty.
std::string default_import_name(const Node& statement) {
  // The default binding is the only identifier directly in the clause; `import * as ns` and
  // `import { x }` give an empty name.
  for (const Node& child : statement.named_children()) {
    if (child.type() != "import_clause") continue;
    for (const Node& part : child.named_children())
      if (part.type() == "identifier") return std::string(part.text());
  }
  return {};
}

// The line is the start of the class node. Abstract method signatures count as methods; fields and
// other members are skipped.
ScriptClass read_class(const Node& node) {
  ScriptClass cls;
  if (auto name = node.child_by_field("name")) cls.name = std::string(name->text());
  cls.line = node.start().line;
  if (auto body = node.child_by_field("body")) {
    for (const Node& member : body->named_children()) {
      if (member.type() != "method_definition" && member.type() != "abstract_method_signature") continue;
      if (auto name = member.child_by_field("name")) cls.methods.emplace_back(name->text());
    }
  }
  return cls;
}

}  // namespace

// Extensions are compared case-sensitively, so ".TS" gives nullopt.
std::optional<ScriptDialect> script_dialect_for(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".ts" || extension == ".mts" || extension == ".cts") return ScriptDialect::typescript;
  if (extension == ".tsx") return ScriptDialect::tsx;
  if (extension == ".js" || extension == ".jsx" || extension == ".mjs" || extension == ".cjs")
    return ScriptDialect::javascript;
  return std::nullopt;
}

// Quotes are stripped but escapes are not decoded. A template string is accepted only without
// `${…}`: `` `a` `` gives "a" and `` `a${b}` `` gives nullopt.
std::optional<std::string> string_literal_text(const Node& node) {
  if (node.type() == "string") {
    const std::string_view text = node.text();
    if (text.size() < 2) return std::nullopt;
    return std::string(text.substr(1, text.size() - 2));
  }
  if (node.type() == "template_string") {
    for (const Node& part : node.named_children())
      if (part.type() == "template_substitution") return std::nullopt;
    const std::string_view text = node.text();
    return std::string(text.substr(1, text.size() - 2));
  }
  return std::nullopt;
}

ScriptModule ScriptModule::parse(std::string_view source, ScriptDialect dialect) {
  ScriptModule module;
  const SyntaxTree tree = SyntaxTree::parse(language_of(dialect), std::string(source));
  module.error_ = tree.first_error();
  walk(tree.root(), [&](const Node& node, std::uint32_t) {
    if (!node.is_named()) return Walk::over;
    const std::string_view type = node.type();
    // A statement with a source is recorded as an import or re-export; only an import gets a
    // default name. `export default Name`, with no source, sets the default export instead.
    if (type == "import_statement" || type == "export_statement") {
      if (auto from = node.child_by_field("source")) {
        if (auto text = string_literal_text(*from))
          module.imports_.push_back(
              {type == "import_statement" ? ScriptImport::Kind::import : ScriptImport::Kind::export_from,
               *text, node.start().line, type == "import_statement" ? default_import_name(node) : ""});
      } else if (auto value = node.child_by_field("value"); value && value->type() == "identifier") {
        module.default_export_ = std::string(value->text());  // export default name
      }
    } else if (type == "assignment_expression") {
      auto left = node.child_by_field("left");
      auto right = node.child_by_field("right");
      // Both this assignment and `export default` overwrite default_export_, so the last one the
      // walk reaches wins.
      if (left && right && right->type() == "identifier" && without_spaces(left->text()) == "module.exports")
        module.default_export_ = std::string(right->text());
    } else if (type == "call_expression") {
      read_call(node, module.imports_, module.route_calls_);
    } else if (type == "class_declaration" || type == "abstract_class_declaration" || type == "class") {
      ScriptClass cls = read_class(node);
      // Anonymous class expressions have no name and are not recorded.
      if (!cls.name.empty()) module.classes_.push_back(std::move(cls));
    } else if (type == "function_declaration" || type == "generator_function_declaration") {
      if (auto name = node.child_by_field("name"))
        module.functions_.push_back({std::string(name->text()), node.start().line});
    } else if (type == "variable_declarator") {
      auto name = node.child_by_field("name");
      auto value = node.child_by_field("value");
      // An arrow or function expression assigned to a plain name is listed as a function at the
      // declarator's line.
      if (name && value && name->type() == "identifier" &&
          (value->type() == "arrow_function" || value->type() == "function_expression" ||
           value->type() == "function"))
        module.functions_.push_back({std::string(name->text()), node.start().line});
      // `const router = express.Router()` gives callee "express.Router" with no argument. `const m
      // = require('y')` gives callee "require" with argument "y", and the walk also records that
      // call as an import.
      if (name && value && name->type() == "identifier" && value->type() == "call_expression") {
        ScriptBinding binding{std::string(name->text()), {}, std::nullopt, node.start().line};
        if (auto function = value->child_by_field("function"))
          binding.callee = without_spaces(function->text());
        if (auto argument = first_argument(*value)) binding.argument = string_literal_text(*argument);
        module.bindings_.push_back(std::move(binding));
      }
    }
    return Walk::into;
  });
  return module;
}

}  // namespace orvane::syntax
