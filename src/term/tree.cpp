/*
 * Draws a tree of labels. render prints the root label (or, with hide_root, only its children),
 * and render_children walks the children depth-first, giving each a branch glyph and passing a
 * longer prefix down. Multi-line labels get the branch on their first line and the continuation
 * guide on the rest.
 */
#include "term/tree.h"

#include "term/layout.h"
#include "term/style.h"

namespace orvane::term {

Tree::Tree(std::string label, std::string style) : label_(std::move(label)), style_(std::move(style)) {}

Tree& Tree::add(std::string label, std::string style) {
  // Children live in a std::list, so the returned reference survives later emplace_back calls.
  return children_.emplace_back(std::move(label), std::move(style));
}

Tree& Tree::set_guide_style(std::string style) {
  guide_style_ = std::move(style);
  return *this;
}

Tree& Tree::set_hide_root(bool hide) {
  hide_root_ = hide;
  return *this;
}

void Tree::render_label(std::string& out, const Tree& node, const std::string& first_prefix,
                        const std::string& rest_prefix) {
  bool first = true;
  for (const auto& line : wrap_cells(node.label_, 0)) {
    std::string prefix = first ? first_prefix : rest_prefix;
    std::string text = styled(line, node.style_);
    std::string row = prefix + text;
    // A continuation guide with nothing after it would leave trailing spaces.
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
    first = false;
  }
}

void Tree::render_children(std::string& out, const std::string& prefix,
                           const std::string& guide_style) const {
  std::size_t index = 0;
  for (const auto& child : children_) {
    bool last = ++index == children_.size();
    // The last child gets └── and plain spaces below it, so no guide runs past it. The rendered
    // node's guide style is used for the whole subtree; children's own guide styles are ignored.
    std::string branch = styled(last ? "└── " : "├── ", guide_style);
    std::string through = last ? "    " : styled("│   ", guide_style);
    render_label(out, child, prefix + branch, prefix + through);
    child.render_children(out, prefix + through, guide_style);
  }
}

std::string Tree::render() const {
  std::string out;
  if (!hide_root_) {
    render_label(out, *this, "", "");
    render_children(out, "", guide_style_);
    return out;
  }
  for (const auto& child : children_) {
    render_label(out, child, "", "");
    child.render_children(out, "", guide_style_);
  }
  return out;
}

}  // namespace orvane::term
