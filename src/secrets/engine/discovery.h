#pragma once
/// Finds the secrets of an infrastructure scan and classifies them by name.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "secrets/models/manifest.h"

namespace orvane::secrets {

using scanners::classify;
using scanners::type_from_name;
/// mandatory for critical, recommended for high, mandatory for certificates, optional otherwise.
RotationRequirement rotation_requirement_for(SecretType type, SecretClassification classification);
/// Days between rotations: critical 90, high 180, medium 365, low 0.
int rotation_period_for(SecretClassification classification);
/// "production", "staging", "development" or "unknown" from an app name, ARN, path or identifier.
std::string environment_from(const std::string& text);

/// Builds a SecretManifest from an infrastructure scan document. Only names, locations and
/// consumers are read; values in the document are never looked at. One engine serves one
/// discovery.
class SecretDiscoveryEngine {
 public:
  explicit SecretDiscoveryEngine(const Clock& clock = system_clock());

  /// Discovers the secrets of `infrastructure_scan` for `provider` ("heroku" or "aws") and returns
  /// the manifest. Heroku scans are read in two shapes: the `apps` list and the migration scan
  /// document (`resources` with config and add-on resources). Missing keys count as empty.
  /// Throws Error "Unsupported provider: {provider}" for any other provider, and a parse Error
  /// naming the key when a present key has the wrong shape.
  SecretManifest discover(const Json& infrastructure_scan, const std::string& provider);
  /// The environment the secrets move to: it decides their recommended paths instead of the one
  /// guessed from app names; absent restores the guess.
  void set_environment(std::optional<std::string> environment);

  /// One classified secret; `type` absent means decided from the name.
  SecretMetadata create_secret_metadata(const std::string& name, const std::string& provider,
                                        const std::string& service, const std::string& path,
                                        const std::optional<std::string>& environment,
                                        const std::vector<std::string>& used_by,
                                        std::optional<SecretType> type = std::nullopt) const;

 private:
  void discover_heroku(const Json& scan);
  /// `shapes` holds, per name, what its value looked like when the scan carried values.
  void discover_heroku_app(const std::string& app, const std::vector<std::string>& config_var_names,
                           const std::vector<std::optional<scanners::ValueShape>>& shapes,
                           const std::vector<std::string>& addon_services, bool addon_vars_listed);
  void discover_aws(const Json& scan);
  void analyze_dependencies();
  void add_compliance_requirements();
  void generate_recommendations();

  const Clock& clock_;
  SecretManifest manifest_;
  std::optional<std::string> environment_override_;
};

}  // namespace orvane::secrets
