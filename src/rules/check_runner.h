#pragma once
/// The rule library's findings in the form every checking command reports: the gate,
/// suppressions (by rule id) and the text, json and sarif views read progress findings.
#include <string>
#include <vector>

#include "core/json.h"
#include "progress/findings.h"
#include "rules/rule.h"

namespace orvane::rules {

/// The outcome of the library over one set of records.
struct RuleRun {
  std::vector<Finding> findings;           ///< every rule on every record of its type
  std::vector<progress::Finding> failing;  ///< the failures, with help text and framework tags
  std::size_t passed = 0, failed = 0, not_checked = 0;
};

/// Evaluates every rule of the catalogue on `records`.
RuleRun run_rules(const Json& records, TimePoint now);

/// A failure as a progress finding: rule id, severity, "resource: title (evidence)", the file
/// and line when the record came from Terraform, the remediation as help text, and tags
/// "cis-3.0:x", "soc2:x", "fsbp:x".
progress::Finding progress_finding(const Finding& finding);

/// Every finding as a document: rule, resource, severity, status, evidence, file?, line?.
Json findings_document(const std::vector<Finding>& findings);

}  // namespace orvane::rules
