#pragma once
/// The AWS shared credentials and config files (~/.aws/credentials, ~/.aws/config).
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvane::aws {

/// Settings of one profile, keys as written (lower case by convention).
using ProfileSettings = std::map<std::string, std::string>;

/// Sections of an AWS-style INI file. Indented lines (nested settings) and comment lines
/// starting with "#" or ";" are skipped.
std::map<std::string, ProfileSettings> parse_ini(const std::string& text);

/// AWS_SHARED_CREDENTIALS_FILE, else ~/.aws/credentials ("~" expanded).
std::filesystem::path shared_credentials_path();
/// AWS_CONFIG_FILE, else ~/.aws/config ("~" expanded).
std::filesystem::path config_path();

/// The profile in effect: `explicit_profile` when not empty, else AWS_PROFILE, else
/// AWS_DEFAULT_PROFILE, else "default".
std::string profile_name(const std::string& explicit_profile = "");

/// A profile as both files give it.
struct ProfileFiles {
  std::optional<ProfileSettings> credentials;  ///< [name] of the credentials file
  std::optional<ProfileSettings> config;       ///< [profile name] (or [default]) of the config file
  bool exists() const { return credentials || config; }
};

/// Reads profile `name` from both files; a missing file counts as empty. A file that cannot be read,
/// is not a regular file (a FIFO would block) or is larger than fs::document_limit is an Error naming it.
ProfileFiles load_profile(const std::string& name);

/// The region in effect: `explicit_region`, else AWS_REGION, else AWS_DEFAULT_REGION, else the
/// profile's `region` in the config file, else "us-east-1".
std::string resolve_region(const std::string& explicit_region = "", const std::string& explicit_profile = "");

}  // namespace orvane::aws
