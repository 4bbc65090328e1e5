/*
 * Turns a decomposition plan into report text and renders it as Markdown, HTML, or an SVG
 * dependency diagram. build_report_content reads the plan once into a ReportContent, whose tables
 * are rows of ready strings. The renderers only format that content, section by section, in one
 * fixed order that write_pdf follows too. The diagram's geometry comes from
 * layout_dependency_diagram, shared by the SVG and PDF output, while Markdown emits a Mermaid
 * graph instead. The cost table helpers are shared with the PDF writer.
 */
#include "zelkora/generators/report_generator.h"

#include <sstream>

#include "core/error.h"
#include "core/escape.h"
#include "core/text.h"
#include "core/time.h"
#include "zelkora/generators/infrastructure_generator.h"

namespace orvane::zelkora {
namespace {

// Turns a fraction into a whole percentage: 0.5 gives "50%".
std::string percent(double value) { return text::fixed(value * 100.0, 0) + "%"; }

// Empty lists show "-" so these table cells are never blank.
std::string list_or_dash(const std::vector<std::string>& items) {
  return items.empty() ? "-" : text::join(items, ", ");
}

// Makes text safe inside a Mermaid ["..."] label. Characters that would end the label or be read
// as markup become Mermaid #...; entity codes, and "#" itself is encoded so that a literal one
// does not begin an entity. Line breaks become spaces because each node declaration must stay on
// one line.
std::string mermaid_label(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '"':
        out += "#quot;";
        break;
      case '<':
        out += "#lt;";
        break;
      case '>':
        out += "#gt;";
        break;
      case '`':
        out += "#96;";
        break;
      case '#':
        out += "#35;";
        break;
      case '\n':
      case '\r':
        out += ' ';
        break;
      default:
        out += c;
    }
  }
  return out;
}

void markdown_table(std::ostringstream& md, const std::vector<std::string>& headers,
                    const std::vector<std::vector<std::string>>& rows) {
  // Header cells are written unescaped, so headers must not contain "|"; data cells go through
  // markdown_cell.
  md << "|";
  for (const auto& h : headers) md << " " << h << " |";
  md << "\n|";
  // The separator row has one column per header, whatever the length of the data rows.
  for (std::size_t i = 0; i < headers.size(); ++i) md << " --- |";
  md << "\n";
  for (const auto& row : rows) {
    md << "|";
    for (const auto& cell : row) md << " " << escape::markdown_cell(cell) << " |";
    md << "\n";
  }
}

void html_table(std::ostringstream& html, const std::vector<std::string>& headers,
                const std::vector<std::vector<std::string>>& rows) {
  // The table-scroll wrapper is the box that the page's CSS lets scroll sideways on narrow
  // screens.
  html << "<div class=\"table-scroll\"><table>\n<thead><tr>";
  for (const auto& h : headers) html << "<th>" << escape::html(h) << "</th>";
  html << "</tr></thead>\n<tbody>\n";
  for (const auto& row : rows) {
    html << "<tr>";
    for (const auto& cell : row) html << "<td>" << escape::html(cell) << "</td>";
    html << "</tr>\n";
  }
  html << "</tbody>\n</table></div>\n";
}

// Column order must match the order in which build_report_content pushes service cells; the PDF
// writer keeps its own copy of these headers.
const std::vector<std::string> kServiceHeaders{"Service",      "Type",   "Size (LOC)", "Confidence",
                                               "Dependencies", "Tables", "Endpoints"};
// Five columns, one for each cell of a phase row.
const std::vector<std::string> kPhaseHeaders{"Phase", "Services", "Weeks", "Risk", "Description"};

// Phase fields may hold any JSON value. Strings lose their quotes, null becomes empty, and
// numbers, arrays or objects appear as JSON text, so 3 reads "3".
std::string text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

}  // namespace

const std::vector<std::string>& cost_table_headers() {
  static const std::vector<std::string> headers{"Service", "Compute ($/month)", "Database ($/month)",
                                                "Total ($/month)"};
  return headers;
}

