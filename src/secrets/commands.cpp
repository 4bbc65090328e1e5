#include "secrets/commands.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include "core/error.h"
#include "core/fs.h"
#include "core/json_fields.h"
#include "core/text.h"
#include "core/version.h"
#include "progress/check_lines.h"
#include "progress/check_report.h"
#include "progress/command.h"
#include "progress/gate.h"
#include "progress/suppressions.h"
#include "secrets/display.h"
#include "secrets/document.h"
#include "secrets/engine/discovery.h"
#include "secrets/engine/validator.h"
#include "secrets/reports/generator.h"

namespace orvane::secrets {
namespace {

using progress::emitter_for;
using progress::fail_command;
using progress::on_run;
using progress::ProgressEmitter;
using progress::with_details;

constexpr const char* kTool = "secrets";

long long statistic(const Json& manifest, const std::string& key) {
  return fields::integer(fields::map(manifest, "statistics", "statistics"), key, 0, "statistics." + key);
}

std::string score_text(double score) { return text::fixed(score, 1) + "%"; }

}  // namespace

void run_scan(const ScanOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "scan", o.quiet, o.provider);
  Json manifest;
  try {
    emitter->info("init", "Starting secret discovery for " + text::upper(o.provider));
    emitter->info("init", "Environment: " + o.environment);
    emitter->info("analyze", "Loading scan from " + o.input + "...");
    SecretManifest discovered;
    {
      // The scan may hold secret values; it lives only as long as discovery needs it.
      const Json scan = read_document(o.input);
      emitter->success("analyze", "Scan data loaded");
      emitter->info("scan", "Discovering secrets...");
      SecretDiscoveryEngine engine;
      if (o.environment != "all") engine.set_environment(o.environment);
      discovered = engine.discover(scan, o.provider);
    }
    discovered.environment = o.environment;
    manifest = discovered.to_dict();
    const std::string total = std::to_string(discovered.total_secrets);
    emitter->success("scan", "Discovered " + total + " secrets",
                     with_details(Json{{"critical", statistic(manifest, "critical_secrets")},
                                       {"rotation_required", statistic(manifest, "rotation_required")}}));
    emitter->info("generate", "Saving manifest to " + o.output + "...");
    fs::write_file(o.output, render_document(
                                 manifest, o.format == "json" ? DocumentFormat::json : DocumentFormat::yaml));
    emitter->success("complete", "Manifest saved: " + total + " secrets discovered");
  } catch (const std::exception& e) {
    fail_command(*emitter, "scan", std::string("Secret discovery failed: ") + e.what());
  }
  emitter->finish(true, "Output: " + o.output);
  if (o.quiet) return;
  print_scan_summary(out, manifest, o.verbose);
  print_bullets(out, "⚠️  Warnings:", "yellow", fields::text_list(manifest, "warnings"));
  print_bullets(out, "💡 Recommendations:", "cyan", fields::text_list(manifest, "recommendations"));
}

namespace {

// The audit's issues are its critical findings; its warnings rank as medium.
std::vector<progress::Finding> audit_findings(const Json& result, const std::string& manifest) {
  std::vector<progress::Finding> found;
  for (const auto& [key, severity] : {std::pair{"issues", "critical"}, std::pair{"warnings", "medium"}})
    for (const auto& text : fields::text_list(result, key))
      found.push_back({.rule_id = progress::rule_id_of("secrets", text),
                       .severity = severity,
                       .message = text,
                       .resource = progress::quoted_name(text),
                       .file = manifest});
  return found;
}

}  // namespace

