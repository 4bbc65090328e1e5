#pragma once
/// What a secret's name says about it: its kind, how much a leak harms, and where on AWS it
/// belongs. Shared by the secret inventory and the migration's Terraform, so that both put a
/// config var in the same store. Only names are read; no rule ever looks at a value.
#include <string>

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

/// Type decided from a secret's name by the first matching fragment row (UNKNOWN when none).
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
