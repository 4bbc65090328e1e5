/*
 * Extracts from a tree-sitter Java tree the package, the imports, each type declaration with its
 * annotations and methods, and the Spring HTTP routes derived from them. JavaUnit::parse walks the
 * tree once. It records package and import declarations without entering them, and it enters every
 * class, interface, enum or record, so nested types are also listed, after their enclosing type.
 * Annotations are reduced to a simple name, paths and HTTP methods, and routes() works only on
 * those stored values. A syntax error is kept, but extraction still runs on the recovered tree.
 */
#include "syntax/java_syntax.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace orvane::syntax {
namespace {

// Keeps the text after the last dot: "org.x.GetMapping" gives "GetMapping" and
// "RequestMethod.POST" gives "POST"; text without a dot is returned whole.
std::string simple_name(std::string_view dotted) {
  const auto dot = dotted.rfind('.');
  return std::string(dot == std::string_view::npos ? dotted : dotted.substr(dot + 1));
}

// Only an ordinary string literal yields a value. Text blocks, constants and concatenations give
// nullopt, so such paths are skipped. Escapes are not decoded, so the text between the quotes is
// returned as written.
std::optional<std::string> java_string(const Node& node) {
  if (node.type() != "string_literal") return std::nullopt;
  const std::string_view text = node.text();
  if (text.size() < 2 || text.starts_with("\"\"\"")) return std::nullopt;
  return std::string(text.substr(1, text.size() - 2));
}

// Visits the leaves of one element value, a value or a `{...}` list of values, in order. Lists
// nest without bound in hostile input, so the walk keeps its own stack instead of recursing.
template <typename Visit>
void each_element_value(const Node& value, Visit visit) {
  std::vector<Node> pending{value};
  while (!pending.empty()) {
    const Node node = pending.back();
    pending.pop_back();
    if (node.type() == "element_value_array_initializer") {
      const std::vector<Node> items = node.named_children();
      // Pushed in reverse so the first item is popped first, which keeps source order: `{"/a",
      // {"/b"}, "/c"}` visits /a, /b, /c.
      pending.insert(pending.end(), items.rbegin(), items.rend());
    } else {
      visit(node);
    }
  }
}

// The string values of one element value: a literal or a `{...}` list of them.
void strings_of(const Node& value, std::vector<std::string>& out) {
  each_element_value(value, [&](const Node& leaf) {
    if (auto s = java_string(leaf)) out.push_back(std::move(*s));
  });
}

// `RequestMethod.POST` (or a list of them) as "POST".
void methods_of(const Node& value, std::vector<std::string>& out) {
  each_element_value(value, [&](const Node& leaf) {
    if (leaf.type() == "field_access" || leaf.type() == "identifier") out.push_back(simple_name(leaf.text()));
  });
}

// A bare argument, as in @GetMapping("/x") or @GetMapping({"/a", "/b"}), is read as paths. Among
// named pairs only the keys value, path and method are read; any other key is ignored. A marker
// annotation has no arguments, so it returns with its name only.
JavaAnnotation read_annotation(const Node& node) {
  JavaAnnotation a;
  if (auto name = node.child_by_field("name")) a.name = simple_name(name->text());
  auto arguments = node.child_by_field("arguments");
  if (!arguments) return a;
  for (const Node& argument : arguments->named_children()) {
    if (argument.type() != "element_value_pair") {
      strings_of(argument, a.paths);
      continue;
    }
    auto key = argument.child_by_field("key");
    auto value = argument.child_by_field("value");
    // Error recovery can leave a pair without a key or a value, and such a pair is skipped.
    if (!key || !value) continue;
    if (key->text() == "value" || key->text() == "path")
      strings_of(*value, a.paths);
    else if (key->text() == "method")
      methods_of(*value, a.http_methods);
  }
  return a;
}

// Only annotations inside the declaration's modifiers are read, in source order; annotations on
// parameters or in the body are not collected.
std::vector<JavaAnnotation> annotations_of(const Node& declaration) {
  std::vector<JavaAnnotation> out;
  for (const Node& child : declaration.named_children()) {
    if (child.type() != "modifiers") continue;
    for (const Node& m : child.named_children())
      if (m.type() == "annotation" || m.type() == "marker_annotation") out.push_back(read_annotation(m));
  }
  return out;
}

// Returns the first match by simple name, as a pointer into `list` that stays valid only while
// `list` is unchanged.
const JavaAnnotation* find_annotation(const std::vector<JavaAnnotation>& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const JavaAnnotation& a) { return a.name == name; });
  return it == list.end() ? nullptr : &*it;
}

// Shortcut annotations that each fix one verb. @RequestMapping is handled separately in routes(),
// because it takes its verbs from its method argument.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kMappings = {{
    {"GetMapping", "GET"},
    {"PostMapping", "POST"},
    {"PutMapping", "PUT"},
    {"DeleteMapping", "DELETE"},
    {"PatchMapping", "PATCH"},
}};

// An empty result tells parse that the node is not a type declaration, so the walk keeps
// descending without recording it.
std::string_view kind_of(std::string_view type) {
  if (type == "class_declaration") return "class";
  if (type == "interface_declaration") return "interface";
  if (type == "enum_declaration") return "enum";
  if (type == "record_declaration") return "record";
  return {};
}

}  // namespace

