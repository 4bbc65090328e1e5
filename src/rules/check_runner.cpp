/*
 * Turns the rule library's findings into the forms its callers report. run_rules evaluates the
 * whole catalogue on a records value and counts each finding as pass, fail or not_checked. It
 * converts each failure with progress_finding, which adds help text and framework tags from the
 * catalogue rule. findings_document writes every finding, whatever its status, as a JSON array.
 */
#include "rules/check_runner.h"

namespace orvane::rules {

progress::Finding progress_finding(const Finding& finding) {
  const Rule* rule = find_rule(finding.rule);
  // For resource b1, a rule titled T and evidence e, the message is "b1: T (e)". An id missing
  // from the catalogue falls back to the id itself, for both the title part and rule_text.
  progress::Finding out{.rule_id = finding.rule,
                        .severity = finding.severity,
                        .message = finding.resource + ": " + (rule ? rule->title : finding.rule) +
                                   (finding.evidence.empty() ? "" : " (" + finding.evidence + ")"),
                        .resource = finding.resource,
                        .file = finding.file,
                        .line = finding.line,
                        .rule_text = rule ? rule->title : finding.rule};
  // Help and tags come only from a catalogue rule, and an empty mapping adds no tag.
  if (rule) {
    out.help =
        rule->rationale + ". Fix: " + rule->remediation.cli + "; Terraform: " + rule->remediation.terraform;
    if (!rule->mappings.cis.empty()) out.tags.push_back("cis-3.0:" + rule->mappings.cis);
    if (!rule->mappings.soc2.empty()) out.tags.push_back("soc2:" + rule->mappings.soc2);
    if (!rule->mappings.fsbp.empty()) out.tags.push_back("fsbp:" + rule->mappings.fsbp);
  }
  return out;
}

RuleRun run_rules(const Json& records, TimePoint now) {
  RuleRun run;
  run.findings = evaluate(rule_catalogue(), records, now);
  for (const Finding& f : run.findings) {
    if (f.status == Status::fail) {
      ++run.failed;
      run.failing.push_back(progress_finding(f));
    }
    // Adding a bool adds 0 or 1, so each of the three statuses lands in exactly one counter.
    run.passed += f.status == Status::pass;
    run.not_checked += f.status == Status::not_checked;
  }
  return run;
}

Json findings_document(const std::vector<Finding>& findings) {
  Json out = Json::array();
  for (const Finding& f : findings) {
    Json entry = {{"rule", f.rule},
                  {"resource", f.resource},
                  {"severity", f.severity},
                  {"status", to_string(f.status)},
                  {"evidence", f.evidence}};
    if (!f.file.empty()) entry["file"] = f.file;
    // The line key appears only when evaluate found a numeric source line for the record.
    if (f.line) entry["line"] = *f.line;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace orvane::rules
