/*
 * Parses Python source with tree-sitter and, only when the text is free of errors, collects
 * classes, functions and imports in the order that a breadth-first walk of CPython's own syntax
 * tree would give. parse strips a UTF-8 byte-order mark, rejects any tree error, and then runs
 * statement_error to catch Python 2 statements and nesting that is too deep; any error leaves
 * every list empty. Collector then recurses through the statements and tags each definition with
 * the depth it would have in CPython's tree. breadth_first stable-sorts each list by that depth.
 */
#include "syntax/python_syntax.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvane::syntax {
namespace {

// Python 2 statements the grammar still accepts; Python 3 rejects them, so they count as errors.
bool is_python2_only(std::string_view type) { return type == "print_statement" || type == "exec_statement"; }

// Python's own tokenizer stops at this many nested indented blocks.
constexpr std::size_t kMaxIndentation = 100;

// The Python 2 statements and the nesting that Python 3 refuses, found in one walk over the
// statements (expressions are not searched).
std::optional<SyntaxError> statement_error(const Node& root) {
  std::optional<SyntaxError> error;
  // Once the walk leaves a block, its entry is popped, so the size of this stack is the number of
  // blocks that enclose the current node.
  std::vector<std::uint32_t> blocks;  // depths of the blocks around the current node
  walk(root, [&](const Node& node, std::uint32_t depth) {
    // The root is entered without touching the stack.
    if (depth == 0) return Walk::into;
    while (!blocks.empty() && blocks.back() >= depth) blocks.pop_back();
    if (!node.is_named()) return Walk::over;
    const std::string_view type = node.type();
    if (is_python2_only(type)) {
      error = SyntaxError{
          .position = node.start(),
          .message = "Python 2 " + std::string(type == "print_statement" ? "print" : "exec") + " statement"};
      return Walk::stop;
    }
    // These statement kinds hold no nested block to count, so their subtrees are not visited.
    // Because expression statements are skipped, a print written as a call inside an expression is
    // never examined.
    if (type == "expression_statement" || type == "comment" || type.ends_with("_import_statement") ||
        type == "import_statement" || type == "return_statement" || type == "string")
      return Walk::over;
    if (type == "block") {
      blocks.push_back(depth);
      // The 101st enclosing block triggers the error, which is positioned at the start of that
      // block.
      if (blocks.size() > kMaxIndentation) {
        error = SyntaxError{.position = node.start(), .message = "too many levels of indentation"};
        return Walk::stop;
      }
    }
    return Walk::into;
  });
  return error;
}

// A dotted name written with any spacing ("a . b") as Python's own tree holds it ("a.b").
std::string dotted(const Node& node) {
  // A node that is not a dotted_name is returned verbatim. For a dotted_name only the identifiers
  // are joined, so spacing and comments between the parts are dropped.
  if (node.type() != "dotted_name") return std::string(node.text());
  std::string out;
  for (const Node& part : node.named_children()) {
    if (part.type() != "identifier") continue;
    if (!out.empty()) out += '.';
    out += part.text();
  }
  return out;
}

// For `a.b as c` the original name "a.b" is returned, never the alias.
std::string imported_name(const Node& node) {
  if (node.type() == "aliased_import") {
    if (auto name = node.child_by_field("name")) return dotted(*name);
  }
  return dotted(node);
}

// Strips any number of wrapping parentheses that hold exactly one named child: "((X))" gives X.
Node unparenthesized(Node node) {
  while (node.type() == "parenthesized_expression" && node.named_child_count() == 1)
    node = node.named_child(0);
  return node;
}

// `X[Y]` with plain names; the grammar spells it as a generic type or as a subscript.
std::pair<std::string, std::string> plain_subscript(Node type) {
  // Both spellings reduce to the same pair. `List[Item]` and `(List)[(Item)]` give {"List",
  // "Item"}; `Dict[str, int]`, `List[Item,]`, `typing.List[Item]` and `List[Optional[X]]` give two
  // empty strings.
  if (type.type() == "type" && type.named_child_count() == 1) type = type.named_child(0);
  type = unparenthesized(type);
  if (type.type() == "generic_type" && type.named_child_count() == 2) {
    Node base = type.named_child(0), parameter = type.named_child(1);
    if (base.type() != "identifier" || parameter.type() != "type_parameter" ||
        parameter.named_child_count() != 1)
      return {};
    // `X[Y,]` is a tuple in Python's tree, not a name.
    for (std::uint32_t i = 0; i < parameter.child_count(); ++i) {
      if (parameter.child(i).type() == ",") return {};
    }
    Node inner = parameter.named_child(0);
    if (inner.type() == "type" && inner.named_child_count() == 1) inner = inner.named_child(0);
    inner = unparenthesized(inner);
    if (inner.type() != "identifier") return {};
    return {std::string(base.text()), std::string(inner.text())};
  }
  if (type.type() == "subscript") {
    auto value = type.child_by_field("value");
    // Two named children means the value and exactly one index expression.
    if (!value || value->type() != "identifier" || type.named_child_count() != 2) return {};
    for (std::uint32_t i = 0; i < type.child_count(); ++i) {
      if (type.child(i).type() == ",") return {};
    }
    Node inner = unparenthesized(type.named_child(1));
    if (inner.type() != "identifier") return {};
    return {std::string(value->text()), std::string(inner.text())};
  }
  return {};
}

bool is_async_definition(const Node& definition) {
  // An `async def` begins with an anonymous "async" token.
  return definition.child_count() > 0 && definition.child(0).type() == "async";
}

// `def f(a, /, b, c=1, *args, d)` gives {"b", "c"}: "/" discards a, and "*args" ends the scan.
// `def f(self, x: int, *, y)` gives {"self", "x"}. A parameter of any other type adds nothing and
// does not stop the scan.
std::vector<std::string> positional_parameters(const Node& parameters) {
  std::vector<std::string> names;
  for (const Node& parameter : parameters.named_children()) {
    std::string_view type = parameter.type();
    if (type == "positional_separator") {
      names.clear();  // everything before "/" is positional-only
    } else if (type == "keyword_separator" || type == "list_splat_pattern" ||
               type == "dictionary_splat_pattern") {
      break;
    } else if (type == "identifier") {
      names.emplace_back(parameter.text());
    } else if (type == "typed_parameter") {
      Node inner = parameter.named_child(0);
      // A typed parameter whose first child is a splat pattern ends the positional list, just as
      // the untyped splat does.
      if (inner.type() != "identifier") break;  // `*args: int` or `**kw: int`
      names.emplace_back(inner.text());
    } else if (type == "default_parameter" || type == "typed_default_parameter") {
      if (auto name = parameter.child_by_field("name")) names.emplace_back(name->text());
    }
  }
  return names;
}

// Collects definitions with the depth they have in Python's own tree, so that a stable sort by
// depth gives the breadth-first order of that tree: the two trees nest statements differently
// (elif chains, except handlers and match cases add a level there; decorators add none).
class Collector {
 public:
  // Each entry pairs a CPython depth with the item. Within one depth, entries are appended in
  // source order, and breadth_first relies on that.
  std::vector<std::pair<int, PythonClass>> classes;
  std::vector<std::pair<int, PythonFunction>> functions;
  std::vector<std::pair<int, PythonImport>> imports;

