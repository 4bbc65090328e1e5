/*
 * Turns the JSON reports of the Terraform syntax check and the best-practice check into one flat
 * list of findings. Syntax errors come first, then rule warnings, then practice issues, each in
 * the order its report lists them. A report that lacks one of these arrays reads as having none,
 * so either report may be partial.
 */
#include "terraform/findings.h"

#include "core/json_fields.h"
#include "progress/gate.h"

namespace orvane::terraform {
namespace {

// Indexes the table by the enum's value, so the table's order must match progress::Severity; any
// text parse_severity rejects, such as "warning", falls back to medium.
std::string severity_name(const std::string& text) {
  static const char* names[] = {"info", "low", "medium", "high", "critical"};
  const auto severity = progress::parse_severity(text).value_or(progress::Severity::medium);
  return names[static_cast<int>(severity)];
}

}  // namespace

std::vector<progress::Finding> validation_findings(const std::filesystem::path& directory, const Json& syntax,
                                                   const Json& practices) {
  std::vector<progress::Finding> findings;
  for (const auto& error : syntax.value("errors", Json::array())) {
    progress::Finding finding{.rule_id = "terraform.syntax-error",
                              .severity = "high",
                              .message = fields::text_or(error, "error"),
                              .file = fields::text_or(error, "file")};
    // An error with no line, or one that is not an integer, leaves the finding's line unset; read
    // failures in check_syntax, for example, carry no line.
    if (error.contains("line") && error["line"].is_number_integer())
      finding.line = error["line"].get<long long>();
    findings.push_back(std::move(finding));
  }
  for (const auto& warning : syntax.value("warnings", Json::array())) {
    const std::string text = fields::text_or(warning, "warning");
    // The rule id is derived from the warning's message text itself, so two warnings with the same
    // message share a rule.
    findings.push_back({.rule_id = progress::rule_id_of("terraform", text),
                        .severity = "low",
                        .message = text,
                        .file = fields::text_or(warning, "file")});
  }
  for (const auto& issue : practices.value("issues", Json::array())) {
    const std::string type = fields::text_or(issue, "type");
    const std::string message = fields::text_or(issue, "message");
    const std::string file = fields::text_or(issue, "file");
    // The issue's type names the rule, so a missing_file issue gets its rule from "missing_file";
    // an issue with an empty type uses its message instead.
    findings.push_back({.rule_id = progress::rule_id_of("terraform", type.empty() ? message : type),
                        .severity = severity_name(fields::text_or(issue, "severity")),
                        .message = message,
                        .file = file.empty() ? "" : (directory / file).string()});
  }
  return findings;
}

}  // namespace orvane::terraform
