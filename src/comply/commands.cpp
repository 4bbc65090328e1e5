/*
 * Implements the "comply" command group. register_commands binds the scan, export, quickscan,
 * analyze and remediate subcommands to option structs held in shared pointers, and on_run then
 * calls the matching run_* function. Each run_* reports through a progress emitter, turns a
 * std::exception into fail_command, and calls finish on the emitter. Unless quiet, it then prints
 * a plain summary to `out`. scan, export and quickscan rethrow CommandExit as it is, so an exit
 * already decided is not wrapped again. The helpers share control names from the catalogue and the
 * success, warning and error grading.
 */
#include "comply/commands.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

#include "aws/client.h"
#include "aws/credentials.h"
#include "aws/s3.h"
#include "comply/coverage.h"
#include "comply/evidence/collector.h"
#include "comply/evidence/report.h"
#include "comply/exporter.h"
#include "comply/quickscan.h"
#include "comply/remediation.h"
#include "core/document_kind.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "core/version.h"
#include "net/deadline.h"
#include "progress/check_lines.h"
#include "progress/check_report.h"
#include "progress/command.h"
#include "progress/gate.h"
#include "progress/suppressions.h"
#include "rules/check_runner.h"
#include "scanners/aws_scanner.h"

namespace orvane::comply {
namespace {

using progress::emitter_for;
using progress::EventFields;
using progress::fail_command;
using progress::on_run;
using progress::ProgressEmitter;

// Tool name passed to emitter_for by every command here.
constexpr const char* kTool = "comply";
// Sixty '=' characters, the separator for the printed banners.
const std::string kRule(60, '=');
// The whole scan, every AWS call and evidence upload included.
constexpr net::DeadlineSettings kScanDeadline{.total = std::chrono::seconds(300),
                                              .connect = std::chrono::seconds(10)};

// Catalogue name for a control id, or "Unknown" when find_control returns null, so an id read from
// a summary that is not in the catalogue still prints.
std::string control_name(const std::string& id) {
  const ControlRecord* control = find_control(id);
  return control ? control->control_name : "Unknown";
}

// Formats a score or percentage with no decimal places through text::fixed, for messages and
// printed tallies.
std::string whole(double value) { return text::fixed(value, 0); }

// Emits the result `message` at success, warning or error level by how `value` compares with the
// bounds.
void graded(ProgressEmitter& emitter, const char* phase, const std::string& message, double value,
            double good, double fair) {
  // quickscan passes good=75 and fair=50, so 80 is a success, 60 a warning and 40 an error.
  // analyze passes 100 and 50, so only full coverage is a success.
  if (value >= good) {
    emitter.success(phase, message, {.result = true});
  } else if (value >= fair) {
    emitter.warning(phase, message, {.result = true});
  } else {
    emitter.error(phase, message, {.result = true});
  }
}

// Must list exactly the ids collect_control dispatches. An id allowed here but missing there would
// return no evidence and still count as collected.
bool has_collector(const std::string& id) {
  return id == "CC6.1" || id == "CC6.2" || id == "CC6.3" || id == "CC7.1" || id == "CC7.2";
}

// Each id calls its own collector method; any other id yields an empty vector.
std::vector<Evidence> collect_control(AWSEvidenceCollector& collector, const std::string& id) {
  if (id == "CC6.1") return collector.collect_cc61_evidence();
  if (id == "CC6.2") return collector.collect_cc62_evidence();
  if (id == "CC6.3") return collector.collect_cc63_evidence();
  if (id == "CC7.1") return collector.collect_cc71_evidence();
  if (id == "CC7.2") return collector.collect_cc72_evidence();
  return {};
}

// Local time to the second, so two exports of the same format in the same second get the same file
// name.
std::string file_stamp() { return format_local(now(), "%Y%m%d-%H%M%S"); }

}  // namespace

// Order matters: the deadline starts, the provider is checked, credentials are resolved, then
// controls are collected, the failure checks run, and the summary is built. The printed report
// comes after the try and is reached only if nothing escaped it.
void run_scan(const ScanOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "scan", o.quiet, o.provider);
  const std::string framework = text::upper(o.framework);
  const std::string provider = text::upper(o.provider);
  std::vector<Evidence> records;
  // Control ids that produced at least one evidence record. A std::set keeps the printed list
  // sorted.
  std::set<std::string> covered;
  // One {control_id, reason} object per control that was skipped or failed.
  Json not_collected = Json::array();
  try {
    emitter->info("init", "Starting " + framework + " compliance scan");
    emitter->info("init", "Provider: " + provider + ", Environment: " + o.environment);
    emitter->info("init", "Evidence bucket: s3://" + o.bucket + "/");
    // The deadline starts here, so it covers connecting and every collection call below.
    net::start_deadline(net::resolve_deadline(o.timeout, o.connect_timeout, kScanDeadline));
    emitter->info("connect", "Connecting to " + provider + "...");
    // Only aws has collectors. The other providers that the CLI accepts are rejected here through
    // fail_command.
    if (o.provider != "aws")
      fail_command(*emitter, "connect", "Provider " + o.provider + " not yet implemented");
    // Looking for the keys makes no AWS call; without them nothing can be collected, so that is
    // said before a connection is claimed.
    aws::resolve_credentials();
    // Built only after credentials resolve, so missing keys fail before "Connected to AWS" is
    // emitted.
    AWSEvidenceCollector collector(o.bucket, framework_from_option(o.framework), o.environment);
    emitter->success("connect", "Connected to AWS");

    // A control whose AWS calls fail is recorded as not collected and the scan goes on; only a
    // scan that collected nothing at all fails.
    std::size_t attempted = 0;
    std::vector<std::string> unfinished;  // controls the deadline cut short or never let start
    // Returns true only when the collector finished without throwing. A control that returned no
    // evidence still returns true.
    auto collect = [&](const std::string& id) {
      ++attempted;
      // Checked before each control, so once the deadline passes every remaining control is
      // recorded as not started.
      if (net::deadline_passed()) {
        unfinished.push_back(id);
        not_collected.push_back({{"control_id", id}, {"reason", "not started before the deadline"}});
        return false;
      }
      try {
        for (Evidence& e : collect_control(collector, id)) records.push_back(std::move(e));
        return true;
      } catch (const std::exception& e) {
        // A failure that happens after the deadline is listed as unfinished as well as not
        // collected, so the deadline message below takes precedence.
        if (net::deadline_passed()) unfinished.push_back(id);
        const std::string reason = aws::failure_reason(e);
        not_collected.push_back({{"control_id", id}, {"reason", reason}});
        emitter->warning("scan", "Control " + id + " not collected: " + reason);
        return false;
      }
    };
    // Ids are split on commas and trimmed, so "CC6.1, CC7.2" gives CC6.1 and CC7.2. Unknown ids
    // and ids without a collector get a warning and are skipped.
    if (o.controls) {
      std::vector<std::string> ids;
      for (const std::string& part : text::split(*o.controls, ',')) ids.push_back(text::trim(part));
      // This count includes ids that are later skipped as unrecognized or without a collector.
      emitter->info("scan", "Collecting evidence for " + std::to_string(ids.size()) + " controls");
      for (const std::string& id : ids) {
        const ControlRecord* control = find_control(id);
        if (!control) {
          emitter->warning("scan", "Control " + id + " not recognized");
          continue;
        }
        emitter->info("scan", "Control " + id + ": " + control->control_name);
        if (!has_collector(id)) {
          emitter->warning("scan", "Control " + id + " is in the catalogue but has no evidence collector");
          continue;
        }
        if (collect(id)) emitter->success("scan", "Collected " + id + " evidence");
      }
    } else {
      emitter->info("scan", "Collecting evidence for all SOC2 controls...");
      // This path walks SOC2_CONTROLS whatever --framework says. Unlike the --controls path, it
      // emits no per-control success line.
      for (const auto& [id, control] : SOC2_CONTROLS) {
        if (has_collector(id)) collect(id);
      }
    }
    // Checked before the all-failed test, so a scan cut short by the deadline reports the
    // deadline, not a general failure.
    if (!unfinished.empty())
      fail_command(*emitter, "scan",
                   "Scan stopped at the deadline of " + net::seconds_text(net::deadline_total()) +
                       "; not finished: " + text::join(unfinished, ", "));
    // With 5 attempted and 5 not collected the scan fails; with 5 attempted and 4 not collected it
    // goes on. When attempted is 0, for example when only unknown ids were given, the scan
    // succeeds with no evidence.
    if (attempted > 0 && attempted == not_collected.size())
      fail_command(*emitter, "scan", "Scan failed: no control could be collected");
    emitter->success("scan", "Collected " + std::to_string(records.size()) + " evidence pieces");

    emitter->info("generate", "Generating evidence summary...");
    Json summary = build_evidence_summary({o.framework, o.provider, o.environment, o.bucket, now()}, records);
    // The not_collected member is added only when something was missed.
    if (!not_collected.empty()) summary["not_collected"] = not_collected;
    // Coverage comes from the records, so a control that was collected but returned no evidence is
    // not counted as covered.
    for (const Evidence& e : records) covered.insert(e.metadata.control_id);
    // The summary is always built, but it is written to disk only when --output is given.
    if (o.output) {
      fs::ensure_dir(*o.output);
      const std::filesystem::path path = write_evidence_summary(*o.output, summary);
      emitter->success("generate", "Summary saved to: " + path.string());
    }
    EventFields fields;
    fields.details = Json{{"evidence", records.size()}, {"controls", covered.size()}};
    emitter->success("complete", "Compliance scan complete", std::move(fields));
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "scan", std::string("Scan failed: ") + e.what());
  }
  if (!o.quiet) {
    out << "\n"
        << kRule << "\n✅ COMPLIANCE SCAN COMPLETE\n"
        << kRule << "\n"
        << "  Framework: " << framework << "\n"
        << "  Provider: " << provider << "\n"
        << "  Environment: " << o.environment << "\n"
        << "  Evidence Collected: " << records.size() << " pieces\n"
        << "  Controls Covered: " << covered.size() << "\n"
        << "  S3 Bucket: s3://" << o.bucket << "/\n"
        << "\nControls scanned:\n";
    // Sorted covered controls come first, then the controls that were not collected, each with its
    // recorded reason.
    for (const std::string& id : covered) out << "  ✓ " << id << ": " << control_name(id) << "\n";
    for (const Json& missing : not_collected) {
      const std::string id = missing["control_id"];
      out << "  ✗ " << id << ": " << control_name(id)
          << " (not collected: " << missing["reason"].get<std::string>() << ")\n";
    }
  }
  emitter->finish(true);
}

