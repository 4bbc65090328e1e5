/*
 * Implements the verify command group. register_commands binds each subcommand's options into a
 * shared options struct and routes its callback, wrapped in telemetry tracking, to a run_*
 * function. The scan, security, cost, drift and terraform runs each create a progress emitter and
 * do their work inside a try that passes CommandExit on and reports any other exception through
 * fail_command. Security and terraform turn validator issues and rule failures into progress
 * findings, apply the ignore-file suppressions, offer the findings to the --fail-on gate and write
 * text, JSON or check reports; cost and drift gate on any finding. Code that needs the AWS client
 * is compiled only with ORVANE_VERIFY_HAVE_AWS, and without it those paths fail at the connect
 * step.
 */
#include "verify/commands.h"

#include <iostream>
#include <map>
#include <memory>

#include "core/error.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/text.h"
#include "core/version.h"
#include "progress/check_lines.h"
#include "progress/check_report.h"
#include "progress/command.h"
#include "progress/gate.h"
#include "progress/suppressions.h"
#include "rules/check_runner.h"
#include "rules/terraform_records.h"
#include "scanners/heroku_scanner.h"
#include "scanners/provider_credentials.h"
#include "telemetry/track.h"
#include "term/style.h"
#include "terraform/findings.h"
#include "terraform/validator.h"
#include "verify/cost_validator.h"
#include "verify/records.h"
#include "verify/security_validator.h"
#include "verify/verification_report.h"
#if ORVANE_VERIFY_HAVE_AWS
#include "aws/credentials.h"
#include "aws/shared_config.h"
#include "scanners/aws_scanner.h"
#include "verify/drift_detector.h"
#endif

namespace orvane::verify {
namespace {

using progress::emitter_for;
using progress::fail_command;
using progress::first_lines;
using progress::ProgressEmitter;

// Tool name passed to every emitter_for and every suppressions.apply call, so ignore-file entries
// are matched under this one name.
constexpr const char* kTool = "verify";

// The region the AWS calls use: --region, else the environment and profile as the aws CLI ranks them.
std::string effective_region(const std::string& option) {
#if ORVANE_VERIFY_HAVE_AWS
  return aws::resolve_region(option);
#else
  // Without the AWS client the option is returned as given, empty when --region was omitted, and
  // run_scan records it in the report unchanged.
  return option;
#endif
}

// Builds one display line per issue, "<subject>: <issue>", taking the subject from the field named
// by `subject` ("resource", or "policy" for IAM); an issue without that field gives a line that
// starts with ": ".
std::vector<std::string> issue_lines(const Json& issues, const char* subject = "resource") {
  std::vector<std::string> lines;
  for (const auto& issue : issues) {
    const std::string who = issue.contains(subject) ? text_form(issue[subject]) : "";
    lines.push_back(who + ": " + text_form(issue.value("issue", Json(""))));
  }
  return lines;
}

// "3 issues found (1 critical, 2 medium)": what a run that did its work found, most severe first.
// An issue without a severity counts as info, as its finding in the json and SARIF results does.
std::string findings_summary(const Json& issues) {
  // Known levels come first in this fixed order, and any other severity string follows in
  // std::map's alphabetical order. For example, severities "High", "warning" and none give "3
  // issues found (1 high, 1 info, 1 warning)".
  static const char* const kOrder[] = {"critical", "high", "medium", "low", "info"};
  std::map<std::string, std::size_t> counts;
  for (const auto& issue : issues) {
    // A non-object issue, or one whose severity is missing or not a string, counts under "info";
    // severities are lowercased, so "HIGH" and "high" count as one level.
    const auto it = issue.is_object() ? issue.find("severity") : issue.end();
    counts[it != issue.end() && it->is_string() ? text::lower(it->get<std::string>()) : "info"]++;
  }
  std::vector<std::string> parts;
  for (const char* level : kOrder) {
    if (const auto it = counts.find(level); it != counts.end()) {
      parts.push_back(std::to_string(it->second) + " " + level);
      // Erasing each known level leaves only the unknown ones for the loop after this one.
      counts.erase(it);
    }
  }
  for (const auto& [level, count] : counts) parts.push_back(std::to_string(count) + " " + level);
  const std::string total =
      std::to_string(issues.size()) + (issues.size() == 1 ? " issue found" : " issues found");
  // With no issues there are no parts, so the result is just "0 issues found".
  return parts.empty() ? total : total + " (" + text::join(parts, ", ") + ")";
}

// Every dollar figure in the cost lines goes through this: a "$" followed by Money's two-decimal
// text of the amount.
std::string dollars(double amount) { return "$" + Money::from_double(amount).two_decimals(); }

// The results JSON is written only when -o was given; without it nothing is written and no message
// appears. It serves the text format of security, terraform and cost, and every drift run.
void save_results(ProgressEmitter& emitter, const std::optional<std::string>& output, const Json& results) {
  if (!output) return;
  emitter.info("generate", "Saving results to " + *output + "...");
  write_json_file(*output, results);
  emitter.success("generate", "Results saved to " + *output);
}

// Heroku credentials come from the shared configuration file or HEROKU_API_KEY.
Json heroku_scan(ProgressEmitter& emitter, std::ostream& out) {
  const auto credentials = scanners::heroku_credentials(std::cout);
  // Without credentials the run fails at the connect step, before any scanner is built.
  if (!credentials) {
    fail_command(
        emitter, "connect",
        "Heroku credentials not found: set HEROKU_API_KEY or add heroku credentials to the migration "
        "configuration file",
        "Check Heroku credentials");
  }
  scanners::HerokuScannerSettings settings;
  // Scanner warnings are written to the command's output stream.
  settings.warnings = &out;
  scanners::HerokuScanner scanner(credentials->credentials, settings);
  emitter.success("connect", "Connected to Heroku");
  emitter.info("scan", "Scanning infrastructure resources...");
  try {
    // The scan runs with an empty options object, and its result is converted with to_dict before
    // run_scan hands it to resource_list.
    return scanner.scan_infrastructure(Json::object()).to_dict();
  } catch (const std::exception& e) {
    // Any scanner exception becomes a failure at the scan step that carries its message.
    fail_command(emitter, "scan", std::string("Scan failed: ") + e.what());
  }
}

Json aws_scan(const std::string& region, ProgressEmitter& emitter, std::ostream& out) {
#if ORVANE_VERIFY_HAVE_AWS
  // Looking for the keys makes no AWS call; without them the scan cannot start, so that is said
  // before a connection is claimed.
  try {
    aws::resolve_credentials();
  } catch (const std::exception& e) {
    fail_command(emitter, "connect", std::string("Scan failed: ") + e.what());
  }
  // The scanner gets the resolved region and the output stream; its progress and warning lines are
  // routed through the emitter below.
  scanners::AWSScanner scanner(Json{{"region", region}}, &out);
  emitter.success("connect", "Connected to AWS", {.details = Json{{"region", region}}});
  emitter.info("scan", "Scanning infrastructure resources...");
  // Progress is reported group by group; an empty group name is shown as plain "Scanned" with the
  // counts.
  scanner.set_progress([&](const std::string& group, std::size_t done, std::size_t total) {
    emitter.live_progress(group.empty() ? "Scanned" : "Scanning " + group, done, total);
  });
  // Warning lines are printed through the emitter rather than straight to `out`, so they and the
  // progress display share one writer.
  scanner.set_warning_printer([&](const std::string& line) { emitter.print_line(out, line); });
  try {
    Json list = Json::array();
    // Records are moved one by one into a JSON array, the shape that resource_list receives for
    // AWS.
    for (auto& record : scanner.scan()) list.push_back(std::move(record));
    return list;
  } catch (const std::exception& e) {
    fail_command(emitter, "scan", std::string("Scan failed: ") + e.what());
  }
#else
  (void)region;
  (void)out;
  // A build without the AWS client library has no scanner, so the scan fails at the connect step.
  fail_command(emitter, "connect", "AWS scanner not available: this build has no AWS client library",
               "Check that the AWS API client is installed");
#endif
}

}  // namespace

// Scans one provider into the report at o.output. The run connects, scans, summarises the
// resources by type and writes build_report(provider, region, resources). For AWS the region is
// resolved first, so the report names the region the calls used; other providers record --region
// as given.
void run_scan(const ScanOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "scan", o.quiet, o.provider);
  try {
    emitter->info("init", "Starting infrastructure scan");
    // Without --provider nothing is scanned or written, and the run still finishes as a success
    // with a hint.
    if (!o.provider) {
      emitter->info("scan", "Scanning all configured providers...");
      emitter->warning("complete", "Multi-provider scan not yet implemented");
      emitter->finish(true, "Specify --provider to scan");
      return;
    }
    const std::string& provider = *o.provider;
    emitter->info("connect", "Connecting to " + text::upper(provider) + "...");
    Json result;
    std::string region = o.region;
    if (provider == "aws") {
      region = effective_region(o.region);
      result = aws_scan(region, *emitter, out);
    } else if (provider == "heroku") {
      result = heroku_scan(*emitter, out);
    } else if (provider == "gcp") {
      // GCP ends the run here, and so does any other accepted name, such as azure, through the
      // else branch.
      fail_command(*emitter, "connect", "GCP scanner not available: this build has no GCP scanner module",
                   "GCP scanner not yet implemented");
    } else {
      fail_command(*emitter, "init", "Provider " + provider + " not yet implemented");
    }
    // The count string is built once and reused in the scan line and the complete line.
    const Json resources = resource_list(result);
    const std::string count = std::to_string(resources.size());
    // An empty scan is only a warning, and the report is still written.
    if (resources.empty()) {
      emitter->warning("scan", "No resources found");
    } else {
      // type_summary supplies the per-type child lines shown under the count.
      emitter->success("scan", "Found " + count + " resources", {.children = type_summary(resources)});
    }
    emitter->info("generate", "Saving report to " + o.output + "...");
    write_json_file(o.output, build_report(provider, region, resources));
    emitter->success("complete", "Scan complete: " + count + " resources");
    emitter->finish(true, "Report saved to: " + o.output);
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "scan", std::string("Scan failed: ") + e.what());
  }
}

