/*
 * Progress-event versions of the codify scan, generate, validate and info commands, plus their
 * registration on a CLI11 parent. Each run function creates an emitter and reports every step
 * through it. A CommandExit escaping the body is rethrown untouched, so only other exceptions
 * become a "failed" line through fail_command. Scanning is compiled only when
 * ORVANE_CODIFY_HAVE_AWS is set. register_commands binds each subcommand's options to a shared_ptr
 * captured by its callback, so the options stay alive until parsing runs that callback.
 */
#include "codify/commands.h"

#include <iostream>
#include <memory>
#include <sstream>

#include "codify/state_generator.h"
#include "codify/terraform_generator.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/output_set.h"
#include "core/text.h"
#include "core/version.h"
#include "progress/check_lines.h"
#include "progress/check_report.h"
#include "progress/command.h"
#include "progress/gate.h"
#include "progress/suppressions.h"
#include "telemetry/track.h"
#include "term/style.h"
#include "terraform/findings.h"
#include "terraform/validator.h"
#if ORVANE_CODIFY_HAVE_AWS
#include "aws/credentials.h"
#include "aws/shared_config.h"
#include "scanners/aws_scanner.h"
#include "scanners/resource_document.h"
#endif

namespace orvane::codify {
namespace {

using progress::emitter_for;
using progress::fail_command;

constexpr const char* kTool = "codify";

}  // namespace

void run_scan(const ScanOptions& options) {
  auto emitter = emitter_for(kTool, "scan", options.quiet, options.provider);
  try {
    // Used only for display: "aws" becomes "AWS".
    const std::string provider = text::upper(options.provider);
    emitter->info("init", "Scanning " + provider + " infrastructure");
    emitter->info("connect", "Connecting to " + provider + "...");
    // The parser also accepts gcp and azure, so those values reach this refusal.
    if (options.provider != "aws")
      fail_command(*emitter, "connect", "Provider " + options.provider + " not yet supported");
#if ORVANE_CODIFY_HAVE_AWS
    // --region first, then the environment and the profile, as the aws CLI ranks them.
    const std::string region = aws::resolve_region(options.region);
    // Looking for the keys makes no AWS call; without them the scan cannot start, so that is said
    // before a connection is claimed.
    try {
      aws::resolve_credentials();
    } catch (const std::exception& e) {
      fail_command(*emitter, "connect", std::string("Scan failed: ") + e.what());
    }
    // The scanner receives the resolved region and writes to std::cout.
    scanners::AWSScanner scanner(Json{{"region", region}}, &std::cout);
    emitter->success("connect", "Connected to AWS", {.details = Json{{"region", region}}});
    emitter->info("scan", "Discovering resources...");
    scanner.set_progress([&](const std::string& group, std::size_t done, std::size_t total) {
      // An empty group marks the end of scanning, shown as "Scanned".
      emitter->live_progress(group.empty() ? "Scanned" : "Scanning " + group, done, total);
    });
    // Scanner warnings go through the emitter so they interleave with its own lines.
    scanner.set_warning_printer([&](const std::string& line) { emitter->print_line(std::cout, line); });
    const std::vector<Json> records = scanner.scan();
    const std::string count = std::to_string(records.size());
    if (records.empty()) {
      emitter->warning("scan", "No resources found");
    } else {
      emitter->success("scan", "Found " + count + " resources");
    }
    emitter->info("generate", "Saving to " + options.output + "...");
    // An empty scan still writes a document, with an empty resources list; records keep their scan
    // order.
    Json document = {
        {"provider", "aws"}, {"region", region}, {"tool", "codify"}, {"resources", Json::array()}};
    for (const auto& record : records) document["resources"].push_back(record);
    write_json_file(options.output, document);
    emitter->success("complete", "Scan complete: " + count + " resources");
    emitter->finish(true, "Output saved to: " + options.output);
#else
    // Without the AWS client library, every scan fails at the connect step.
    fail_command(*emitter, "connect", "AWS scanner not available: this build has no AWS client library");
#endif
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "scan", std::string("Scan failed: ") + e.what());
  }
}

