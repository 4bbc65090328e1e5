#pragma once
/// Describes a Heroku application for decomposition: the Heroku files of the working directory
/// and, when the `heroku` program works, the platform's view through that program.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::zelkora {

/// One row of the add-on table: the AWS counterpart of a Heroku add-on service.
struct AddonMapping {
  std::string_view service;
  std::string_view aws;
  std::string_view service_type;
  std::string_view migration_complexity;  ///< "low", "medium" or "high"

  /// Map form: aws, service_type, migration_complexity.
  Json to_dict() const;
};

/// Known add-on services and their AWS counterparts.
extern const std::vector<AddonMapping> ADDON_MAPPINGS;

/// The row of ADDON_MAPPINGS for `service` (compared exactly), or nullptr.
const AddonMapping* find_addon_mapping(std::string_view service);

/// Where the analyzer looks and how long it waits for the `heroku` program.
struct HerokuAnalyzerSettings {
  std::filesystem::path working_dir;                 ///< empty: the current working directory
  std::chrono::milliseconds probe_timeout{5000};     ///< `heroku --version`
  std::chrono::milliseconds command_timeout{10000};  ///< every platform query
};

/// Heroku application analyzer. Construction probes the `heroku` program on the search path;
/// every platform query and file read fails soft with a logged message and its empty value, so
/// analyze_app always returns a complete result. Config variable values never leave the step
/// that reads the names.
class HerokuAnalyzer {
 public:
  explicit HerokuAnalyzer(HerokuAnalyzerSettings settings = {});

  /// The `heroku` section of the analysis document for `app_name`; also kept as app_data().
  Json analyze_app(const std::string& app_name);

  bool has_heroku_cli() const noexcept { return has_heroku_cli_; }
  const Json& app_data() const noexcept { return app_data_; }
  const Json& procfile_data() const noexcept { return procfile_data_; }
  const Json& app_json_data() const noexcept { return app_json_data_; }
  const std::vector<std::string>& buildpacks() const noexcept { return buildpacks_; }
  const std::vector<std::string>& config_vars() const noexcept { return config_vars_; }

  // The steps of analyze_app, public so that each can be checked alone.

  /// True when `heroku --version` exits with 0 within the probe time limit.
  bool check_heroku_cli() const;
  /// Procfile process type to command (map; empty when there is no Procfile).
  Json analyze_procfile();
  /// Parsed app.json, or an empty map.
  Json analyze_app_json();
  /// python / ruby / node / engines from the runtime files that exist.
  Json analyze_runtime_files() const;
  /// has_static_json, has_public_dir, has_static_dir, has_dist_dir, has_build_dir and
  /// static_json_content when static.json parses.
  Json analyze_static_files() const;
  /// Parsed heroku.yml (plain values), or an empty map.
  Json analyze_heroku_yml() const;

  /// Add-on entries: name, service, plan, price and aws_equivalent for known services.
  Json get_addons(const std::string& app_name) const;
  /// Names of the app's config variables; values are dropped on arrival.
  std::vector<std::string> get_config_var_names(const std::string& app_name) const;
  /// Buildpack URLs.
  std::vector<std::string> get_buildpacks(const std::string& app_name) const;
  /// Process type to quantity, size and state.
  Json get_formation(const std::string& app_name) const;
  /// Domain host names.
  std::vector<std::string> get_domains(const std::string& app_name) const;
  /// Number of collaborators.
  long long get_collaborator_count(const std::string& app_name) const;
  /// total_releases, latest_version, deployment_frequency, uses_release_phase; or an empty map.
  Json get_release_info(const std::string& app_name) const;
  /// "unknown" below 2 releases, "high" from 10, "medium" from 5, else "low".
  static std::string calculate_deployment_frequency(std::size_t releases);

  /// Distinct environment variable names read by the .py, .js, .rb and .java files below the
  /// working directory (sorted).
  std::vector<std::string> infer_config_vars_from_code() const;
  /// Buildpacks suggested by the marker files of the working directory.
  std::vector<std::string> infer_buildpacks() const;

  /// process_types, scaling_patterns, addon_categories, architecture_style.
  Json identify_heroku_patterns(const Json& app_data) const;
  /// Service name for a process type and its command.
  static std::string suggest_service_for_process(const std::string& process_type, const std::string& command);
  /// AWS target for a process type and its command.
  static std::string suggest_aws_service(const std::string& process_type, const std::string& command);
  /// One boundary per Procfile process except "release".
  Json identify_service_boundaries(const Json& app_data) const;
  /// Hints for moving processes, add-ons, buildpacks, scaling and config to AWS.
  Json generate_migration_hints(const Json& app_data) const;
  /// level, score, factors, time_estimate, recommended_approach.
  Json assess_migration_complexity(const Json& app_data) const;
  /// Approach text for a complexity level.
  static std::string recommend_migration_approach(const std::string& level);

 private:
  std::filesystem::path dir() const;

  HerokuAnalyzerSettings settings_;
  bool has_heroku_cli_ = false;
  Json app_data_ = Json::object();
  Json procfile_data_ = Json::object();
  Json app_json_data_ = Json::object();
  std::vector<std::string> buildpacks_;
  std::vector<std::string> config_vars_;
};

}  // namespace orvane::zelkora
