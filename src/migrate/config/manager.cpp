/*
 * Reads the migration configuration file once, at construction, and answers typed queries from the
 * parsed JSON: credentials, user preferences and output directories. Each query falls back to
 * defaults when its section or key is absent. A process-wide manager is cached and rebuilt only
 * when a file is passed explicitly or after reset_config_manager.
 */
#include "migrate/config/manager.h"

#include <iostream>

#include "core/json_fields.h"

namespace orvane::migrate {
namespace {

// A section of the file, or an empty map when it is missing or not a map.
Json section(const Json& config, const char* key) {
  auto it = config.find(key);
  if (it == config.end() || !it->is_object()) return Json::object();
  return *it;
}

// A missing or null key gives the fallback and strings come back as written; anything else is
// dumped as JSON text, so "region_preference: 5" yields "5" and an object yields its serialized
// form.
std::string text_or(const Json& map, const char* key, const std::string& fallback) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  // Numbers and booleans written without quotes still make sense as text.
  return it->dump();
}

}  // namespace

std::filesystem::path OutputConfig::get_full_path(const std::string& subdir) const {
  return std::filesystem::path(output_directory) / subdir;
}

ConfigManager::ConfigManager(std::optional<std::filesystem::path> config_file)
    : ConfigManager(std::move(config_file), std::cout) {}

// Without an explicit file, find_config_file chooses one; config_ is then read from that resolved
// path, with read problems written to the warnings stream, which is std::cout for the one-argument
// constructor.
ConfigManager::ConfigManager(std::optional<std::filesystem::path> config_file, std::ostream& warnings)
    : config_file_(config_file ? std::move(config_file) : scanners::find_config_file()),
      config_(scanners::read_provider_config(config_file_, warnings)) {}

std::optional<Credentials> ConfigManager::get_credentials(CloudProvider provider) const {
  return scanners::provider_credentials(config_, provider);
}

UserPreferences ConfigManager::get_user_preferences() const {
  const Json p = section(config_, "preferences");
  UserPreferences prefs;
  prefs.compute_strategy = text_or(p, "compute_strategy", "managed");
  prefs.database_strategy = text_or(p, "database_strategy", "rds");
  prefs.prefer_serverless = fields::flag_or(p, "prefer_serverless", false);
  prefs.prefer_managed_services = fields::flag_or(p, "prefer_managed_services", true);
  prefs.cost_priority = text_or(p, "cost_priority", "balanced");
  prefs.region_preference = text_or(p, "region_preference", "us-west-2");
  prefs.environment = text_or(p, "environment", "development");
  prefs.compliance_level = text_or(p, "compliance_level", "auto");
  return prefs;
}

OutputConfig ConfigManager::get_output_config() const {
  const Json o = section(config_, "output");
  OutputConfig out;
  // Each fallback is the default already held by a fresh OutputConfig, so an absent key leaves
  // that default unchanged.
  out.output_directory = text_or(o, "output_directory", out.output_directory);
  out.terraform_directory = text_or(o, "terraform_directory", out.terraform_directory);
  out.diagrams_directory = text_or(o, "diagrams_directory", out.diagrams_directory);
  out.reports_directory = text_or(o, "reports_directory", out.reports_directory);
  return out;
}

std::vector<std::string> ConfigManager::validate_config() const {
  std::vector<std::string> problems;
  // A missing or empty credentials section yields a single problem and skips the per-provider
  // checks.
  if (section(config_, "credentials").empty()) {
    problems.push_back("No credentials configured");
    return problems;
  }
  for (CloudProvider provider : all_providers()) {
    auto credentials = get_credentials(provider);
    // Providers with no credentials configured are not reported; only credentials that are present
    // but fail validate() add a problem.
    if (credentials && !credentials->validate())
      problems.push_back("Invalid credentials for " + to_string(provider));
  }
  return problems;
}

namespace {
std::shared_ptr<ConfigManager>& shared_manager() {
  static std::shared_ptr<ConfigManager> manager;
  return manager;
}
}  // namespace

std::shared_ptr<ConfigManager> get_config_manager(std::optional<std::filesystem::path> config_file) {
  auto& manager = shared_manager();
  // Passing a file always builds a new manager and replaces the cache; earlier holders of the old
  // shared_ptr keep seeing the old configuration.
  if (!manager || config_file) manager = std::make_shared<ConfigManager>(std::move(config_file));
  return manager;
}

// The next call without a file then builds a fresh manager from the discovered configuration file.
void reset_config_manager() { shared_manager().reset(); }

}  // namespace orvane::migrate