std::vector<std::vector<std::string>> cost_table_rows(const CostEstimate& costs) {
  std::vector<std::vector<std::string>> rows;
  // Without an estimate the table has no rows at all, not even the total.
  if (!costs.available) return rows;
  for (const auto& s : costs.services) rows.push_back({s.service, s.compute, s.database, s.monthly});
  // The closing row carries only the monthly total; its compute and database cells stay empty.
  rows.push_back({"All services", "", "", costs.monthly_total});
  return rows;
}

// Looks the format up by name in report_formats and appends its extension after a dot. An unknown
// format throws instead of producing a name.
std::string report_file_name(const std::string& base, const std::string& format) {
  for (const auto& [name, extension] : report_formats())
    if (name == format) return base + "." + extension;
  throw InvalidValueError("Unsupported report format: " + format);
}

std::optional<long long> measured_loc_beside(const std::filesystem::path& plan_path) {
  // Only an analysis file in the plan's own directory counts.
  const auto analysis = plan_path.parent_path() / "zelkora-analysis.json";
  std::error_code ec;
  // The error_code overload turns a failed status check into "no file" instead of an exception.
  if (!std::filesystem::is_regular_file(analysis, ec)) return std::nullopt;
  try {
    const Json doc = read_json_file(analysis);
    // The size counts only when source.total_loc exists and is an integer; any other shape yields
    // nullopt.
    if (doc.is_object() && doc.contains("source") && doc["source"].is_object() &&
        doc["source"].contains("total_loc") && doc["source"]["total_loc"].is_number_integer())
      return doc["source"]["total_loc"].get<long long>();
  } catch (const std::exception&) {
    // A stale or foreign file next to the plan leaves the size unmeasured, not the report unwritten.
  }
  return std::nullopt;
}

ReportContent build_report_content(const MosaicPlan& plan, const ReportOptions& options) {
  ReportContent c;
  c.include_costs = options.include_costs;
  c.include_risks = options.include_risks;
  // Only the first 19 characters of the local timestamp are kept.
  c.generated_at = iso_local(now()).substr(0, 19);
  // Findings are computed before the overview because it quotes their health score and counts.
  c.findings = ZelkoraValidator().validate_mosaic(plan);

  long long weeks = 0;
  // Weeks are summed only from object phases with a numeric duration_weeks; other phases add
  // nothing.
  for (const auto& phase : plan.migration_phases)
    if (phase.is_object() && phase.contains("duration_weeks") && phase["duration_weeks"].is_number())
      weeks += phase["duration_weeks"].get<long long>();
  // Computed once and used both for the summary's call count and for the diagram edges.
  const auto connections = service_connections(plan);

  std::ostringstream overview;
  // Singular or plural follows the count, so one service and three phases read "1 service" and "3
  // phases". The measured size is mentioned only when options.measured_loc is set.
  overview << "The monolith is decomposed with the " << plan.pattern << " pattern into "
           << plan.service_count() << (plan.service_count() == 1 ? " service" : " services")
           << " whose size estimates add up to " << text::thousands(plan.total_loc()) << " lines of code"
           << (options.measured_loc
                   ? " (the monolith measures " + text::thousands(*options.measured_loc) + " lines)"
                   : std::string())
           << ", extracted in " << plan.migration_phases.size()
           << (plan.migration_phases.size() == 1 ? " phase" : " phases") << " over about " << weeks
           << " weeks. The design's health score is " << c.findings.health_score << " out of 100 with "
           << c.findings.errors.size() << " errors and " << c.findings.warnings.size() << " warnings.";
  c.overview = overview.str();
  // Pairs keep their order; every renderer shows them as a two-column table in exactly this order.
  c.summary = {
      {"Pattern", plan.pattern},
      {"Services", std::to_string(plan.service_count())},
      {"Estimated size (sum of service estimates)", text::thousands(plan.total_loc()) + " LOC"},
      {"Measured size of the monolith",
       options.measured_loc ? text::thousands(*options.measured_loc) + " LOC"
                            : std::string("not measured (no zelkora-analysis.json beside the plan)")},
      {"Average confidence", percent(plan.average_confidence())},
      {"Service-to-service calls", std::to_string(connections.size())},
      {"Migration phases", std::to_string(plan.migration_phases.size())},
      {"Estimated duration", std::to_string(weeks) + " weeks"},
      {"Health score", std::to_string(c.findings.health_score) + "/100"},
      {"Plan created", iso_local(plan.created_at).substr(0, 19)}};

  for (const auto& s : plan.zelkorae) {
    c.service_names.push_back(s.name);
    // Cells are pushed in kServiceHeaders order, and the endpoint column shows only the number of
    // endpoints.
    c.services.push_back({s.name, std::string(to_string(s.type)), text::thousands(s.estimated_loc),
                          s.confidence.to_string(), list_or_dash(s.dependencies),
                          list_or_dash(s.database_tables), std::to_string(s.api_endpoints.size())});
  }
  // Edges are kept as index pairs into service_names, so names and edges must stay in plan order.
  for (const auto& e : connections) c.edges.emplace_back(e.from, e.to);

  for (const auto& phase : plan.migration_phases) {
    // Phases that are not objects are skipped here, though the overview still counts them through
    // migration_phases.size().
    if (!phase.is_object()) continue;
    std::vector<std::string> services;
    if (phase.contains("services") && phase["services"].is_array())
      for (const auto& s : phase["services"]) services.push_back(text_of(s));
    // Missing fields become empty strings, so every phase row still has five cells.
    const std::string risk = phase.contains("risk_level") ? text_of(phase["risk_level"]) : "";
    const std::string name = phase.contains("name") ? text_of(phase["name"]) : "";
    c.phases.push_back({name, list_or_dash(services),
                        phase.contains("duration_weeks") ? text_of(phase["duration_weeks"]) : "", risk,
                        phase.contains("description") ? text_of(phase["description"]) : ""});
    // The risk match is exact and case-sensitive: "high" and "medium" are listed, while "High" or
    // "low" are not.
    if (risk == "high" || risk == "medium") c.phase_risks.push_back(name + " (" + risk + " risk)");
  }
  // Costs are estimated only when requested; otherwise c.costs keeps its default.
  if (options.include_costs) c.costs = estimate_plan_cost(plan);
  return c;
}