// Emits only the start, complete and finish lines; no infrastructure is read.
void run_status(const StatusOptions& o) {
  auto emitter = emitter_for(kTool, "status", o.quiet);
  emitter->info("init", "Checking infrastructure status");
  emitter->success("complete", "Status check complete");
  emitter->finish(true);
}

// Writes a fixed banner to `out` without an emitter, so no progress framing or quiet handling
// applies to it.
void run_info(std::ostream& out) {
  out << term::styled("🔍 Lumeth - Infrastructure Verification Tool", "bold blue") << "\n"
      << std::string(50, '=') << "\n"
      << "\n"
      << term::styled("📋 Capabilities:", "bold") << "\n"
      << "  • Cloud infrastructure scanning (AWS, GCP, Heroku, Azure)\n"
         "  • Security posture validation\n"
         "  • Compliance framework checking\n"
         "  • Cost estimation\n"
         "  • Drift detection\n"
      << "\n"
      << term::styled("💡 Quick Start:", "bold") << "\n"
      << "  verify scan --provider aws --region us-east-1\n"
         "  verify scan --provider heroku -o heroku-scan.json\n"
         "  verify status\n"
      << "\n"
      << term::styled("🔇 Quiet Mode:", "bold") << "\n"
      << "  Add -q or --quiet to suppress progress output\n";
}

