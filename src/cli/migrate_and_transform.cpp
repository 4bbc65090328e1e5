/*
 * Chains the suite's own commands into a Heroku-to-cloud pipeline: scan the app, optionally
 * analyse it and design a service mosaic, map a migration plan, generate Terraform, and optionally
 * craft service scaffolds. Each step runs as a child process through a ChildRunner, so tests can
 * substitute the runner. The Children helper records each child's arguments and the progress logs
 * that existed beforehand, so a failure can point at the child's new log. Every intermediate
 * document lands under the output directory at a fixed name, and later steps read the files that
 * earlier steps wrote. The first failed required step ends the run with status 1.
 */
#include "cli/migrate_and_transform.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "cli/child_report.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/json.h"
#include "telemetry/track.h"
#include "term/style.h"

namespace orvane::cli {
namespace {

std::string joined(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

// Runs children and, for a failed one, tells what it said and where its progress log is.
class Children {
 public:
  // Both members are references, so the runner and the stream must outlive this object; inside
  // run_migrate_and_transform they do.
  Children(const ChildRunner& run, std::ostream& out) : run_(run), out_(out) {}

  ProcessResult run(const std::vector<std::string>& args) {
    last_args_ = args;
    // Snapshots the progress logs for this command (named by the first two arguments, e.g.
    // "migrate" and "scan") before the child runs, so report_failure can list only logs the child
    // created; args.at throws when fewer than two arguments are given.
    logs_before_ = command_logs(progress_log_dir(), args.at(0), args.at(1));
    return run_(args);
  }

  // A failed child ends the pipeline: the step's red line, the child's own error text, its log.
  bool report_failure(const ProcessResult& result, const std::string& what) {
    // Returns false on success, so callers can write `if (report_failure(...)) return 1;`.
    if (result.exit_code == 0) return false;
    std::string error = child_error_text(result);
    // A child that exits non-zero without any error text still gets a reason, e.g. "Error scanning
    // Heroku app: exit status 2".
    if (error.empty()) error = "exit status " + std::to_string(result.exit_code);
    out_ << term::styled(what + ": " + error, "red") << "\n";
    // Uses last_args_, so it must follow the run whose result it reports; logs already present in
    // the earlier snapshot are skipped.
    for (const auto& log : command_logs(progress_log_dir(), last_args_.at(0), last_args_.at(1)))
      if (!logs_before_.count(log)) out_ << "Log: " << log.string() << "\n";
    return true;
  }

 private:
  const ChildRunner& run_;
  std::ostream& out_;
  std::vector<std::string> last_args_;
  std::set<std::filesystem::path> logs_before_;
};

// Whether a tree holds any source file the decomposition can analyse; dependency and tool
// folders do not count.
bool has_source_files(const std::filesystem::path& root) {
  namespace stdfs = std::filesystem;
  // Matched against the bare entry name at any depth, so a nested node_modules is pruned too.
  static const std::vector<std::string> kSkipped = {".git", "node_modules", "venv", ".venv", "__pycache__"};
  static const std::vector<std::string> kSource = {".py",  ".js",   ".ts", ".jsx",
                                                   ".tsx", ".java", ".go", ".rb"};
  std::error_code ec;
  // Errors end the walk quietly: an unreadable root or a failed increment sets ec, the loop stops,
  // and the result is false.
  for (auto it =
           stdfs::recursive_directory_iterator(root, stdfs::directory_options::skip_permission_denied, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      // disable_recursion_pending keeps the iterator from entering this directory on the next
      // increment; a directory itself never counts as a source file.
      if (std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end()) it.disable_recursion_pending();
      continue;
    }
    const std::string extension = it->path().extension().string();
    // Extensions are compared case-sensitively, so "main.PY" does not count; the first match
    // returns at once without walking the rest of the tree.
    if (std::find(kSource.begin(), kSource.end(), extension) != kSource.end()) return true;
  }
  return false;
}

}  // namespace

// Any single resource can make the app production: a metadata pipeline_stage of "production", or a
// string dyno_size whose lower-cased name starts with a listed tier, e.g. "Standard-2X" becomes
// "standard-2x" and matches "standard-".
std::string environment_of_scan(const std::filesystem::path& scan_document) {
  try {
    const Json scan = read_json_file(scan_document);
    for (const auto& r : scan.at("resources")) {
      // Missing metadata or configuration is read as an empty object, so such a resource simply
      // falls through to the next check.
      const Json& metadata = r.contains("metadata") ? r["metadata"] : Json::object();
      if (metadata.value("pipeline_stage", Json()) == Json("production")) return "production";
      const Json& configuration = r.contains("configuration") ? r["configuration"] : Json::object();
      const auto size = configuration.find("dyno_size");
      if (size == configuration.end() || !size->is_string()) continue;
      std::string name = size->get<std::string>();
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      for (const char* tier : {"standard-", "performance-", "private-", "shield-"})
        if (name.rfind(tier, 0) == 0) return "production";
    }
  } catch (const std::exception&) {
  }
  // Reached when no resource matches, and also when reading or walking the document throws
  // (missing file, no resources member), so a failed scan yields development.
  return "development";
}

ChildRunner suite_child_runner() {
  std::string program = "orvane";
  // Prefers the path of the running executable so that children run this same build; when that
  // path is not found, the bare name "orvane" is handed to the process launcher.
  if (auto self = current_executable()) program = self->string();
  return [program](const std::vector<std::string>& args) {
    // The program becomes argv[0] ahead of the caller's arguments, e.g. {"migrate","scan",...}
    // runs as `<program> migrate scan ...`.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
  };
}

int run_migrate_and_transform(const MigrateAndTransformOptions& options, const ChildRunner& run_child,
                              std::ostream& out) {
  const std::string& dir = options.output;
  // The output directory must exist before any child writes its file into it.
  fs::ensure_dir(dir);
  const std::string scan = joined(dir, "scan.json");
  const std::string analysis = joined(dir, "zelkora-analysis.json");
  const std::string mosaic = joined(dir, "mosaic-plan.yaml");
  const std::string plan = joined(dir, "migration-plan.json");

  Children children(run_child, out);
  auto child = [&](const std::vector<std::string>& args) { return children.run(args); };

  out << term::styled("🚀 Starting combined migration and transformation", "bold cyan") << "\n";
  // The source check comes before the scan, so a --transform run with nothing to analyse fails
  // without starting any child.
  if (options.transform && !has_source_files(options.source)) {
    out << term::styled("Error: nothing to analyse: no source files in '" + options.source + "'", "red")
        << "\n";
    return 1;
  }

  out << "Step 1: Scanning Heroku application...\n";
  ProcessResult scanned =
      child({"migrate", "scan", "heroku", "--app-name", options.heroku_app, "--output", scan});
  if (children.report_failure(scanned, "Error scanning Heroku app")) return 1;

  // Production tiers get a production stack (Multi-AZ, backups, final snapshot) unless told otherwise.
  const std::string environment = options.environment ? *options.environment : environment_of_scan(scan);
  out << "Environment: " << environment << (options.environment ? "\n" : " (from the app's tier)\n");
  const std::vector<std::string> environment_args{"--environment", environment, "--yes"};

  bool transformed = false;
  if (options.transform) {
    out << "Step 2: Analyzing for microservices transformation...\n";
    ProcessResult analyzed = child({"zelkora", "analyze", "--source", options.source, "--scan-data", scan,
                                    "--heroku-app", options.heroku_app, "--output", analysis});
    // A failed analysis is not fatal: transformed stays false and the standard plan below runs
    // instead, with only a warning printed.
    if (analyzed.exit_code == 0) {
      transformed = true;
      out << "Step 3: Designing service mosaic...\n";
      ProcessResult designed =
          child({"zelkora", "design", "--analysis", analysis, "--pattern", "hybrid", "--output", mosaic});
      if (children.report_failure(designed, "Error designing service mosaic")) return 1;
      out << "Step 4: Generating migration plan with microservices...\n";
      std::vector<std::string> args{"migrate", "map", scan, options.target, "--zelkora-mosaic", mosaic};
      args.insert(args.end(), environment_args.begin(), environment_args.end());
      args.insert(args.end(), {"--output", plan});
      ProcessResult mapped = child(args);
      if (children.report_failure(mapped, "Error generating migration plan")) return 1;
    } else {
      out << term::styled("Warning: Zelkora analysis failed, continuing with standard migration", "yellow")
          << "\n";
    }
  }
  // Runs when --transform was not given or when the analysis failed, so at most one `migrate map`
  // call writes migration-plan.json.
  if (!transformed) {
    out << "Step 2: Generating migration plan...\n";
    std::vector<std::string> args{"migrate", "map", scan, options.target};
    args.insert(args.end(), environment_args.begin(), environment_args.end());
    args.insert(args.end(), {"--output", plan});
    ProcessResult mapped = child(args);
    if (children.report_failure(mapped, "Error generating migration plan")) return 1;
  }

  // The step numbers are fixed, so a run without transformation jumps from Step 2 to Step 5.
  out << "Step 5: Generating infrastructure code...\n";
  ProcessResult generated =
      child({"migrate", "generate", plan, "terraform", "--output", joined(dir, "infrastructure")});
  if (children.report_failure(generated, "Error generating infrastructure code")) return 1;

  // The scaffolds need the mosaic, so this step runs only after the design step has succeeded.
  if (transformed) {
    out << "Step 6: Crafting service scaffolds...\n";
    ProcessResult crafted = child({"zelkora", "craft", "--mosaic", mosaic, "--output",
                                   joined(dir, "services"), "--include-docker", "--include-ci"});
    if (children.report_failure(crafted, "Error crafting service scaffolds")) return 1;
  }

  out << term::styled("\n✅ Migration and transformation complete!", "bold green") << "\n";
  out << "\nGenerated assets in " << options.output << "/:\n";
  out << "  📊 scan.json - Heroku app scan\n";
  if (transformed) {
    out << "  📝 zelkora-analysis.json - Microservices analysis\n";
    out << "  🎭 mosaic-plan.yaml - Service architecture\n";
    out << "  📦 services/ - Service scaffolds\n";
  }
  out << "  📋 migration-plan.json - Migration plan\n";
  out << "  🏗️  infrastructure/ - Terraform/Kubernetes configs\n";
  out << "\nNext steps:\n";
  out << "  1. Review the migration plan\n";
  out << "  2. Customize service boundaries if needed\n";
  out << "  3. Run terraform plan in infrastructure/\n";
  return 0;
}

void register_migrate_and_transform(CLI::App& app) {
  // The options live in a shared_ptr captured by the callback, because the parser fills them in
  // after this function has returned.
  auto options = std::make_shared<MigrateAndTransformOptions>();
  CLI::App* cmd = app.add_subcommand("migrate-and-transform",
                                     "Combined Heroku migration and microservices transformation.");
  cmd->add_option("--heroku-app", options->heroku_app, "Source Heroku app name")->required();
  cmd->add_option("--target", options->target, "Target cloud")
      ->check(CLI::IsMember({"aws", "gcp", "azure"}))
      ->capture_default_str();
  cmd->add_flag("--transform", options->transform, "Also perform microservices transformation");
  cmd->add_option("--source,-s", options->source, "Source tree of the monolith to analyse with --transform")
      ->capture_default_str();
  cmd->add_option("--output,-o", options->output, "Output directory")->capture_default_str();
  cmd->add_option("--environment,-e", options->environment,
                  "Target environment (default: production for an app on a production tier)")
      ->check(CLI::IsMember({"development", "staging", "production"}));
  cmd->callback(telemetry::track("orvane", "migrate-and-transform", [options] {
    int status = run_migrate_and_transform(*options, suite_child_runner(), std::cout);
    // A non-zero status leaves the callback as a CommandExit exception that carries that status.
    if (status != 0) throw CommandExit(status);
  }));
}

}  // namespace orvane::cli
