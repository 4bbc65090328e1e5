/*
 * Decides where a checking command's machine-readable results go and writes them as SARIF or as a
 * JSON object. document_destination must run before output starts because it reserves stdout.
 * write_check_report then writes the chosen format, and for JSON hands off to
 * write_results_document, which adds the warnings noted during the run.
 */
#include "progress/check_report.h"

#include "core/document_output.h"
#include "core/fs.h"

namespace orvane::progress {

const std::vector<std::string>& report_format_choices(bool with_sarif) {
  // These are function-local statics, so the returned references stay valid for the rest of the
  // program.
  static const std::vector<std::string> all = {"text", "json", "sarif"};
  static const std::vector<std::string> plain = {"text", "json"};
  return with_sarif ? all : plain;
}

std::optional<std::string> document_destination(const std::string& format,
                                                const std::optional<std::string>& output) {
  std::optional<std::string> destination = output;
  // Text output without -o has no document, while json or sarif default to the standard output
  // path.
  if (!destination && format != "text") destination = std::string(output::kStdoutPath);
  if (destination && output::is_stdout_path(*destination)) output::reserve_stdout_for_document();
  return destination;
}

void write_check_report(const std::string& format, const std::string& destination, const SarifTool& tool,
                        const std::vector<Finding>& findings, Json document) {
  if (format == "sarif") {
    fs::write_file(destination, to_document(sarif_log(tool, findings, output::noted_warnings())) + "\n");
  } else if (format == "json") {
    // A non-object document is replaced by an empty object so the keys can be set. findings_json's
    // second argument selects suppressed (true) or open (false) findings.
    if (!document.is_object()) document = Json::object();
    document["findings"] = findings_json(findings, false);
    document["suppressed"] = findings_json(findings, true);
    write_results_document(destination, std::move(document));
  }
}

void write_results_document(const std::string& destination, Json document) {
  if (!document.is_object()) document = Json::object();
  // A result that has warnings of its own (an audit's) keeps them first; the run's follow.
  Json warnings =
      document.contains("warnings") && document["warnings"].is_array() ? document["warnings"] : Json::array();
  for (const auto& warning : output::noted_warnings()) warnings.push_back(warning);
  document["warnings"] = std::move(warnings);
  fs::write_file(destination, to_document(document) + "\n");
}

}  // namespace orvane::progress