// Every leading and trailing slash is trimmed from both parts before they are joined: "/api/" and
// "users/" give "/api/users", "" and "/x" give "/x", and "/" and "" give "/". Slashes inside a
// part, such as "a//b", are kept.
std::string join_spring_path(std::string_view prefix, std::string_view path) {
  auto trimmed = [](std::string_view part) {
    while (!part.empty() && part.front() == '/') part.remove_prefix(1);
    while (!part.empty() && part.back() == '/') part.remove_suffix(1);
    return part;
  };
  const std::string_view a = trimmed(prefix), b = trimmed(path);
  std::string out = "/" + std::string(a);
  if (!b.empty()) out += (a.empty() ? "" : "/") + std::string(b);
  return out;
}

JavaUnit JavaUnit::parse(std::string_view source) {
  JavaUnit unit;
  const SyntaxTree tree = SyntaxTree::parse(Language::java, std::string(source));
  unit.error_ = tree.first_error();
  walk(tree.root(), [&](const Node& node, std::uint32_t) {
    // Anonymous tokens are skipped together with their children.
    if (!node.is_named()) return Walk::over;
    const std::string_view type = node.type();
    if (type == "package_declaration") {
      // When several qualify, the last scoped_identifier or identifier child is the one that
      // stays.
      for (const Node& child : node.named_children())
        if (child.type() == "scoped_identifier" || child.type() == "identifier") unit.package_ = child.text();
      return Walk::over;
    }
    if (type == "import_declaration") {
      // The name is filled from the children in order, so the asterisk suffix follows the name:
      // `import static a.b.*;` gives "a.b.*" with is_static set.
      JavaImport import{{}, false, node.start().line};
      for (const Node& child : node.children()) {
        if (child.type() == "static") import.is_static = true;
        if (child.type() == "scoped_identifier" || child.type() == "identifier") import.name = child.text();
        if (child.type() == "asterisk") import.name += ".*";
      }
      unit.imports_.push_back(std::move(import));
      return Walk::over;
    }
    const std::string_view kind = kind_of(type);
    // Any other node is entered, so declarations nested anywhere below it are still found.
    if (kind.empty()) return Walk::into;
    JavaClass cls;
    cls.kind = kind;
    // The start of the declaration is the fallback; it is replaced by the line of the name when
    // there is one.
    cls.line = node.start().line;
    if (auto name = node.child_by_field("name")) {
      cls.name = name->text();
      cls.line = name->start().line;
    }
    cls.annotations = annotations_of(node);
    if (auto body = node.child_by_field("body")) {
      std::vector<Node> members = body->named_children();
      // An enum keeps its methods in a nested declarations block.
      for (const Node& m : body->named_children())
        if (m.type() == "enum_body_declarations")
          for (const Node& inner : m.named_children()) members.push_back(inner);
      for (const Node& member : members) {
        // Only method declarations are kept, so constructors and enum constants are not listed.
        if (member.type() != "method_declaration") continue;
        JavaMethod method;
        method.line = member.start().line;
        if (auto name = member.child_by_field("name")) {
          method.name = name->text();
          method.line = name->start().line;  // annotations above it not included
        }
        method.annotations = annotations_of(member);
        cls.methods.push_back(std::move(method));
      }
    }
    unit.classes_.push_back(std::move(cls));
    // Nested types get their own entries after this one. Their methods are not added to the outer
    // type, because only direct body members were read above.
    return Walk::into;  // nested classes
  });
  return unit;
}

std::vector<JavaRoute> JavaUnit::routes() const {
  std::vector<JavaRoute> out;
  for (const JavaClass& cls : classes_) {
    // Only the type's own annotations are checked; @RequestMapping alone is enough to qualify the
    // type, even without @Controller.
    const JavaAnnotation* base = find_annotation(cls.annotations, "RequestMapping");
    if (!base && !find_annotation(cls.annotations, "RestController") &&
        !find_annotation(cls.annotations, "Controller"))
      continue;
    // A single empty prefix lets method paths still produce routes when the class has no
    // @RequestMapping path.
    std::vector<std::string> prefixes =
        base && !base->paths.empty() ? base->paths : std::vector<std::string>{""};
    for (const JavaMethod& method : cls.methods) {
      for (const JavaAnnotation& a : method.annotations) {
        std::vector<std::string> verbs;
        // A shortcut sets one verb. @RequestMapping takes its listed methods, or "ANY" when it
        // lists none. Any other annotation leaves verbs empty and is skipped.
        for (const auto& [name, verb] : kMappings)
          if (a.name == name) verbs = {std::string(verb)};
        if (a.name == "RequestMapping")
          verbs = a.http_methods.empty() ? std::vector<std::string>{"ANY"} : a.http_methods;
        if (verbs.empty()) continue;
        const std::vector<std::string> paths = a.paths.empty() ? std::vector<std::string>{""} : a.paths;
        // Cross product of the prefixes, paths and verbs. Class prefixes {"/a", "/b"} with a
        // method mapping path "/x" and method {GET, POST} give GET /a/x, POST /a/x, GET /b/x and
        // POST /b/x. Each route carries the line of the method's name.
        for (const std::string& prefix : prefixes)
          for (const std::string& path : paths)
            for (const std::string& verb : verbs)
              out.push_back({verb, join_spring_path(prefix, path), cls.name, method.name, method.line});
      }
    }
  }
  return out;
}

}  // namespace orvane::syntax
