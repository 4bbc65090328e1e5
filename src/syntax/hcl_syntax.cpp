/*
 * Parses HCL text into a body of arguments and blocks, or into the first syntax error found.
 * parse_hcl parses with the tree-sitter grammar, throws when nesting is too deep, rewrites
 * exponents the grammar cannot read and reparses until nothing changes. It then asks GrammarErrors
 * for the grammar's own first error. Only when there is none does LineRules run: it fills the body
 * and checks the line-break and other rules the grammar lacks. LineRules records just the earliest
 * failure and keeps filling the body, so parse_hcl empties the body whenever that check fails.
 */
#include "syntax/hcl_syntax.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

namespace orvane::syntax {
namespace {

// Compares line first, then column. Equal positions are not before each other, so fail() keeps the
// first of two failures reported at one spot.
bool before(const Position& a, const Position& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// The grammar's names for tokens, as a user would write them.
std::string token_text(std::string_view type) {
  // Built once. A type missing from the map is shown under its grammar name, so a missing "="
  // token reads as "=".
  static const std::map<std::string_view, std::string_view> names{{"block_start", "{"},
                                                                  {"block_end", "}"},
                                                                  {"object_start", "{"},
                                                                  {"object_end", "}"},
                                                                  {"tuple_start", "["},
                                                                  {"tuple_end", "]"},
                                                                  {"quoted_template_start", "\""},
                                                                  {"quoted_template_end", "\""},
                                                                  {"template_interpolation_start", "${"},
                                                                  {"template_interpolation_end", "}"},
                                                                  {"template_directive_start", "%{"},
                                                                  {"template_directive_end", "}"},
                                                                  {"identifier", "name"},
                                                                  {"expression", "expression"}};
  const auto it = names.find(type);
  return std::string(it == names.end() ? type : it->second);
}

// Names the construct that a missing closing token should have closed, for missing()'s message. An
// empty result means the construct is not one the message names, and missing() then reports only
// the token.
std::string_view what_is_open(std::string_view parent_type) {
  if (parent_type == "block") return "block";
  if (parent_type == "tuple" || parent_type == "for_tuple_expr") return "list";
  if (parent_type == "object" || parent_type == "for_object_expr") return "object";
  if (parent_type == "function_call") return "function call";
  if (parent_type == "string_lit" || parent_type == "quoted_template") return "string";
  if (parent_type == "template_interpolation") return "interpolation";
  return "";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters that can start some HCL token; anything else can never appear outside strings.
bool can_start_token(unsigned char c) {
  // Bytes at 0x80 and above pass, so a multibyte UTF-8 character is reported as an unexpected word
  // rather than as an invalid character holding one of its bytes.
  return std::isalnum(c) || c >= 0x80 ||
         std::string_view("_{}[]()=,.:?!<>+-*/%&|\"#$").find(static_cast<char>(c)) != std::string_view::npos;
}

// Walks every byte before `offset`, stopping at the end of the source. A newline starts the next
// line at column 1, and any other byte adds one column. A two-byte character therefore takes two
// columns.
Position position_at(const std::string& source, std::size_t offset) {
  Position p;
  for (std::size_t i = 0; i < offset && i < source.size(); ++i) {
    if (source[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else {
      ++p.column;
    }
  }
  return p;
}

// Whitespace is skipped first, so a stray "}" after a line break is reported at the "}" and not at
// the break. A word is shown whole, up to 40 bytes of letters, digits, "_", "-" or high bytes, as
// in "unexpected 'foo-bar'". Any other token is shown as its first byte.
HclError unexpected_at(const std::string& source, std::size_t offset) {
  std::size_t i = offset;
  while (i < source.size() && is_space(source[i])) ++i;
  const Position where = position_at(source, i);
  if (i >= source.size()) return {where, "unexpected end of file"};
  if (source.compare(i, 2, "/*") == 0 || (i > 0 && source.compare(i - 1, 2, "/*") == 0)) {
    return {position_at(source, source[i] == '/' ? i : i - 1), "unterminated comment"};
  }
  const auto c = static_cast<unsigned char>(source[i]);
  if (!can_start_token(c)) return {where, std::string("invalid character '") + source[i] + "'"};
  std::size_t end = i + 1;
  if (std::isalnum(c) || c == '_' || c >= 0x80) {
    while (end < source.size() && end - i < 40 &&
           (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_' ||
            source[end] == '-' || static_cast<unsigned char>(source[end]) >= 0x80)) {
      ++end;
    }
  }
  return {where, "unexpected '" + source.substr(i, end - i) + "'"};
}

// The grammar's own verdict: the first node it could not place or had to invent, turned into a
// message that points where the user has to look.
class GrammarErrors {
 public:
  // Keeps the tree's source so that byte offsets can be turned into positions and into the text
  // they point at.
  explicit GrammarErrors(const SyntaxTree& tree) : source_(tree.source()) {}

  // Only the first child that carries an error can hold the first error, so this follows one
  // path down the tree.
  std::optional<HclError> first(Node node) const {
    // A subtree with no error flag anywhere has nothing to report.
    if (!node.has_error()) return std::nullopt;
    for (;;) {
      if (node.is_missing()) return missing(node);
      if (node.is_error()) return error_node(node);
      std::optional<Node> next;
      for (const Node& child : node.children()) {
        if (child.has_error()) {
          next = child;
          break;
        }
      }
      // The node is flagged, but none of its children carries an error. The trouble lies in the
      // node itself, so the token at its start is reported.
      if (!next) return unexpected_at(source_, node.start_byte());
      node = *next;
    }
  }

 private:
  // Reports a token the parser invented. For example, a missing "}" of a block sits in a
  // "block_end" rule; the parent steps up to the block, and the message is "unclosed block:
  // missing '}'" at the block's start, where the user has to look.
  HclError missing(const Node& node) const {
    auto parent = node.parent();
    // Closing tokens sit in their own rule ("block_end"); the construct they close is one up.
    if (parent && parent->type().ends_with("_end") && parent->type() != "template_if_end")
      parent = parent->parent();
    const std::string_view parent_type = parent ? parent->type() : "";
    if (node.type() == "heredoc_identifier" && parent) {
      // Uses the parent's second child's text as the marker, or empty when the parent has only one
      // child.
      const std::string marker = parent->child_count() > 1 ? std::string(parent->child(1).text()) : "";
      return {parent->start(), "unterminated heredoc: no closing '" + marker + "' line"};
    }
    const std::string_view open = what_is_open(parent_type);
    if (!open.empty() && parent) {
      return {parent->start(),
              "unclosed " + std::string(open) + ": missing '" + token_text(node.type()) + "'"};
    }
    return {node.start(), "missing '" + token_text(node.type()) + "'"};
  }

  // An error node holds what the parser read before it gave up; the trouble starts right after
  // the last thing it could read, or at the node itself when it is nothing but stray text.
  HclError error_node(const Node& node) const {
    // Finds the last child that covers text and is not a comment. Zero-length children are tokens
    // the parser invented, not text it read.
    std::optional<Node> last;
    for (const Node& child : node.children()) {
      if (child.end_byte() > child.start_byte() && child.type() != "comment") last = child;
    }
    if (!last) return unexpected_at(source_, node.start_byte());
    const std::string_view type = last->type();
    if (type == "quoted_template_start") return {last->start(), "unterminated string"};
    if (type == "template_if_intro")
      return {last->start(), "unclosed template directive: missing '%{endif}'"};
    if (type == "template_for_start")
      return {last->start(), "unclosed template directive: missing '%{endfor}'"};
    if (type == "template_interpolation_start") return {last->start(), "unclosed interpolation: missing '}'"};
    if (type == "heredoc_identifier" || type == "heredoc_start") {
      return {last->start(), "unterminated heredoc"};
    }
    // Skips the whitespace after the last readable child. The first byte past it, still inside the
    // node, is where reading stopped.
    std::size_t gap = last->end_byte();
    while (gap < node.end_byte() && is_space(source_[gap])) ++gap;
    if (gap < node.end_byte()) return unexpected_at(source_, gap);
    // Only whitespace follows the last readable child inside the node, so the node's start is
    // reported instead.
    return unexpected_at(source_, node.start_byte());
  }

  const std::string& source_;
};

// Comments are dropped so that the line rules and literal_of() see only the real items.
std::vector<Node> named_items(const Node& node) {
  std::vector<Node> items;
  for (const Node& child : node.named_children()) {
    if (child.type() != "comment") items.push_back(child);
  }
  return items;
}

std::optional<Node> child_of_type(const Node& node, std::string_view type) {
  for (const Node& child : node.children()) {
    if (child.type() == type) return child;
  }
  return std::nullopt;
}

// Encodes `cp` as one to four UTF-8 bytes. For example, 0xE9 gives 0xC3 (0xC0 | 233 >> 6) and then
// 0xA9 (0x80 | 233 & 0x3F).
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The value of a quoted label: HCL's escapes decoded ($${ and %%{ included).
std::string decode_string(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // A doubled "$${" or "%%{" yields its single form. For "$${x}", "${" is appended, i moves to
    // the "{" and the loop's ++i continues at "x", so the result is "${x}".
    if ((c == '$' || c == '%') && raw.substr(i + 1, 2) == std::string{c, '{'}) {
      out += c;
      out += '{';
      i += 2;
    } else if (c == '\\' && i + 1 < raw.size()) {
      const char e = raw[++i];
      const std::size_t digits = e == 'u' ? 4 : e == 'U' ? 8 : 0;
      if (digits && i + digits < raw.size()) {
        append_utf8(
            out, static_cast<std::uint32_t>(std::stoul(std::string(raw.substr(i + 1, digits)), nullptr, 16)));
        i += digits;
      } else {
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      }
    } else {
      out += c;
    }
  }
  return out;
}

bool has_template_sequence(std::string_view raw) {
  // Returns true for an unescaped "${" or "%{". "a${b}" gives true and "$${a}" gives false: the
  // doubled form moves i onto its "{", and the loop's ++i moves past it.
  for (std::size_t i = 0; i + 1 < raw.size(); ++i) {
    if ((raw[i] == '$' || raw[i] == '%') && raw[i + 1] == raw[i] && i + 2 < raw.size() && raw[i + 2] == '{') {
      i += 2;  // an escaped "$${" or "%%{"
    } else if ((raw[i] == '$' || raw[i] == '%') && raw[i + 1] == '{') {
      return true;
    }
  }
  return false;
}

// The value of an expression of literals, or nullopt. Nesting is bounded by the parser's own
// limit (max_hcl_nesting), so the recursion stays shallow.
std::optional<Json> literal_of(const Node& expression) {
  // "expression", "literal_value" and "collection_value" are wrappers, unwrapped when they hold
  // exactly one item; more or fewer items make no literal.
  std::vector<Node> parts = named_items(expression);
  if (expression.type() == "expression") {
    if (parts.size() != 1) return std::nullopt;
    return literal_of(parts[0]);
  }
  const std::string_view type = expression.type();
  if (type == "literal_value" || type == "collection_value")
    return parts.size() == 1 ? literal_of(parts[0]) : std::nullopt;
  if (type == "bool_lit") return Json(expression.text() == "true");
  if (type == "null_lit") return Json(nullptr);
  if (type == "numeric_lit") {
    const std::string text(expression.text());
    // Integers go through stoll. Text with ".", "e" or "E", or an integer that stoll rejects as
    // out of range, falls through to strtod and becomes a double.
    if (text.find_first_of(".eE") == std::string::npos) {
      try {
        return Json(std::stoll(text));
      } catch (const std::exception&) {
      }
    }
    return Json(std::strtod(text.c_str(), nullptr));
  }
  if (type == "string_lit") {
    // An empty string "" has no template_literal child, so raw is empty and the value is "". Any
    // child besides the literal and its quotes, such as an interpolation, means the value is only
    // known later.
    const auto literal = child_of_type(expression, "template_literal");
    const std::string_view raw = literal ? literal->text() : std::string_view();
    for (const Node& part : expression.named_children())
      if (part.type() != "template_literal" && part.type() != "quoted_template_start" &&
          part.type() != "quoted_template_end")
        return std::nullopt;
    if (has_template_sequence(raw)) return std::nullopt;
    return Json(decode_string(raw));
  }
  if (type == "tuple") {
    Json list = Json::array();
    for (const Node& item : parts) {
      // Only "expression" children are elements. A single element that is not a literal makes the
      // whole tuple non-literal.
      if (item.type() != "expression") continue;
      auto value = literal_of(item);
      if (!value) return std::nullopt;
      list.push_back(std::move(*value));
    }
    return list;
  }
  if (type == "object") {
    Json map = Json::object();
    for (const Node& item : parts) {
      if (item.type() != "object_elem") continue;
      // A key whose literal value is a string is used as decoded. Otherwise its text names the
      // key, unless it holds a space, ".", bracket, parenthesis or quote: `(var.k) = 1` makes the
      // object non-literal. A repeated key keeps its later value.
      const auto key = item.child_by_field("key");
      const auto val = item.child_by_field("val");
      if (!key || !val) return std::nullopt;
      std::optional<Json> name = literal_of(*key);
      std::string key_text;
      if (name && name->is_string()) {
        key_text = name->get<std::string>();
      } else {
        // A bare identifier key (`Name = ...`) names itself.
        const std::string_view text = key->text();
        if (text.empty() || text.find_first_of(" .([{\"") != std::string_view::npos) return std::nullopt;
        key_text = std::string(text);
      }
      auto value = literal_of(*val);
      if (!value) return std::nullopt;
      map[key_text] = std::move(*value);
    }
    return map;
  }
  return std::nullopt;
}

// The rules the grammar leaves out: HCL ends every argument and block at a line break, keeps a
// block header and its "{" on one line, allows one argument in a one-line block, separates object
// items by commas or line breaks, rejects a second definition of an argument, and has neither
// hexadecimal numbers nor "::" outside provider function names.
class LineRules {
 public:
  explicit LineRules(const SyntaxTree& tree) : tree_(tree) {}

  // Checks the top-level body item by item, then walks the whole tree for the expression rules.
  // Because of this two-pass order, fail() keeps the earliest position rather than the first call.
  std::optional<HclError> check(HclBody& out) {
    const Node root = tree_.root();
    for (const Node& child : named_items(root)) {
      if (child.type() == "object")
        fail(child.start(), "expected an argument or block definition, found '{'");
      if (child.type() == "body") body(child, out);
    }
    walk_expressions(root);
    return error_;
  }

 private:
  void fail(Position where, std::string message) {
    // Replaces the recorded error only with one strictly earlier in the text, so the result is the
    // first failure in source order among all that were found.
    if (!error_ || before(where, error_->position)) error_ = HclError{where, std::move(message)};
  }

  void body(const Node& node, HclBody& out) {
    // Maps each argument name to the line of its first definition. A new map is made for each
    // body, so the same name in a nested block is not a repeat.
    std::map<std::string, std::uint32_t> defined;
    std::optional<Node> previous;
    for (const Node& item : named_items(node)) {
      // `a = 1 b = 2` on one line fails at `b`, because `b` starts on the line where `a` ends.
      if (previous && item.start().line <= previous->end().line) {
        fail(item.start(), std::string("expected a line break after the previous ") +
                               (previous->type() == "block" ? "block" : "argument"));
      }
      previous = item;
      if (item.type() == "attribute") {
        const Node name = item.child(0);
        HclAttribute attribute{std::string(name.text()), name.start().line, {}, std::nullopt};
        if (const auto expression = child_of_type(item, "expression")) {
          attribute.expression = std::string(expression->text());
          attribute.value = literal_of(*expression);
        }
        const auto [it, inserted] = defined.emplace(attribute.name, attribute.line);
        if (!inserted) {
          fail(name.start(),
               "argument '" + attribute.name + "' was already defined on line " + std::to_string(it->second));
        }
        one_line(item);
        out.attributes.push_back(std::move(attribute));
      } else if (item.type() == "block") {
        out.blocks.push_back(block(item));
      }
    }
  }

  HclBlock block(const Node& node) {
    HclBlock out;
    out.line = node.start().line;
    const auto open = child_of_type(node, "block_start");
    const auto close = child_of_type(node, "block_end");
    const auto inner = child_of_type(node, "body");
    // The header is every child before "{". An identifier at index 0 is the block type; later
    // identifiers and quoted strings become labels.
    const std::vector<Node> parts = node.children();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Node& part = parts[i];
      if (part.type() == "block_start") break;
      if (part.type() == "comment") continue;
      if (part.start().line != out.line) fail(part.start(), "a block header must stay on one line");
      if (part.type() == "identifier" && i == 0) {
        out.type = part.text();
      } else if (part.type() == "identifier") {
        out.labels.emplace_back(part.text());
      } else if (part.type() == "string_lit") {
        const auto literal = child_of_type(part, "template_literal");
        const std::string_view raw = literal ? literal->text() : std::string_view();
        if (has_template_sequence(raw)) fail(part.start(), "a block label cannot contain template sequences");
        out.labels.push_back(decode_string(raw));
      }
    }
    if (open && open->start().line != out.line) {
      fail(open->start(), "the block's '{' must be on the same line as its header");
    }
    if (!open || !close || !inner) return out;
    const std::vector<Node> items = named_items(*inner);
    // The first item starts on the line of "{", so this is a one-line block. `x { a = 1 }` passes,
    // `x { a = 1 b = 2 }` fails at `b`, and `x { a = 1` followed by "}" on the next line fails at
    // the "}". A multi-line block needs its "}" on a line after the last item ends.
    if (!items.empty() && items.front().start().line == open->start().line) {
      if (items.size() > 1 || items.front().type() != "attribute") {
        fail(items.size() > 1 ? items[1].start() : items.front().start(),
             "a one-line block can hold a single argument only");
      } else if (close->start().line != items.front().end().line) {
        fail(close->start(), "a one-line block must close on the line it opens");
      }
    } else if (!items.empty() && close->start().line <= items.back().end().line) {
      fail(close->start(), "expected a line break before the block's '}'");
    }
    // Nested bodies are checked and filled by the same rules, with their own set of defined names.
    body(*inner, out.body);
    return out;
  }

  // An argument ends at the first line break outside brackets, parentheses and templates.
  void one_line(const Node& attribute) {
    // `line` holds the line where the previous leaf ended, starting at the argument's name.
    std::uint32_t line = attribute.start().line;
    same_line(attribute, line);
  }

  // Leaves and enclosed constructs must start on the line where the previous one ended; the walk
  // goes into everything else. A "(" skips to its ")": the parenthesised part may span lines.
  void same_line(const Node& attribute, std::uint32_t& line) {
    static const std::string_view enclosed[] = {
        "tuple",           "object",     "for_tuple_expr",   "for_object_expr",
        "quoted_template", "string_lit", "heredoc_template", "new_index"};
    // The nodes after a "(" that end before its ")" are passed over. The first node reaching that
    // end byte is taken as the ")" itself, and the checks resume after it.
    std::optional<std::uint32_t> skip_until;  // end byte of the ")" being skipped to
    walk(attribute, [&](const Node& child, std::uint32_t depth) {
      if (depth == 0) return Walk::into;
      if (skip_until) {
        if (child.end_byte() < *skip_until) return Walk::over;
        skip_until.reset();
        return Walk::over;  // the ")" itself
      }
      if (child.type() == "comment") return Walk::over;
      const bool is_enclosed =
          std::find(std::begin(enclosed), std::end(enclosed), child.type()) != std::end(enclosed);
      // A node with children that is not an enclosed construct is entered. An enclosed construct
      // is checked only where it starts, so a list or heredoc may span many lines.
      if (child.child_count() != 0 && !is_enclosed) return Walk::into;
      if (child.start().line != line) {
        fail(child.start(), "unexpected line break in the argument's expression");
        // Only this argument's first break is reported; later breaks lie further on, so they
        // cannot displace it in fail().
        return Walk::stop;  // later breaks in this argument lie further on
      }
      if (child.type() == "(") {
        // The check resumes on the line of the matching ")", so `(1 +` followed by `2) + 3` on the
        // next line passes. Without a matching sibling, it resumes after the "(" itself.
        if (const auto close = matching_paren(child)) {
          line = close->end().line;
          skip_until = close->end_byte();
        } else {
          line = child.end().line;
        }
      } else {
        line = child.end().line;
      }
      return Walk::over;
    });
  }

  // The ")" among the siblings of `open` that matches it, else the last sibling.
  static std::optional<Node> matching_paren(const Node& open) {
    // Finds `open` among its siblings by start byte, then counts "(" up and ")" down. The first
    // sibling that brings the count back to zero is the match; if none does, the last sibling is
    // used.
    const auto parent = open.parent();
    if (!parent) return std::nullopt;
    const std::vector<Node> siblings = parent->children();
    int depth = 0;
    bool seen = false;
    for (const Node& sibling : siblings) {
      if (!seen && sibling.start_byte() != open.start_byte()) continue;
      seen = true;
      const std::string_view t = sibling.type();
      depth += t == "(" ? 1 : t == ")" ? -1 : 0;
      if (depth == 0) return sibling;
    }
    return siblings.empty() ? std::nullopt : std::optional<Node>(siblings.back());
  }

  void walk_expressions(const Node& root) {
    walk(root, [&](const Node& node, std::uint32_t) {
      check_expression(node);
      return Walk::into;
    });
  }

  // "::" is accepted only in a call's first child, the function name. A numeric literal whose
  // second byte is "x" or "X", such as "0x1F", is rejected.
  void check_expression(const Node& node) {
    const std::string_view type = node.type();
    if (type == "identifier" && node.text().find("::") != std::string_view::npos) {
      const auto parent = node.parent();
      const bool function_name =
          parent && parent->type() == "function_call" && parent->child(0).start_byte() == node.start_byte();
      if (!function_name) fail(node.start(), "'::' is only allowed in provider function names");
    } else if (type == "numeric_lit" && node.text().size() > 1 &&
               (node.text()[1] == 'x' || node.text()[1] == 'X')) {
      fail(node.start(), "invalid number '" + std::string(node.text()) + "'");
    } else if (type == "object") {
      std::optional<Node> previous;
      // `comma` is reset after each item, so `{a = 1 b = 2}` fails at `b` while `{a = 1, b = 2}`
      // and items on separate lines pass.
      bool comma = false;
      for (const Node& child : node.children()) {
        if (child.type() == ",") comma = true;
        if (child.type() != "object_elem") continue;
        if (previous && !comma && child.start().line <= previous->end().line) {
          fail(child.start(), "expected ',' or a line break between object items");
        }
        previous = child;
        comma = false;
      }
    }
  }

  // A reference to the tree passed in, so the tree must outlive this LineRules.
  const SyntaxTree& tree_;
  std::optional<HclError> error_;
};

// The grammar only knows exponents after a decimal point ("1.5e3"); HCL also writes "1e3". Such
// an exponent is rewritten into digits of the same length, so the number stays a number and
// every position stays where it is.
bool widen_exponents(const Node& root, std::string& text) {
  bool changed = false;
  // The byte right after a numeric literal is "e" or "E" only where the grammar stopped before an
  // exponent. The "e" and any sign are overwritten with "0". True means the text changed, and
  // parse_hcl then parses it again.
  walk(root, [&](const Node& node, std::uint32_t) {
    if (node.type() != "numeric_lit") return Walk::into;
    std::size_t i = node.end_byte();
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
      const std::size_t digits = j;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      if (j > digits) {
        for (std::size_t k = i; k < digits; ++k) text[k] = '0';
        changed = true;
      }
    }
    return Walk::over;
  });
  return changed;
}

// The constructs that count toward max_hcl_nesting; other nodes, however deep in the tree, do not
// count.
bool is_nesting(std::string_view type) {
  static const std::string_view kinds[] = {"block",
                                           "tuple",
                                           "object",
                                           "function_call",
                                           "for_tuple_expr",
                                           "for_object_expr",
                                           "template_interpolation",
                                           "template_for",
                                           "template_if"};
  return std::find(std::begin(kinds), std::end(kinds), type) != std::end(kinds);
}

void require_bounded_nesting(const SyntaxTree& tree) {
  // Before a node is counted, entries at its depth or deeper are popped. They belong to constructs
  // already left, so the rest are its nesting ancestors. A block at depth 2 around a tuple at
  // depth 5 gives {2, 5}, a nesting of two.
  std::vector<std::uint32_t> open;  // tree depths of the nesting constructs around the node
  walk(tree.root(), [&](const Node& node, std::uint32_t depth) {
    while (!open.empty() && open.back() >= depth) open.pop_back();
    if (is_nesting(node.type())) {
      open.push_back(depth);
      if (open.size() > max_hcl_nesting) throw HclNestingError();
    }
    return Walk::into;
  });
}

}  // namespace

HclFile parse_hcl(std::string text) {
  SyntaxTree tree = SyntaxTree::parse(Language::hcl, text);
  // Runs before any other walk over the tree, so a text nested too deep throws before the other
  // checks walk it.
  require_bounded_nesting(tree);
  while (widen_exponents(tree.root(), text)) tree = SyntaxTree::parse(Language::hcl, text);
  HclFile file;
  // Grammar errors come first. LineRules runs only on a tree the grammar accepted whole, since its
  // checks rely on well-formed nodes.
  if (auto error = GrammarErrors(tree).first(tree.root())) {
    file.error = std::move(error);
    return file;
  }
  if (auto error = LineRules(tree).check(file.body)) {
    file.error = std::move(error);
    // Cleared because LineRules filled it before and after its failure. Callers get an empty body
    // with any error, as the header promises.
    file.body = {};
  }
  return file;
}

std::string describe(const HclError& error) {
  return error.message + " at line " + std::to_string(error.position.line) + ", column " +
         std::to_string(error.position.column);
}

}  // namespace orvane::syntax
