#include "scanners/secret_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::scanners {
namespace {

// Where each config var of a migrated app is kept: credentials in Secrets Manager, other secrets
// encrypted, only plain configuration as String.
TEST(ConfigVarPlacement, SecretsAreNeverPlainParameters) {
  struct Row {
    const char* name;
    ConfigVarPlacement placement;
  };
  const std::vector<Row> rows{
      {"DATABASE_URL", ConfigVarPlacement::secret},
      {"STRIPE_API_KEY", ConfigVarPlacement::secret},
      {"SMTP_PASSWORD", ConfigVarPlacement::secret},
      {"SSL_CERT", ConfigVarPlacement::secret},
      {"GITHUB_TOKEN", ConfigVarPlacement::secure_parameter},
      {"REDIS_URL", ConfigVarPlacement::secure_parameter},
      {"SLACK_WEBHOOK_URL", ConfigVarPlacement::secure_parameter},
      {"SECRET_KEY_BASE", ConfigVarPlacement::secure_parameter},
      {"JWT_SIGNING_SALT", ConfigVarPlacement::secure_parameter},
      {"LIVE_MODE", ConfigVarPlacement::secure_parameter},
      {"LOG_LEVEL", ConfigVarPlacement::plain_parameter},
      {"WEB_CONCURRENCY", ConfigVarPlacement::plain_parameter},
      {"node_env", ConfigVarPlacement::plain_parameter},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(config_var_placement(row.name), row.placement);
  }
}

// Plain settings by name, or by a short plain value; a credential-shaped value is never plain.
TEST(SecretNames, PlainSettingsAndValueShapes) {
  for (const char* name :
       {"LOG_LEVEL", "TZ", "LANG", "DATABASE_POOL_SIZE", "BYPASS_MAINTENANCE", "RAILS_ENV"})
    EXPECT_TRUE(is_plain_setting(name)) << name;
  for (const char* name : {"SECRET_KEY_BASE", "JWT_SECRET", "SESSION_SALT", "FEATURE_COLOR", "REDIS_TLS_URL"})
    EXPECT_FALSE(is_plain_setting(name)) << name;
  EXPECT_TRUE(is_plain_setting("FEATURE_COLOR", value_shape("blue")));
  EXPECT_FALSE(is_plain_setting("LOG_LEVEL", value_shape("sk_live_51Habcdefghij")));
  EXPECT_TRUE(value_shape("postgres://u:pw@db:5432/x").url_with_credentials);
  EXPECT_FALSE(value_shape("https://example.com/a:b").url_with_credentials);
  EXPECT_TRUE(value_shape("AKIAIOSFODNN7EXAMPLE").key_prefix);
  EXPECT_TRUE(value_shape("q8Zr2LwX9vKt4HmYp7NsJd3B").random_looking);
  EXPECT_FALSE(value_shape("aaaaaaaaaaaaaaaaaaaaaaaaaa").random_looking);
}

}  // namespace
}  // namespace orvane::scanners
