#pragma once
/// Concrete syntax trees of source texts, parsed with tree-sitter grammars.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSTree;

namespace orvane::syntax {

/// The grammars compiled into this build.
enum class Language { python, hcl, javascript, typescript, tsx, java };

/// A position in the source: line and column both count from 1 (columns in bytes).
struct Position {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
};

class SyntaxTree;

/// What a walk does after visiting a node: go into its children, pass over them, or end.
enum class Walk { into, over, stop };

/// A node of a tree. Cheap to copy; valid while its tree lives.
class Node {
 public:
  /// The grammar's name of the node ("class_definition", "block", "ERROR", ...).
  std::string_view type() const;
  /// Named nodes are the grammar's rules; anonymous ones are punctuation and keywords.
  bool is_named() const;
  /// A node the parser could not fit into the grammar.
  bool is_error() const;
  /// A node the parser inserted because the text lacked it (a missing ")" for example).
  bool is_missing() const;
  /// True when this node or any node below it is an error or missing node.
  bool has_error() const;

  Position start() const;
  Position end() const;
  std::uint32_t start_byte() const;
  std::uint32_t end_byte() const;
  /// The source text the node spans.
  std::string_view text() const;

  std::uint32_t child_count() const;
  /// The child at `index`; takes time in proportion to `index`, so loops use children().
  Node child(std::uint32_t index) const;
  /// All children, named and anonymous, in source order (one pass, however many there are).
  std::vector<Node> children() const;
  std::uint32_t named_child_count() const;
  Node named_child(std::uint32_t index) const;
  /// All named children, in source order.
  std::vector<Node> named_children() const;
  /// The child in the grammar field `field` ("name", "body", ...), if any.
  std::optional<Node> child_by_field(std::string_view field) const;
  /// The name of the field this node fills in its parent, or empty.
  std::string_view field_name() const;
  /// The parent; takes time in proportion to the node's depth.
  std::optional<Node> parent() const;

 private:
  friend class SyntaxTree;
  friend void walk(const Node&, const std::function<Walk(const Node&, std::uint32_t)>&);
  // `ts_node` points at the runtime's TSNode, which is copied into `raw_`.
  Node(const SyntaxTree* tree, const void* ts_node);
  const SyntaxTree* tree_;
  // Storage of the runtime's TSNode, kept opaque so callers need no tree-sitter header.
  alignas(8) unsigned char raw_[32];
};

/// Visits `root` and the nodes below it depth-first in source order without recursion, so no
/// nesting exhausts the stack; `depth` is 0 at `root`.
void walk(const Node& root, const std::function<Walk(const Node&, std::uint32_t depth)>& visit);

/// Where and why a text failed to parse.
struct SyntaxError {
  Position position;
  /// "unexpected 'x'" for text the grammar cannot place, "missing 'y'" for absent tokens.
  std::string message;
};

/// A parsed source text; owns both the tree and a copy of the text the nodes point into.
class SyntaxTree {
 public:
  /// Parses `source` (UTF-8). Never throws for bad input: syntax errors live in the tree.
  static SyntaxTree parse(Language language, std::string source);

  SyntaxTree(SyntaxTree&&) noexcept;
  SyntaxTree& operator=(SyntaxTree&&) noexcept;
  ~SyntaxTree();

  Node root() const;
  const std::string& source() const { return source_; }
  Language language() const { return language_; }
  /// The first error or missing node in source order, if the text does not parse cleanly.
  std::optional<SyntaxError> first_error() const;

 private:
  SyntaxTree(Language language, std::string source, TSTree* tree);
  friend class Node;
  Language language_;
  std::string source_;
  TSTree* tree_;
};

}  // namespace orvane::syntax
