#pragma once
/// `migrate-and-transform`: chains the migration and decomposition tools by running the suite's
/// own commands as child processes.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/process.h"

namespace orvane::cli {

struct MigrateAndTransformOptions {
  std::string heroku_app;
  std::string target = "aws";
  bool transform = false;
  std::string source = ".";  ///< the monolith's source tree, analysed with --transform
  std::string output = "./migration";
  /// development, staging or production; when not given, production for an app on a production
  /// tier (a production pipeline stage, or Standard, Performance, Private or Shield dynos),
  /// development otherwise.
  std::optional<std::string> environment;
};

/// The environment an app's scan document calls for: production when the app is on a
/// production tier, else development. An unreadable document counts as development.
std::string environment_of_scan(const std::filesystem::path& scan_document);

/// Runs one child `orvane <args...>`; tests replace it.
using ChildRunner = std::function<ProcessResult(const std::vector<std::string>& args)>;

/// The runner that starts this very executable (falling back to `orvane` on the search path).
ChildRunner suite_child_runner();

/// Runs the pipeline, writing its text to `out`; returns the exit status (1 when a step failed).
int run_migrate_and_transform(const MigrateAndTransformOptions& options, const ChildRunner& run_child,
                              std::ostream& out);

void register_migrate_and_transform(CLI::App& app);

}  // namespace orvane::cli