void run_audit(const AuditOptions& o, std::ostream& out) {
  const auto destination = progress::document_destination(o.format, o.output);
  auto emitter = emitter_for(kTool, "audit", o.quiet);
  progress::Gate gate(o.fail_on);
  Json result;
  Json shown;  // the result as the terminal shows it: suppressed findings marked
  double score = 0;
  try {
    emitter->info("init", "Starting security audit");
    emitter->info("init", "Framework: " + o.framework.value_or("General"));
    const auto suppressions = progress::Suppressions::load(o.ignore_file);
    emitter->info("analyze", "Loading manifest from " + o.manifest + "...");
    const Json manifest = read_manifest(o.manifest);
    emitter->success("analyze", "Manifest loaded");
    emitter->info("scan", "Auditing secrets...");
    result = SecretValidator().audit(manifest, o.framework);
    const auto issues = result["issues"].size(), warnings = result["warnings"].size(),
               passed = result["passed"].size();
    auto found = audit_findings(result, o.manifest);
    suppressions.apply(kTool, found);
    // An accepted finding no longer counts against the score, on screen and in the report alike.
    const auto checks = progress::tally(found).open + passed;
    score = checks == 0 ? 0.0 : static_cast<double>(passed) / static_cast<double>(checks) * 100.0;
    result["summary"]["compliance_score"] = score;
    suppressions.report(*emitter, found);
    for (const auto& item : found) gate.offer(item);
    // The issues come first among the findings, then the warnings; suppressed ones are not counted.
    const auto found_line = [&](std::size_t from, std::size_t to, progress::EventLevel level,
                                const std::string& noun) {
      const auto counts = progress::tally({found.begin() + from, found.begin() + to});
      if (counts.open + counts.suppressed == 0) return;
      progress::emit_at(
          *emitter, counts.open > 0 ? level : progress::EventLevel::info, "scan",
          "Found " + std::to_string(counts.open) + " " + noun + progress::suppressed_note(counts),
          {.result = true});
    };
    found_line(0, issues, progress::EventLevel::error, "critical issues");
    found_line(issues, issues + warnings, progress::EventLevel::warning, "warnings");
    shown = result;
    for (const auto& [key, from] : {std::pair{"issues", std::size_t{0}}, std::pair{"warnings", issues}}) {
      Json& lines = shown[key];
      for (std::size_t i = 0; i < lines.size() && from + i < found.size(); ++i)
        lines[i] = progress::marked(lines[i].get<std::string>(), found[from + i]);
    }
    if (passed) emitter->success("scan", "Passed " + std::to_string(passed) + " checks");
    const std::string line = "Compliance score: " + score_text(score);
    if (score >= 80) {
      emitter->success("complete", line);
    } else if (score >= 50) {
      emitter->warning("complete", line, {.result = true});
    } else {
      emitter->error("complete", line, {.result = true});
    }
    if (o.format != "text") {
      progress::write_check_report(o.format, *destination, {"orvane secrets audit", kVersion}, found, result);
    } else if (o.output) {
      emitter->info("generate", "Saving audit report to " + *o.output + "...");
      fs::write_file(*o.output, render_document(result, DocumentFormat::json));
      emitter->success("generate", "Report saved to " + *o.output);
    }
  } catch (const std::exception& e) {
    fail_command(*emitter, "scan", std::string("Audit failed: ") + e.what());
  }
  gate.report(*emitter, "--fail-on " + o.fail_on.value_or(""));
  emitter->finish(score >= 50, "Score: " + score_text(score));
  if (!o.quiet) print_audit(out, shown, score);
  gate.exit_if_tripped();
}

void run_checklist(const ChecklistOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "checklist", o.quiet);
  long long total = 0, manual = 0;
  try {
    emitter->info("init", "Generating migration checklist");
    emitter->info("init", "Target: " + text::upper(o.target));
    emitter->info("analyze", "Loading manifest from " + o.manifest + "...");
    const Json manifest = read_manifest(o.manifest);
    emitter->success("analyze", "Manifest loaded");
    emitter->info("generate", "Generating checklist...");
    fs::write_file(o.output, ReportGenerator().generate_checklist(manifest, o.target, o.format));
    total = fields::integer(manifest, "total_secrets", 0, "total_secrets");
    for (const auto& secret : fields::list(manifest, "secrets", "secrets")) {
      if (!fields::text(secret, "migration_notes", "").empty()) ++manual;
    }
    emitter->success("complete", "Checklist generated",
                     with_details(Json{{"total_secrets", total}, {"manual_steps", manual}}));
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Checklist generation failed: ") + e.what());
  }
  emitter->finish(true, "Output: " + o.output);
  if (o.quiet) return;
  out << "\n📊 Summary:\n"
      << "   • Total secrets: " << total << "\n"
      << "   • Manual steps required: " << manual << "\n"
      << "   • Target provider: " << o.target << "\n";
}