namespace {

// A security validator issue as a finding of `check`; the subject is its resource or policy.
progress::Finding security_finding(const std::string& check, const Json& issue,
                                   const std::string& scan_file) {
  // An issue with no "issue" text gives an empty message body.
  const std::string text = issue.value("issue", "");
  // The subject is the first non-empty value of resource, policy and requirement. For example, an
  // IAM issue {policy: "p1", issue: "Wildcard action"} gives the message "p1: Wildcard action"
  // with resource "p1".
  std::string subject = issue.contains("resource") ? text_form(issue["resource"]) : "";
  if (subject.empty() && issue.contains("policy")) subject = text_form(issue["policy"]);
  if (subject.empty() && issue.contains("requirement")) subject = text_form(issue["requirement"]);
  // The rule id comes from the check name and the issue text, and a missing severity becomes
  // "info".
  return {.rule_id = progress::rule_id_of(check, text),
          .severity = issue.value("severity", "info"),
          .message = subject.empty() ? text : subject + ": " + text,
          .resource = subject,
          .file = scan_file,
          .rule_text = text};
}

// The rule library on `records`: one check line of failures (suppressions applied), the
// failures added to `found`, and the findings document for the results.
Json report_rule_checks(ProgressEmitter& emitter, const Json& records,
                        const progress::Suppressions& suppressions, std::vector<progress::Finding>& found) {
  // The count printed is the size of the whole catalogue, not of the rules that apply to these
  // records.
  emitter.info("validate", "Checking " + std::to_string(rules::rule_catalogue().size()) + " rules...");
  // Rules are judged against now(). run.failing holds the failing findings, while run.findings
  // feeds the returned document.
  rules::RuleRun run = rules::run_rules(records, now());
  // Suppressions mark the failing findings before any line is built, so the check line can tell
  // open failures from suppressed ones.
  suppressions.apply(kTool, run.failing);
  std::vector<std::string> lines;
  for (const auto& finding : run.failing) lines.push_back(progress::located(finding));
  progress::report_check(emitter, "validate",
                         {.label = "Rule failures",
                          .clean = "Rules: " + std::to_string(run.passed) + " passed, " +
                                   std::to_string(run.not_checked) + " not checked"},
                         run.failing, lines);
  // The clean text carries no failed count, so a line with all three counts is added only when a
  // rule failed.
  if (run.failed > 0)
    emitter.info("validate", "Rules: " + std::to_string(run.passed) + " passed, " +
                                 std::to_string(run.failed) + " failed, " + std::to_string(run.not_checked) +
                                 " not checked");
  // The failures are appended to the caller's list, suppressed ones included, for the gate and the
  // reports.
  found.insert(found.end(), run.failing.begin(), run.failing.end());
  return rules::findings_document(run.findings);
}

// Check and SARIF reports name the tool "orvane verify <command>" with the build version.
progress::SarifTool sarif_tool(const std::string& command) {
  return {.name = std::string("orvane verify ") + command, .version = kVersion};
}

}  // namespace

