#include "migrate/config/manager.h"

#include <cstdlib>
#include <iostream>
#include <tuple>

#include "core/error.h"
#include "core/fs.h"
#include "core/yaml.h"

namespace orvane::migrate {
namespace {

std::optional<std::filesystem::path> find_config_file() {
  const std::vector<std::filesystem::path> candidates{"config.yaml", "config.yml", ".orvane.yaml",
                                                      ".orvane.yml", fs::orvane_home() / "config.yaml"};
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// A section of the file, or an empty map when it is missing or not a map.
Json section(const Json& config, const char* key) {
  auto it = config.find(key);
  if (it == config.end() || !it->is_object()) return Json::object();
  return *it;
}

std::string text_or(const Json& map, const char* key, const std::string& fallback) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  // Numbers and booleans written without quotes still make sense as text.
  return it->dump();
}

bool flag_or(const Json& map, const char* key, bool fallback) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

bool non_empty_text(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return false;
  if (it->is_string()) return !it->get<std::string>().empty();
  return true;
}

// "${NAME}" stands for the environment variable NAME; an unset variable keeps the reference.
Json expand(const Json& value) {
  if (!value.is_string()) return value;
  const std::string text = value.get<std::string>();
  if (text.size() >= 3 && text.rfind("${", 0) == 0 && text.back() == '}') {
    const std::string name = text.substr(2, text.size() - 3);
    if (const char* resolved = std::getenv(name.c_str())) return std::string(resolved);
  }
  return value;
}

}  // namespace

bool Credentials::validate() const {
  switch (provider) {
    case CloudProvider::HEROKU:
      return non_empty_text(credentials, "api_key");
    case CloudProvider::AWS:
      return non_empty_text(credentials, "access_key_id") && non_empty_text(credentials, "secret_access_key");
    default:
      return false;
  }
}

std::filesystem::path OutputConfig::get_full_path(const std::string& subdir) const {
  return std::filesystem::path(output_directory) / subdir;
}

ConfigManager::ConfigManager(std::optional<std::filesystem::path> config_file)
    : ConfigManager(std::move(config_file), std::cout) {}

ConfigManager::ConfigManager(std::optional<std::filesystem::path> config_file, std::ostream& warnings)
    : config_file_(config_file ? std::move(config_file) : find_config_file()) {
  load(warnings);
  apply_environment();
}

void ConfigManager::load(std::ostream& warnings) {
  if (!config_file_) return;
  std::error_code ec;
  if (!std::filesystem::exists(*config_file_, ec)) return;
  try {
    Json loaded = parse_yaml(fs::read_file(*config_file_), config_file_->string());
    if (loaded.is_null()) loaded = Json::object();
    if (!loaded.is_object()) throw Error("the file does not hold a mapping");
    config_ = std::move(loaded);
  } catch (const std::exception& e) {
    warnings << "Warning: Could not load config file " << config_file_->string() << ": " << e.what() << "\n";
    config_ = Json::object();
  }
}

void ConfigManager::apply_environment() {
  const std::vector<std::tuple<const char*, const char*, const char*>> overlay{
      {"HEROKU_API_KEY", "heroku", "api_key"},
      {"AWS_ACCESS_KEY_ID", "aws", "access_key_id"},
      {"AWS_SECRET_ACCESS_KEY", "aws", "secret_access_key"},
      {"AWS_DEFAULT_REGION", "aws", "region"},
  };
  for (const auto& [variable, provider, member] : overlay) {
    auto value = env_value(variable);
    if (!value) continue;
    if (!config_["credentials"].is_object()) config_["credentials"] = Json::object();
    Json& credentials = config_["credentials"];
    if (!credentials[provider].is_object()) credentials[provider] = Json::object();
    credentials[provider][member] = *value;
  }
}

std::optional<Credentials> ConfigManager::get_credentials(CloudProvider provider) const {
  const Json credentials = section(config_, "credentials");
  auto it = credentials.find(to_string(provider));
  if (it == credentials.end() || !it->is_object() || it->empty()) return std::nullopt;
  Credentials out;
  out.provider = provider;
  for (const auto& [key, value] : it->items()) out.credentials[key] = expand(value);
  return out;
}

UserPreferences ConfigManager::get_user_preferences() const {
  const Json p = section(config_, "preferences");
  UserPreferences prefs;
  prefs.compute_strategy = text_or(p, "compute_strategy", "managed");
  prefs.database_strategy = text_or(p, "database_strategy", "rds");
  prefs.prefer_serverless = flag_or(p, "prefer_serverless", false);
  prefs.prefer_managed_services = flag_or(p, "prefer_managed_services", true);
  prefs.cost_priority = text_or(p, "cost_priority", "balanced");
  prefs.region_preference = text_or(p, "region_preference", "us-west-2");
  prefs.environment = text_or(p, "environment", "development");
  prefs.compliance_level = text_or(p, "compliance_level", "auto");
  return prefs;
}

OutputConfig ConfigManager::get_output_config() const {
  const Json o = section(config_, "output");
  OutputConfig out;
  out.output_directory = text_or(o, "output_directory", out.output_directory);
  out.terraform_directory = text_or(o, "terraform_directory", out.terraform_directory);
  out.diagrams_directory = text_or(o, "diagrams_directory", out.diagrams_directory);
  out.reports_directory = text_or(o, "reports_directory", out.reports_directory);
  return out;
}

std::vector<std::string> ConfigManager::validate_config() const {
  std::vector<std::string> problems;
  if (section(config_, "credentials").empty()) {
    problems.push_back("No credentials configured");
    return problems;
  }
  for (CloudProvider provider : all_providers()) {
    auto credentials = get_credentials(provider);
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
  if (!manager || config_file) manager = std::make_shared<ConfigManager>(std::move(config_file));
  return manager;
}

void reset_config_manager() { shared_manager().reset(); }

}  // namespace orvane::migrate
