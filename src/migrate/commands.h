#pragma once
/// The `migrate` command group: scan, map, generate and config.
#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "migrate/config/manager.h"
#include "progress/emitter.h"
#include "scanners/heroku_scanner.h"

namespace orvane::migrate {

/// Options of the group itself.
struct GroupOptions {
  std::optional<std::string> config;  ///< --config
  bool verbose = false;
  bool quiet = false;
};

/// `migrate scan PROVIDER`.
struct ScanOptions {
  std::string provider;  ///< heroku, aws, gcp or azure
  std::optional<std::string> app_name;
  std::string output = "output/scan.json";
  std::string format = "json";  ///< json or yaml
  /// Write the document even when parts could not be read (they are listed in it).
  bool allow_partial = false;
  /// Scan review apps too (pipeline stage "review"), which are skipped otherwise.
  bool include_review_apps = false;
};

/// `migrate map SOURCE_SNAPSHOT TARGET_PROVIDER`.
struct MapOptions {
  std::string source_snapshot;
  std::string target_provider;  ///< aws, gcp or azure
  std::string output = "output/migration-plan.json";
  std::optional<std::string> preferences;  ///< YAML preferences file
  bool interactive = false;
  std::string environment = "development";
  std::string compliance_level = "auto";
  bool yes = false;  ///< accept the production settings without asking
  /// A mosaic plan whose services are recorded as the plan's target resources.
  std::optional<std::string> zelkora_mosaic;
  /// A `data discover` document of the app's Heroku Postgres database: its server version
  /// becomes the version the new database keeps.
  std::optional<std::string> source_discovery;
};

/// `migrate generate MIGRATION_PLAN OUTPUT_TYPE`.
struct GenerateOptions {
  std::string migration_plan;
  std::string output_type;  ///< terraform, diagram or report
  std::optional<std::string> output;
  std::optional<std::string> format;  ///< tf, svg, png, html or md
};

/// Builds the emitter of one command run (tool "migrate").
using EmitterFactory = std::function<std::unique_ptr<progress::ProgressEmitter>(
    const std::string& command, std::optional<std::string> provider, bool quiet)>;

/// What a command runs with: the group options, the configuration and the terminal streams.
struct CommandContext {
  GroupOptions group;
  std::shared_ptr<ConfigManager> config;
  std::istream* in = nullptr;              ///< answers to prompts (standard input when null)
  std::ostream* out = nullptr;             ///< banners, summaries, prompts (standard output when null)
  std::ostream* err = nullptr;             ///< error details under --verbose (standard error when null)
  EmitterFactory make_emitter;             ///< create_emitter when empty
  scanners::HerokuScannerSettings heroku;  ///< how the Heroku scanner connects
};

/// Loads the configuration manager for the group options and, under --verbose without --quiet,
/// prints "Configuration warnings:" and the problems found.
CommandContext make_context(const GroupOptions& group);

/// Each command returns its exit status (0 or 1) after reporting through its emitter.
int run_scan(const ScanOptions& options, const CommandContext& context);
int run_map(const MapOptions& options, const CommandContext& context);
int run_generate(const GenerateOptions& options, const CommandContext& context);
/// Prints the configuration in force (nothing under --quiet).
int run_config(const CommandContext& context);

/// The interactive preference dialogue for `environment` and `compliance_level`.
UserPreferences ask_preferences(const std::string& environment, const std::string& compliance_level,
                                std::istream& in, std::ostream& out);

/// Adds the `migrate` group and its commands to `parent` and returns the group.
CLI::App* register_commands(CLI::App& parent);

}  // namespace orvane::migrate