// Judges a scan document in turn: encryption, network exposure, IAM policies taken from the
// resources, the chosen compliance framework and then the rule library. Every issue becomes a
// finding. Suppressions, the --fail-on gate, the remediation script and the closing counts all
// work from that same list.
void run_security(const SecurityOptions& o) {
  // The destination for non-text formats is settled before the emitter is created.
  const auto destination = progress::document_destination(o.format, o.output);
  auto emitter = emitter_for(kTool, "security", o.quiet);
  // The gate, the compliant flag and the issue list live outside the try, because the finish and
  // the gate exit after it read them.
  progress::Gate gate(o.fail_on);
  bool compliant = true;
  std::size_t issue_count = 0;
  Json all_issues = Json::array();
  try {
    emitter->info("init", "Starting security validation");
    const auto suppressions = progress::Suppressions::load(o.ignore_file);
    emitter->info("analyze", "Loading scan from " + o.scan_file + "...");
    const Json resources = resource_list(read_scan_document(o.scan_file));
    emitter->success("analyze", "Loaded " + std::to_string(resources.size()) + " resources");
    const SecurityValidator validator;
    Json findings = Json::array();
    std::vector<progress::Finding> found;
    std::vector<progress::Finding> rule_found;  // after `found`'s parallel part
    // Each check's line counts its open findings and marks the suppressed ones.
    const auto report = [&](const char* name, const Json& check, const std::string& clean,
                            const std::string& dirty, const char* subject = "resource") {
      // Each issue goes into `findings` and into `these` in the same order, which keeps `found`
      // index-for-index with `findings`.
      const Json& issues = check["issues"];
      std::vector<progress::Finding> these;
      for (const auto& issue : issues) {
        findings.push_back(issue);
        these.push_back(security_finding(name, issue, o.scan_file));
      }
      // Suppressions are applied per check so that this check's line can mark them.
      suppressions.apply(kTool, these);
      progress::report_check(*emitter, "validate", {.label = dirty, .clean = clean}, these,
                             issue_lines(issues, subject));
      // A check counts as compliant when the validator says so, or when every one of its findings
      // is suppressed.
      compliant = compliant && (check["compliant"].get<bool>() || progress::tally(these).open == 0);
      found.insert(found.end(), these.begin(), these.end());
    };

    emitter->info("validate", "Checking encryption...");
    const Json encryption = validator.check_encryption(resources);
    report("encryption", encryption, "Encryption properly configured", "Encryption issues");

    emitter->info("validate", "Checking network security...");
    const Json network = validator.check_network_security(resources);
    report("network", network, "No network exposure found", "Network issues");
    // The counts of open ports and public resources are informational only and do not change
    // compliance.
    if (!network["open_ports"].empty())
      emitter->info("validate", "Open ports: " + std::to_string(network["open_ports"].size()));
    if (!network["public_resources"].empty())
      emitter->info("validate", "Public resources: " + std::to_string(network["public_resources"].size()));

    Json policies = Json::array();
    // IAM input is built only from object records of type aws_iam_policy that carry a policy
    // attribute, each as {id, policy_document}.
    for (const auto& record : resources) {
      if (!record.is_object() || record.value("type", Json("")) != "aws_iam_policy") continue;
      if (const Json* document = attribute(record, "policy"))
        policies.push_back(Json{{"id", record_id(record)}, {"policy_document", *document}});
    }
    // check_iam runs even with no policies, so `iam` is always present in the results, but its
    // check line appears only when some policy was found.
    Json iam = validator.check_iam(policies);
    if (!policies.empty()) {
      emitter->info("validate", "Checking " + std::to_string(policies.size()) + " IAM policies...");
      report("iam", iam, "IAM policies properly scoped", "IAM issues", "policy");
    }

    emitter->info("validate", "Checking " + text::upper(o.framework) + " compliance...");
    const Json compliance = validator.check_compliance(resources, o.framework);
    // Coverage is printed with one decimal; for example, 83.333 gives "Compliance coverage:
    // 83.3%".
    const std::string coverage =
        "Compliance coverage: " + text::fixed(compliance["coverage"].get<double>(), 1) + "%";
    // A requirement nothing could judge is "not checked", never "not met".
    std::vector<std::string> unmet;
    // A requirement is listed as not checked when its status says so, and otherwise as not met
    // when met is false. Only mfa_enabled names its resources, as in "Not met: mfa_enabled
    // (console users without MFA: u1, u2)".
    for (const auto& [name, entry] : compliance["requirements"].items()) {
      if (entry.value("status", "") == "not_checked") {
        unmet.push_back("Not checked: " + name);
      } else if (!entry["met"].get<bool>()) {
        std::vector<std::string> who;
        for (const auto& issue : entry["issues"])
          if (issue.contains("resource") && name == "mfa_enabled")
            who.push_back(text_form(issue["resource"]));
        unmet.push_back("Not met: " + name +
                        (who.empty() ? "" : " (console users without MFA: " + text::join(who, ", ") + ")"));
      }
    }
    // Success needs both the framework's verdict and an empty unmet list; otherwise the coverage
    // line is a warning with the list as its result children.
    if (compliance["compliant"].get<bool>() && unmet.empty()) {
      emitter->success("validate", coverage);
    } else {
      emitter->warning("validate", coverage, {.children = unmet, .result = true});
    }
    // Unlike the per-check verdicts, the framework verdict is not softened by suppressions.
    compliant = compliant && compliance["compliant"].get<bool>();
    // Compliance issues go into `found` after the part that matches `findings`. They are never
    // added to `findings`, so they never reach the remediation script.
    for (const auto& issue : compliance["issues"])
      found.push_back(security_finding("compliance", issue, o.scan_file));
    // Rule failures go to their own list, so the later apply over `found` does not see them and
    // the parallel indexes stay intact.
    const Json rule_results = report_rule_checks(*emitter, resources, suppressions, rule_found);
    // Each mfa_enabled issue is added to the end of `findings` and inserted into `found` just
    // before the compliance block, so the two stay in step. For example, with findings [e1, e2]
    // and one compliance issue c1, found is [E1, E2, C1]; an mfa issue m1 then makes findings [e1,
    // e2, m1] and found [E1, E2, M1, C1].
    for (const auto& [name, entry] : compliance["requirements"].items())
      for (const auto& issue : entry["issues"])
        if (name == "mfa_enabled") {
          findings.push_back(issue);
          found.insert(found.end() - static_cast<long>(compliance["issues"].size()),
                       security_finding("compliance", issue, o.scan_file));
        }
    // This apply covers the compliance and mfa findings, which the per-check applies never saw.
    suppressions.apply(kTool, found);
    // The rule failures, already judged inside report_rule_checks, join after the parallel part.
    found.insert(found.end(), rule_found.begin(), rule_found.end());
    suppressions.report(*emitter, found);
    // Every finding is offered to the gate, suppressed ones included.
    for (const auto& item : found) gate.offer(item);
    // The closing counts and the remediation script leave the suppressed findings out; `found`
    // runs parallel to the issues.
    Json issues = findings;
    for (const auto& issue : compliance["issues"]) issues.push_back(issue);
    Json to_remediate = Json::array();
    // The loop stops at the end of `issues`, which leaves out the rule failures at the back of
    // `found`. Only indexes inside `findings` can be remediated, so open compliance issues are
    // counted but get no script line.
    for (std::size_t i = 0; i < issues.size() && i < found.size(); ++i) {
      if (found[i].suppressed) continue;
      all_issues.push_back(issues[i]);
      if (i < findings.size()) to_remediate.push_back(issues[i]);
    }
    // Rule failures count in the closing line as they do in the json findings.
    for (const auto& finding : rule_found)
      if (!finding.suppressed) all_issues.push_back(Json{{"severity", finding.severity}});
    // The closing count covers open validator, compliance and rule issues.
    issue_count = all_issues.size();

    if (o.remediation_script) {
      emitter->info("generate", "Writing remediation script to " + *o.remediation_script + "...");
      // The script is made only from the open issues of the checks and the mfa requirement, and
      // always for the "aws" provider.
      fs::write_file(*o.remediation_script, validator.generate_remediation_script(to_remediate, "aws"));
      emitter->success("generate", "Remediation script saved to " + *o.remediation_script);
    }
    Json results{{"encryption", encryption},
                 {"network", network},
                 {"iam", iam},
                 {"compliance", compliance},
                 {"rules", rule_results}};
    // The text format writes the raw results only when -o is set; other formats write a report of
    // `found` together with the results.
    if (o.format == "text") {
      save_results(*emitter, o.output, results);
    } else {
      progress::write_check_report(o.format, *destination, sarif_tool("security"), found, std::move(results));
    }
    // The gate reports its verdict here but ends the process only after the emitter has finished.
    gate.report(*emitter, "--fail-on " + o.fail_on.value_or(""));
    const std::string summary = "Security validation complete: " + std::to_string(issue_count) + " issues";
    // `compliant` decides only whether the closing line is a success or a warning.
    if (compliant) {
      emitter->success("complete", summary);
    } else {
      emitter->warning("complete", summary);
    }
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    // Any exception other than a CommandExit is reported at the validate step.
    fail_command(*emitter, "validate", std::string("Security validation failed: ") + e.what());
  }
  // Findings are the result of a run that did its work, not a failure of it.
  emitter->finish(true, findings_summary(all_issues));
  // The gated exit comes after the finish, so the findings summary is printed before it.
  gate.exit_if_tripped();
}

