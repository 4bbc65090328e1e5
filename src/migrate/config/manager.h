#pragma once
/// The migration tool's configuration: provider credentials, default preferences and output
/// directories, read from one optional YAML file with standard environment variables laid over it.
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "migrate/models/migration_model.h"
#include "scanners/provider_credentials.h"

namespace orvane::migrate {

using scanners::Credentials;

/// Where generated files go.
struct OutputConfig {
  std::string output_directory = "output";
  std::string terraform_directory = "terraform";
  std::string diagrams_directory = "diagrams";
  std::string reports_directory = "reports";

  /// output_directory joined with `subdir`.
  std::filesystem::path get_full_path(const std::string& subdir) const;
};

/// The configuration in force for one process; the file and its credentials are the ones the
/// scanners read.
class ConfigManager {
 public:
  /// Uses `config_file`, or else the first existing file of the search order (config.yaml,
  /// config.yml, .orvane.yaml, .orvane.yml in the working directory, then ~/.orvane/config.yaml);
  /// loads it when it exists, then applies the environment overlay. A file that cannot be read
  /// or parsed is reported on `warnings` as "Warning: Could not load config file {path}: {error}"
  /// and the configuration starts empty.
  explicit ConfigManager(std::optional<std::filesystem::path> config_file = std::nullopt);
  ConfigManager(std::optional<std::filesystem::path> config_file, std::ostream& warnings);

  /// The file that was chosen (it may not exist), or absent when none of the search order exists.
  const std::optional<std::filesystem::path>& config_file() const { return config_file_; }
  /// The loaded configuration with the overlay applied (credentials unexpanded).
  const Json& config() const { return config_; }

  /// The provider's credentials with "${NAME}" values replaced by the environment variable NAME
  /// (kept literally when it is not set); absent when the provider has no entry or an empty one.
  std::optional<Credentials> get_credentials(CloudProvider provider) const;
  /// Preferences from the `preferences` section with the manager's own defaults.
  UserPreferences get_user_preferences() const;
  /// Output directories from the `output` section.
  OutputConfig get_output_config() const;
  /// Problems found, empty when all is well.
  std::vector<std::string> validate_config() const;

 private:
  std::optional<std::filesystem::path> config_file_;
  Json config_ = Json::object();
};

/// The process's shared manager, created when none exists yet or when a path is given (a given
/// path always builds a new manager that replaces the shared one).
std::shared_ptr<ConfigManager> get_config_manager(
    std::optional<std::filesystem::path> config_file = std::nullopt);

/// Drops the shared manager so the next call builds a fresh one (tests).
void reset_config_manager();

}  // namespace orvane::migrate
