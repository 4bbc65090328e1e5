#pragma once
/// The secret tool's own Heroku provider (distinct from the migration tool's scanner).
#include "secrets/providers/base.h"

namespace orvane::secrets {

/// Heroku provider. Secrets are discovered from scan documents, so a live scan finds nothing
/// of its own; the provider only checks that a configuration names an API key.
class HerokuScanner : public BaseProvider {
 public:
  HerokuScanner() = default;
  /// Always an empty list.
  std::vector<Json> scan(const Json& configuration) override;
  /// True exactly when `config` is a map with the key `api_key`.
  bool validate_configuration(const Json& config) override;
};

}  // namespace orvane::secrets