// Estimates the monthly cost of a scan, looks for savings, and can also check a --threshold budget
// and compare with a second scan. The provider comes from the document's "provider" string, else
// aws.
void run_cost(const CostOptions& o) {
  const auto destination = progress::document_destination(o.format, o.output);
  auto emitter = emitter_for(kTool, "cost", o.quiet);
  // Over budget is the finding this gate knows; it needs --threshold to have a budget.
  progress::Gate gate = progress::Gate::any_finding(o.fail_on.has_value());
  bool passed = true;
  // `closing` holds the monthly total and, when over budget, the threshold message, as in
  // "Monthly: $120.00; <message>".
  std::string closing;
  try {
    emitter->info("init", "Starting cost validation");
    emitter->info("analyze", "Loading scan from " + o.scan_file + "...");
    const Json document = read_scan_document(o.scan_file);
    const Json resources = resource_list(document);
    const std::string provider =
        document.is_object() && document.contains("provider") && document["provider"].is_string()
            ? document["provider"].get<std::string>()
            : "aws";
    emitter->success("analyze", "Loaded " + std::to_string(resources.size()) + " resources");
    const CostValidator validator;

    emitter->info("analyze", "Estimating costs...");
    const Json estimate = validator.estimate_cost(resources, provider);
    std::vector<std::string> lines;
    // One line per breakdown entry, "<id> (<type>): $X/month", passed through first_lines as the
    // children of the estimate line.
    for (const auto& [id, entry] : estimate["breakdown"].items())
      lines.push_back(id + " (" + entry["type"].get<std::string>() +
                      "): " + dollars(entry["monthly_cost"].get<double>()) + "/month");
    closing = "Monthly: " + dollars(estimate["monthly_total"].get<double>());
    emitter->success("analyze", "Estimated monthly cost: " + dollars(estimate["monthly_total"].get<double>()),
                     {.details = Json{{"annual", dollars(estimate["annual_total"].get<double>())}},
                      .children = first_lines(lines)});
    // Estimator warnings are shown but change neither the result nor the gate.
    for (const auto& warning : estimate["warnings"])
      emitter->warning("analyze", warning["message"].get<std::string>());

    Json results = {{"estimate", estimate}};
    emitter->info("analyze", "Looking for savings...");
    const Json savings = validator.find_savings(resources, provider);
    if (savings["recommendations"].empty()) {
      emitter->success("analyze", "No savings opportunities found");
    } else {
      std::vector<std::string> actions;
      for (const auto& item : savings["recommendations"])
        actions.push_back(item["resource"].get<std::string>() + ": " + item["action"].get<std::string>());
      emitter->info(
          "analyze",
          "Potential savings: " + dollars(savings["total_potential_savings"].get<double>()) + "/month",
          {.children = first_lines(actions)});
    }
    results["savings"] = savings;

    // Without --threshold there is no pass or fail, and the gate is never offered anything.
    if (o.threshold) {
      const Json check = validator.validate_cost_threshold(estimate, *o.threshold);
      passed = check["passed"].get<bool>();
      if (!passed) closing += "; " + check["message"].get<std::string>();
      if (passed) {
        emitter->success("validate", check["message"].get<std::string>());
      } else {
        emitter->warning("validate", check["message"].get<std::string>(), {.result = true});
      }
      results["threshold"] = check;
      // Over budget is offered as a single high finding, and the any_finding gate trips on it
      // whatever --fail-on value was given.
      if (!passed) gate.offer("high", check["message"].get<std::string>());
    }
    if (o.compare) {
      emitter->info("analyze", "Loading comparison scan from " + *o.compare + "...");
      const Json other = read_scan_document(*o.compare);
      const std::string other_provider =
          other.is_object() && other.contains("provider") && other["provider"].is_string()
              ? other["provider"].get<std::string>()
              : "aws";
      // The second scan is estimated with its own provider and compared against the first
      // estimate, which is treated as current.
      const Json comparison =
          validator.compare_costs(estimate, validator.estimate_cost(resource_list(other), other_provider));
      std::vector<std::string> changes;
      for (const auto& detail : comparison["details"]) {
        if (detail.contains("resource"))
          changes.push_back(detail["resource"].get<std::string>() + ": " +
                            dollars(detail["current"].get<double>()) + " → " +
                            dollars(detail["proposed"].get<double>()));
      }
      // The summary line reads details[0], so the comparison must give at least one detail; it
      // reads like "<recommendation>: <message> ($100.00 → $150.00)".
      const std::string line = comparison["recommendation"].get<std::string>() + ": " +
                               comparison["details"][0]["message"].get<std::string>() + " (" +
                               dollars(comparison["current_monthly"].get<double>()) + " → " +
                               dollars(comparison["proposed_monthly"].get<double>()) + ")";
      // Only HIGH_COST_INCREASE is shown as a warning; the comparison never feeds the gate.
      if (comparison["recommendation"] == "HIGH_COST_INCREASE") {
        emitter->warning("analyze", line, {.children = first_lines(changes)});
      } else {
        emitter->info("analyze", line, {.children = first_lines(changes)});
      }
      results["comparison"] = comparison;
    }
    // --fail-on alone cannot gate anything, so the run says that the budget is missing.
    if (o.fail_on && !o.threshold)
      emitter->warning("validate", "--fail-on has no budget to check: give --threshold");
    if (o.format == "text") {
      save_results(*emitter, o.output, results);
    } else {
      // write_results_document receives only the results; no findings list is passed.
      progress::write_results_document(*destination, std::move(results));
    }
    // The gate line names what it gates on, for example "--fail-on high: over budget".
    gate.report(*emitter, "--fail-on " + o.fail_on.value_or("") + ": over budget");
    emitter->success("complete", "Cost validation complete");
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "analyze", std::string("Cost validation failed: ") + e.what());
  }
  emitter->finish(true, closing);  // a cost over the threshold is a finding, stated in `closing`
  // Any gated exit follows the finish line.
  gate.exit_if_tripped();
}