DiagramLayout layout_dependency_diagram(const ReportContent& content) {
  // The layout works from names and edges only, so the SVG and PDF draw the same picture.
  return layout_dependency_diagram(content.service_names, content.edges);
}

std::string render_dependency_svg(const ReportContent& content) {
  const DiagramLayout layout = layout_dependency_diagram(content);
  const double w = DiagramLayout::node_width, h = DiagramLayout::node_height;
  std::ostringstream svg;
  // A refX of 10 puts the arrow tip exactly on the end of each line or path. The width and height
  // attributes give the natural size, while the diagram class lets CSS shrink it.
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"diagram\" width=\"" << layout.width
      << "\" height=\"" << layout.height << "\" viewBox=\"0 0 " << layout.width << " " << layout.height
      << "\" role=\"img\" aria-label=\"Service dependency diagram\">\n"
      << "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"8\" "
         "markerHeight=\"8\" orient=\"auto-start-reverse\"><path d=\"M 0 0 L 10 5 L 0 10 z\" "
         "fill=\"#475569\"/>"
         "</marker></defs>\n";
  // With no nodes, a placeholder text is centred in the empty canvas.
  if (layout.nodes.empty()) {
    svg << "<text x=\"" << layout.width / 2 << "\" y=\"" << layout.height / 2 + 5
        << "\" text-anchor=\"middle\" fill=\"#64748b\">No services</text>\n";
  }
  // Edges come first so the boxes drawn afterwards cover them.
  for (const auto& e : layout.edges) {
    // Straight edges become line elements and curved ones a cubic path, which needs fill none so
    // the area under the curve is not filled.
    if (e.straight()) {
      svg << "<line x1=\"" << e.x1 << "\" y1=\"" << e.y1 << "\" x2=\"" << e.x2 << "\" y2=\"" << e.y2 << "\"";
    } else {
      svg << "<path d=\"M " << e.x1 << " " << e.y1 << " C " << e.cx1 << " " << e.cy1 << ", " << e.cx2 << " "
          << e.cy2 << ", " << e.x2 << " " << e.y2 << "\" fill=\"none\"";
    }
    svg << " stroke=\"#475569\" stroke-width=\"1.5\" marker-end=\"url(#arrow)\"/>\n";
  }
  for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
    const auto& node = layout.nodes[i];
    // Node i is paired with service_names[i], so the layout must return nodes in service order.
    // The title, shown as a tooltip, carries the full escaped name, while the box shows
    // node.label, centred with text-anchor and lowered 5 px for the 13 px font.
    svg << "<g><title>" << escape::html(content.service_names[i]) << "</title><rect x=\"" << node.x
        << "\" y=\"" << node.y << "\" width=\"" << w << "\" height=\"" << h
        << "\" rx=\"6\" fill=\"#e0f2fe\" stroke=\"#0369a1\" stroke-width=\"1.5\"/><text x=\""
        << node.x + w / 2 << "\" y=\"" << node.y + h / 2 + 5
        << "\" text-anchor=\"middle\" font-size=\"13\" fill=\"#0c4a6e\">" << escape::html(node.label)
        << "</text></g>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

std::string render_markdown(const ReportContent& c) {
  std::ostringstream md;
  // The overview goes through markdown_cell like a table cell.
  md << "# Zelkora Decomposition Report\n\n"
     << "Generated " << c.generated_at << ".\n\n"
     << "## Executive Summary\n\n"
     << escape::markdown_cell(c.overview) << "\n\n";
  std::vector<std::vector<std::string>> summary_rows;
  for (const auto& [label, value] : c.summary) summary_rows.push_back({label, value});
  markdown_table(md, {"Metric", "Value"}, summary_rows);

  md << "\n## Services\n\n";
  if (c.services.empty()) {
    md << "The plan proposes no services.\n";
  } else {
    markdown_table(md, kServiceHeaders, c.services);
  }

  md << "\n## Dependency Diagram\n\n```mermaid\ngraph TD\n";
  // Mermaid node ids are s1, s2, ... by position, so an edge (0, 2) is written "s1 --> s3".
  for (std::size_t i = 0; i < c.service_names.size(); ++i)
    md << "  s" << i + 1 << "[\"" << mermaid_label(c.service_names[i]) << "\"]\n";
  for (const auto& [from, to] : c.edges) md << "  s" << from + 1 << " --> s" << to + 1 << "\n";
  md << "```\n";
  if (c.edges.empty()) md << "\nNo service calls another service of the plan.\n";

  md << "\n## Migration Roadmap\n\n";
  if (c.phases.empty()) {
    md << "The plan has no migration phases.\n";
  } else {
    markdown_table(md, kPhaseHeaders, c.phases);
  }

  if (c.include_costs) {
    md << "\n## Cost Estimates\n\n";
    if (c.costs.available) {
      markdown_table(md, cost_table_headers(), cost_table_rows(c.costs));
      md << "\nAbout $" << c.costs.annual_total << " a year.\n\n";
    }
    for (const auto& note : c.costs.notes) md << escape::markdown_cell(note) << "\n\n";
  }
  if (c.include_risks) {
    md << "\n## Risk Assessment\n\n";
    // Empty lists print "None."; non-empty ones end with a blank line so the next heading starts a
    // new block.
    auto section = [&md](const char* title, const std::vector<std::string>& items) {
      md << "### " << title << "\n\n";
      if (items.empty()) md << "None.\n\n";
      for (const auto& item : items) md << "- " << escape::markdown_cell(item) << "\n";
      if (!items.empty()) md << "\n";
    };
    section("Errors", c.findings.errors);
    section("Warnings", c.findings.warnings);
    section("Notes", c.findings.info);
    section("Higher-risk phases", c.phase_risks);
    section("Recommendations", c.findings.recommendations);
  }
  return md.str();
}

std::string render_html(const ReportContent& c) {
  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       << "<title>Zelkora Decomposition Report</title>\n<style>\n"
       << "body{font-family:system-ui,-apple-system,'Segoe UI',sans-serif;margin:2rem auto;max-width:1100px;"
          "color:#0f172a;padding:0 1rem}\n"
       << "h1{color:#0c4a6e}h2{border-bottom:2px solid #bae6fd;padding-bottom:.3rem;margin-top:2rem}\n"
       << "table{border-collapse:collapse;width:100%;margin:1rem 0}th,td{border:1px solid #cbd5e1;"
          "padding:.4rem .6rem;text-align:left;vertical-align:top}th{background:#f1f5f9}\n"
       << ".summary td:first-child{font-weight:600;width:16rem}.diagram{max-width:100%;height:auto}\n"
       << ".errors li{color:#b91c1c}.warnings li{color:#b45309}.muted{color:#64748b}\n"
       // Cells wrap between words only, so no word is ever split; a table wider than a phone's
       // page scrolls sideways in its own box. On a phone, where seven whole header words are
       // wider than the page, headers run upwards so that each column is as narrow as its values.
       << "td{overflow-wrap:break-word;word-break:normal}.table-scroll{overflow-x:auto;max-width:100%}\n"
       << "@media (max-width:600px){body{margin:1rem auto;padding:0 .5rem}th,td{padding:.3rem}"
          "thead th{writing-mode:vertical-rl;transform:rotate(180deg);vertical-align:bottom}"
          ".summary td:first-child{width:auto}}\n"
       << "</style>\n</head>\n<body>\n"
       << "<h1>Zelkora Decomposition Report</h1>\n"
       << "<p class=\"muted\">Generated " << escape::html(c.generated_at) << ".</p>\n"
       << "<h2>Executive Summary</h2>\n<p>" << escape::html(c.overview) << "</p>\n"
       << "<div class=\"table-scroll\"><table class=\"summary\">\n<tbody>\n";
  // Summary rows are written here rather than through html_table because this table has no header
  // row and uses the summary class.
  for (const auto& [label, value] : c.summary)
    html << "<tr><td>" << escape::html(label) << "</td><td>" << escape::html(value) << "</td></tr>\n";
  html << "</tbody>\n</table></div>\n<h2>Services</h2>\n";
  if (c.services.empty()) {
    html << "<p>The plan proposes no services.</p>\n";
  } else {
    html_table(html, kServiceHeaders, c.services);
  }
  // The SVG is embedded inline; service names inside it were already HTML-escaped by
  // render_dependency_svg.
  html << "<h2>Dependency Diagram</h2>\n" << render_dependency_svg(c);
  if (c.edges.empty()) html << "<p class=\"muted\">No service calls another service of the plan.</p>\n";
  html << "<h2>Migration Roadmap</h2>\n";
  if (c.phases.empty()) {
    html << "<p>The plan has no migration phases.</p>\n";
  } else {
    html_table(html, kPhaseHeaders, c.phases);
  }
  if (c.include_costs) {
    html << "<h2>Cost Estimates</h2>\n";
    if (c.costs.available) {
      html_table(html, cost_table_headers(), cost_table_rows(c.costs));
      html << "<p>About $" << escape::html(c.costs.annual_total) << " a year.</p>\n";
    }
    for (const auto& note : c.costs.notes) html << "<p>" << escape::html(note) << "</p>\n";
  }
  if (c.include_risks) {
    html << "<h2>Risk Assessment</h2>\n";
    // The stylesheet colours only the errors and warnings list classes. Higher-risk phases reuse
    // the warnings class, while info and recommendations have no rule of their own.
    auto section = [&html](const char* title, const char* cls, const std::vector<std::string>& items) {
      html << "<h3>" << title << "</h3>\n";
      if (items.empty()) {
        html << "<p class=\"muted\">None.</p>\n";
        return;
      }
      html << "<ul class=\"" << cls << "\">\n";
      for (const auto& item : items) html << "<li>" << escape::html(item) << "</li>\n";
      html << "</ul>\n";
    };
    section("Errors", "errors", c.findings.errors);
    section("Warnings", "warnings", c.findings.warnings);
    section("Notes", "info", c.findings.info);
    section("Higher-risk phases", "warnings", c.phase_risks);
    section("Recommendations", "recommendations", c.findings.recommendations);
  }
  html << "</body>\n</html>\n";
  return html.str();
}

}  // namespace orvane::zelkora
