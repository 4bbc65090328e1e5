#include "zelkora/generators/dependency_diagram.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "core/text.h"

namespace orvane::zelkora {
namespace {

constexpr double kGapX = 30, kGapY = 60, kMargin = 20;
constexpr double kClearance = 4;  // how near an arrow may pass a box it does not touch
constexpr int kSamples = 64;

using Edge = DiagramLayout::Edge;

// Cuts text to `limit` code points, ending with "..." when something was cut.
std::string shortened(const std::string& s, std::size_t limit) {
  if (text::code_points(s) <= limit) return s;
  std::string out;
  std::size_t points = 0;
  for (std::size_t i = 0; i < s.size() && points < limit - 3; ++i) {
    out += s[i];
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Count at the first byte; copy the continuation bytes that follow.
      ++points;
      while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) out += s[++i];
    }
  }
  return out + "...";
}

std::pair<double, double> point_at(const Edge& e, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * e.x1 + b * e.cx1 + c * e.cx2 + d * e.x2, a * e.y1 + b * e.cy1 + c * e.cy2 + d * e.y2};
}

Edge line(double x1, double y1, double x2, double y2) { return {x1, y1, x1, y1, x2, y2, x2, y2}; }

// Down to a deeper row from the bottom edge; within a row or upwards from the side.
Edge straight_edge(const DiagramLayout::Node& a, const DiagramLayout::Node& b) {
  const double w = DiagramLayout::node_width, h = DiagramLayout::node_height;
  if (b.y > a.y) return line(a.x + w / 2, a.y + h, b.x + w / 2, b.y);
  if (b.y < a.y) return line(a.x + w / 2, a.y, b.x + w / 2, b.y + h);
  return b.x > a.x ? line(a.x + w, a.y + h / 2, b.x, b.y + h / 2)
                   : line(a.x, a.y + h / 2, b.x + w, b.y + h / 2);
}

// An arc from the side of one box to the same side of the other, bowing `bow` beyond the
// outermost of the two.
Edge side_arc(const DiagramLayout::Node& a, const DiagramLayout::Node& b, bool right, double bow) {
  const double w = DiagramLayout::node_width, h = DiagramLayout::node_height;
  const double x1 = right ? a.x + w : a.x, x2 = right ? b.x + w : b.x;
  const double y1 = a.y + h / 2, y2 = b.y + h / 2;
  const double out = right ? std::max(x1, x2) + bow : std::min(x1, x2) - bow;
  return {x1, y1, out, y1, out, y2, x2, y2};
}

}  // namespace

bool edge_crosses_other_box(const DiagramLayout& layout, const Edge& edge, std::size_t from, std::size_t to) {
  const double w = DiagramLayout::node_width, h = DiagramLayout::node_height;
  for (int i = 1; i < kSamples; ++i) {
    const auto [x, y] = point_at(edge, static_cast<double>(i) / kSamples);
    for (std::size_t n = 0; n < layout.nodes.size(); ++n) {
      if (n == from || n == to) continue;
      const auto& node = layout.nodes[n];
      if (x > node.x - kClearance && x < node.x + w + kClearance && y > node.y - kClearance &&
          y < node.y + h + kClearance)
        return true;
    }
  }
  return false;
}

DiagramLayout layout_dependency_diagram(const std::vector<std::string>& names,
                                        const std::vector<std::pair<std::size_t, std::size_t>>& calls) {
  const std::size_t n = names.size();
  std::vector<std::vector<std::size_t>> callees(n);
  for (const auto& [from, to] : calls) callees[from].push_back(to);
  std::vector<int> depth(n, -1);
  std::vector<bool> on_path(n, false);
  std::function<int(std::size_t)> depth_of = [&](std::size_t i) -> int {
    if (depth[i] >= 0) return depth[i];
    on_path[i] = true;
    int d = 0;
    for (auto j : callees[i])
      if (!on_path[j]) d = std::max(d, depth_of(j) + 1);
    on_path[i] = false;
    return depth[i] = d;
  };
  int max_depth = 0;
  for (std::size_t i = 0; i < n; ++i) max_depth = std::max(max_depth, depth_of(i));

  const double w = DiagramLayout::node_width, h = DiagramLayout::node_height;
  std::vector<std::size_t> per_row(max_depth + 1, 0);
  DiagramLayout layout;
  layout.nodes.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int row = max_depth - depth[i];
    const std::size_t column = per_row[row]++;
    layout.nodes[i].x = static_cast<double>(column) * (w + kGapX);
    layout.nodes[i].y = row * (h + kGapY);
    layout.nodes[i].label = shortened(names[i], 22);
  }

  // Arrows that would pass through a box bend around the side; each bent arrow bows a little
  // further out than the one before so that they stay apart.
  int bent = 0;
  for (const auto& [from, to] : calls) {
    const auto& a = layout.nodes[from];
    const auto& b = layout.nodes[to];
    Edge edge = straight_edge(a, b);
    if (from != to && edge_crosses_other_box(layout, edge, from, to)) {
      edge = side_arc(a, b, true, 40 + 14 * bent);
      bool clear = false;
      for (int attempt = 0; attempt < 8 && !clear; ++attempt) {
        for (bool right : {true, false}) {
          const Edge arc = side_arc(a, b, right, 40 + 14 * bent + 30 * attempt);
          if (!edge_crosses_other_box(layout, arc, from, to)) {
            edge = arc;
            clear = true;
            break;
          }
        }
      }
      ++bent;
    }
    layout.edges.push_back(edge);
  }

  // Bent arrows may reach left of the first column: move everything into view.
  double min_x = 0, max_x = n == 0 ? w : 0, max_y = n == 0 ? h : 0;
  for (const auto& node : layout.nodes) {
    max_x = std::max(max_x, node.x + w);
    max_y = std::max(max_y, node.y + h);
  }
  for (const auto& edge : layout.edges)
    for (int i = 0; i <= kSamples; ++i) {
      const auto [x, y] = point_at(edge, static_cast<double>(i) / kSamples);
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
    }
  const double shift = kMargin - min_x;
  for (auto& node : layout.nodes) {
    node.x += shift;
    node.y += kMargin;
  }
  for (auto& e : layout.edges) {
    for (double* x : {&e.x1, &e.cx1, &e.cx2, &e.x2}) *x += shift;
    for (double* y : {&e.y1, &e.cy1, &e.cy2, &e.y2}) *y += kMargin;
  }
  layout.width = max_x - min_x + 2 * kMargin;
  layout.height = max_y + 2 * kMargin;
  return layout;
}

}  // namespace orvane::zelkora