// Compares a Terraform state with the live AWS resources in the resolved region, and can also list
// unmanaged resources and write import commands for them. Drifted and missing resources are
// findings. Resources that could not be compared make the run fail, after the results have been
// saved.
void run_drift(const DriftOptions& o) {
  auto emitter = emitter_for(kTool, "drift", o.quiet, std::string("aws"));
  // Any drift trips the gate: drift has no severity of its own.
  progress::Gate gate = progress::Gate::any_finding(o.fail_on.has_value());
  // `closing` ends up like "2 drifted, 1 missing, 3 unmanaged", or "No drift".
  std::string closing;
#if ORVANE_VERIFY_HAVE_AWS
  try {
    emitter->info("init", "Starting drift detection for " + o.state);
    const std::string region = effective_region(o.region);
    emitter->info("scan", "Comparing state with AWS resources in " + region + "...");
    const DriftDetector detector;
    Json result = detector.detect_drift(o.state, "aws", region);
    std::vector<std::string> lines;
    // Each change of a drifted resource is its own line, "<type> <id>: <change>"; missing
    // resources add "missing" and any lookup error.
    for (const auto& item : result["drifted_resources"])
      for (const auto& change : item["changes"])
        lines.push_back(item["type"].get<std::string>() + " " + item["id"].get<std::string>() + ": " +
                        change.get<std::string>());
    for (const auto& item : result["missing_resources"])
      lines.push_back(item["type"].get<std::string>() + " " + item["id"].get<std::string>() + ": missing" +
                      (item.contains("error") ? " (" + item["error"].get<std::string>() + ")" : ""));
    std::vector<std::string> unchecked;
    for (const auto& item : result["not_checked"])
      unchecked.push_back(item["type"].get<std::string>() + " " + item["id"].get<std::string>() + ": " +
                          item["reason"].get<std::string>());
    const auto& summary = result["summary"];
    // With drift the warning is marked as a result; without drift, success is claimed only when
    // nothing was left unchecked.
    if (result["has_drift"].get<bool>()) {
      emitter->warning("scan",
                       "Drift detected: " + std::to_string(summary["drifted"].get<long long>()) +
                           " drifted, " + std::to_string(summary["missing"].get<long long>()) + " missing",
                       {.children = first_lines(lines, 10), .result = true});
    } else if (unchecked.empty()) {
      emitter->success("scan", "No drift detected in " +
                                   std::to_string(summary["total_resources"].get<long long>()) +
                                   " resources");
    }
    if (!unchecked.empty())
      emitter->warning("scan", "Not checked: " + std::to_string(unchecked.size()) + " resources",
                       {.children = first_lines(unchecked, 10)});
    // Every drift and missing line is offered as info, and the any_finding gate trips on any one
    // of them.
    for (const std::string& line : lines) gate.offer("info", line);
    closing = result["has_drift"].get<bool>()
                  ? std::to_string(summary["drifted"].get<long long>()) + " drifted, " +
                        std::to_string(summary["missing"].get<long long>()) + " missing"
                  : "No drift";
    // --import-script triggers the unmanaged search too, since the script is made from its
    // results.
    if (o.unmanaged || o.import_script) {
      emitter->info("scan", "Looking for unmanaged resources...");
      const Json unmanaged = detector.find_unmanaged_resources("aws", region, std::filesystem::path(o.state));
      std::vector<std::string> found;
      for (const auto& item : unmanaged)
        found.push_back(item["type"].get<std::string>() + " " + item["id"].get<std::string>());
      if (unmanaged.empty()) {
        emitter->success("scan", "No unmanaged resources found");
      } else {
        emitter->warning("scan", "Unmanaged resources: " + std::to_string(unmanaged.size()),
                         {.children = first_lines(found, 10), .result = true});
      }
      result["unmanaged_resources"] = unmanaged;
      // The summary gains an unmanaged count, so the saved JSON carries it.
      result["summary"]["unmanaged"] = unmanaged.size();
      if (!unmanaged.empty()) closing += ", " + std::to_string(unmanaged.size()) + " unmanaged";
      if (o.import_script) {
        emitter->info("generate", "Writing import script to " + *o.import_script + "...");
        fs::write_file(*o.import_script, detector.generate_import_commands(unmanaged));
        emitter->success("generate", "Import script saved to " + *o.import_script);
      }
    }
    // The results, including the unmanaged list, are saved before the unchecked test below, so an
    // incomplete run still leaves its output.
    save_results(*emitter, o.output, result);
    // What could not be compared is not "no drift": the detection did not finish its work.
    if (!unchecked.empty())
      fail_command(
          *emitter, "scan",
          "Drift detection incomplete: " + std::to_string(unchecked.size()) + " resources not checked");
    gate.report(*emitter, "--fail-on " + o.fail_on.value_or("") + ": any drift");
    emitter->success("complete", "Drift detection complete");
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "scan", std::string("Drift detection failed: ") + e.what());
  }
#else
  // Without the AWS client library drift detection cannot run at all.
  fail_command(*emitter, "connect", "Drift detection failed: this build has no AWS client library");
#endif
  // The finish is a success, with the drift stated in `closing`; the gate decides the exit
  // afterwards.
  emitter->finish(true, closing);
  gate.exit_if_tripped();
}

