#pragma once
/// The user configuration file ~/.orvane/config.json and the dashboard settings read from it.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.h"

namespace orvane::sync {

/// Base URL used when neither ORVANE_API_URL nor the file names one.
inline constexpr const char* kDefaultApiUrl = "https://api.orvane.dev";
/// Web address of the dashboard used when ORVANE_DASHBOARD_URL does not name one.
inline constexpr const char* kDefaultDashboardUrl = "https://app.orvane.dev";

/// ~/.orvane/config.json
std::filesystem::path config_path();

/// The file's object, or an empty object when the file does not exist. A file that is not a
/// JSON object throws Error "Invalid config file {path}: {error}" (kind parse).
Json get_api_config();

/// Writes `config` to the file (two-space indentation), creating ~/.orvane when missing. The
/// file is created and kept owner-only (0600) before any content is written.
void save_api_config(const Json& config);

/// Where the API key came from.
enum class KeySource { environment, config_file };

struct ApiKey {
  std::string value;
  KeySource source;
};

/// ORVANE_API_KEY when set and non-empty, else `api_key` from the file, else none.
std::optional<ApiKey> find_api_key();
/// The key value of find_api_key().
std::optional<std::string> get_api_key();
/// ORVANE_API_URL when set and non-empty, else `api_url` from the file, else kDefaultApiUrl.
std::string get_api_url();
/// ORVANE_DASHBOARD_URL when set and non-empty, else kDefaultDashboardUrl.
std::string get_dashboard_url();

/// The key as it may be shown: its first eight characters (at most half of a short key) and "...".
std::string key_prefix(const std::string& key);
/// `url` without the "user:password@" of its authority, for showing.
std::string url_without_credentials(const std::string& url);

/// Throws Error (kind invalid_value) unless `url` may carry the key: https://, or http:// to a
/// loopback host (localhost, 127.x.x.x, [::1]).
void check_key_transport(const std::string& url);

}  // namespace orvane::sync