void run_export(const ExportOptions& o, std::ostream&) {
  auto emitter = emitter_for(kTool, "export", o.quiet);
  std::string result;
  try {
    emitter->info("init", "Exporting evidence from s3://" + o.bucket + "/");
    if (o.control) emitter->info("init", "Filter: control=" + *o.control);
    // Checked before anything is listed, so a mistyped date is not mistaken for "no evidence".
    if (o.start_date) day_start_utc(*o.start_date);
    if (o.end_date) day_start_utc(*o.end_date);
    fs::ensure_dir(o.output);

    aws::S3Client s3(aws::make_session());
    // The prefix always starts with "soc2/". With --control CC6.1 it is "soc2/CC6.1/".
    const std::string prefix = "soc2/" + (o.control ? *o.control + "/" : std::string());
    emitter->info("scan", "Listing evidence files...");
    const std::vector<aws::ObjectSummary> listed = s3.list_all_objects(o.bucket, prefix);
    // Emptiness is tested before the date filter. A date range that excludes every listed object
    // therefore continues with zero files instead of ending here.
    if (listed.empty()) {
      emitter->warning("scan", "No evidence found with specified criteria");
      emitter->finish(false);
      throw CommandExit(1);
    }
    // The date filter runs on the full listing; the count reported next is the filtered one.
    const std::vector<aws::ObjectSummary> objects = filter_by_date(listed, o.start_date, o.end_date);
    emitter->success("scan", "Found " + std::to_string(objects.size()) + " evidence files");

    const std::filesystem::path dir(o.output);
    if (o.format == "zip") {
      emitter->info("generate", "Creating ZIP archive...");
      const std::filesystem::path path = dir / ("evidence-export-" + file_stamp() + ".zip");
      write_zip_archive(s3, o.bucket, objects, path, [&](std::size_t done) {
        // Progress is reported only at multiples of 10. With 25 files the events come at 10 and
        // 20, never at 25.
        if (done % 10 == 0) {
          emitter->progress(
              "generate",
              "Processed " + std::to_string(done) + "/" + std::to_string(objects.size()) + " files",
              static_cast<double>(done), static_cast<double>(objects.size()));
        }
      });
      result = path.string();
      emitter->success("complete", "Evidence exported to: " + result);
    } else if (o.format == "json") {
      emitter->info("generate", "Creating JSON index with presigned URLs...");
      const std::filesystem::path path = dir / ("evidence-index-" + file_stamp() + ".json");
      write_json_file(path, build_evidence_index(s3, o.bucket, objects, now()));
      result = path.string();
      emitter->success("complete", "Evidence index exported to: " + result);
    } else {
      emitter->info("generate", "Generating HTML report...");
      const std::filesystem::path path = dir / ("evidence-report-" + file_stamp() + ".html");
      fs::write_file(path, generate_html_report(o.bucket, objects, s3));
      result = path.string();
      emitter->success("complete", "Evidence report exported to: " + result);
    }
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Export failed: ") + e.what());
  }
  // Finishes with the path of the written file as the result.
  emitter->finish(true, result);
}