  void block(const Node& node, int depth) {
    // Statements of kinds that statement() does not list, such as assignments, add nothing.
    for (const Node& child : node.named_children()) statement(child, depth);
  }

  void statement(const Node& node, int depth) {
    std::string_view type = node.type();
    if (type == "decorated_definition") {
      // The definition keeps the decorated node's depth, since decorators add no level in
      // CPython's tree.
      if (auto definition = node.child_by_field("definition")) statement(*definition, depth);
    } else if (type == "class_definition") {
      class_definition(node, depth);
    } else if (type == "function_definition") {
      PythonFunction function{
          .name = field_text(node, "name"), .line = node.start().line, .is_async = is_async_definition(node)};
      if (auto parameters = node.child_by_field("parameters"))
        function.args = positional_parameters(*parameters);
      functions.emplace_back(depth, std::move(function));
      // The body is one level deeper, so nested functions and classes are collected there.
      if (auto body = node.child_by_field("body")) block(*body, depth + 1);
    } else if (type == "import_statement") {
      PythonImport import{.line = node.start().line};
      for (const Node& child : node.named_children()) {
        // Only the children in the "name" field are module names; an aliased child is reduced to
        // its original name.
        if (child.field_name() == "name") import.names.push_back(imported_name(child));
      }
      imports.emplace_back(depth, std::move(import));
    } else if (type == "import_from_statement" || type == "future_import_statement") {
      imports.emplace_back(depth, from_import(node, type == "future_import_statement"));
    } else if (type == "if_statement") {
      // Each elif is an `if` nested in the previous else branch. For `if a: … elif b: … elif c: …
      // else: …` the bodies sit at depth+1, depth+2, depth+3 and depth+3, since the final else
      // belongs to the last elif.
      int elifs = 0;
      for (std::uint32_t i = 0; i < node.named_child_count(); ++i) {
        Node child = node.named_child(i);
        if (child.type() == "block") {
          block(child, depth + 1);
        } else if (child.type() == "elif_clause") {
          ++elifs;  // each elif is an `if` inside the previous one's else branch
          clause_blocks(child, depth + 1 + elifs);
        } else if (child.type() == "else_clause") {
          clause_blocks(child, depth + 1 + elifs);
        }
      }
    } else if (type == "try_statement") {
      // A handler body sits one level below the ExceptHandler node, so it is at depth+2; the try
      // body, else and finally sit at depth+1.
      for (const Node& child : node.named_children()) {
        std::string_view kind = child.type();
        if (kind == "block")
          block(child, depth + 1);
        else if (kind == "except_clause" || kind == "except_group_clause")
          clause_blocks(child, depth + 2);
        else if (kind == "else_clause" || kind == "finally_clause")
          clause_blocks(child, depth + 1);
      }
    } else if (type == "match_statement") {
      for (const Node& child : node.named_children()) {
        if (child.type() != "block") continue;
        for (const Node& arm : child.named_children()) {
          // Each case body sits under a match_case node, which puts it at depth+2.
          if (arm.type() == "case_clause") clause_blocks(arm, depth + 2);
        }
      }
    } else if (type == "for_statement" || type == "while_statement" || type == "with_statement") {
      // Loop and with bodies, and a loop's else, sit at depth+1. Any other statement kind is not
      // searched.
      for (const Node& child : node.named_children()) {
        if (child.type() == "block")
          block(child, depth + 1);
        else if (child.type() == "else_clause")
          clause_blocks(child, depth + 1);
      }
    }
  }

