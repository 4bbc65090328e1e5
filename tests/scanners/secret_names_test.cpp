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

}  // namespace
}  // namespace orvane::scanners
