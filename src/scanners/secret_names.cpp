#include "scanners/secret_names.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace orvane::scanners {
namespace {

// The words of a name: NEXT_PUBLIC_API_KEY -> NEXT, PUBLIC, API, KEY.
std::vector<std::string> words_of(const std::string& upper) {
  std::vector<std::string> words(1);
  for (char c : upper) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      words.back() += c;
    else if (!words.back().empty())
      words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

bool contains_any(const std::string& haystack, const std::vector<std::string_view>& fragments) {
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](std::string_view f) { return haystack.find(f) != std::string::npos; });
}

bool has_word(const std::vector<std::string>& words, const std::vector<std::string_view>& any) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& w) { return std::find(any.begin(), any.end(), w) != any.end(); });
}

}  // namespace

// Parts of a name match as whole words where a fragment would catch other words (PASS in
// BYPASS, TLS in REDIS_TLS_URL, DATABASE in DATABASE_POOL_SIZE); the rows keep their order.
SecretType type_from_name(const std::string& name) {
  const std::string upper = text::upper(name);
  const std::vector<std::string> words = words_of(upper);
  const bool engine = has_word(words, {"DATABASE", "POSTGRES", "POSTGRESQL", "MYSQL", "MONGO", "MONGODB"});
  const bool address = has_word(words, {"URL", "URI", "DSN"});
  const bool password = has_word(words, {"PASSWORD", "PASS", "PWD", "PASSWD", "PASSPHRASE"});
  if ((engine && (address || password)) || contains_any(upper, {"DB_URL"})) return SecretType::DATABASE_URL;
  // Keys that sign sessions or decrypt an app's credentials: a leak forges or reads everything.
  if (contains_any(upper, {"SECRET_KEY_BASE", "MASTER_KEY", "JWT_SECRET", "SIGNING_KEY", "SIGNING_SECRET"}))
    return SecretType::ENCRYPTION_KEY;
  if (contains_any(upper, {"API_KEY", "APIKEY", "API_SECRET", "SECRET_KEY", "ACCESS_KEY", "CLIENT_SECRET"}) ||
      has_word(words, {"SECRET"}))
    return SecretType::API_KEY;
  if (password) return SecretType::PASSWORD;
  if (contains_any(upper, {"TOKEN", "AUTH", "BEARER"})) return SecretType::TOKEN;
  if (has_word(words, {"CERT", "CERTIFICATE", "PEM", "CRT"}) ||
      (has_word(words, {"SSL", "TLS"}) && has_word(words, {"KEY"})))
    return SecretType::CERTIFICATE;
  if (contains_any(upper, {"SSH", "RSA", "PRIVATE_KEY"})) return SecretType::SSH_KEY;
  if (has_word(words, {"ENCRYPTION", "CIPHER", "AES", "KMS"})) return SecretType::ENCRYPTION_KEY;
  if (contains_any(upper, {"WEBHOOK", "CALLBACK"})) return SecretType::WEBHOOK_URL;
  if (has_word(words, {"REDIS", "CACHE", "AMQP", "RABBITMQ", "KAFKA", "MEMCACHE", "MEMCACHED"}))
    return SecretType::CONNECTION_STRING;
  return SecretType::UNKNOWN;
}

ValueShape value_shape(std::string_view value) {
  ValueShape shape;
  shape.length = value.size();
  // scheme://user:password@host or scheme://:password@host
  const auto scheme = value.find("://");
  if (scheme != std::string_view::npos) {
    const auto at = value.find('@', scheme + 3);
    const auto colon = value.find(':', scheme + 3);
    shape.url_with_credentials =
        at != std::string_view::npos && colon != std::string_view::npos && colon < at;
  }
  static const std::vector<std::string_view> prefixes{
      "sk_live_", "rk_live_", "sk_test_",   "rk_test_", "whsec_",      "xoxb-",  "xoxp-",
      "xapp-",    "ghp_",     "gho_",       "ghs_",     "github_pat_", "glpat-", "AKIA",
      "ASIA",     "SG.",      "-----BEGIN", "npm_",     "shpat_"};
  shape.key_prefix = std::any_of(prefixes.begin(), prefixes.end(),
                                 [&](std::string_view p) { return value.substr(0, p.size()) == p; });
  // Long text without spaces whose characters spread like random ones (Shannon entropy).
  if (value.size() >= 20 && value.find(' ') == std::string_view::npos) {
    int counts[256] = {};
    for (unsigned char c : value) ++counts[c];
    double entropy = 0;
    for (int count : counts)
      if (count) {
        const double p = static_cast<double>(count) / static_cast<double>(value.size());
        entropy -= p * std::log2(p);
      }
    shape.random_looking = entropy >= 3.5;
  }
  return shape;
}

bool is_plain_setting(const std::string& name, std::optional<ValueShape> shape) {
  if (shape && shape->secret_like()) return false;
  if (type_from_name(name) != SecretType::UNKNOWN) return false;
  const std::string upper = text::upper(name);
  const std::vector<std::string> words = words_of(upper);
  if (has_word(words, {"KEY", "SECRET", "SALT", "PRIVATE", "CREDENTIAL", "CREDENTIALS", "PASSWORD", "TOKEN"}))
    return false;
  // Settings every platform knows, and names that say they hold a count, size, flag or level.
  static const std::vector<std::string_view> known{"TZ",       "LANG",      "LC_ALL",         "PORT",
                                                   "NODE_ENV", "RAILS_ENV", "RACK_ENV",       "APP_ENV",
                                                   "PATH",     "LOG_LEVEL", "WEB_CONCURRENCY"};
  if (std::find(known.begin(), known.end(), upper) != known.end()) return true;
  if (has_word(words, {"LEVEL", "SIZE", "COUNT", "CONCURRENCY", "THREADS", "WORKERS", "TIMEOUT", "ENABLED",
                       "DISABLED", "MODE", "MAINTENANCE", "REGION", "ENV", "DEBUG", "VERBOSE", "MAX", "MIN"}))
    return true;
  // A value that is short and plain says the same of an unknown name.
  return shape && shape->length < 20;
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
