/*
 * Resolves AWS credentials through a fixed chain: environment variables (only when no profile was
 * named), the shared credentials file, the config file, the container endpoint, then EC2 instance
 * metadata; the first source to yield wins and names itself in the result. File and environment
 * sources throw when only half of a key pair is set, and a named profile must exist. The network
 * sources return nothing on an Error from the client, a non-2xx status or an unreadable answer, so
 * the chain moves on.
 */
#include "aws/credentials.h"

#include <cctype>
#include <cstdlib>

#include "aws/shared_config.h"
#include "aws/timestamp.h"
#include "core/error.h"

namespace orvane::aws {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Case-insensitive: "TRUE" and "True" count, while "1" or "yes" do not.
bool is_true(std::string value) {
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "true";
}

// A missing profile and a missing key both read as the empty string, which callers treat as unset.
std::string setting(const std::optional<ProfileSettings>& settings, const std::string& key) {
  if (!settings) return "";
  auto it = settings->find(key);
  return it == settings->end() ? "" : it->second;
}

std::optional<Credentials> from_environment() {
  std::string id = env("AWS_ACCESS_KEY_ID");
  std::string secret = env("AWS_SECRET_ACCESS_KEY");
  // Neither variable set means this source does not apply; exactly one set is an error rather than
  // a skip.
  if (id.empty() && secret.empty()) return std::nullopt;
  if (id.empty() || secret.empty()) {
    throw Error(std::string("Partial credentials found in env, missing: ") +
                    (id.empty() ? "AWS_ACCESS_KEY_ID" : "AWS_SECRET_ACCESS_KEY"),
                ErrorKind::no_credentials);
  }
  std::string token = env("AWS_SESSION_TOKEN");
  // AWS_SECURITY_TOKEN is used only when AWS_SESSION_TOKEN is empty or unset.
  if (token.empty()) token = env("AWS_SECURITY_TOKEN");
  return Credentials{id, secret, token, "environment"};
}

std::optional<Credentials> from_settings(const std::optional<ProfileSettings>& settings,
                                         const std::string& source, const std::string& profile) {
  std::string id = setting(settings, "aws_access_key_id");
  std::string secret = setting(settings, "aws_secret_access_key");
  if (id.empty() && secret.empty()) return std::nullopt;
  if (id.empty() || secret.empty()) {
    throw Error("Partial credentials found in " + source + " (profile " + profile +
                    "), missing: " + (id.empty() ? "aws_access_key_id" : "aws_secret_access_key"),
                ErrorKind::no_credentials);
  }
  return Credentials{id, secret, setting(settings, "aws_session_token"), source};
}

// The metadata services answer {"AccessKeyId", "SecretAccessKey", "Token", "Expiration"}.
std::optional<Credentials> parse_metadata_credentials(const std::string& body, const std::string& source) {
  // Any parse or type failure, e.g. a non-string AccessKeyId, gives nullopt instead of an
  // exception.
  try {
    Json doc = parse_json_or_discarded(body);
    if (!doc.is_object() || !doc.contains("AccessKeyId") || !doc.contains("SecretAccessKey")) {
      return std::nullopt;
    }
    Credentials c{doc["AccessKeyId"].get<std::string>(), doc["SecretAccessKey"].get<std::string>(),
                  doc.value("Token", std::string()), source};
    // Only credentials with an expiration are refetched by Session; those without one stay cached.
    if (doc.contains("Expiration") && doc["Expiration"].is_string()) {
      c.expiration = parse_timestamp(doc["Expiration"].get<std::string>());
    }
    return c;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::chrono::milliseconds metadata_timeout() {
  std::string text = env("AWS_METADATA_SERVICE_TIMEOUT");
  try {
    // The variable is in seconds and may be fractional, e.g. "2.5" gives 2500 ms; unparsable text
    // falls back to the 1000 ms default.
    if (!text.empty()) return std::chrono::milliseconds(static_cast<long>(std::stod(text) * 1000));
  } catch (const std::exception&) {
  }
  return std::chrono::milliseconds(1000);
}

std::optional<Credentials> from_container(net::HttpClient& http) {
  std::string url;
  // A relative URI takes precedence over a full URI and is appended to a fixed host.
  if (std::string relative = env("AWS_CONTAINER_CREDENTIALS_RELATIVE_URI"); !relative.empty()) {
    url = "http://169.254.170.2" + relative;
  } else {
    url = env("AWS_CONTAINER_CREDENTIALS_FULL_URI");
  }
  if (url.empty()) return std::nullopt;
  net::HttpRequest request{.url = url, .timeout = metadata_timeout()};
  // The token variable's value is sent unchanged as the Authorization header.
  if (std::string token = env("AWS_CONTAINER_AUTHORIZATION_TOKEN"); !token.empty()) {
    request.headers.emplace_back("Authorization", token);
  }
  try {
    net::HttpResponse response = http.send(request);
    if (!response.ok()) return std::nullopt;
    return parse_metadata_credentials(response.body, "container");
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::optional<Credentials> from_instance_metadata(net::HttpClient& http) {
  // Setting AWS_EC2_METADATA_DISABLED to "true" skips this source.
  if (is_true(env("AWS_EC2_METADATA_DISABLED"))) return std::nullopt;
  std::string base = env("AWS_EC2_METADATA_SERVICE_ENDPOINT");
  if (base.empty()) base = "http://169.254.169.254";
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto timeout = metadata_timeout();
  try {
    // Asks for a session token valid for 21600 seconds (six hours); if that answer is not 2xx, the
    // later requests go out without a token header.
    net::HttpResponse token = http.send({.method = "PUT",
                                         .url = base + "/latest/api/token",
                                         .headers = {{"X-aws-ec2-metadata-token-ttl-seconds", "21600"}},
                                         .timeout = timeout});
    std::vector<std::pair<std::string, std::string>> headers;
    if (token.ok()) headers.emplace_back("X-aws-ec2-metadata-token", token.body);
    std::string path = base + "/latest/meta-data/iam/security-credentials/";
    net::HttpResponse role = http.send({.url = path, .headers = headers, .timeout = timeout});
    if (!role.ok()) return std::nullopt;
    // The role name is the first line of the listing; an empty name or one holding "/", "?" or "#"
    // is rejected so it cannot change the URL's path or query.
    std::string name = role.body.substr(0, role.body.find('\n'));
    if (name.empty() || name.find_first_of("/?#") != std::string::npos) return std::nullopt;
    net::HttpResponse creds = http.send({.url = path + name, .headers = headers, .timeout = timeout});
    if (!creds.ok()) return std::nullopt;
    return parse_metadata_credentials(creds.body, "instance-metadata");
  } catch (const Error&) {
    // No metadata service here (the usual case off EC2).
    return std::nullopt;
  }
}

}  // namespace

Credentials resolve_credentials(const std::string& explicit_profile, net::HttpClient* http) {
  // An explicit profile skips the environment variables entirely.
  if (explicit_profile.empty()) {
    if (auto c = from_environment()) return *c;
  }
  std::string profile = profile_name(explicit_profile);
  ProfileFiles files = load_profile(profile);
  // A profile someone named (by argument or AWS_PROFILE) must exist; a missing default is fine.
  if ((!explicit_profile.empty() || profile != "default") && !files.exists()) {
    throw Error("The config profile (" + profile + ") could not be found", ErrorKind::no_credentials);
  }
  if (auto c = from_settings(files.credentials, "shared-credentials-file", profile)) return *c;
  if (auto c = from_settings(files.config, "config-file", profile)) return *c;
  // The fallback client is built on every call but used only when http is null.
  net::HttpClient fallback;
  net::HttpClient& client = http ? *http : fallback;
  if (auto c = from_container(client)) return *c;
  if (auto c = from_instance_metadata(client)) return *c;
  // Reached only when every source came up empty.
  throw Error(kNoCredentialsMessage, ErrorKind::no_credentials);
}

}  // namespace orvane::aws