// Checks a Terraform directory: syntax and house-rule warnings, best practices, then the rule
// library over the directory's resources, its modules and an optional plan. Unlike the other runs,
// the finish reflects a verdict: the run finishes as failed when a syntax error is left open.
void run_terraform(const TerraformOptions& o) {
  const auto destination = progress::document_destination(o.format, o.output);
  auto emitter = emitter_for(kTool, "terraform", o.quiet);
  progress::Gate gate(o.fail_on);
  bool valid = true;
  try {
    emitter->info("init", "Validating Terraform configuration in " + o.directory);
    const auto suppressions = progress::Suppressions::load(o.ignore_file);
    // A missing directory is a usage error here, because check_syntax alone would return an empty
    // valid result for it.
    if (!std::filesystem::is_directory(o.directory))
      throw UsageError("'" + o.directory + "' is not a directory");
    const terraform::TerraformValidator validator;
    emitter->info("validate", "Checking syntax...");
    const Json syntax = validator.check_syntax(o.directory);
    // Findings are judged against the suppression file before their lines are shown.
    auto found = terraform::validation_findings(o.directory, syntax, Json::object());
    suppressions.apply(kTool, found);
    const std::size_t error_count = syntax["errors"].size();
    const std::vector<progress::Finding> errors_found(found.begin(), found.begin() + error_count);
    // Syntax counts as valid when the validator says so or when every syntax error is suppressed;
    // for example, one error listed in the ignore file leaves the run valid.
    valid = syntax["valid"].get<bool>() || progress::tally(errors_found).open == 0;
    const std::size_t files = syntax["files_checked"].size();
    // A directory with no .tf files gets only a warning, and the run stays valid.
    if (files == 0) {
      emitter->warning("validate", "No Terraform files found");
    } else if (error_count == 0) {
      emitter->success("validate", "Syntax valid in " + std::to_string(files) + " files");
    } else {
      std::vector<std::string> errors;
      for (const auto& error : syntax["errors"]) {
        std::string line = error["file"].get<std::string>();
        // An error with a line number shows as file:line, as in "main.tf:12: Syntax error: ..."; a
        // "Failed to parse" error has no line.
        if (error.contains("line") && error["line"].is_number())
          line += ":" + std::to_string(error["line"].get<long long>());
        errors.push_back(line + ": " + error["error"].get<std::string>());
      }
      progress::report_check(*emitter, "validate", {.label = "Syntax errors"}, errors_found, errors);
    }
    std::vector<std::string> warnings;
    for (const auto& warning : syntax["warnings"]) {
      warnings.push_back(warning["file"].get<std::string>() + ": " + warning["warning"].get<std::string>());
    }
    // The findings after error_count are paired with the warning lines.
    progress::report_check(*emitter, "validate", {.label = "Rule warnings"},
                           {found.begin() + error_count, found.end()}, warnings);

    emitter->info("validate", "Checking best practices...");
    const Json practices = validator.check_best_practices(o.directory);
    // Best-practice findings come from the practices document alone, so they do not repeat the
    // syntax findings.
    auto practice_found = terraform::validation_findings(o.directory, Json::object(), practices);
    suppressions.apply(kTool, practice_found);
    for (const auto& finding : practice_found) progress::report_finding(*emitter, "validate", finding);
    for (const auto& suggestion : practices["suggestions"])
      emitter->info("validate", suggestion["message"].get<std::string>() + ": " +
                                    suggestion["suggestion"].get<std::string>());
    // Non-compliance prints nothing beyond the finding lines above.
    if (practices["compliant"].get<bool>()) emitter->success("validate", "Best practices followed");
    found.insert(found.end(), practice_found.begin(), practice_found.end());
    // The rules judge the resources of the directory and the modules it calls, and a plan.
    Json records = rules::terraform_records(o.directory);
    if (o.plan) {
      emitter->info("analyze", "Reading plan " + *o.plan + "...");
      // Plan records are appended to the directory's records, so a single rule run judges both.
      for (auto& record : rules::plan_records(read_json_file(*o.plan))) records.push_back(std::move(record));
    }
    // Rule failures go straight into `found`, after the syntax and best-practice findings.
    const Json rule_results = report_rule_checks(*emitter, records, suppressions, found);
    suppressions.report(*emitter, found);
    for (const auto& item : found) gate.offer(item);
    Json results{{"syntax", syntax}, {"best_practices", practices}, {"rules", rule_results}};
    if (o.format == "text") {
      save_results(*emitter, o.output, results);
    } else {
      progress::write_check_report(o.format, *destination, sarif_tool("terraform"), found,
                                   std::move(results));
    }
    gate.report(*emitter, "--fail-on " + o.fail_on.value_or(""));
    emitter->success("complete", "Terraform validation complete");
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "validate", std::string("Terraform validation failed: ") + e.what());
  }
  // A run with an open syntax error finishes as failed, before any gated exit.
  emitter->finish(valid);
  gate.exit_if_tripped();
}