void run_quickscan(const QuickScanOptions& o, std::ostream& out) {
  // The results destination is resolved before any AWS work.
  const auto destination = progress::document_destination(o.format, o.output);
  auto emitter = emitter_for(kTool, "quickscan", o.quiet);
  std::vector<ControlCheck> checks;
  Json rule_findings = nullptr;  // null: the account rules were not checked
  // Controls that do not pass are the findings; an accepted one (.orvaneignore) no longer trips the floor.
  std::vector<progress::Finding> found;
  double score = 0;
  try {
    emitter->info("init", "Running quick SOC2 compliance scan");
    const auto suppressions = progress::Suppressions::load(o.ignore_file);
    emitter->info("init", "Checking critical controls: CC6.1, CC6.3, CC7.1, CC7.2");
    // KESTRIN_BUCKET names the bucket when it is set and non-empty; otherwise
    // "compliance-evidence" is used.
    const char* bucket = std::getenv("KESTRIN_BUCKET");
    auto session = aws::make_session();
    // The collector names the evidence bucket this account's evidence belongs to; the checks
    // themselves read the account directly.
    AWSEvidenceCollector collector(bucket && *bucket ? bucket : "compliance-evidence",
                                   ComplianceFramework::SOC2_TYPE_II, "production", session);
    // Regions come from repeated --region options.
    QuickScanner scanner(session, nullptr, o.regions);
    using Check = ControlCheck (QuickScanner::*)();
    // The fixed order of the scored checks. CC6.2 is not among them.
    const std::vector<std::pair<const char*, Check>> order = {{"CC6.1", &QuickScanner::check_cc61},
                                                              {"CC6.3", &QuickScanner::check_cc63},
                                                              {"CC7.1", &QuickScanner::check_cc71},
                                                              {"CC7.2", &QuickScanner::check_cc72}};
    std::size_t uncollected = 0;
    for (const auto& [id, check] : order) {
      emitter->info("scan", std::string("Checking ") + id + "...");
      ControlCheck result;
      try {
        // Calls the member function stored in the table on this scanner.
        result = (scanner.*check)();
      } catch (const std::exception& e) {
        // One unreadable control does not hide the others; it counts as not passing.
        result = {id, "not collected", "Not collected: " + aws::failure_reason(e), false};
      }
      uncollected += !result.collected;
      const std::string line = result.control_id + ": " + result.details;
      std::vector<progress::Finding> finding;
      // Any status other than "pass" becomes an info-level finding. A vector of zero or one
      // finding lets suppressions apply per control.
      if (result.status != "pass")
        finding.push_back({.rule_id = result.control_id,
                           .severity = "info",
                           .message = result.control_id + " " + result.status + ": " + result.details});
      suppressions.apply("comply", finding);
      found.insert(found.end(), finding.begin(), finding.end());
      // Display precedence: suppressed first, then not collected. CC6.3 is always info whatever
      // its status. Then pass is a success, a CC7.1 fail is an error, and everything else is a
      // warning.
      if (!finding.empty() && finding[0].suppressed) {
        emitter->info("scan", progress::marked(line, finding[0]), {.result = true});
      } else if (result.status == "not collected") {
        emitter->warning("scan", line, {.result = true});
      } else if (result.control_id == "CC6.3") {
        emitter->info("scan", line, {.result = true});
      } else if (result.status == "pass") {
        emitter->success("scan", line, {.result = true});
      } else if (result.control_id == "CC7.1" && result.status == "fail") {
        emitter->error("scan", line, {.result = true});
      } else {
        emitter->warning("scan", line, {.result = true});
      }
      checks.push_back(std::move(result));
    }
    // When all four checks throw, this Error is caught below and reported as "Quick scan failed".
    if (uncollected == order.size()) throw Error("no control could be collected");
    // The account-wide rules (IAM, password policy, CloudTrail) beside the scored controls; they
    // do not change the score. A scan that cannot run says so rather than passing.
    try {
      std::ostringstream warnings;
      // The account scanner uses the session's region only, not the --region list.
      scanners::AWSScanner account(Json{{"region", session->region()}}, &warnings);
      Json records = Json::array();
      // Only the iam and cloudtrail services are scanned for the account rules.
      for (auto& record : account.scan({"iam", "cloudtrail"})) records.push_back(std::move(record));
      rules::RuleRun run = rules::run_rules(records, now());
      // Rule failures are suppressed and reported here, but they are not added to `found`. They
      // therefore feed neither the gate nor the suppression summary.
      suppressions.apply("comply", run.failing);
      std::vector<std::string> lines;
      for (const auto& finding : run.failing) lines.push_back(finding.message);
      progress::report_check(*emitter, "scan",
                             {.label = "Account rule failures",
                              .clean = "Account rules: " + std::to_string(run.passed) + " passed, " +
                                       std::to_string(run.not_checked) + " not checked"},
                             run.failing, lines);
      // Reached only when the rules ran; otherwise rule_findings stays null and the document's
      // "rules" member is null.
      rule_findings = rules::findings_document(run.findings);
    } catch (const std::exception& e) {
      emitter->warning("scan", "Account rules not checked: " + aws::failure_reason(e));
    }
    score = quick_score(checks);
    // The suppression summary covers only the control findings.
    suppressions.report(*emitter, found);
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "scan", std::string("Quick scan failed: ") + e.what());
  }
  // Computed after the try, so every reported tally uses the checks that were actually completed.
  std::size_t passing = 0;
  for (const ControlCheck& c : checks) passing += c.status == "pass";
  const std::string tally = whole(score) + "% (" + std::to_string(passing) + "/" +
                            std::to_string(checks.size()) + " controls passing)";
  // The same 75 and 50 bounds choose the printed verdict lines below.
  graded(*emitter, "complete", "Score: " + tally, score, 75, 50);
  progress::Gate gate = progress::Gate::any_finding(o.fail_under.has_value());
  std::size_t open_findings = 0;
  for (const auto& item : found) open_findings += !item.suppressed;
  // The gate is fed only when the score is below the floor and at least one finding is open, or
  // there are no findings at all. With --fail-under 80, a score of 50 and both findings
  // suppressed, nothing is offered and the gate stays untripped.
  if (o.fail_under && score < *o.fail_under && (open_findings > 0 || found.empty())) {
    for (const auto& item : found) gate.offer(item);
    // A score below the floor trips the gate even when no single control failed outright.
    if (!gate.tripped()) gate.offer("info", "Score " + whole(score) + "%");
  }
  if (destination) {
    Json controls = Json::array();
    for (const ControlCheck& c : checks)
      controls.push_back({{"control_id", c.control_id},
                          {"name", control_name(c.control_id)},
                          {"status", c.status},
                          {"details", c.details},
                          {"collected", c.collected}});
    progress::write_results_document(*destination, {{"framework", "SOC2"},
                                                    {"score", score},
                                                    {"passing", passing},
                                                    {"total", checks.size()},
                                                    {"controls", std::move(controls)},
                                                    {"rules", rule_findings},
                                                    {"suppressed", progress::findings_json(found, true)},
                                                    {"gate_tripped", gate.tripped()}});
  }
  // Without --fail-under the label reads "--fail-under %".
  gate.report(*emitter, "--fail-under " + (o.fail_under ? whole(*o.fail_under) : std::string()) + "%");
  // The emitter's success depends only on a score of at least 50, independent of the gate.
  emitter->finish(score >= 50);
  if (!o.quiet) {
    out << "\n" << kRule << "\nQUICK SCAN RESULTS\n" << kRule << "\n";
    for (const ControlCheck& c : checks) {
      const char* icon = c.status == "pass"            ? "✅"
                         : c.status == "warn"          ? "⚠️"
                         : c.status == "fail"          ? "❌"
                         : c.status == "not collected" ? "❔"
                                                       : "ℹ️";
      std::string details = c.details;
      // Only controls that did not pass have findings, so only those can carry a suppression mark.
      for (const auto& item : found)
        if (item.rule_id == c.control_id) details = progress::marked(details, item);
      out << icon << " " << c.control_id << ": " << control_name(c.control_id) << "\n   " << details << "\n";
    }
    out << "\n" << std::string(60, '-') << "\nOverall Score: " << tally << "\n";
    if (score >= 75) {
      out << "✅ Good compliance posture\n";
    } else if (score >= 50) {
      out << "⚠️  Some compliance gaps - review warnings\n";
    } else {
      out << "❌ Significant compliance gaps - immediate action needed\n";
    }
  }
  // Runs after printing, so the report appears before a tripped gate ends the command.
  gate.exit_if_tripped();
}

