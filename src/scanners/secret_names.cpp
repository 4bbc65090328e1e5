#include "scanners/secret_names.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace orvane::scanners {
namespace {

struct TypeRule {
  std::vector<std::string_view> fragments;
  SecretType type;
};

// Order matters: POSTGRES_PASSWORD is a database URL because row one comes first.
const std::vector<TypeRule>& type_rules() {
  static const std::vector<TypeRule> rules{
      {{"DATABASE", "DB_URL", "POSTGRES", "MYSQL", "MONGO"}, SecretType::DATABASE_URL},
      {{"API_KEY", "APIKEY", "API_SECRET"}, SecretType::API_KEY},
      {{"PASSWORD", "PASS", "PWD"}, SecretType::PASSWORD},
      {{"TOKEN", "AUTH", "BEARER"}, SecretType::TOKEN},
      {{"CERT", "CERTIFICATE", "SSL", "TLS"}, SecretType::CERTIFICATE},
      {{"SSH", "RSA", "PRIVATE_KEY"}, SecretType::SSH_KEY},
      {{"ENCRYPTION", "CIPHER", "AES", "KMS"}, SecretType::ENCRYPTION_KEY},
      {{"WEBHOOK", "CALLBACK"}, SecretType::WEBHOOK_URL},
      {{"REDIS", "CACHE", "AMQP", "RABBITMQ", "KAFKA"}, SecretType::CONNECTION_STRING},
  };
  return rules;
}

bool contains_any(const std::string& haystack, const std::vector<std::string_view>& fragments) {
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](std::string_view f) { return haystack.find(f) != std::string::npos; });
}

}  // namespace

SecretType type_from_name(const std::string& name) {
  const std::string upper = text::upper(name);
  for (const auto& rule : type_rules()) {
    if (contains_any(upper, rule.fragments)) return rule.type;
  }
  return SecretType::UNKNOWN;
}

SecretClassification classify(SecretType type, const std::string& name) {
  switch (type) {
    case SecretType::DATABASE_URL:
    case SecretType::ENCRYPTION_KEY:
      return SecretClassification::CRITICAL;
    case SecretType::API_KEY:
    case SecretType::PASSWORD:
    case SecretType::SSH_KEY:
      return SecretClassification::HIGH;
    default:
      break;
  }
  if (contains_any(text::upper(name), {"PROD", "PRODUCTION", "LIVE"})) return SecretClassification::HIGH;
  return SecretClassification::MEDIUM;
}

SecretStore store_for(SecretType type) {
  switch (type) {
    case SecretType::DATABASE_URL:
    case SecretType::API_KEY:
    case SecretType::PASSWORD:
      return SecretStore::secrets_manager;
    case SecretType::CERTIFICATE:
      return SecretStore::acm;
    default:
      return SecretStore::parameter_store;
  }
}

ConfigVarPlacement config_var_placement(const std::string& name) {
  const SecretType type = type_from_name(name);
  if (store_for(type) != SecretStore::parameter_store) return ConfigVarPlacement::secret;
  if (type != SecretType::UNKNOWN || classify(type, name) != SecretClassification::MEDIUM ||
      contains_any(text::upper(name), {"SECRET", "KEY", "SALT", "PRIVATE", "CREDENTIAL"}))
    return ConfigVarPlacement::secure_parameter;
  return ConfigVarPlacement::plain_parameter;
}

}  // namespace orvane::scanners
