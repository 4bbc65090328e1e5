#pragma once
/// Decomposition reports for a mosaic plan in Markdown, HTML (with an inline SVG diagram) and PDF.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "zelkora/engine/validator.h"
#include "zelkora/generators/cost_estimate.h"
#include "zelkora/generators/dependency_diagram.h"
#include "zelkora/models/mosaic.h"

namespace orvane::zelkora {

/// Report formats and their file extensions.
inline const std::vector<std::pair<std::string, std::string>>& report_formats() {
  static const std::vector<std::pair<std::string, std::string>> formats{
      {"markdown", "md"}, {"html", "html"}, {"pdf", "pdf"}};
  return formats;
}

/// "{base}.{extension}" for a format of report_formats(); throws InvalidValueError otherwise.
std::string report_file_name(const std::string& base, const std::string& format);

/// Optional sections of a report.
struct ReportOptions {
  bool include_costs = false;
  bool include_risks = false;
};

/// The content of a report, shared by every format.
struct ReportContent {
  /// One row of the executive summary: label and value.
  std::vector<std::pair<std::string, std::string>> summary;
  std::string overview;  ///< one paragraph opening the summary
  /// Service table: name, type, size, confidence, dependencies, tables, endpoints.
  std::vector<std::vector<std::string>> services;
  std::vector<std::string> service_names;
  /// Calls between services of the plan (indices into service_names).
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  /// Roadmap rows: phase, services, weeks, risk, description.
  std::vector<std::vector<std::string>> phases;
  CostEstimate costs;  ///< filled with include_costs
  bool include_costs = false;
  bool include_risks = false;
  ValidationResult findings;             ///< the validator's findings, shown with include_risks
  std::vector<std::string> phase_risks;  ///< high- and medium-risk phases
  std::string generated_at;
};

/// The cost table's headers.
const std::vector<std::string>& cost_table_headers();
/// The cost table: one row per service and a last row with the monthly total; empty when the
/// estimate is not available.
std::vector<std::vector<std::string>> cost_table_rows(const CostEstimate& costs);

/// Gathers the report content: summary figures, services, dependencies, roadmap, findings.
ReportContent build_report_content(const MosaicPlan& plan, const ReportOptions& options);

/// The report as Markdown: summary, service table, Mermaid dependency diagram, roadmap, and the
/// optional cost and risk sections. Plan text is escaped for Markdown and Mermaid.
std::string render_markdown(const ReportContent& content);

/// The report as one self-contained HTML page with the dependency diagram as inline SVG.
std::string render_html(const ReportContent& content);

/// The dependency diagram of the report's services and calls.
DiagramLayout layout_dependency_diagram(const ReportContent& content);

/// The dependency diagram as an SVG element: services in rows by dependency depth (callers
/// above the services they call), one arrow per call.
std::string render_dependency_svg(const ReportContent& content);

}  // namespace orvane::zelkora