void run_validate(const ValidateOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "validate", o.quiet);
  progress::Gate gate(o.fail_on);
  Json result;
  bool ready = false;
  try {
    emitter->info("init", "Validating migration readiness");
    emitter->info("analyze", "Loading manifest from " + o.manifest + "...");
    const Json manifest = read_manifest(o.manifest);
    emitter->success("analyze", "Manifest loaded");
    std::optional<Json> plan;
    if (o.migration_plan) {
      emitter->info("analyze", "Loading migration plan from " + *o.migration_plan + "...");
      plan = read_json_document(*o.migration_plan);
      emitter->success("analyze", "Migration plan loaded");
    }
    emitter->info("validate", "Checking migration readiness...");
    result = SecretValidator().validate_migration(manifest, plan);
    ready = result["ready"].get<bool>();
    const auto issues = fields::text_list(result, "issues");
    const auto warnings = fields::text_list(result, "warnings");
    // Issues block the migration (high); warnings do not (low).
    for (const auto& issue : issues) gate.offer("high", "high " + issue);
    for (const auto& warning : warnings) gate.offer("low", "low " + warning);
    if (ready) {
      emitter->success("complete", "Ready for migration!");
    } else {
      emitter->error("complete", "Not ready: " + std::to_string(issues.size()) + " issues to resolve",
                     {.result = true});
    }
    for (std::size_t i = 0; i < issues.size() && i < 3; ++i)
      emitter->error("validate", issues[i], {.result = true});
    if (issues.size() > 3)
      emitter->error("validate", "... and " + std::to_string(issues.size() - 3) + " more issues",
                     {.result = true});
    for (std::size_t i = 0; i < warnings.size() && i < 3; ++i)
      emitter->warning("validate", warnings[i], {.result = true});
    if (o.output) {
      emitter->info("generate", "Saving validation report to " + *o.output + "...");
      fs::write_file(*o.output, render_document(result, DocumentFormat::json));
      emitter->success("generate", "Report saved to " + *o.output);
    }
  } catch (const std::exception& e) {
    fail_command(*emitter, "validate", std::string("Validation failed: ") + e.what());
  }
  gate.report(*emitter, "--fail-on " + o.fail_on.value_or(""));
  emitter->finish(ready);
  if (!o.quiet) print_validation(out, result);
  gate.exit_if_tripped();
}

void run_summary(const SummaryOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "summary", o.quiet);
  std::ostringstream tables;
  try {
    emitter->info("init", "Loading secret manifest");
    const Json manifest = read_manifest(o.manifest);
    const long long total = fields::integer(manifest, "total_secrets", 0, "total_secrets");
    // Rendered before reporting success, so a manifest whose statistics cannot be shown fails.
    print_scan_summary(tables, manifest, true);
    emitter->success("complete", "Total secrets: " + std::to_string(total),
                     with_details(Json{{"critical", statistic(manifest, "critical_secrets")},
                                       {"rotation_required", statistic(manifest, "rotation_required")}}));
  } catch (const std::exception& e) {
    fail_command(*emitter, "init", std::string("Failed to load manifest: ") + e.what());
  }
  emitter->finish(true);
  out << tables.str();
}

