#pragma once
/// One finding of a checking command, in the form every machine-readable output, gate and
/// suppression file shares.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::progress {

/// A finding: what rule it breaks, how bad it is, what and where.
struct Finding {
  std::string rule_id;   ///< stable id, e.g. "encryption.s3-bucket-not-encrypted"
  std::string severity;  ///< "critical", "high", "medium", "low" or "info"
  std::string message;
  std::string resource;  ///< resource id or secret name; empty when none
  std::string file;      ///< file the finding is in; empty when none is known
  std::optional<long long> line;
  std::optional<std::string> suppressed;  ///< reason of the suppression entry that matched it
  std::string rule_text;                  ///< what the rule checks; empty: the message says it
  std::string help{};                     ///< how to fix it (SARIF help text); empty: none
  std::vector<std::string> tags{};        ///< framework tags, e.g. "cis-3.0:2.1.4"
};

/// `check` + "." + the words of `text` in lower case joined by "-", leaving out what varies
/// between findings of one kind: 'quoted' names, (parenthesised) notes, numbers and whatever
/// follows ": ". "Database port 5432 open to the world" under "network" gives
/// "network.database-port-open-to-the-world".
std::string rule_id_of(std::string_view check, std::string_view text);

/// The text between the first pair of single quotes of `text`, or "" (the secret validator
/// names its secrets that way).
std::string quoted_name(std::string_view text);

/// "file:line: message", "file: message" or the message alone, as far as the finding has a place.
std::string located(const Finding& finding);

/// {rule_id, severity, message, resource?, file?, line?, suppressed?} in that order.
Json finding_json(const Finding& finding);

/// The findings not suppressed, and the suppressed ones, each as finding_json() lists.
Json findings_json(const std::vector<Finding>& findings, bool suppressed);

}  // namespace orvane::progress