// Registers the verify group and its subcommands. Each options struct is held in a shared_ptr
// captured by its callback, so the fields that CLI11 writes into outlive this function.
CLI::App* register_commands(CLI::App& parent) {
  CLI::App* group = parent.add_subcommand("verify", "Lumeth - Verify and analyze your infrastructure");
  group->set_version_flag("--version", std::string("Lumeth, version ") + kVersion);
  // Zero or one subcommand may be given.
  group->require_subcommand(0, 1);
  // Callbacks are wrapped in telemetry tracking under "lumeth" and the command name; info is
  // registered without the wrapper.
  auto tracked = [](const char* command, std::function<void()> fn) {
    return telemetry::track("lumeth", command, std::move(fn));
  };

  auto scan = std::make_shared<ScanOptions>();
  CLI::App* scan_cmd = group->add_subcommand("scan", "Scan a cloud account into a verification report");
  scan_cmd->add_option("--provider", scan->provider, "Cloud provider to scan")
      ->check(CLI::IsMember({"aws", "heroku", "gcp", "azure"}));
  scan_cmd->add_option("--region", scan->region,
                       "Cloud region (for AWS/GCP; default as the aws CLI resolves it)");
  // capture_default_str shows the struct's default output path in the help.
  scan_cmd->add_option("--output,-o", scan->output, "Output file for the report")->capture_default_str();
  scan_cmd->add_flag("--quiet,-q", scan->quiet, "Suppress progress output");
  scan_cmd->callback(tracked("scan", [scan] { run_scan(*scan, std::cout); }));

  auto status = std::make_shared<StatusOptions>();
  CLI::App* status_cmd = group->add_subcommand("status", "Show infrastructure status");
  status_cmd->add_flag("--quiet,-q", status->quiet, "Suppress progress output");
  status_cmd->callback(tracked("status", [status] { run_status(*status); }));

  group->add_subcommand("info", "Show Lumeth information")->callback([] { run_info(std::cout); });

  auto security = std::make_shared<SecurityOptions>();
  CLI::App* security_cmd =
      group->add_subcommand("security", "Validate the security posture of a scan document");
  security_cmd->add_option("scan_file", security->scan_file, "Scan document or verification report")
      ->required();
  security_cmd->add_option("--framework", security->framework, "Compliance framework")
      ->check(CLI::IsMember({"soc2", "hipaa", "pci_dss"}))
      ->capture_default_str();
  security_cmd->add_option("--remediation-script", security->remediation_script,
                           "Write a remediation shell script");
  security_cmd->add_option("--output,-o", security->output, "Write the results as JSON");
  security_cmd->add_option("--fail-on", security->fail_on, progress::kFailOnHelp)
      ->check(CLI::IsMember(progress::fail_on_choices()));
  // Security and terraform pass true to report_format_choices, since they write check reports of
  // findings; cost passes false.
  security_cmd->add_option("--format", security->format, progress::kReportFormatHelp)
      ->check(CLI::IsMember(progress::report_format_choices(true)))
      ->capture_default_str();
  security_cmd->add_option("--ignore-file", security->ignore_file, progress::kIgnoreFileHelp);
  security_cmd->add_flag("--quiet,-q", security->quiet, "Suppress progress output");
  security_cmd->callback(tracked("security", [security] { run_security(*security); }));

  auto cost = std::make_shared<CostOptions>();
  CLI::App* cost_cmd = group->add_subcommand("cost", "Estimate the monthly cost of a scan document");
  cost_cmd->add_option("scan_file", cost->scan_file, "Scan document or verification report")->required();
  // NonNegativeNumber rejects a negative budget before run_cost sees it.
  cost_cmd->add_option("--threshold", cost->threshold, "Largest allowed monthly cost in dollars")
      ->check(CLI::NonNegativeNumber);
  cost_cmd->add_option("--compare", cost->compare, "Proposed scan document to compare with");
  cost_cmd->add_option("--output,-o", cost->output, "Write the results as JSON");
  cost_cmd
      ->add_option("--fail-on", cost->fail_on,
                   "Exit with status 2 when the estimate is over --threshold (default: never); over "
                   "budget has no severity, so every value gates alike")
      ->check(CLI::IsMember(progress::fail_on_choices()));
  cost_cmd->add_option("--format", cost->format, progress::kJsonFormatHelp)
      ->check(CLI::IsMember(progress::report_format_choices(false)))
      ->capture_default_str();
  cost_cmd->add_flag("--quiet,-q", cost->quiet, "Suppress progress output");
  cost_cmd->callback(tracked("cost", [cost] { run_cost(*cost); }));

  auto drift = std::make_shared<DriftOptions>();
  CLI::App* drift_cmd = group->add_subcommand("drift", "Compare a Terraform state with the live AWS account");
  drift_cmd->add_option("--state", drift->state, "Terraform state file")->required();
  drift_cmd->add_option("--region", drift->region, "AWS region (default as the aws CLI resolves it)");
  drift_cmd->add_flag("--unmanaged", drift->unmanaged, "Also list live resources that no state manages");
  drift_cmd->add_option("--import-script", drift->import_script,
                        "Write terraform import commands for unmanaged resources");
  drift_cmd->add_option("--output,-o", drift->output, "Write the results as JSON");
  drift_cmd
      ->add_option("--fail-on", drift->fail_on,
                   "Exit with status 2 when any drift is found (default: never); drift has no "
                   "severity, so every value gates alike")
      ->check(CLI::IsMember(progress::fail_on_choices()));
  drift_cmd->add_flag("--quiet,-q", drift->quiet, "Suppress progress output");
  drift_cmd->callback(tracked("drift", [drift] { run_drift(*drift); }));

  auto terraform = std::make_shared<TerraformOptions>();
  CLI::App* terraform_cmd = group->add_subcommand("terraform", "Check Terraform syntax and best practices");
  terraform_cmd->add_option("directory", terraform->directory, "Directory of Terraform files")->required();
  // ExistingFile checks the plan path at parse time; its JSON is read only later, in
  // run_terraform.
  terraform_cmd->add_option("--plan", terraform->plan, "Plan JSON (terraform show -json) to judge as well")
      ->check(CLI::ExistingFile);
  terraform_cmd->add_option("--output,-o", terraform->output, "Write the results as JSON");
  terraform_cmd->add_option("--fail-on", terraform->fail_on, progress::kFailOnHelp)
      ->check(CLI::IsMember(progress::fail_on_choices()));
  terraform_cmd->add_option("--format", terraform->format, progress::kReportFormatHelp)
      ->check(CLI::IsMember(progress::report_format_choices(true)))
      ->capture_default_str();
  terraform_cmd->add_option("--ignore-file", terraform->ignore_file, progress::kIgnoreFileHelp);
  terraform_cmd->add_flag("--quiet,-q", terraform->quiet, "Suppress progress output");
  terraform_cmd->callback(tracked("terraform", [terraform] { run_terraform(*terraform); }));
  auto rules_options = std::make_shared<RulesOptions>();
  CLI::App* rules_cmd =
      group->add_subcommand("rules", "List the security rules, or judge a scan or Terraform with them");
  rules_cmd->add_option("--framework", rules_options->framework, "Show the requirements of a framework")
      ->check(CLI::IsMember({"cis-3.0", "soc2", "fsbp"}));
  rules_cmd->add_option("--scan", rules_options->scan_file, "Scan document or verification report to judge");
  rules_cmd->add_option("--terraform", rules_options->terraform,
                        "Terraform directory (modules descended) or plan JSON to judge");
  rules_cmd->add_option("--format", rules_options->format, "text or json")
      ->check(CLI::IsMember({"text", "json"}))
      ->capture_default_str();
  // rules writes to std::cout and has no quiet flag.
  rules_cmd->callback(tracked("rules", [rules_options] { run_rules(*rules_options, std::cout); }));
  return group;
}

}  // namespace orvane::verify
