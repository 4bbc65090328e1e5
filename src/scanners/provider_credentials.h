#pragma once
/// Provider credentials from the configuration file shared by the scanning tools: one optional
/// YAML file found by a fixed search order, with the standard environment variables laid over it.
#include <filesystem>
#include <iosfwd>
#include <optional>

#include "core/json.h"
#include "scanners/cloud_resource.h"

namespace orvane::scanners {

/// One provider's credential members.
struct Credentials {
  CloudProvider provider = CloudProvider::HEROKU;
  Json credentials = Json::object();

  /// Heroku: a non-empty api_key; AWS: non-empty access_key_id and secret_access_key; any other
  /// provider: false.
  bool validate() const;
};

/// The first existing file of the search order: config.yaml, config.yml, .orvane.yaml,
/// .orvane.yml in the working directory, then ~/.orvane/config.yaml.
std::optional<std::filesystem::path> find_config_file();

/// The configuration in `file` (an empty map when absent or missing) with HEROKU_API_KEY,
/// AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_DEFAULT_REGION laid over its credentials.
/// A file that cannot be read or parsed is reported on `warnings` as "Warning: Could not load
/// config file {path}: {error}" and counts as empty.
Json read_provider_config(const std::optional<std::filesystem::path>& file, std::ostream& warnings);

/// The provider's entry under `credentials`, with "${NAME}" values replaced by the environment
/// variable NAME (kept literally when it is not set); absent when there is no entry or an empty one.
std::optional<Credentials> provider_credentials(const Json& config, CloudProvider provider);

/// Valid Heroku credentials from the configuration file of the search order (or HEROKU_API_KEY
/// alone); absent when there are none. Load warnings go to `warnings`.
std::optional<Credentials> heroku_credentials(std::ostream& warnings);

}  // namespace orvane::scanners
