#pragma once
/// AWS credentials and the standard chain that finds them.
#include <optional>
#include <string>

#include "core/time.h"
#include "net/http.h"

namespace orvane::aws {

/// An access key pair with an optional session token. Never print or log the secret or token;
/// `source` and `access_key_id` are the only parts fit for messages.
struct Credentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::string session_token{};
  std::string source{};                   ///< e.g. "environment", "shared-credentials-file"
  std::optional<TimePoint> expiration{};  ///< for temporary credentials from a metadata service
};

/// Finds credentials in the standard order:
///  1. AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY / AWS_SESSION_TOKEN (skipped when the caller
///     names a profile, so an explicit profile wins over ambient keys);
///  2. the profile in the shared credentials file, then in the config file
///     (profile from `explicit_profile`, else AWS_PROFILE, AWS_DEFAULT_PROFILE, "default");
///  3. the container credentials endpoint (AWS_CONTAINER_CREDENTIALS_RELATIVE_URI or _FULL_URI);
///  4. the EC2 instance metadata service (IMDSv2; off when AWS_EC2_METADATA_DISABLED is "true";
///     AWS_EC2_METADATA_SERVICE_ENDPOINT overrides its address).
/// What the aws CLI says when it finds no credentials, with how to configure them.
inline constexpr const char* kNoCredentialsMessage =
    "Unable to locate credentials. You can configure credentials by running \"aws configure\", or set "
    "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY (or AWS_PROFILE)";

/// Throws Error of kind no_credentials: kNoCredentialsMessage when nothing is found,
/// "Partial credentials found in env, missing: <variable>" for half a key pair, and
/// "The config profile (<name>) could not be found" for a named profile (argument or
/// AWS_PROFILE) that neither file has.
Credentials resolve_credentials(const std::string& explicit_profile = "", net::HttpClient* http = nullptr);

}  // namespace orvane::aws
