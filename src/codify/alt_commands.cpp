/*
 * Implements the codify group. scan writes a JSON document of discovered resources, analyze and
 * generate read such a document back, and validate runs terraform over a generated directory.
 * register_alt_commands binds CLI11 options to option structs held by shared pointers, and each
 * callback calls the matching run function with the standard streams. scan, analyze and generate
 * catch every std::exception, report one line on standard error through abort_with and end with
 * CommandExit(1), rethrowing a CommandExit unchanged so it is not reported twice. validate writes
 * its failure lines to standard output before throwing.
 */
#include "codify/alt_commands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <typeinfo>

#include "aws/shared_config.h"
#include "codify/dependency_analyzer.h"
#include "codify/infrastructure_discoverer.h"
#include "codify/state_generator.h"
#include "codify/terraform_generator.h"
#include "core/error.h"
#include "core/json.h"
#include "core/process.h"
#include "core/version.h"
#include "net/http.h"
#include "sync/dashboard.h"
#include "term/prompt.h"

#ifndef ORVANE_CODIFY_DOCS_URL
// The documentation link can be set at build time; this value applies only when none is defined.
#define ORVANE_CODIFY_DOCS_URL "https://docs.orvane.dev/codify"
#endif

namespace orvane::codify {
namespace {

constexpr const char* kTerraformDownload = "https://developer.hashicorp.com/terraform/downloads";

// These commands print plain lines, so a failure ends with one line on standard error; the
// verbose trace is the failure's kind and type, which is what C++ can say about where it came from.
[[noreturn]] void abort_with(std::ostream& err, const std::string& prefix, const std::exception& e,
                             bool verbose) {
  err << "❌ " << prefix << ": " << e.what() << "\n";
  if (verbose) {
    // typeid(...).name() is implementation-defined, so the trace may show a mangled name depending
    // on the compiler.
    err << "Trace: " << typeid(e).name();
    // Only the project's Error type carries a kind; any other exception shows its type alone.
    if (const auto* error = dynamic_cast<const Error*>(&e))
      err << " (kind " << static_cast<int>(error->kind()) << ")";
    err << ": " << e.what() << "\n";
  }
  // The message is already printed, so the handler above only needs the status.
  throw CommandExit(1);
}

Json read_document(const std::string& path) {
  Json document = read_json_file(path);
  // A scan document that is an array or a scalar is a usage error naming the path.
  if (!document.is_object())
    throw file_error(path, "the scan document is not a JSON object", ErrorKind::usage);
  return document;
}

Json resources_of(const Json& document, const std::string& path) {
  const auto it = document.find("resources");
  // A missing or null resources key reads as no resources, so an empty scan still analyzes and
  // generates.
  if (it == document.end() || it->is_null()) return Json::array();
  // path only names the file in the message; scan passes its output path because that document is
  // not written yet.
  if (!it->is_array()) throw file_error(path, "resources is not a list", ErrorKind::usage);
  return *it;
}

std::string text_field(const Json& document, const char* key, const std::string& fallback) {
  const auto it = document.find(key);
  // The fallback also applies when the key holds a non-string, such as a number.
  return it != document.end() && it->is_string() ? it->get<std::string>() : fallback;
}

Json empty_summary(std::size_t scanned) {
  // Only the resource count varies; every issue count is fixed at zero.
  return Json{{"resources_scanned", scanned},
              {"issues_found", 0},
              {"critical", 0},
              {"high", 0},
              {"medium", 0},
              {"low", 0}};
}

// Any nonzero exit counts as absent, including the 127 or -1 that run_process gives when a program
// cannot be started.
bool tool_runs(const std::vector<std::string>& argv) { return run_process(argv).exit_code == 0; }

}  // namespace

// Keeps one filter per key, in order of first appearance, with the last value winning. Example:
// {"env=prod", "team", "env=dev", "a=b=c"} gives (env, dev) and (a, b=c).
std::vector<std::pair<std::string, std::string>> parse_tag_filters(const std::vector<std::string>& tags) {
  std::vector<std::pair<std::string, std::string>> filters;
  for (const auto& tag : tags) {
    const auto eq = tag.find('=');
    // A tag without '=' is skipped without a message.
    if (eq == std::string::npos) continue;
    // Splitting at the first '=' lets the value contain '='; "=x" gives an empty key.
    std::string key = tag.substr(0, eq);
    std::string value = tag.substr(eq + 1);
    auto same = std::find_if(filters.begin(), filters.end(), [&](const auto& f) { return f.first == key; });
    if (same != filters.end()) {
      // A repeated key replaces the value in place, so the key keeps its first position.
      same->second = std::move(value);
    } else {
      filters.emplace_back(std::move(key), std::move(value));
    }
  }
  return filters;
}

// --sync pushes the written document to the dashboard; an unconfigured client prints why it skipped.
bool sync_scan_result(const std::string& scan_file, const std::string& tool, const std::string& provider,
                      std::ostream& out) {
  net::HttpClient http;
  // Both callers in this file ignore the boolean result.
  return sync::sync_scan_result(scan_file, tool, provider, http, out);
}

void run_codify_scan(const CodifyScanOptions& options, std::ostream& out, std::ostream& err) {
  // --region first, then the environment and the profile, as the aws CLI ranks them.
  const std::string region = aws::resolve_region(options.region, options.profile);
  out << "🔍 Scanning " << options.provider << " infrastructure in " << region << "...\n";
  try {
    Json config{{"region", region}, {"verbose", options.verbose}};
    // profile is added only when given, so the discoverer sees no key rather than an empty one.
    if (!options.profile.empty()) config["profile"] = options.profile;
    if (!options.tags.empty()) {
      Json filters = Json::object();
      // parse_tag_filters has already merged repeated keys, so each key is written once.
      for (const auto& [key, value] : parse_tag_filters(options.tags)) filters[key] = value;
      config["tag_filters"] = filters;
    }
    codify::InfrastructureDiscoverer discoverer(options.provider, config, out);
    Json result = discoverer.discover(options.resource_types);
    // The discoverer's result is checked before anything is written, so a resources field that is
    // not a list aborts without creating the file.
    const Json resources = resources_of(result, options.output);
    // These fields overwrite whatever the discoverer stored under the same keys.
    result["tool"] = "codify";
    result["provider"] = options.provider;
    result["region"] = region;
    result["summary"] = empty_summary(resources.size());
    write_json_file(options.output, result);

    out << "✅ Scan complete! Results saved to " << options.output << "\n";
    out << "📊 Found " << resources.size() << " resources\n";
    if (!resources.empty()) {
      std::map<std::string, std::size_t> by_type;
      // std::map sorts the breakdown by type name; records without a string type count under
      // "unknown".
      for (const auto& record : resources) ++by_type[text_field(record, "type", "unknown")];
      out << "\n📦 Resource breakdown:\n";
      for (const auto& [type, count] : by_type) out << "  - " << type << ": " << count << "\n";
    }
    // Sync runs after write_json_file because it pushes the file on disk.
    if (options.sync) sync_scan_result(options.output, "codify", options.provider, out);
    out << "\n🚀 Next steps:\n"
        << "  1. Review scan results: cat " << options.output << " | jq .\n"
        << "  2. Analyze dependencies: codify analyze " << options.output << "\n"
        << "  3. Generate Terraform: codify generate " << options.output << "\n";
  } catch (const CommandExit&) {
    // A CommandExit already carries its status, so it passes through rather than being reported
    // again.
    throw;
  } catch (const std::exception& e) {
    // Flushing first keeps earlier progress on standard output ahead of the error line when both
    // streams reach one terminal.
    out.flush();
    abort_with(err, "Error during scan", e, options.verbose);
  }
}

void run_codify_analyze(const CodifyAnalyzeOptions& options, std::ostream& out, std::ostream& err) {
  out << "🔬 Analyzing dependencies in " << options.scan_file << "...\n";
  try {
    const Json document = read_document(options.scan_file);
    // at() throws if the analysis lacks a key, which ends in abort_with like any other failure.
    const Json analysis = codify::DependencyAnalyzer().analyze(resources_of(document, options.scan_file));
    const Json& statistics = analysis.at("statistics");
    // The provider defaults to "unknown" and goes both into the report and to --sync.
    const std::string provider = text_field(document, "provider", "unknown");
    Json report{{"graph", analysis.at("graph")},
                {"sorted_order", analysis.at("sorted_order")},
                {"statistics", statistics},
                {"tool", "codify"},
                {"provider", provider},
                {"summary", empty_summary(statistics.at("total_resources").get<std::size_t>())}};

    // Only json writes the output file; text and graph write nothing.
    if (options.format == "json") {
      write_json_file(options.output, report);
      out << "✅ Analysis complete! Results saved to " << options.output << "\n";
    } else if (options.format == "text") {
      out << "\n📊 Dependency Analysis Results:\n"
          << "  Total resources: " << statistics.at("total_resources").dump() << "\n"
          << "  Total dependencies: " << statistics.at("total_dependencies").dump() << "\n"
          << "  Max dependency depth: " << statistics.at("max_depth").dump() << "\n";
      const Json& graph = report.at("graph");
      // The graph appears only with --verbose; resources without dependencies are left out, and
      // each line reads like "a → b, c".
      if (options.verbose && !graph.empty()) {
        out << "\n🔗 Dependency Graph:\n";
        for (const auto& [resource, dependencies] : graph.items()) {
          if (dependencies.empty()) continue;
          out << "  " << resource << " → ";
          for (std::size_t i = 0; i < dependencies.size(); ++i) {
            // get throws for a dependency that is not a string, which aborts the command.
            out << (i ? ", " : "") << dependencies[i].get<std::string>();
          }
          out << "\n";
        }
      }
    } else {
      out << "📊 Graph visualization not yet implemented\n";
    }
    // The summary is printed for every format, after that format's own output.
    out << "\n📈 Summary:\n"
        << "  - Total resources: " << statistics.at("total_resources").dump() << "\n"
        << "  - Total dependencies: " << statistics.at("total_dependencies").dump() << "\n"
        << "  - Dependency depth: " << statistics.at("max_depth").dump() << "\n";
    // Sync needs the written file, so it runs only for json.
    if (options.sync && options.format == "json") sync_scan_result(options.output, "codify", provider, out);
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    out.flush();
    abort_with(err, "Error during analysis", e, options.verbose);
  }
}

void run_codify_generate(const CodifyGenerateOptions& options, std::ostream& out, std::ostream& err) {
  out << "⚙️ Generating " << options.format << " configuration...\n";
  try {
    const Json document = read_document(options.scan_file);
    const Json resources = resources_of(document, options.scan_file);

    // The dry run is checked before the format, so pulumi and cdk dry runs print the header lines
    // and no file list.
    if (options.dry_run) {
      out << "📝 DRY RUN - No files will be created\n"
          << "Would generate " << options.format << " files in " << options.output << "/\n"
          << "\n📁 Files that would be generated:\n";
      if (options.format == "terraform") {
        for (const char* file :
             {"provider.tf", "variables.tf", "main.tf", "outputs.tf", "terraform.tfvars.template",
              "imports.tf", "import.sh", "migration_plan.md", "coverage.json"}) {
          out << "  - " << file << "\n";
        }
        if (options.module_structure) {
          std::set<std::string> modules;
          for (const auto& record : resources) {
            std::string name = text_field(record, "type", "unknown");
            // Every occurrence of each prefix is removed, not only a leading one: "aws_s3_bucket"
            // becomes "s3_bucket", and the set then drops duplicates and sorts.
            for (const std::string prefix : {"aws_", "gcp_"}) {
              for (auto at = name.find(prefix); at != std::string::npos; at = name.find(prefix))
                name.erase(at, prefix.size());
            }
            modules.insert(name);
          }
          out << "\n  📂 Modules:\n";
          for (const auto& module : modules) out << "    - modules/" << module << "/\n";
        }
      }
      return;
    }

    // These formats print a notice and return normally, so the command ends with status 0.
    if (options.format == "pulumi" || options.format == "cdk") {
      out << "❌ " << (options.format == "pulumi" ? "Pulumi" : "CDK") << " format not yet implemented\n"
          << "💡 Coming soon! For now, use Terraform format\n";
      return;
    }

    // The provider defaults to "aws" when the document names none; the companion files then go
    // into the same output directory.
    codify::TerraformGenerator(text_field(document, "provider", "aws"))
        .generate(document, options.output, out);
    codify::write_companion_files(document, options.output, out);
    out << "✅ Generated Terraform configuration in " << options.output << "/\n"
        << "\n📁 Files created:\n"
        << "  - provider.tf       (Provider configuration)\n"
        << "  - variables.tf      (Variable definitions)\n"
        << "  - main.tf          (Resource definitions)\n"
        << "  - outputs.tf       (Output values)\n"
        << "  - terraform.tfvars.template (Variables template)\n"
        << "  - imports.tf       (Import blocks)\n"
        << "  - import.sh        (Import script)\n"
        << "  - migration_plan.md (Migration guide)\n"
        << "  - coverage.json    (What was generated and skipped)\n"
        << "\n🚀 Next steps:\n"
        << "  1. cd " << options.output << "\n"
        << "  2. Review and update terraform.tfvars.template\n"
        << "  3. terraform init\n"
        << "  4. ./import.sh  # Import existing resources\n"
        << "  5. terraform plan  # Verify imported state\n";
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    out.flush();
    abort_with(err, "Error during generation", e, options.verbose);
  }
}

void run_codify_validate(const CodifyValidateOptions& options, std::ostream& out, std::ostream& /*err*/,
                         std::istream& in) {
  out << "🔍 Validating Terraform configuration in " << options.infrastructure_dir << "...\n";
  // fail writes its line to standard output, like the rest of validate, and ends with status 1.
  const auto fail = [&](const std::string& line) {
    out << line << "\n";
    throw CommandExit(1);
  };
  // This first check runs in the current directory, only to confirm terraform starts at all.
  const ProcessResult version = run_process({"terraform", "version"});
  if (version.exit_code != 0) {
    out << "❌ Terraform is not installed or not in PATH\n";
    fail(std::string("💡 Install Terraform from ") + kTerraformDownload);
  }
  ProcessOptions in_dir;
  // Every later terraform call runs inside the infrastructure directory through this option.
  in_dir.working_dir = std::filesystem::path(options.infrastructure_dir);
  // A child that could not be started (run_process gives 127 or -1 with the reason and no
  // output) is an environment fault, not a Terraform verdict.
  const auto run = [&](const std::vector<std::string>& argv) {
    ProcessResult result = run_process(argv, in_dir);
    // Both conditions must hold, so a terraform that ran and printed output is judged by the
    // caller from its own status.
    if ((result.exit_code == 127 || result.exit_code == -1) && result.out.empty()) {
      fail("❌ Error running Terraform: " + result.err);
    }
    return result;
  };

  out << "📦 Initializing Terraform...\n";
  const ProcessResult init = run({"terraform", "init"});
  // init's output appears only with --verbose; its error text appears on failure.
  if (options.verbose) out << init.out;
  if (init.exit_code != 0) fail("❌ Terraform init failed: " + init.err);

  out << "✓ Running validation...\n";
  const ProcessResult validate = run({"terraform", "validate"});
  if (validate.exit_code != 0) {
    out << "❌ Validation failed: " << validate.err << "\n";
    // With --verbose the same error text is printed a second time under a heading.
    if (options.verbose) out << "\nFull error output:\n" << validate.err << "\n";
    throw CommandExit(1);
  }
  out << "✅ Terraform configuration is valid!\n";
  // --auto-approve ends here and skips both the question and the plan.
  if (options.auto_approve) return;
  out << "\n";
  // The question defaults to no; it is asked on out and answered from in.
  if (term::confirm("📋 Would you like to run terraform plan?", false, in, out)) {
    out << "📊 Running terraform plan...\n";
    // Flushing shows the line before plan starts, since plan's output is captured and printed only
    // when it ends.
    out.flush();
    const ProcessResult plan = run({"terraform", "plan"});
    out << plan.out << plan.err;
  }
}

void run_codify_info(const CodifyInfoOptions& options, std::ostream& out) {
  // --version prints the version line alone and skips everything else, including --check-tools.
  if (options.version) {
    out << "Pellory version " << kVersion << "\n";
    return;
  }
  out << "🔧 Pellory - Infrastructure Codification Tool\n"
      << std::string(50, '=') << "\n"
      << "\n📋 About:\n"
      << "  Pellory discovers and codifies existing cloud infrastructure\n"
      << "  into Infrastructure as Code (Terraform, Pulumi, CDK)\n"
      << "\n🌟 Features:\n"
      << "  • Scan AWS and GCP infrastructure\n"
      << "  • Analyze resource dependencies\n"
      << "  • Generate production-ready Terraform\n"
      << "  • Create import scripts for state management\n"
      << "  • Support for incremental adoption\n"
      << "  • Dashboard sync with --sync flag\n";
  if (options.check_tools) {
    out << "\n🔍 Checking required tools...\n";
    const std::vector<std::pair<std::string, std::vector<std::string>>> tools = {
        {"terraform", {"terraform", "version"}},
        {"aws", {"aws", "--version"}},
        {"gcloud", {"gcloud", "version"}},
        {"jq", {"jq", "--version"}}};
    for (const auto& [tool, argv] : tools) {
      // Each tool is tried through its version command; only exit status 0 counts as installed.
      out << (tool_runs(argv) ? "  ✅ " + tool + ": Installed" : "  ❌ " + tool + ": Not found") << "\n";
    }
  }
  out << "\n📚 Documentation:\n"
      << "  " << ORVANE_CODIFY_DOCS_URL << "\n"
      << "\n💡 Quick start:\n"
      << "  codify scan aws --region us-east-1 --sync\n"
      << "  codify generate scan.json --output ./terraform\n";
}

CLI::App* register_alt_commands(CLI::App& parent) {
  CLI::App* group =
      parent.add_subcommand("codify", "Pellory - Codify existing cloud infrastructure into IaC");
  // require_subcommand(1) requires exactly one command, so `codify` alone is a parse error rather
  // than a help page.
  group->require_subcommand(1);

  auto scan = std::make_shared<CodifyScanOptions>();
  CLI::App* scan_cmd = group->add_subcommand("scan", "Scan cloud infrastructure and discover resources");
  scan_cmd->add_option("provider", scan->provider, "Cloud provider")
      ->required()
      ->check(CLI::IsMember({"aws", "gcp"}));
  scan_cmd->add_option("--region", scan->region,
                       "Cloud provider region (AWS default as the aws CLI resolves it)");
  scan_cmd->add_option("--profile", scan->profile, "AWS profile name or GCP credentials file");
  // capture_default_str shows the struct's initial value as the default in help.
  scan_cmd->add_option("--output,-o", scan->output, "Output file for scan results")->capture_default_str();
  scan_cmd->add_option("--resource-types,-r", scan->resource_types, "Specific resource types to scan");
  scan_cmd->add_option("--tags,-t", scan->tags, "Filter resources by tags (format: key=value)");
  scan_cmd->add_flag("--sync", scan->sync, "Sync results to dashboard");
  scan_cmd->add_flag("--verbose,-v", scan->verbose, "Verbose output");
  scan_cmd->callback([scan] { run_codify_scan(*scan, std::cout, std::cerr); });

  auto analyze = std::make_shared<CodifyAnalyzeOptions>();
  CLI::App* analyze_cmd = group->add_subcommand("analyze", "Analyze resource dependencies");
  analyze_cmd->add_option("scan_file", analyze->scan_file, "Scan document")
      ->required()
      ->check(CLI::ExistingPath);
  analyze_cmd->add_option("--output,-o", analyze->output, "Output file for analysis")->capture_default_str();
  analyze_cmd->add_option("--format", analyze->format, "Output format")
      ->check(CLI::IsMember({"json", "text", "graph"}))
      ->capture_default_str();
  analyze_cmd->add_flag("--sync", analyze->sync, "Sync results to dashboard");
  analyze_cmd->add_flag("--verbose,-v", analyze->verbose, "Verbose output");
  analyze_cmd->callback([analyze] { run_codify_analyze(*analyze, std::cout, std::cerr); });

  auto generate = std::make_shared<CodifyGenerateOptions>();
  CLI::App* generate_cmd = group->add_subcommand("generate", "Generate Infrastructure as Code from a scan");
  generate_cmd->add_option("scan_file", generate->scan_file, "Scan document")
      ->required()
      ->check(CLI::ExistingPath);
  generate_cmd->add_option("--format,-f", generate->format, "IaC format")
      ->check(CLI::IsMember({"terraform", "pulumi", "cdk"}))
      ->capture_default_str();
  generate_cmd->add_option("--output,-o", generate->output, "Output directory")->capture_default_str();
  generate_cmd->add_flag("--module-structure", generate->module_structure, "Generate modular structure");
  generate_cmd->add_flag("--dry-run", generate->dry_run,
                         "Show what would be generated without creating files");
  generate_cmd->add_flag("--verbose,-v", generate->verbose, "Verbose output");
  generate_cmd->callback([generate] { run_codify_generate(*generate, std::cout, std::cerr); });

  auto validate = std::make_shared<CodifyValidateOptions>();
  CLI::App* validate_cmd = group->add_subcommand("validate", "Validate generated Terraform with terraform");
  validate_cmd->add_option("infrastructure_dir", validate->infrastructure_dir, "Terraform directory")
      ->required()
      ->check(CLI::ExistingPath);
  validate_cmd->add_flag("--auto-approve", validate->auto_approve, "Skip confirmation prompts");
  validate_cmd->add_flag("--verbose,-v", validate->verbose, "Verbose output");
  // validate alone reads from std::cin, for the plan question.
  validate_cmd->callback([validate] { run_codify_validate(*validate, std::cout, std::cerr, std::cin); });

  auto info = std::make_shared<CodifyInfoOptions>();
  CLI::App* info_cmd = group->add_subcommand("info", "Show Pellory information");
  info_cmd->add_flag("--check-tools", info->check_tools, "Check if required tools are installed");
  info_cmd->add_flag("--version", info->version, "Show Pellory version");
  info_cmd->callback([info] { run_codify_info(*info, std::cout); });

  return group;
}

}  // namespace orvane::codify
