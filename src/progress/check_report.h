#pragma once
/// The machine-readable results of a checking command (`--format json|sarif`): where they go and
/// what they hold, decided once for every command.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "progress/findings.h"
#include "progress/sarif.h"

namespace orvane::progress {

/// "text", "json", and "sarif" when `with_sarif`.
const std::vector<std::string>& report_format_choices(bool with_sarif);

/// Help text of `--format`.
inline constexpr const char* kReportFormatHelp =
    "Results format: text (terminal), json or sarif; without -o the document goes to stdout and "
    "progress to stderr";
inline constexpr const char* kJsonFormatHelp =
    "Results format: text (terminal) or json; without -o the document goes to stdout and progress to "
    "stderr";

/// Where a command's document goes: `output` when given, else "-" (standard output) for a
/// machine-readable `format`, else nothing. When it is standard output, stdout is reserved for it
/// now, so call this before the command's emitter prints its header.
std::optional<std::string> document_destination(const std::string& format,
                                                const std::optional<std::string>& output);

/// Writes `document` (an object) to `destination`, with the warnings reported so far appended to
/// its `warnings` (made when it has none).
void write_results_document(const std::string& destination, Json document);

/// Writes the results to `destination` in `format`: "sarif" as sarif_log(tool, findings,
/// warnings reported so far); "json" as `document` (an object) followed by `findings` (those not
/// suppressed), `suppressed` and `warnings`. "text" writes nothing.
void write_check_report(const std::string& format, const std::string& destination, const SarifTool& tool,
                        const std::vector<Finding>& findings, Json document);

}  // namespace orvane::progress
