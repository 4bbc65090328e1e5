/*
 * Checks configured provider credentials by asking each provider's API, and turns the outcome into
 * a CredentialStatus with a message. Heroku is handed to HerokuScanner's own check. AWS gets a
 * client built from the credential map and calls STS GetCallerIdentity, and the error kind of any
 * failure picks the status.
 */
#include "migrate/config/credential_check.h"

#include "aws/sts.h"
#include "core/error.h"

namespace orvane::migrate {
namespace {

using scanners::CredentialCheck;
using scanners::CredentialStatus;

// A missing key or a non-string value gives an empty string, so a numeric region becomes "" rather
// than its digits.
std::string text_of(const Json& map, const char* key) {
  auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : "";
}

CredentialCheck check_aws(const Json& credentials) {
  aws::ClientConfig config;
  config.credentials =
      aws::Credentials{text_of(credentials, "access_key_id"), text_of(credentials, "secret_access_key")};
  config.credentials->source = "migration configuration";
  config.region = text_of(credentials, "region");
  config.timeout = std::chrono::milliseconds(30000);
  try {
    aws::StsClient(aws::make_session(config)).get_caller_identity();
    return {CredentialStatus::valid, ""};
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::service) return {CredentialStatus::invalid, e.what()};
    if (e.kind() == ErrorKind::network) return {CredentialStatus::unreachable, e.what()};
    return {CredentialStatus::unavailable, e.what()};
  } catch (const std::exception& e) {
    return {CredentialStatus::unavailable, e.what()};
  }
}

}  // namespace

scanners::CredentialCheck check_provider_credentials(const Credentials& credentials,
                                                     const scanners::HerokuScannerSettings& heroku) {
  // Incomplete credentials are rejected before any request is sent.
  if (!credentials.validate()) return {CredentialStatus::invalid, "incomplete credentials"};
  switch (credentials.provider) {
    case CloudProvider::HEROKU:
      return scanners::HerokuScanner(credentials.credentials, heroku).check_credentials();
    case CloudProvider::AWS:
      return check_aws(credentials.credentials);
    default:
      return {CredentialStatus::invalid, "no credential check for this provider"};
  }
}

}  // namespace orvane::migrate