void run_generate(const GenerateOptions& options) {
  auto emitter = emitter_for(kTool, "generate", options.quiet);
  try {
    emitter->info("init", "Generating " + options.format + " code from " + options.input_file);
    emitter->info("analyze", "Loading infrastructure scan...");
    const Json document = scanners::read_resource_document(options.input_file);
    std::size_t count = 0;
    // The count is 0 unless resources is an array; the document is passed on either way.
    if (const auto it = document.find("resources"); it != document.end() && it->is_array())
      count = it->size();
    emitter->success("analyze", "Loaded " + std::to_string(count) + " resources");
    emitter->info("generate", "Creating output directory: " + options.output_dir);
    // The directory is created before the format is checked, so it exists for every format.
    fs::ensure_dir(options.output_dir);
    if (options.format == "terraform") {
      emitter->info("generate", "Generating Terraform configuration...");
      // The folder is replaced as a whole once every file is written.
      OutputSet output(options.output_dir);
      // The generators' lines are buffered and printed only after commit, so a run that throws
      // before the folder is replaced shows none of them.
      std::ostringstream printed;
      const auto files = TerraformGenerator("aws", {.include_defaults = options.include_defaults})
                             .generate(document, output.dir(), printed);
      // The companion files get the same include_defaults as main.tf, so both work from the same
      // choice of records.
      write_companion_files(document, output.dir(), printed, {.include_defaults = options.include_defaults});
      const std::string lines = output.shown(printed.str());
      output.commit();
      std::cout << lines << std::flush;
      emitter->success("generate", "Generated " + std::to_string(files.size()) + " Terraform files",
                       {.children = files});
      emitter->success(
          "generate", "Generated the import script, migration guide and coverage report",
          {.children = std::vector<std::string>{"import.sh", "migration_plan.md", "coverage.json"}});
    } else if (options.format == "cloudformation") {
      emitter->info("generate", "Generating CloudFormation template...");
      emitter->warning("generate", "CloudFormation generation not yet implemented");
    } else if (options.format == "pulumi") {
      emitter->info("generate", "Generating Pulumi code...");
      emitter->warning("generate", "Pulumi generation not yet implemented");
    } else {
      emitter->info("generate", "Generating AWS CDK code...");
      emitter->warning("generate", "CDK generation not yet implemented");
    }
    emitter->success("complete", "Code generation complete");
    emitter->finish(true, "Output saved to: " + options.output_dir);
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Generation failed: ") + e.what());
  }
}

void run_validate(const ValidateOptions& options) {
  // Resolved outside the try, so anything thrown here is not turned into a "Validation failed"
  // line.
  const auto destination = progress::document_destination(options.format, options.output);
  auto emitter = emitter_for(kTool, "validate", options.quiet);
  // The gate lives outside the try because exit_if_tripped runs only after the whole report is
  // finished.
  progress::Gate gate(options.fail_on);
  try {
    emitter->info("init", "Validating infrastructure code in " + options.code_dir);
    const auto suppressions = progress::Suppressions::load(options.ignore_file);
    // CLI::ExistingPath also accepts a file, so a file path is refused here.
    if (!std::filesystem::is_directory(options.code_dir))
      throw UsageError("'" + options.code_dir + "' is not a directory");
    const auto files = terraform::terraform_files(options.code_dir);
    std::vector<progress::Finding> found;
    Json results = {{"directory", options.code_dir}};
    if (files.empty()) {
      emitter->warning("validate", "No Terraform files found");
    } else {
      const terraform::TerraformValidator validator;
      emitter->info("validate", "Found " + std::to_string(files.size()) + " Terraform files");
      emitter->info("validate", "Checking syntax...");
      const Json syntax = validator.check_syntax(options.code_dir);
      // Findings are judged against the suppression file before their lines are shown.
      found = terraform::validation_findings(options.code_dir, syntax, Json::object());
      suppressions.apply("codify", found);
      if (syntax["valid"].get<bool>()) {
        emitter->success("validate", "Syntax valid");
      } else {
        std::vector<std::string> errors;
        for (const auto& error : syntax["errors"]) errors.push_back(error["error"].get<std::string>());
        // The first errors.size() findings are passed as the syntax ones, matched one for one with
        // the error texts.
        progress::report_check(*emitter, "validate",
                               {.label = "Syntax errors", .level = progress::EventLevel::error, .limit = 3},
                               {found.begin(), found.begin() + errors.size()}, errors);
      }
      emitter->info("validate", "Checking best practices...");
      const Json practices = validator.check_best_practices(options.code_dir);
      auto practice_found = terraform::validation_findings(options.code_dir, Json::object(), practices);
      suppressions.apply("codify", practice_found);
      for (const auto& finding : practice_found) progress::report_finding(*emitter, "validate", finding);
      // Best-practice findings follow the syntax findings, so found holds both for the report and
      // for the gate.
      found.insert(found.end(), practice_found.begin(), practice_found.end());
      suppressions.report(*emitter, found);
      // The gate decides from --fail-on whether any of these findings trips it.
      for (const auto& item : found) gate.offer(item);
      results["syntax"] = syntax;
      results["best_practices"] = practices;
      for (const auto& suggestion : practices["suggestions"]) {
        emitter->info("validate", suggestion["message"].get<std::string>() + ": " +
                                      suggestion["suggestion"].get<std::string>());
      }
      // The closing line of the check says whether it found anything a gate would count.
      if (const auto open = progress::tally(practice_found).open; open > 0) {
        emitter->warning(
            "validate",
            "Best practices check complete: " + std::to_string(open) + (open == 1 ? " finding" : " findings"),
            {.result = true});
      } else {
        emitter->success("validate", "Best practices check complete");
      }
    }
    // A report file is written only when the format and output ask for one; it holds every finding
    // plus the raw check results.
    if (destination)
      progress::write_check_report(options.format, *destination, {"orvane codify validate", kVersion}, found,
                                   std::move(results));
    gate.report(*emitter, "--fail-on " + options.fail_on.value_or(""));
    emitter->success("complete", "Validation complete");
    emitter->finish(true);
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "validate", std::string("Validation failed: ") + e.what());
  }
  gate.exit_if_tripped();
}

