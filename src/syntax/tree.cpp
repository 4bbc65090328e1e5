/*
 * Wraps the tree-sitter runtime behind Node and SyntaxTree. parse() runs one grammar over the text
 * and hands the resulting tree and the text itself to a SyntaxTree, which owns both and frees the
 * tree when it is destroyed or replaced. A Node holds a byte copy of the runtime's TSNode and a
 * pointer back to its tree. Each accessor turns those bytes into a TSNode again and calls the
 * matching runtime function, and text() slices the tree's own copy of the source by byte offsets.
 * walk() and first_error() move through the tree with cursors, so deep nesting costs no stack.
 */
#include "syntax/tree.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstring>
#include <utility>

extern "C" {
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_hcl();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_java();
}

namespace orvane::syntax {
namespace {

// Node reserves exactly 32 aligned bytes in its header, so a runtime whose TSNode grew larger
// fails to build here instead of overrunning raw_.
static_assert(sizeof(TSNode) <= 32, "Node storage too small for the runtime's node");

// Copies the stored bytes back into a real TSNode value, so the opaque buffer is never read
// through a pointer of another type.
TSNode ts(const unsigned char* raw) {
  TSNode node;
  std::memcpy(&node, raw, sizeof node);
  return node;
}

Position position_of(TSPoint point) { return {point.row + 1, point.column + 1}; }

const TSLanguage* grammar(Language language) {
  switch (language) {
    case Language::python:
      return tree_sitter_python();
    case Language::hcl:
      return tree_sitter_hcl();
    case Language::javascript:
      return tree_sitter_javascript();
    case Language::typescript:
      return tree_sitter_typescript();
    case Language::tsx:
      return tree_sitter_tsx();
    case Language::java:
      return tree_sitter_java();
  }
  // Reached only for a value outside the enum, since every listed Language returns inside the
  // switch.
  return nullptr;
}

// Depth-first, source order: the first node that is an error or was inserted as missing. Only
// the first child that carries an error can hold it, so this follows one path down, without
// recursion however deep the text nests.
std::optional<TSNode> first_bad_node(TSNode node) {
  if (!ts_node_has_error(node)) return std::nullopt;
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  for (;;) {
    node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_is_error(node) || ts_node_is_missing(node)) break;
    bool more = ts_tree_cursor_goto_first_child(&cursor);
    while (more && !ts_node_has_error(ts_tree_cursor_current_node(&cursor)))
      more = ts_tree_cursor_goto_next_sibling(&cursor);
    if (!more) break;  // the runtime flags an error here without a child to show for it
  }
  ts_tree_cursor_delete(&cursor);
  // The cursor is freed before returning; the returned TSNode is a value copy and does not depend
  // on the cursor.
  return node;
}

// Keeps only the first line, then caps it at 40 bytes: a 55-byte line becomes its first 40 bytes
// plus "...", 43 in all, while a line of 40 bytes or fewer is kept whole.
std::string excerpt(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string out(text.substr(0, text.find('\n')));
  if (out.size() > kLongest) out = out.substr(0, kLongest) + "...";
  return out;
}

// Children through a cursor: one step each, where ts_node_child() starts over from the first.
template <typename Keep>
void for_each_child(TSNode parent, Keep keep) {
  TSTreeCursor cursor = ts_tree_cursor_new(parent);
  for (bool more = ts_tree_cursor_goto_first_child(&cursor); more;
       more = ts_tree_cursor_goto_next_sibling(&cursor))
    keep(ts_tree_cursor_current_node(&cursor));
  ts_tree_cursor_delete(&cursor);
}

}  // namespace

// raw_ is zeroed first, so any bytes beyond sizeof(TSNode) hold no stray data.
Node::Node(const SyntaxTree* tree, const void* ts_node) : tree_(tree), raw_{} {
  std::memcpy(raw_, ts_node, sizeof(TSNode));
}

std::string_view Node::type() const { return ts_node_type(ts(raw_)); }
bool Node::is_named() const { return ts_node_is_named(ts(raw_)); }
bool Node::is_error() const { return ts_node_is_error(ts(raw_)); }
bool Node::is_missing() const { return ts_node_is_missing(ts(raw_)); }
bool Node::has_error() const { return ts_node_has_error(ts(raw_)); }
Position Node::start() const { return position_of(ts_node_start_point(ts(raw_))); }
Position Node::end() const { return position_of(ts_node_end_point(ts(raw_))); }
std::uint32_t Node::start_byte() const { return ts_node_start_byte(ts(raw_)); }
std::uint32_t Node::end_byte() const { return ts_node_end_byte(ts(raw_)); }

std::string_view Node::text() const {
  const std::string& source = tree_->source_;
  // Both offsets are clamped to the source length, so substr never throws, and a node lying wholly
  // past the end yields an empty view.
  const std::uint32_t begin = std::min<std::uint32_t>(start_byte(), source.size());
  const std::uint32_t end = std::min<std::uint32_t>(end_byte(), source.size());
  return std::string_view(source).substr(begin, end - begin);
}

std::uint32_t Node::child_count() const { return ts_node_child_count(ts(raw_)); }

Node Node::child(std::uint32_t index) const {
  TSNode node = ts_node_child(ts(raw_), index);
  return Node(tree_, &node);
}

