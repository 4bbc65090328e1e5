#pragma once
/// The provider interface of the secret tool.
#include <vector>

#include "core/json.h"

namespace orvane::secrets {

/// A source of secret metadata (names and places, never values).
class BaseProvider {
 public:
  virtual ~BaseProvider() = default;
  /// Scans the provider as `configuration` describes and returns one map per secret found.
  virtual std::vector<Json> scan(const Json& configuration) = 0;
  /// Whether `config` holds what the provider needs to connect.
  virtual bool validate_configuration(const Json& config) = 0;
};

}  // namespace orvane::secrets
