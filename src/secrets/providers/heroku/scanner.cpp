/*
 * Heroku provider: scan returns an empty list whatever it is given; validation only looks for an
 * api_key member.
 */
#include "secrets/providers/heroku/scanner.h"

namespace orvane::secrets {

std::vector<Json> HerokuScanner::scan(const Json& configuration) {
  (void)configuration;
  return {};
}

bool HerokuScanner::validate_configuration(const Json& config) {
  return config.is_object() && config.contains("api_key");
}

}  // namespace orvane::secrets