std::uint32_t Node::named_child_count() const { return ts_node_named_child_count(ts(raw_)); }

Node Node::named_child(std::uint32_t index) const {
  TSNode node = ts_node_named_child(ts(raw_), index);
  return Node(tree_, &node);
}

std::vector<Node> Node::children() const {
  std::vector<Node> out;
  out.reserve(child_count());
  for_each_child(ts(raw_), [&](TSNode child) { out.push_back(Node(tree_, &child)); });
  return out;
}

std::vector<Node> Node::named_children() const {
  std::vector<Node> out;
  out.reserve(named_child_count());
  for_each_child(ts(raw_), [&](TSNode child) {
    if (ts_node_is_named(child)) out.push_back(Node(tree_, &child));
  });
  return out;
}

std::optional<Node> Node::child_by_field(std::string_view field) const {
  // The length is passed explicitly, so the field name need not be NUL-terminated.
  TSNode node = ts_node_child_by_field_name(ts(raw_), field.data(), static_cast<std::uint32_t>(field.size()));
  if (ts_node_is_null(node)) return std::nullopt;
  return Node(tree_, &node);
}

// Finds this node's index among its parent's children by comparing nodes, then asks the parent
// which field that index fills; a root, or a child that fills no field, gives an empty view.
std::string_view Node::field_name() const {
  TSNode self = ts(raw_);
  TSNode parent = ts_node_parent(self);
  if (ts_node_is_null(parent)) return {};
  const std::uint32_t count = ts_node_child_count(parent);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (ts_node_eq(ts_node_child(parent, i), self)) {
      const char* name = ts_node_field_name_for_child(parent, i);
      return name ? std::string_view(name) : std::string_view();
    }
  }
  return {};
}

std::optional<Node> Node::parent() const {
  TSNode node = ts_node_parent(ts(raw_));
  if (ts_node_is_null(node)) return std::nullopt;
  return Node(tree_, &node);
}

void walk(const Node& root, const std::function<Walk(const Node&, std::uint32_t)>& visit) {
  // Owned so that a visitor that throws (a nesting refusal) does not leak the cursor's stack.
  struct OwnedCursor {
    TSTreeCursor cursor;
    ~OwnedCursor() { ts_tree_cursor_delete(&cursor); }
  } owned{ts_tree_cursor_new(ts(root.raw_))};
  TSTreeCursor& cursor = owned.cursor;
  std::uint32_t depth = 0;
  const auto current = [&] {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    return visit(Node(root.tree_, &node), depth);
  };
  // Each visit's answer picks the next move: into descends when the node has children, while over,
  // or into on a leaf, moves to the next sibling or climbs until one exists. For a root with
  // children A (holding a) and B, the visits are root at depth 0, A at 1, a at 2, then B at 1;
  // answering over at A skips a.
  Walk next = current();
  while (next != Walk::stop) {
    if (next == Walk::into && ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      next = current();
      continue;
    }
    // The cursor's own root has neither siblings nor a parent, so the walk ends there.
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) return;
      --depth;
    }
    next = current();
  }
}

// The parser is deleted right after parsing and the tree outlives it; the text then moves into the
// SyntaxTree, whose copy text() slices.
SyntaxTree SyntaxTree::parse(Language language, std::string source) {
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, grammar(language));
  TSTree* tree =
      ts_parser_parse_string(parser, nullptr, source.data(), static_cast<std::uint32_t>(source.size()));
  ts_parser_delete(parser);
  return SyntaxTree(language, std::move(source), tree);
}

SyntaxTree::SyntaxTree(Language language, std::string source, TSTree* tree)
    : language_(language), source_(std::move(source)), tree_(tree) {}

// The other tree pointer is nulled so the moved-from object's destructor deletes nothing.
SyntaxTree::SyntaxTree(SyntaxTree&& other) noexcept
    : language_(other.language_),
      source_(std::move(other.source_)),
      tree_(std::exchange(other.tree_, nullptr)) {}

SyntaxTree& SyntaxTree::operator=(SyntaxTree&& other) noexcept {
  if (this != &other) {
    if (tree_) ts_tree_delete(tree_);
    language_ = other.language_;
    source_ = std::move(other.source_);
    tree_ = std::exchange(other.tree_, nullptr);
  }
  return *this;
}

SyntaxTree::~SyntaxTree() {
  if (tree_) ts_tree_delete(tree_);
}

Node SyntaxTree::root() const {
  TSNode node = ts_tree_root_node(tree_);
  return Node(this, &node);
}

std::optional<SyntaxError> SyntaxTree::first_error() const {
  auto bad = first_bad_node(ts_tree_root_node(tree_));
  if (!bad) return std::nullopt;
  Node node(this, &*bad);
  SyntaxError error{.position = node.start()};
  // A token the parser inserted reports its node type, as in missing ')'; an error node spanning
  // no text reports end of input; otherwise the message quotes the first line of the offending
  // text, shortened by excerpt().
  if (node.is_missing()) {
    error.message = "missing '" + std::string(node.type()) + "'";
  } else if (node.text().empty()) {
    error.message = "unexpected end of input";
  } else {
    error.message = "unexpected '" + excerpt(node.text()) + "'";
  }
  return error;
}

}  // namespace orvane::syntax