 private:
  static std::string field_text(const Node& node, std::string_view field) {
    auto child = node.child_by_field(field);
    // A missing field gives an empty string.
    return child ? std::string(child->text()) : std::string();
  }

  void clause_blocks(const Node& clause, int depth) {
    for (const Node& child : clause.named_children()) {
      if (child.type() == "block") block(child, depth);
    }
  }

  // Methods and attributes come only from direct body members. Async methods are left out of
  // `methods`, but the block call below still lists them as functions. Nested definitions are
  // collected at depth+1.
  void class_definition(const Node& node, int depth) {
    PythonClass cls{.name = field_text(node, "name"), .line = node.start().line};
    auto body = node.child_by_field("body");
    if (body) {
      for (const Node& member : body->named_children()) {
        Node definition = member;
        if (member.type() == "decorated_definition") {
          if (auto inner = member.child_by_field("definition")) definition = *inner;
        }
        if (definition.type() == "function_definition" && !is_async_definition(definition)) {
          cls.methods.push_back(field_text(definition, "name"));
        } else if (member.type() == "expression_statement" && member.named_child_count() == 1) {
          Node assignment = member.named_child(0);
          auto annotation = assignment.child_by_field("type");
          if (assignment.type() != "assignment" || !annotation) continue;
          PythonAnnotatedAttribute attribute{.line = member.start().line};
          if (auto left = assignment.child_by_field("left")) {
            Node target = unparenthesized(*left);
            if (target.type() == "identifier") attribute.target = std::string(target.text());
          }
          std::tie(attribute.subscript_base, attribute.subscript_argument) = plain_subscript(*annotation);
          cls.attributes.push_back(std::move(attribute));
        }
      }
    }
    classes.emplace_back(depth, std::move(cls));
    if (body) block(*body, depth + 1);
  }

  static PythonImport from_import(const Node& node, bool future) {
    PythonImport import{.is_from = true, .line = node.start().line};
    // A future import carries no module_name field, so the module is set here.
    if (future) import.module = "__future__";
    for (std::uint32_t i = 0; i < node.named_child_count(); ++i) {
      Node child = node.named_child(i);
      std::string_view field = child.field_name();
      if (field == "module_name") {
        if (child.type() == "relative_import") {
          for (const Node& part : child.named_children()) {
            if (part.type() == "import_prefix") {
              std::string_view dots = part.text();
              import.level = static_cast<std::uint32_t>(std::count(dots.begin(), dots.end(), '.'));
            } else if (part.type() == "dotted_name") {
              import.module = dotted(part);
            }
          }
        } else {
          import.module = dotted(child);
        }
      } else if (field == "name") {
        import.names.push_back(imported_name(child));
      } else if (child.type() == "wildcard_import") {
        import.names.emplace_back("*");
      }
    }
    return import;
  }
};

// The sort is stable, so items keep source order within a depth. Collected as a(1), inner(2),
// b(1), the list comes out as a, b, inner.
template <typename T>
std::vector<T> breadth_first(std::vector<std::pair<int, T>> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> out;
  out.reserve(items.size());
  for (auto& item : items) out.push_back(std::move(item.second));
  return out;
}

}  // namespace

PythonModule PythonModule::parse(std::string_view source) {
  // The three bytes are the UTF-8 byte-order mark that the header says is ignored.
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  SyntaxTree tree = SyntaxTree::parse(Language::python, std::string(source));
  PythonModule module;
  // Returning here leaves every list empty.
  if (auto error = tree.first_error()) {
    module.error_ = std::move(error);
    return module;
  }
  Node root = tree.root();
  if (auto error = statement_error(root)) {
    module.error_ = std::move(error);
    return module;
  }
  Collector collector;
  // Top-level statements are at depth 1.
  collector.block(root, 1);
  module.classes_ = breadth_first(std::move(collector.classes));
  module.functions_ = breadth_first(std::move(collector.functions));
  module.imports_ = breadth_first(std::move(collector.imports));
  return module;
}

std::string PythonModule::error_message() const {
  if (!error_) return {};
  // A stored print error gives "invalid syntax (line N: Python 2 print statement)", with N taken
  // unchanged from the error position.
  return "invalid syntax (line " + std::to_string(error_->position.line) + ": " + error_->message + ")";
}

}  // namespace orvane::syntax
