#pragma once
/// Placement of a service dependency diagram: boxes in rows and one routed arrow per call,
/// shared by the SVG and PDF drawings.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace orvane::zelkora {

struct DiagramLayout {
  static constexpr double node_width = 170, node_height = 40;
  struct Node {
    double x = 0, y = 0;  ///< top-left corner; y grows downwards
    std::string label;    ///< the service name, shortened to fit the box
  };
  /// One arrow as a cubic Bézier curve from (x1, y1) to (x2, y2); a straight arrow has its
  /// control points on its ends.
  struct Edge {
    double x1 = 0, y1 = 0, cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0, x2 = 0, y2 = 0;
    bool straight() const { return cx1 == x1 && cy1 == y1 && cx2 == x2 && cy2 == y2; }
  };
  std::vector<Node> nodes;  ///< one per service, in the order given
  std::vector<Edge> edges;  ///< one per call, in the order given
  double width = 0, height = 0;
};

/// Rows by dependency depth: services that call nothing at the bottom, each caller one row above
/// the deepest service it calls (a dependency cycle is cut where it is met). An arrow that would
/// cross another box bends around the boxes instead.
DiagramLayout layout_dependency_diagram(const std::vector<std::string>& names,
                                        const std::vector<std::pair<std::size_t, std::size_t>>& calls);

/// True when the arrow passes through a box other than those of its two ends.
bool edge_crosses_other_box(const DiagramLayout& layout, const DiagramLayout::Edge& edge, std::size_t from,
                            std::size_t to);

}  // namespace orvane::zelkora