void run_info() {
  auto& out = std::cout;
  // Printed straight to stdout, with no emitter and no quiet handling.
  out << term::styled("📝 Pellory - Infrastructure as Code Tool", "bold blue") << "\n";
  out << std::string(50, '=') << "\n";
  out << "\n" << term::styled("📋 Capabilities:", "bold") << "\n";
  out << "  • Generate Terraform from existing infrastructure\n"
         "  • CloudFormation template generation\n"
         "  • Pulumi code generation\n"
         "  • AWS CDK code generation\n"
         "  • IaC validation and best practices\n";
  out << "\n" << term::styled("💡 Quick Start:", "bold") << "\n";
  out << "  codify scan --provider aws --region us-east-1\n"
         "  codify generate scan.json --format terraform\n"
         "  codify validate ./infrastructure\n";
  out << "\n" << term::styled("🔇 Quiet Mode:", "bold") << "\n";
  out << "  Add -q or --quiet to suppress progress output\n";
}

CLI::App* register_commands(CLI::App& parent) {
  CLI::App* group = parent.add_subcommand("codify", "Pellory - Convert infrastructure to code");
  group->set_version_flag("--version", std::string("Pellory ") + kVersion);
  // Zero subcommands are allowed, so the group alone or with --version still parses; more than one
  // is refused.
  group->require_subcommand(0, 1);

  // Shared with the callback so the bound option fields outlive this function.
  auto scan = std::make_shared<ScanOptions>();
  CLI::App* scan_cmd = group->add_subcommand("scan", "Scan cloud infrastructure");
  scan_cmd->add_option("--provider,-p", scan->provider, "Cloud provider")
      ->check(CLI::IsMember({"aws", "gcp", "azure"}))
      ->capture_default_str();
  scan_cmd->add_option("--region", scan->region, "Cloud region to scan (default as the aws CLI resolves it)");
  scan_cmd->add_option("--output,-o", scan->output, "Output file")->capture_default_str();
  scan_cmd->add_flag("--quiet,-q", scan->quiet, "Suppress progress output");
  scan_cmd->callback(telemetry::track("pellory", "scan", [scan] { run_scan(*scan); }));

  auto generate = std::make_shared<GenerateOptions>();
  CLI::App* generate_cmd = group->add_subcommand("generate", "Generate infrastructure code from a scan");
  generate_cmd->add_option("input_file", generate->input_file, "Scan document or verification report")
      ->required()
      ->check(CLI::ExistingPath);
  generate_cmd->add_option("--format,-f", generate->format, "Output IaC format")
      ->check(CLI::IsMember({"terraform", "cloudformation", "pulumi", "cdk"}))
      ->capture_default_str();
  generate_cmd->add_option("--output-dir,-o", generate->output_dir, "Output directory for generated code")
      ->capture_default_str();
  generate_cmd->add_flag("--include-defaults", generate->include_defaults,
                         "Also codify default VPCs, subnets, security groups and other AWS defaults");
  generate_cmd->add_flag("--quiet,-q", generate->quiet, "Suppress progress output");
  generate_cmd->callback(telemetry::track("pellory", "generate", [generate] { run_generate(*generate); }));

  auto validate = std::make_shared<ValidateOptions>();
  CLI::App* validate_cmd = group->add_subcommand("validate", "Validate infrastructure code");
  validate_cmd->add_option("code_dir", validate->code_dir, "Directory of Terraform files")
      ->required()
      ->check(CLI::ExistingPath);
  validate_cmd->add_option("--fail-on", validate->fail_on, progress::kFailOnHelp)
      ->check(CLI::IsMember(progress::fail_on_choices()));
  validate_cmd->add_option("--format", validate->format, progress::kReportFormatHelp)
      ->check(CLI::IsMember(progress::report_format_choices(true)))
      ->capture_default_str();
  validate_cmd->add_option("--output,-o", validate->output, "Write the json or sarif results to this file");
  validate_cmd->add_option("--ignore-file", validate->ignore_file, progress::kIgnoreFileHelp);
  validate_cmd->add_flag("--quiet,-q", validate->quiet, "Suppress progress output");
  validate_cmd->callback(telemetry::track("pellory", "validate", [validate] { run_validate(*validate); }));

  // info takes no options and is not wrapped by telemetry::track.
  group->add_subcommand("info", "Show Pellory information")->callback([] { run_info(); });
  return group;
}

}  // namespace orvane::codify