namespace {

// The summary `comply scan --output` writes; another document would be analysed as no evidence.
const DocumentKind kEvidenceSummary{
    "evidence summary", {{"evidence_summary", Json::value_t::array}}, "'orvane comply scan --output'"};

Json read_evidence_summary(const std::string& path) { return read_json_of_kind(path, kEvidenceSummary); }

}  // namespace

void run_analyze(const AnalyzeOptions& o, std::ostream& out) {
  const auto destination = progress::document_destination(o.format, o.output);
  auto emitter = emitter_for(kTool, "analyze", o.quiet);
  CoverageAnalysis analysis;
  try {
    emitter->info("init", "Analyzing scan results from: " + o.scan_results);
    const Json summary = read_evidence_summary(o.scan_results);
    // Returns nullopt when the summary is not an object or the key is missing or null. A value
    // that is not a string throws a parse error, which ends as "Analysis failed".
    auto text_member = [&](const char* key) -> std::optional<std::string> {
      if (!summary.is_object()) return std::nullopt;
      auto it = summary.find(key);
      if (it == summary.end() || it->is_null()) return std::nullopt;
      if (!it->is_string()) throw Error(std::string("'") + key + "' is not text", ErrorKind::parse);
      return it->get<std::string>();
    };
    emitter->info("analyze", "Scan ID: " + text_member("scan_id").value_or("Unknown"));
    const auto framework = text_member("framework");
    emitter->info("analyze", "Framework: " + (framework ? text::upper(*framework) : "UNKNOWN"));
    analysis = analyze_coverage(summary);
    std::size_t with_evidence = 0;
    // Counts controls that have no not-collected reason, whatever their coverage.
    for (const ControlCoverage& c : analysis.controls) with_evidence += !c.not_collected;
    emitter->success("analyze", "Found " + std::to_string(with_evidence) + " controls with evidence");
    for (const ControlCoverage& c : analysis.controls) {
      // With bounds 100 and 50, 100% is a success, 60% a warning and 40% an error. A not-collected
      // reason is appended to the message.
      graded(*emitter, "analyze",
             c.control_id + ": " + whole(c.coverage) + "% coverage" +
                 (c.not_collected ? " (not collected: " + *c.not_collected + ")" : ""),
             c.coverage, 100, 50);
    }
    emitter->success("complete", "Overall coverage: " + whole(analysis.overall) + "% (" +
                                     std::to_string(analysis.fully_covered) + "/" +
                                     std::to_string(analysis.controls.size()) + " fully covered)");
    if (destination) {
      Json controls = Json::array();
      for (const ControlCoverage& c : analysis.controls)
        controls.push_back({{"control_id", c.control_id},
                            {"name", control_name(c.control_id)},
                            {"evidence_count", c.evidence_count},
                            {"collected_types", c.collected_types},
                            {"missing_types", c.missing_types},
                            {"coverage", c.coverage},
                            {"not_collected", c.not_collected ? Json(*c.not_collected) : Json(nullptr)}});
      progress::write_results_document(*destination, {{"scan_results", o.scan_results},
                                                      {"controls", std::move(controls)},
                                                      {"fully_covered", analysis.fully_covered},
                                                      {"overall_coverage", analysis.overall}});
    }
  } catch (const std::exception& e) {
    fail_command(*emitter, "analyze", std::string("Analysis failed: ") + e.what());
  }
  // The command succeeds only when overall coverage is at least 50.
  emitter->finish(analysis.overall >= 50);
  if (!o.quiet) {
    out << "\n" << kRule << "\nCONTROL COVERAGE ANALYSIS\n" << kRule << "\n";
    for (const ControlCoverage& c : analysis.controls) {
      const char* icon = c.coverage >= 100 ? "✅" : c.coverage >= 50 ? "⚠️" : "❌";
      out << "\n"
          << icon << " " << c.control_id << ": " << control_name(c.control_id) << "\n"
          << "   Evidence pieces: " << c.evidence_count << "\n"
          << "   Coverage: " << whole(c.coverage) << "%\n";
      if (c.not_collected) out << "   Not collected: " << *c.not_collected << "\n";
      if (!c.missing_types.empty())
        out << "   Missing evidence types: " << text::join(c.missing_types, ", ") << "\n";
    }
    const std::size_t total = analysis.controls.size();
    out << "\n"
        << kRule << "\nSUMMARY\n"
        << kRule << "\n"
        << "Total controls scanned: " << total << "\n"
        << "Fully covered: " << analysis.fully_covered << "\n"
        << "Partially covered: " << total - analysis.fully_covered << "\n"
        << "Overall coverage: " << whole(analysis.overall) << "%\n";
  }
}

