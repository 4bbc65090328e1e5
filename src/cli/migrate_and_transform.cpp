#include "cli/migrate_and_transform.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "core/error.h"
#include "core/fs.h"
#include "telemetry/track.h"
#include "term/style.h"

namespace orvane::cli {
namespace {

std::string joined(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

// A failed child ends the pipeline: the step's red line and the child's own error text.
bool report_failure(const ProcessResult& result, const std::string& what, std::ostream& out) {
  if (result.exit_code == 0) return false;
  std::string err = result.err;
  while (!err.empty() && err.back() == '\n') err.pop_back();
  out << term::styled(what + ": " + err, "red") << "\n";
  return true;
}

// Whether a tree holds any source file the decomposition can analyse; dependency and tool
// folders do not count.
bool has_source_files(const std::filesystem::path& root) {
  namespace stdfs = std::filesystem;
  static const std::vector<std::string> kSkipped = {".git", "node_modules", "venv", ".venv", "__pycache__"};
  static const std::vector<std::string> kSource = {".py",  ".js",   ".ts", ".jsx",
                                                   ".tsx", ".java", ".go", ".rb"};
  std::error_code ec;
  for (auto it =
           stdfs::recursive_directory_iterator(root, stdfs::directory_options::skip_permission_denied, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      if (std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end()) it.disable_recursion_pending();
      continue;
    }
    const std::string extension = it->path().extension().string();
    if (std::find(kSource.begin(), kSource.end(), extension) != kSource.end()) return true;
  }
  return false;
}

}  // namespace

ChildRunner suite_child_runner() {
  std::string program = "orvane";
  if (auto self = current_executable()) program = self->string();
  return [program](const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
  };
}

int run_migrate_and_transform(const MigrateAndTransformOptions& options, const ChildRunner& run_child,
                              std::ostream& out) {
  const std::string& dir = options.output;
  fs::ensure_dir(dir);
  const std::string scan = joined(dir, "scan.json");
  const std::string analysis = joined(dir, "zelkora-analysis.json");
  const std::string mosaic = joined(dir, "mosaic-plan.yaml");
  const std::string plan = joined(dir, "migration-plan.json");

  out << term::styled("🚀 Starting combined migration and transformation", "bold cyan") << "\n";
  if (options.transform && !has_source_files(options.source)) {
    out << term::styled("Error: nothing to analyse: no source files in '" + options.source + "'", "red")
        << "\n";
    return 1;
  }

  out << "Step 1: Scanning Heroku application...\n";
  ProcessResult scanned =
      run_child({"migrate", "scan", "heroku", "--app-name", options.heroku_app, "--output", scan});
  if (report_failure(scanned, "Error scanning Heroku app", out)) return 1;

  bool transformed = false;
  if (options.transform) {
    out << "Step 2: Analyzing for microservices transformation...\n";
    ProcessResult analyzed = run_child({"zelkora", "analyze", "--source", options.source, "--scan-data", scan,
                                        "--heroku-app", options.heroku_app, "--output", analysis});
    if (analyzed.exit_code == 0) {
      transformed = true;
      out << "Step 3: Designing service mosaic...\n";
      ProcessResult designed =
          run_child({"zelkora", "design", "--analysis", analysis, "--pattern", "hybrid", "--output", mosaic});
      if (report_failure(designed, "Error designing service mosaic", out)) return 1;
      out << "Step 4: Generating migration plan with microservices...\n";
      ProcessResult mapped =
          run_child({"migrate", "map", scan, options.target, "--zelkora-mosaic", mosaic, "--output", plan});
      if (report_failure(mapped, "Error generating migration plan", out)) return 1;
    } else {
      out << term::styled("Warning: Zelkora analysis failed, continuing with standard migration", "yellow")
          << "\n";
    }
  }
  if (!transformed) {
    out << "Step 2: Generating migration plan...\n";
    ProcessResult mapped = run_child({"migrate", "map", scan, options.target, "--output", plan});
    if (report_failure(mapped, "Error generating migration plan", out)) return 1;
  }

  out << "Step 5: Generating infrastructure code...\n";
  ProcessResult generated =
      run_child({"migrate", "generate", plan, "terraform", "--output", joined(dir, "infrastructure")});
  if (report_failure(generated, "Error generating infrastructure code", out)) return 1;

  if (transformed) {
    out << "Step 6: Crafting service scaffolds...\n";
    ProcessResult crafted = run_child({"zelkora", "craft", "--mosaic", mosaic, "--output",
                                       joined(dir, "services"), "--include-docker", "--include-ci"});
    if (report_failure(crafted, "Error crafting service scaffolds", out)) return 1;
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
  cmd->callback(telemetry::track("orvane", "migrate-and-transform", [options] {
    int status = run_migrate_and_transform(*options, suite_child_runner(), std::cout);
    if (status != 0) throw CommandExit(status);
  }));
}

}  // namespace orvane::cli
