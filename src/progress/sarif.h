#pragma once
/// SARIF 2.1.0 logs of findings, the form code-scanning services load.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "progress/findings.h"

namespace orvane::progress {

inline constexpr const char* kSarifSchema = "https://json.schemastore.org/sarif-2.1.0.json";

/// The tool a log names as its driver.
struct SarifTool {
  std::string name;     ///< e.g. "orvane verify security"
  std::string version;  ///< the suite's version
};

/// "error" for critical and high, "warning" for medium, "note" for low and info.
std::string sarif_level(std::string_view severity);

/// A `file` as a SARIF URI reference: '/' kept, other characters outside the unreserved set
/// percent-encoded, so paths with spaces or '#' stay one reference.
std::string sarif_uri(std::string_view file);

/// One run of `tool`: `driver.rules` lists each rule id once (first finding's message as its
/// description, its level and a `security-severity`), `results` every finding with its rule
/// index, level, message, the file (and start line) where one is known, the resource as a
/// logical location, and a suppressed finding with an external suppression and its
/// justification. `warnings` become the invocation's notifications.
Json sarif_log(const SarifTool& tool, const std::vector<Finding>& findings,
               const std::vector<std::string>& warnings);

}  // namespace orvane::progress