void run_remediate(const RemediateOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "remediate", o.quiet);
  try {
    emitter->info("init", "Generating remediation scripts");
    // An empty object still gets every script; any other document must be a summary.
    const Json document = read_json_file(o.scan_results);
    // "{}" skips the kind check. A non-empty object, or any non-object such as "[]", must pass
    // require_kind.
    if (!document.is_object() || !document.empty()) require_kind(document, o.scan_results, kEvidenceSummary);
    // The scripts depend only on the output directory; the document is read here only to validate
    // it. Each progress message goes to the emitter as a generate event.
    const std::vector<std::string> names = write_remediation_scripts(
        o.output, [&](const std::string& message) { emitter->info("generate", message); });
    EventFields fields;
    // The written script names are attached as children of the completion event.
    fields.children = names;
    emitter->success("complete", "Generated " + std::to_string(names.size()) + " remediation scripts",
                     std::move(fields));
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Remediation generation failed: ") + e.what());
  }
  emitter->finish(true, "Scripts saved to: " + o.output);
  if (!o.quiet) {
    out << "\n📝 To run all remediations:\n   cd " << o.output << "\n   ./run_all_remediations.sh\n";
  }
}

CLI::App* register_commands(CLI::App& parent) {
  auto* group = parent.add_subcommand("comply", "Kestrin - Compliance automation tool");
  group->set_version_flag("--version", std::string("comply, version ") + kVersion);
  // A single --quiet flag on the group, shared by pointer with every subcommand's on_run, so its
  // value is read when the command runs, after parsing.
  auto quiet = std::make_shared<bool>(false);
  group->add_flag("-q,--quiet", *quiet, "Suppress progress output");

  {
    // Held in a shared pointer so the struct outlives this function; the options below bind to its
    // fields.
    auto o = std::make_shared<ScanOptions>();
    auto* cmd = group->add_subcommand("scan", "Collect compliance evidence into the evidence bucket");
    // gcp and azure pass this check, but run_scan rejects them.
    cmd->add_option("--provider", o->provider, "Cloud to scan")
        ->check(CLI::IsMember({"aws", "gcp", "azure"}))
        ->capture_default_str();
    // Every framework listed here is accepted, yet the all-controls scan walks only SOC2_CONTROLS.
    cmd->add_option("--framework", o->framework, "Compliance framework")
        ->check(CLI::IsMember({"soc2", "iso27001", "hipaa", "gdpr", "pci-dss"}))
        ->capture_default_str();
    cmd->add_option("--bucket", o->bucket, "S3 bucket for evidence storage")->required();
    cmd->add_option("--controls", o->controls, "Comma-separated control identifiers (e.g. CC6.1,CC7.2)");
    cmd->add_option("--environment", o->environment, "Environment recorded with the evidence")
        ->check(CLI::IsMember({"production", "staging", "development"}))
        ->capture_default_str();
    cmd->add_option("-o,--output", o->output, "Directory for the evidence summary");
    cmd->add_option("--timeout", o->timeout, net::timeout_help(kScanDeadline))->type_name("SECONDS");
    cmd->add_option("--connect-timeout", o->connect_timeout, net::connect_timeout_help(kScanDeadline))
        ->type_name("SECONDS");
    on_run(cmd, o, quiet, run_scan);
  }
  {
    auto o = std::make_shared<ExportOptions>();
    auto* cmd = group->add_subcommand("export", "Export stored evidence for auditors");
    cmd->add_option("--bucket", o->bucket, "S3 bucket with evidence")->required();
    cmd->add_option("--control", o->control, "Only this control (e.g. CC6.1)");
    cmd->add_option("--start-date", o->start_date, "Earliest modification day (YYYY-MM-DD)");
    cmd->add_option("--end-date", o->end_date, "Latest modification day (YYYY-MM-DD)");
    cmd->add_option("-o,--output", o->output, "Output directory")->required();
    cmd->add_option("--format", o->format, "Export format")
        ->check(CLI::IsMember({"json", "html", "zip"}))
        ->capture_default_str();
    on_run(cmd, o, quiet, run_export);
  }
  {
    auto o = std::make_shared<QuickScanOptions>();
    auto* cmd = group->add_subcommand("quickscan", "Quick check of critical SOC2 controls");
    cmd->add_option("--region", o->regions,
                    "Region whose GuardDuty and alarms are judged; repeat for every region in use "
                    "(default: the configured region)");
    // Limited to 0 through 100, the range of the quick score.
    cmd->add_option("--fail-under", o->fail_under,
                    "Exit with status 2 when the score is below this percentage")
        ->check(CLI::Range(0.0, 100.0));
    cmd->add_option("--format", o->format, progress::kJsonFormatHelp)
        ->check(CLI::IsMember(progress::report_format_choices(false)))
        ->capture_default_str();
    cmd->add_option("--output,-o", o->output, "Write the json results to this file");
    cmd->add_option("--ignore-file", o->ignore_file, progress::kIgnoreFileHelp);
    on_run(cmd, o, quiet, run_quickscan);
  }
  {
    auto o = std::make_shared<AnalyzeOptions>();
    auto* cmd = group->add_subcommand("analyze", "Analyze evidence coverage of a scan summary");
    // ExistingFile rejects a missing path before run_analyze reads it.
    cmd->add_option("SCAN_RESULTS", o->scan_results, "Evidence summary document")
        ->required()
        ->check(CLI::ExistingFile);
    cmd->add_option("--format", o->format, progress::kJsonFormatHelp)
        ->check(CLI::IsMember(progress::report_format_choices(false)))
        ->capture_default_str();
    cmd->add_option("--output,-o", o->output, "Write the json results to this file");
    on_run(cmd, o, quiet, run_analyze);
  }
  {
    auto o = std::make_shared<RemediateOptions>();
    auto* cmd = group->add_subcommand("remediate", "Write remediation scripts for compliance gaps");
    cmd->add_option("SCAN_RESULTS", o->scan_results, "Scan results (JSON)")
        ->required()
        ->check(CLI::ExistingFile);
    cmd->add_option("-o,--output", o->output, "Directory for the scripts")->required();
    on_run(cmd, o, quiet, run_remediate);
  }
  return group;
}

}  // namespace orvane::comply
