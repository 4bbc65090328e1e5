// Reports carry the same sections in every format, with plan text escaped for each.
#include "zelkora/generators/report_generator.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "support/temp_dir.h"
#include "zelkora/generators/pdf_writer.h"
#include "zelkora/plan_fixtures.h"

namespace orvane::zelkora {
namespace {

using orvane::testing::read_text;

TEST(ReportFileName, AddsTheFormatsExtension) {
  // The format maps to an extension ("markdown" gives ".md"), a stem with a directory part is kept
  // as given, and an unknown format throws InvalidValueError.
  EXPECT_EQ(report_file_name("q3", "pdf"), "q3.pdf");
  EXPECT_EQ(report_file_name("zelkora-report", "markdown"), "zelkora-report.md");
  EXPECT_EQ(report_file_name("out/r", "html"), "out/r.html");
  EXPECT_THROW(report_file_name("r", "docx"), InvalidValueError);
}

TEST(ReportGenerator, MarkdownHasEverySectionAndAMermaidDiagram) {
  // Empty options leave out the cost and risk sections; the second render turns both on.
  const auto plain = render_markdown(build_report_content(fixtures::shop_plan(), {}));
  for (const char* section :
       {"## Executive Summary", "## Services", "## Dependency Diagram", "## Migration Roadmap"})
    EXPECT_NE(plain.find(section), std::string::npos) << section;
  EXPECT_EQ(plain.find("## Cost Estimates"), std::string::npos);
  EXPECT_EQ(plain.find("## Risk Assessment"), std::string::npos);
  // OrderService (s2) calls UserService (s1) and PaymentService (s3); PaymentService calls UserService.
  for (const char* edge : {"  s2 --> s1\n", "  s2 --> s3\n", "  s3 --> s1\n"})
    EXPECT_NE(plain.find(edge), std::string::npos) << edge;
  EXPECT_NE(
      plain.find(
          "| Phase 2: Extract OrderService, PaymentService | OrderService, PaymentService | 3 | high |"),
      std::string::npos);
  // In the Mermaid label the quote becomes #quot; and the newline a space, so the hostile name can
  // neither close the label nor start a new diagram line.
  EXPECT_NE(plain.find("s4[\"Evil#quot;Svc ${path.module}'; rm -rf /\"]"), std::string::npos);
  EXPECT_NE(plain.find("| Services | 4 |"), std::string::npos) << "four services in the summary";
  EXPECT_NE(plain.find("| Migration phases | 2 |"), std::string::npos) << "two phases in the summary";

  const auto full = render_markdown(
      build_report_content(fixtures::shop_plan(), {.include_costs = true, .include_risks = true}));
  EXPECT_NE(full.find("## Cost Estimates"), std::string::npos);
  EXPECT_NE(full.find("## Risk Assessment"), std::string::npos);
  EXPECT_NE(full.find("- No dedicated authentication/authorization service detected"), std::string::npos);
  EXPECT_NE(full.find("- Phase 2: Extract OrderService, PaymentService (high risk)"), std::string::npos);
}

TEST(ReportGenerator, HtmlDrawsTheDiagramAsInlineSvgAndEscapesPlanText) {
  const auto content = build_report_content(fixtures::shop_plan(), {.include_risks = true});
  const auto html = render_html(content);
  // rfind at position 0 only checks whether the page starts with the doctype.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  // The diagram is static inline SVG, so the page carries no script element.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("Evil&quot;Svc"), std::string::npos);

  // Callers sit above the services they call: OrderService over PaymentService over UserService.
  const auto layout = layout_dependency_diagram(content);
  ASSERT_EQ(layout.nodes.size(), 4u);
  EXPECT_LT(layout.nodes[1].y, layout.nodes[2].y);
  EXPECT_LT(layout.nodes[2].y, layout.nodes[0].y);
  std::size_t arrows = 0;
  // Each arrow carries one marker-end, so three matches means exactly the three dependency edges
  // were drawn.
  for (auto at = html.find("marker-end"); at != std::string::npos; at = html.find("marker-end", at + 1))
    ++arrows;
  EXPECT_EQ(arrows, 3u);
}

TEST(ReportGenerator, CostsPriceComputePerServiceAndADatabaseForServicesWithTables) {
  const auto content = build_report_content(fixtures::shop_plan(), {.include_costs = true});
  // Totals are summed from unrounded prices: 7.592 + 12.41 = 20.002 shows as 20.00, and 2 × 20.002
  // + 2 × 7.592 = 55.188 shows as 55.19, while the rounded cells would sum to 55.18.
  ASSERT_TRUE(content.costs.available);
  // t3.micro and db.t3.micro for 730 hours: $7.592 and $12.41; totals are summed exactly.
  const std::vector<std::vector<std::string>> expected{
      {"UserService", "7.59", "12.41", "20.00"},
      {"OrderService", "7.59", "12.41", "20.00"},
      {"PaymentService", "7.59", "-", "7.59"},
      {"Evil\"Svc\n${path.module}'; rm -rf /", "7.59", "-", "7.59"},
      {"All services", "", "", "55.19"}};
  // Each row gives compute, database ("-" for services without tables) and monthly total; the last
  // row holds only the overall sum.
  EXPECT_EQ(cost_table_rows(content.costs), expected);
  // Twelve months of 55.188 give 662.256, shown as 662.26; multiplying the rounded 55.19 would
  // give 662.28 instead.
  EXPECT_EQ(content.costs.annual_total, "662.26");
  const auto md = render_markdown(content);
  EXPECT_NE(md.find("| All services |  |  | 55.19 |"), std::string::npos);
  EXPECT_NE(md.find("About $662.26 a year."), std::string::npos);
  EXPECT_NE(render_html(content).find("<td>All services</td><td></td><td></td><td>55.19</td>"),
            std::string::npos);
}

TEST(DependencyDiagram, ArrowsBendAroundBoxesTheyWouldCross) {
  // A calls B and C, B calls C: one column, and A's straight arrow to C would run through B.
  // D, in a second column, calls E and C.
  const std::vector<std::string> names{"A", "B", "C", "D", "E"};
  const std::vector<std::pair<std::size_t, std::size_t>> calls{{0, 1}, {1, 2}, {0, 2}, {3, 4}, {3, 2}};
  // Edges come back in the order of calls, so edges[i] belongs to calls[i].
  const auto layout = layout_dependency_diagram(names, calls);
  ASSERT_EQ(layout.edges.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    // Each arrow, straight or bent, must avoid every box except those of its own caller and
    // callee.
    EXPECT_FALSE(edge_crosses_other_box(layout, layout.edges[i], calls[i].first, calls[i].second));
  }
  // A→B joins neighbouring boxes and stays straight; A→C would pass through B, so it must bend.
  EXPECT_TRUE(layout.edges[0].straight());
  EXPECT_FALSE(layout.edges[2].straight());
  // Every end and control point stays within the canvas width, so a bend never leaves the drawing.
  for (const auto& e : layout.edges)
    for (double x : {e.x1, e.cx1, e.cx2, e.x2}) {
      EXPECT_GE(x, 0);
      EXPECT_LE(x, layout.width);
    }
  MosaicPlan plan;
  for (const auto* name : {"A", "B", "C"}) plan.zelkorae.push_back(fixtures::service(name));
  plan.zelkorae[0].dependencies = {"B", "C"};
  plan.zelkorae[1].dependencies = {"C"};
  // The same shape built from a plan must reach the SVG as a curved path, whose data starts with
  // "M ".
  EXPECT_NE(render_dependency_svg(build_report_content(plan, {})).find("<path d=\"M "), std::string::npos);
}

TEST(ReportGenerator, CyclicPlansAndEmptyPlansStillDraw) {
  MosaicPlan cyclic;
  cyclic.pattern = "domain";
  cyclic.zelkorae = {fixtures::service("A", {}, {"B"}), fixtures::service("B", {}, {"A"})};
  // A two-service cycle has no caller-above-callee order, yet the layout must still finish and
  // draw arrows.
  EXPECT_NE(render_dependency_svg(build_report_content(cyclic, {})).find("marker-end"), std::string::npos);
  MosaicPlan empty;
  empty.pattern = "domain";
  const auto md = render_markdown(build_report_content(empty, {}));
  // An empty plan gets explanatory text in Markdown and a placeholder in the SVG instead of an
  // empty section.
  EXPECT_NE(md.find("The plan proposes no services."), std::string::npos);
  EXPECT_NE(render_dependency_svg(build_report_content(empty, {})).find("No services"), std::string::npos);
}

// Table cells of the PDF wrap inside their column at spaces instead of being cut off; only a word
// wider than the whole column is split.
TEST(PdfWriter, CellsWrapAtSpacesInsideTheirColumn) {
  struct Case {
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
  };
  // "cloudwatch_alarms-093007" has no space and is wider than 10, so it is cut into 10-character
  // pieces; runs of spaces collapse and are trimmed; empty text still yields one empty line; width
  // 0 gives one character per line.
  const std::vector<Case> cases = {
      {"medium", 10, {"medium"}},
      {"UserDomain, PaymentDomain, OrderDomain", 16, {"UserDomain,", "PaymentDomain,", "OrderDomain"}},
      {"Phase 1: Extract the user domain", 12, {"Phase 1:", "Extract the", "user domain"}},
      {"cloudwatch_alarms-093007", 10, {"cloudwatch", "_alarms-09", "3007"}},
      {"  spaced   out  ", 20, {"spaced out"}},
      {"", 5, {""}},
      {"abc", 0, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto lines = wrap_cell(c.text, c.width);
    EXPECT_EQ(lines, c.lines);
    // The bound uses max(width, 1) because width 0 is handled as width 1.
    for (const auto& line : lines) EXPECT_LE(line.size(), std::max<std::size_t>(c.width, 1));
  }
}

TEST(PdfWriter, WritesAPdfDocumentOrSaysWhyNot) {
  orvane::testing::TempDir dir;
  const auto content =
      build_report_content(fixtures::shop_plan(), {.include_costs = true, .include_risks = true});
  // Where PDF output is unavailable, write_pdf must throw Error instead of writing a file.
  if (!pdf_supported()) {
    EXPECT_THROW(write_pdf(content, dir / "r.pdf"), Error);
    return;
  }
  write_pdf(content, dir / "r.pdf");
  const std::string pdf = read_text(dir / "r.pdf");
  // A written file must start with the "%PDF-" header and contain the "%%EOF" end marker.
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  // A missing parent directory must raise Error and is not created.
  EXPECT_THROW(write_pdf(content, dir / "missing/dir/r.pdf"), Error);
}

}  // namespace
}  // namespace orvane::zelkora
