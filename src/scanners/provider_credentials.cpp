/*
 * Gathers provider credentials in three stages: find_config_file picks the first existing
 * candidate path, read_provider_config loads it as a YAML mapping and lays environment variables
 * over its credentials section, and provider_credentials takes out one provider's entry, expanding
 * "${NAME}" references. heroku_credentials chains all three and keeps the result only when
 * Credentials::validate accepts it. Load failures never propagate: they become one warning line
 * and an empty configuration, so a broken file behaves like no file.
 */
#include "scanners/provider_credentials.h"

#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "core/fs.h"
#include "core/yaml.h"

namespace orvane::scanners {
namespace {

// A variable set to the empty string counts as unset, so an empty HEROKU_API_KEY does not
// overwrite a key from the file.
std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// Only a missing member, null or empty text fails; any other value, such as a number or a mapping,
// counts as present.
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
  // Only a value that is a reference as a whole is expanded: "${AWS_KEY}" (size 10) gives
  // substr(2, 7), the name AWS_KEY, while "prefix-${AWS_KEY}" stays literal.
  if (text.size() >= 3 && text.rfind("${", 0) == 0 && text.back() == '}') {
    const std::string name = text.substr(2, text.size() - 3);
    // Unlike env_value, a variable set to the empty string is used here, giving an empty value.
    if (const char* resolved = std::getenv(name.c_str())) return std::string(resolved);
  }
  return value;
}

Json load(const std::optional<std::filesystem::path>& file, std::ostream& warnings) {
  if (!file) return Json::object();
  std::error_code ec;
  // A filesystem error while checking existence is treated like a missing file, with no warning.
  if (!std::filesystem::exists(*file, ec)) return Json::object();
  try {
    Json loaded = parse_yaml(fs::read_file(*file), file->string());
    // An empty YAML document parses to null and is accepted as an empty mapping.
    if (loaded.is_null()) loaded = Json::object();
    if (!loaded.is_object()) throw Error("the file does not hold a mapping");
    return loaded;
  } catch (const std::exception& e) {
    warnings << "Warning: Could not load config file " << file->string() << ": " << e.what() << "\n";
    return Json::object();
  }
}

// Environment values win over the file, and each table row applies on its own, so
// AWS_DEFAULT_REGION alone still creates credentials.aws.region.
void apply_environment(Json& config) {
  const std::vector<std::tuple<const char*, const char*, const char*>> overlay{
      {"HEROKU_API_KEY", "heroku", "api_key"},
      {"AWS_ACCESS_KEY_ID", "aws", "access_key_id"},
      {"AWS_SECRET_ACCESS_KEY", "aws", "secret_access_key"},
      {"AWS_DEFAULT_REGION", "aws", "region"},
  };
  for (const auto& [variable, provider, member] : overlay) {
    auto value = env_value(variable);
    if (!value) continue;
    // A credentials or provider member that is not a mapping is replaced, dropping whatever it
    // held.
    if (!config["credentials"].is_object()) config["credentials"] = Json::object();
    Json& credentials = config["credentials"];
    if (!credentials[provider].is_object()) credentials[provider] = Json::object();
    credentials[provider][member] = *value;
  }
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

std::optional<std::filesystem::path> find_config_file() {
  const std::vector<std::filesystem::path> candidates{"config.yaml", "config.yml", ".orvane.yaml",
                                                      ".orvane.yml", fs::orvane_home() / "config.yaml"};
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

Json read_provider_config(const std::optional<std::filesystem::path>& file, std::ostream& warnings) {
  Json config = load(file, warnings);
  apply_environment(config);
  return config;
}

// Expansion applies only to the entry's direct members; nested values keep any "${...}" text as
// written.
std::optional<Credentials> provider_credentials(const Json& config, CloudProvider provider) {
  auto section = config.find("credentials");
  if (section == config.end() || !section->is_object()) return std::nullopt;
  auto it = section->find(to_string(provider));
  if (it == section->end() || !it->is_object() || it->empty()) return std::nullopt;
  Credentials out;
  out.provider = provider;
  for (const auto& [key, value] : it->items()) out.credentials[key] = expand(value);
  return out;
}

// Because the environment overlay creates the entry, HEROKU_API_KEY is enough with no config file
// at all.
std::optional<Credentials> heroku_credentials(std::ostream& warnings) {
  auto credentials =
      provider_credentials(read_provider_config(find_config_file(), warnings), CloudProvider::HEROKU);
  if (!credentials || !credentials->validate()) return std::nullopt;
  return credentials;
}

}  // namespace orvane::scanners
