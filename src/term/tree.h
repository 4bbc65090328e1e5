#pragma once
/// Trees of styled labels drawn with guide lines:
///
///   services
///   ├── billing
///   │   └── invoices
///   └── users
#include <list>
#include <string>

namespace orvane::term {

/// A labelled node with ordered children; render() draws the node and everything below it.
class Tree {
 public:
  /// A node with `label` (may hold line feeds) drawn in `style`.
  explicit Tree(std::string label, std::string style = {});

  /// Appends a child and returns it, so that grandchildren can be added to it. The reference stays
  /// valid as further children are added.
  Tree& add(std::string label, std::string style = {});

  /// Style of the guide lines (default none); taken from the node that is rendered.
  Tree& set_guide_style(std::string style);
  /// Leaves the root's label out and draws its children as top-level lines without guides.
  Tree& set_hide_root(bool hide);

  const std::string& label() const { return label_; }
  const std::list<Tree>& children() const { return children_; }

  /// The tree as lines each ending in a line feed.
  std::string render() const;

 private:
  void render_children(std::string& out, const std::string& prefix, const std::string& guide_style) const;
  static void render_label(std::string& out, const Tree& node, const std::string& first_prefix,
                           const std::string& rest_prefix);

  std::string label_;
  std::string style_;
  std::string guide_style_;
  bool hide_root_ = false;
  std::list<Tree> children_;
};

}  // namespace orvane::term