CLI::App* register_commands(CLI::App& parent) {
  auto* group = parent.add_subcommand("secrets", "Umbrix - Secret management tool");
  group->set_version_flag("--version", std::string("secrets, version ") + kVersion);
  auto quiet = std::make_shared<bool>(false);
  group->add_flag("-q,--quiet", *quiet, "Suppress progress output");

  {
    auto o = std::make_shared<ScanOptions>();
    auto* cmd =
        group->add_subcommand("scan", "Discover secrets in an infrastructure scan and write a manifest");
    cmd->add_option("-p,--provider", o->provider, "Source provider")
        ->required()
        ->check(CLI::IsMember({"heroku", "aws", "gcp", "azure"}));
    cmd->add_option("-i,--input", o->input, "Infrastructure scan document (JSON or YAML)")
        ->required()
        ->check(CLI::ExistingFile);
    cmd->add_option("-o,--output", o->output, "Manifest file to write")->capture_default_str();
    cmd->add_option("-f,--format", o->format, "Manifest format")
        ->check(CLI::IsMember({"yaml", "json"}))
        ->capture_default_str();
    cmd->add_option("-e,--environment", o->environment, "Environment recorded in the manifest")
        ->check(CLI::IsMember({"production", "staging", "development", "all"}))
        ->capture_default_str();
    cmd->add_flag("-v,--verbose", o->verbose, "Show secrets by type and classification");
    on_run(cmd, o, quiet, run_scan);
  }
  {
    auto o = std::make_shared<AuditOptions>();
    auto* cmd = group->add_subcommand("audit",
                                      "Audit a manifest against security practice and compliance frameworks");
    cmd->add_option("-m,--manifest", o->manifest, "Secret manifest")->required()->check(CLI::ExistingFile);
    static const std::vector<std::string> frameworks = {"soc2", "hipaa", "pci-dss", "iso27001", "gdpr"};
    cmd->add_option("--framework", o->framework, "Compliance framework")->check(CLI::IsMember(frameworks));
    // -f is --format across the suite; here it has long named the framework too. The two sets of
    // values do not overlap, so the value says which is meant.
    std::vector<std::string> either = frameworks;
    for (const auto& format : progress::report_format_choices(true)) either.push_back(format);
    cmd->add_option_function<std::string>(
           "-f",
           [o](const std::string& value) {
             const auto& formats = progress::report_format_choices(true);
             if (std::find(formats.begin(), formats.end(), value) != formats.end()) {
               o->format = value;
             } else {
               o->framework = value;
             }
           },
           "Results format (as --format) or, for compatibility, the compliance framework (as --framework)")
        ->check(CLI::IsMember(either));
    cmd->add_option("-o,--output", o->output, "Audit report to write (JSON)");
    cmd->add_option("--fail-on", o->fail_on, progress::kFailOnHelp)
        ->check(CLI::IsMember(progress::fail_on_choices()));
    cmd->add_option("--format", o->format, progress::kReportFormatHelp)
        ->check(CLI::IsMember(progress::report_format_choices(true)))
        ->capture_default_str();
    cmd->add_option("--ignore-file", o->ignore_file, progress::kIgnoreFileHelp);
    on_run(cmd, o, quiet, run_audit);
  }
  {
    auto o = std::make_shared<ChecklistOptions>();
    auto* cmd = group->add_subcommand("checklist", "Write a migration checklist for a manifest");
    cmd->add_option("-m,--manifest", o->manifest, "Secret manifest")->required()->check(CLI::ExistingFile);
    cmd->add_option("-t,--target", o->target, "Target provider")
        ->required()
        ->check(CLI::IsMember({"aws", "gcp", "azure", "vault"}));
    cmd->add_option("-o,--output", o->output, "Checklist file to write")->capture_default_str();
    cmd->add_option("-f,--format", o->format, "Checklist format")
        ->check(CLI::IsMember({"markdown", "html", "json"}))
        ->capture_default_str();
    on_run(cmd, o, quiet, run_checklist);
  }
  {
    auto o = std::make_shared<ValidateOptions>();
    auto* cmd = group->add_subcommand("validate", "Check a manifest's migration readiness");
    cmd->add_option("-m,--manifest", o->manifest, "Secret manifest")->required()->check(CLI::ExistingFile);
    cmd->add_option("-p,--migration-plan", o->migration_plan, "Migration plan (JSON)")
        ->check(CLI::ExistingFile);
    cmd->add_option("-o,--output", o->output, "Readiness report to write (JSON)");
    cmd->add_option("--fail-on", o->fail_on, progress::kFailOnHelp)
        ->check(CLI::IsMember(progress::fail_on_choices()));
    on_run(cmd, o, quiet, run_validate);
  }
  {
    auto o = std::make_shared<SummaryOptions>();
    auto* cmd = group->add_subcommand("summary", "Show a manifest's statistics");
    cmd->add_option("-m,--manifest", o->manifest, "Secret manifest")->required()->check(CLI::ExistingFile);
    on_run(cmd, o, quiet, run_summary);
  }
  return group;
}

}  // namespace orvane::secrets
