#pragma once
/// What a secret's name says about it: its kind, how much a leak harms, and where on AWS it
/// belongs. Shared by the secret inventory and the migration's Terraform, so that both put a
/// config var in the same store. Only names are read; no rule ever looks at a value.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::scanners {

/// What kind of secret a name denotes.
enum class SecretType {
  DATABASE_URL,
  API_KEY,
  PASSWORD,
  TOKEN,
  CERTIFICATE,
  SSH_KEY,
  ENCRYPTION_KEY,
  WEBHOOK_URL,
  CONNECTION_STRING,
  UNKNOWN,
};

/// How much harm a leak of the secret does.
enum class SecretClassification { CRITICAL, HIGH, MEDIUM, LOW };

/// The AWS store a secret is recommended to move to.
enum class SecretStore { secrets_manager, acm, parameter_store };

/// What a value looks like, learnt in memory and kept instead of the value: a URL that carries a
/// login, a known key prefix (sk_live_, ghp_, AKIA, -----BEGIN ...), or long random-looking text.
struct ValueShape {
  bool url_with_credentials = false;
  bool key_prefix = false;
  bool random_looking = false;
  std::size_t length = 0;
  bool secret_like() const { return url_with_credentials || key_prefix || random_looking; }
};
ValueShape value_shape(std::string_view value);

/// True for plain configuration (LOG_LEVEL, TZ, DATABASE_POOL_SIZE): a name no secret rule types
/// and that says it holds a level, size, flag or environment, or whose value (when known) is
/// short and plain. A secret-like value is never plain.
bool is_plain_setting(const std::string& name, std::optional<ValueShape> shape = std::nullopt);

/// Type decided from a secret's name by the first matching row (UNKNOWN when none); words that
/// other words contain (PASS, TLS, DATABASE) must stand as words of their own.
SecretType type_from_name(const std::string& name);
/// critical for database_url/encryption_key, high for api_key/password/ssh_key or names with
/// PROD/PRODUCTION/LIVE, medium otherwise.
SecretClassification classify(SecretType type, const std::string& name);
/// Secrets Manager for database URLs, API keys and passwords, ACM for certificates, Parameter
/// Store for every other type.
SecretStore store_for(SecretType type);

/// Where a config var goes when its app moves to AWS.
enum class ConfigVarPlacement {
  secret,            ///< Secrets Manager
  secure_parameter,  ///< Parameter Store, SecureString
  plain_parameter,   ///< Parameter Store, String: plain configuration
};

/// Secrets Manager for the names the store rule sends there (certificates too: a single config
/// var holds no key pair ACM could import); SecureString for the other names the classifier
/// takes for secrets, and for untyped names that still say SECRET, KEY, SALT, PRIVATE or
/// CREDENTIAL; String only for what remains, so a secret is never kept unencrypted.
ConfigVarPlacement config_var_placement(const std::string& name);

}  // namespace orvane::scanners
