#pragma once
/// The Heroku platform scanner: reads apps through the Heroku Platform API (version 3) into a scan
/// document. Config var values are never kept: only their names, count and three derived flags.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/http.h"
#include "scanners/snapshot.h"

namespace orvane::scanners {

/// The Heroku Platform API's public endpoint.
inline constexpr const char* kHerokuApiUrl = "https://api.heroku.com";

/// The API base URL: HEROKU_API_URL when set and non-empty (a trailing slash is dropped), else
/// the public endpoint.
std::string heroku_api_url();

/// A resource on Heroku: its provider is always HEROKU.
CloudResource HerokuResource(std::string id, std::string name, ServiceType service_type,
                             std::optional<std::string> region = std::nullopt, Json metadata = Json::object(),
                             std::vector<std::string> dependencies = {}, Json configuration = Json::object());

/// The service type of an add-on from its service name (keyword table; compute when none matches).
ServiceType addon_service_type(const std::string& addon_service);

/// Connection settings of a scanner.
struct HerokuScannerSettings {
  std::string base_url = heroku_api_url();
  std::chrono::milliseconds timeout{30000};
  /// Builds the HTTP client of each client scope; the libcurl client when empty.
  std::function<std::unique_ptr<net::HttpClient>()> client_factory;
  /// Where per-step warnings are printed; standard output when null.
  std::ostream* warnings = nullptr;
};

/// What the API said about a key: accepted, refused (401/403), unreachable (network, time-out)
/// or unavailable (any other answer), with the reason for messages.
enum class CredentialStatus { valid, invalid, unreachable, unavailable };
struct CredentialCheck {
  CredentialStatus status;
  std::string detail;
};

/// The BaseScanner for Heroku. Calls are made one after another, each after the previous answer.
class HerokuScanner : public BaseScanner {
 public:
  /// `credentials` holds `api_key`. No connection is made here.
  explicit HerokuScanner(Json credentials, HerokuScannerSettings settings = {});

  /// GET /account in its own client scope; true exactly on status 200, false on any error.
  bool validate_credentials() override;
  /// The same request, telling a refused key from an API that could not be reached. Never throws.
  CredentialCheck check_credentials();
  /// Scans the app named by `scope.app_name`, or every app the key can see. Scope members
  /// `include_addons` and `include_config` default to true; review apps (pipeline stage
  /// "review") are left out, and named in `metadata.skipped_review_apps`, unless
  /// `include_review_apps` is true. The scope is kept in the snapshot. A part the API refused
  /// or cut short (formation, add-ons, domains, config vars, pipelines) is recorded in
  /// `metadata.scan_gaps` as {app, part, reason}; the scan goes on with the next part.
  /// Throws Error when the apps cannot be chosen ("App '{name}' not found or not accessible", an
  /// HTTP status error for the app list) or an app record is unusable.
  InfrastructureSnapshot scan_infrastructure(const Json& scope) override;

 private:
  class ClientScope;

  HerokuScannerSettings settings_;
};

/// The parts a scan could not read, one line each ("shop: config-vars (HTTP 403 (no permission) for
/// /apps/shop/config-vars)"), from the snapshot's `scan_gaps`; empty for a complete scan.
std::vector<std::string> scan_gaps(const InfrastructureSnapshot& snapshot);

/// Builds a scanner from `api_key` and scans one app (when named) or all apps.
InfrastructureSnapshot scan_heroku_app(const std::string& api_key,
                                       std::optional<std::string> app_name = std::nullopt,
                                       HerokuScannerSettings settings = {});

}  // namespace orvane::scanners
