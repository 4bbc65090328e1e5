// Discovery and classification of secrets from infrastructure scans.
#include "secrets/engine/discovery.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/yaml.h"
#include "fixed_clock.h"
#include "secrets/providers/heroku/scanner.h"

namespace orvane::secrets {
namespace {

using testing::fixed_clock;

const SecretMetadata& find(const SecretManifest& m, const std::string& name) {
  for (const auto& s : m.secrets) {
    if (s.name == name) return s;
  }
  throw std::runtime_error("no secret " + name);
}

TEST(SecretDiscovery, TypeFromNameTakesTheFirstMatchingRow) {
  struct Row {
    const char* name;
    SecretType type;
  };
  const std::vector<Row> rows{
      {"DATABASE_URL", SecretType::DATABASE_URL},
      {"POSTGRES_PASSWORD", SecretType::DATABASE_URL},
      {"mongo_uri", SecretType::DATABASE_URL},
      {"DB_PASSWORD", SecretType::PASSWORD},
      {"STRIPE_API_KEY", SecretType::API_KEY},
      {"SENDGRID_APIKEY", SecretType::API_KEY},
      {"BYPASS_MODE", SecretType::UNKNOWN},
      {"OAUTH_CLIENT_ID", SecretType::TOKEN},
      {"GITHUB_TOKEN", SecretType::TOKEN},
      {"SSL_CERT_PATH", SecretType::CERTIFICATE},
      {"DEPLOY_SSH_KEY", SecretType::SSH_KEY},
      {"RSA_PRIVATE_KEY", SecretType::SSH_KEY},
      {"KMS_KEY_ID", SecretType::ENCRYPTION_KEY},
      {"SLACK_WEBHOOK", SecretType::WEBHOOK_URL},
      {"REDIS_URL", SecretType::CONNECTION_STRING},
      {"KAFKA_BROKERS", SecretType::CONNECTION_STRING},
      {"WEB_CONCURRENCY", SecretType::UNKNOWN},
      // Names real apps use: keys that sign or decrypt, secrets that name no API, and words
      // that other words hold (PASS in BYPASS, TLS in REDIS_TLS_URL, DATABASE in a pool size).
      {"STRIPE_SECRET_KEY", SecretType::API_KEY},
      {"AWS_SECRET_ACCESS_KEY", SecretType::API_KEY},
      {"SECRET_KEY_BASE", SecretType::ENCRYPTION_KEY},
      {"RAILS_MASTER_KEY", SecretType::ENCRYPTION_KEY},
      {"JWT_SECRET", SecretType::ENCRYPTION_KEY},
      {"REDIS_TLS_URL", SecretType::CONNECTION_STRING},
      {"DATABASE_POOL_SIZE", SecretType::UNKNOWN},
      {"BYPASS_MAINTENANCE", SecretType::UNKNOWN},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(type_from_name(row.name), row.type);
  }
}

TEST(SecretDiscovery, ClassificationRotationAndPeriodFollowTheRules) {
  struct Row {
    const char* name;
    SecretType type;
    const char* classification;
    const char* requirement;
    int period;
  };
  const std::vector<Row> rows{
      {"DATABASE_URL", SecretType::DATABASE_URL, "critical", "mandatory", 90},
      {"AES_KEY", SecretType::ENCRYPTION_KEY, "critical", "mandatory", 90},
      {"STRIPE_API_KEY", SecretType::API_KEY, "high", "recommended", 180},
      {"LIVE_TOKEN", SecretType::TOKEN, "high", "recommended", 180},
      {"APP_CERT", SecretType::CERTIFICATE, "medium", "mandatory", 365},
      {"SESSION_TOKEN", SecretType::TOKEN, "medium", "optional", 365},
      {"WEB_CONCURRENCY", SecretType::UNKNOWN, "medium", "optional", 365},
  };
  SecretDiscoveryEngine engine(fixed_clock());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto s =
        engine.create_secret_metadata(row.name, "heroku", "config_vars", "app/config", "staging", {});
    EXPECT_EQ(s.type, row.type);
    EXPECT_EQ(to_string(s.classification), row.classification);
    EXPECT_EQ(to_string(s.rotation_requirement), row.requirement);
    EXPECT_EQ(s.rotation_period_days, row.period);
  }
}

TEST(SecretDiscovery, RecommendedLocationRotationDuringMigrationAndManualFlag) {
  SecretDiscoveryEngine engine(fixed_clock());
  struct Row {
    const char* name;
    std::optional<std::string> environment;
    const char* service;
    const char* path;
    bool can_rotate;
    bool manual;
  };
  const std::vector<Row> rows{
      {"DATABASE_URL", "production", "secrets_manager", "/production/DATABASE_URL", true, false},
      {"ADMIN_PASSWORD", "staging", "secrets_manager", "/staging/ADMIN_PASSWORD", true, false},
      {"SSL_CERT", "staging", "acm", "/staging/SSL_CERT", false, true},
      {"SLACK_WEBHOOK", std::nullopt, "ssm_parameter_store", "/prod/SLACK_WEBHOOK", false, true},
      {"DEPLOY_SSH_KEY", "", "ssm_parameter_store", "/prod/DEPLOY_SSH_KEY", true, true},
      {"TWILIO_SID", "development", "ssm_parameter_store", "/development/TWILIO_SID", true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto s =
        engine.create_secret_metadata(row.name, "heroku", "config_vars", "a/config", row.environment, {});
    ASSERT_TRUE(s.recommended_location);
    EXPECT_EQ(s.recommended_location->provider, "aws");
    EXPECT_EQ(s.recommended_location->service, row.service);
    EXPECT_EQ(s.recommended_location->path, row.path);
    EXPECT_EQ(s.recommended_location->environment, row.environment);
    EXPECT_EQ(s.can_rotate_during_migration, row.can_rotate);
    EXPECT_EQ(s.manual_migration_required, row.manual);
  }
  const auto from_rds = engine.create_secret_metadata("DATABASE_URL", "aws", "rds", "x", "production", {});
  ASSERT_TRUE(from_rds.recommended_location);
  EXPECT_EQ(from_rds.recommended_location->service, "secrets_manager");
  EXPECT_EQ(from_rds.recommended_location->path, "/production/DATABASE_URL");
  EXPECT_FALSE(engine.create_secret_metadata("K", "gcp", "x", "x", "production", {}).recommended_location);
}

TEST(SecretDiscovery, EnvironmentFromText) {
  const std::vector<std::pair<const char*, const char*>> rows{
      {"shop-prod", "production"}, {"delivery-api", "production"},
      {"Shop-STAGING", "staging"}, {"billing-uat", "staging"},
      {"api-dev", "development"},  {"load-test", "development"},
      {"shop", "unknown"},         {"arn:aws:secretsmanager:us-east-1:1:secret:prod/db", "production"},
  };
  for (const auto& [text, env] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(environment_from(text), env);
  }
}

TEST(SecretDiscovery, ShopProdExample) {
  const Json scan = Json::parse(R"({"apps": [{"name": "shop-prod",
      "config_vars": {"DATABASE_URL": "postgres://u:hunter2@db/shop", "STRIPE_API_KEY": "sk_live_hunter2"},
      "addons": [{"service": "heroku-postgresql"}]}]})");
  const auto m = SecretDiscoveryEngine(fixed_clock()).discover(scan, "heroku");
  ASSERT_EQ(m.total_secrets, 3);
  ASSERT_EQ(m.secrets.size(), 3u);
  EXPECT_EQ(m.secrets[0].name, "DATABASE_URL");
  EXPECT_EQ(m.secrets[1].name, "STRIPE_API_KEY");
  EXPECT_EQ(m.secrets[2].name, "DATABASE_URL_shop-prod");

  const auto& db = m.secrets[0];
  EXPECT_EQ(db.type, SecretType::DATABASE_URL);
  EXPECT_EQ(db.classification, SecretClassification::CRITICAL);
  EXPECT_EQ(db.rotation_requirement, RotationRequirement::MANDATORY);
  EXPECT_EQ(db.rotation_period_days, 90);
  EXPECT_EQ(db.current_location.service, "config_vars");
  EXPECT_EQ(db.current_location.path, "shop-prod/config");
  EXPECT_EQ(db.current_location.environment, "production");
  EXPECT_EQ(db.recommended_location->service, "secrets_manager");
  EXPECT_EQ(db.recommended_location->path, "/production/shop-prod/DATABASE_URL");
  EXPECT_EQ(db.used_by, std::vector<std::string>{"shop-prod"});
  EXPECT_EQ(db.compliance_frameworks, std::vector<std::string>{"SOC2"});

  const auto& stripe = m.secrets[1];
  EXPECT_EQ(stripe.type, SecretType::API_KEY);
  EXPECT_EQ(stripe.classification, SecretClassification::HIGH);
  EXPECT_EQ(stripe.rotation_requirement, RotationRequirement::RECOMMENDED);
  EXPECT_EQ(stripe.rotation_period_days, 180);
  EXPECT_TRUE(stripe.manual_migration_required);
  // Manual work comes with its notes, so the checklist can list it.
  EXPECT_EQ(
      stripe.migration_notes,
      "Issued by Stripe: create a new credential there, store it in the target, then revoke the old one");
  EXPECT_FALSE(db.migration_notes);
  EXPECT_EQ(stripe.compliance_frameworks, (std::vector<std::string>{"SOC2", "PCI-DSS"}));

  const auto& addon = m.secrets[2];
  EXPECT_EQ(addon.type, SecretType::DATABASE_URL);
  EXPECT_EQ(addon.classification, SecretClassification::CRITICAL);
  EXPECT_EQ(addon.rotation_requirement, RotationRequirement::RECOMMENDED);
  EXPECT_EQ(addon.rotation_period_days, 90);
  EXPECT_EQ(addon.current_location.service, "heroku-postgresql");
  EXPECT_EQ(addon.current_location.path, "shop-prod/database");

  EXPECT_EQ(m.recommendations, (std::vector<std::string>{"Consider rotating 3 secrets before migration",
                                                         "1 secrets require manual migration steps"}));
  EXPECT_EQ(m.warnings, std::vector<std::string>{"Found 2 critical secrets - ensure proper handling"});
  // Compliance tags come after the last addition, so the statistics do not count them.
  EXPECT_EQ(m.statistics["compliance_frameworks"], Json::object());
  EXPECT_EQ(m.source_provider, "heroku");
  EXPECT_EQ(m.scan_metadata["provider"], "heroku");

  // The document carries names and places only, never the values of the scan.
  const std::string text = to_document(m.to_dict()) + to_yaml(m.to_dict());
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

// Name and value together: plain settings are no secrets, a value that looks like a credential
// makes any name one. The manifest keeps no value and no part of one.
TEST(SecretDiscovery, ValueShapesDecideWhatNamesCannot) {
  const Json scan = Json::parse(R"({"apps": [{"name": "shop-prod", "config_vars": {
      "LOG_LEVEL": "info", "TZ": "UTC", "LANG": "en_US.UTF-8", "DATABASE_POOL_SIZE": "10",
      "BYPASS_MAINTENANCE": "true", "FEATURE_COLOR": "blue",
      "PAYMENTS": "sk_live_51Habcdefghijklmnop", "UPSTREAM": "https://bot:p4ss-w0rd@api.example.com/x",
      "OPAQUE": "q8Zr2LwX9vKt4HmYp7NsJd3B", "SECRET_KEY_BASE": "x", "JWT_SECRET": "y",
      "RAILS_MASTER_KEY": "z", "REDIS_TLS_URL": "rediss://:pw@h:6380"}}]})");
  const auto m = SecretDiscoveryEngine(fixed_clock()).discover(scan, "heroku");
  std::vector<std::string> names;
  for (const auto& secret : m.secrets) names.push_back(secret.name);
  EXPECT_EQ(names, (std::vector<std::string>{"PAYMENTS", "UPSTREAM", "OPAQUE", "SECRET_KEY_BASE",
                                             "JWT_SECRET", "RAILS_MASTER_KEY", "REDIS_TLS_URL"}));
  EXPECT_EQ(find(m, "PAYMENTS").type, SecretType::API_KEY);
  EXPECT_EQ(find(m, "PAYMENTS").classification, SecretClassification::HIGH);
  EXPECT_EQ(find(m, "UPSTREAM").type, SecretType::CONNECTION_STRING);
  EXPECT_EQ(find(m, "UPSTREAM").classification, SecretClassification::HIGH);
  EXPECT_EQ(find(m, "OPAQUE").classification, SecretClassification::HIGH);
  EXPECT_EQ(find(m, "SECRET_KEY_BASE").classification, SecretClassification::CRITICAL);
  EXPECT_EQ(find(m, "RAILS_MASTER_KEY").rotation_requirement, RotationRequirement::MANDATORY);
  EXPECT_EQ(find(m, "REDIS_TLS_URL").classification, SecretClassification::HIGH);
  const std::string document = m.to_dict().dump();
  for (const char* value : {"sk_live_51H", "p4ss-w0rd", "q8Zr2LwX", "en_US"})
    EXPECT_EQ(document.find(value), std::string::npos) << value;
}

TEST(SecretDiscovery, RedisAddonsAndAddonsOfNoInterest) {
  const Json scan = Json::parse(R"({"apps": [{"name": "cache-staging", "addons": [
      {"service": "Heroku-Redis"}, {"service": "papertrail"}, {}, {"service": "heroku-postgresql-redis"}]},
      {"config_vars": {}}]})");
  const auto m = SecretDiscoveryEngine(fixed_clock()).discover(scan, "heroku");
  ASSERT_EQ(m.secrets.size(), 2u);
  EXPECT_EQ(m.secrets[0].name, "REDIS_URL_cache-staging");
  EXPECT_EQ(m.secrets[0].type, SecretType::CONNECTION_STRING);
  EXPECT_EQ(m.secrets[0].current_location.service, "heroku-redis");
  EXPECT_EQ(m.secrets[0].current_location.path, "cache-staging/cache");
  EXPECT_EQ(m.secrets[0].recommended_location->path, "/staging/cache-staging/REDIS_URL_cache-staging");
  // postgres is checked first: a name holding both is a database.
  EXPECT_EQ(m.secrets[1].name, "DATABASE_URL_cache-staging");
}

TEST(SecretDiscovery, AwsScan) {
  const Json scan = Json::parse(R"({
    "secrets_manager": {
      "arn:aws:secretsmanager:us-east-1:1:secret:prod/api": {"name": "prod/api", "used_by": ["api"]},
      "arn:aws:secretsmanager:us-east-1:1:secret:db-creds": {}},
    "ssm_parameters": {
      "/staging/app/DB_PASSWORD": {"type": "SecureString", "used_by": ["worker", "web"]},
      "/staging/app/LOG_LEVEL": {"type": "String"}},
    "rds_instances": [{"identifier": "orders-prod", "applications": ["orders"]}]})");
  const auto m = SecretDiscoveryEngine(fixed_clock()).discover(scan, "aws");
  ASSERT_EQ(m.secrets.size(), 4u);
  EXPECT_EQ(m.secrets[0].name, "prod/api");
  EXPECT_EQ(m.secrets[0].current_location.path, "arn:aws:secretsmanager:us-east-1:1:secret:prod/api");
  EXPECT_EQ(m.secrets[0].current_location.environment, "production");
  EXPECT_EQ(m.secrets[0].used_by, std::vector<std::string>{"api"});
  EXPECT_EQ(m.secrets[1].name, "arn:aws:secretsmanager:us-east-1:1:secret:db-creds");
  EXPECT_EQ(m.secrets[2].name, "/staging/app/DB_PASSWORD");
  EXPECT_EQ(m.secrets[2].current_location.service, "ssm_parameter_store");
  EXPECT_EQ(m.secrets[2].current_location.environment, "staging");
  const auto& rds = m.secrets[3];
  EXPECT_EQ(rds.name, "RDS_PASSWORD_orders-prod");
  EXPECT_EQ(rds.current_location.service, "rds");
  EXPECT_EQ(rds.current_location.path, "rds/orders-prod");
  EXPECT_EQ(rds.type, SecretType::PASSWORD);
  EXPECT_EQ(rds.classification, SecretClassification::CRITICAL);
  EXPECT_EQ(rds.rotation_requirement, RotationRequirement::RECOMMENDED);
  EXPECT_EQ(rds.rotation_period_days, 180);
  EXPECT_EQ(rds.used_by, std::vector<std::string>{"orders"});
  // Secrets already in an AWS store stay there; the RDS password and credentials held in Parameter
  // Store move to Secrets Manager, so an AWS manifest can be ready for its migration.
  const std::vector<std::pair<std::string, std::string>> targets{
      {"secrets_manager", "arn:aws:secretsmanager:us-east-1:1:secret:prod/api"},
      {"secrets_manager", "arn:aws:secretsmanager:us-east-1:1:secret:db-creds"},
      {"secrets_manager", "/staging/app/DB_PASSWORD"},
      {"secrets_manager", "/production/RDS_PASSWORD_orders-prod"}};
  for (std::size_t i = 0; i < m.secrets.size(); ++i) {
    const auto& s = m.secrets[i];
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.current_location.provider, "aws");
    ASSERT_TRUE(s.recommended_location);
    EXPECT_EQ(s.recommended_location->service, targets[i].first);
    EXPECT_EQ(s.recommended_location->path, targets[i].second);
  }
  EXPECT_EQ(m.statistics["critical_secrets"], 1);  // only the RDS password, set critical after classification
}

TEST(SecretDiscovery, MigrationScanDocumentYieldsConfigVarAndAddonSecrets) {
  // What `migrate scan` writes: config var names under the config resource, add-ons as resources.
  const Json scan =
      Json::parse(R"({"scan_id": "s", "provider": "heroku", "scan_timestamp": "2026-03-01T09:00:00",
    "resources": [
      {"id": "a1", "name": "shop-prod", "service_type": "compute", "provider": "heroku", "dependencies": []},
      {"id": "a1-web", "name": "shop-prod-web", "service_type": "compute", "provider": "heroku", "dependencies": ["a1"],
       "metadata": {"process_type": "web"}},
      {"id": "ad1", "name": "pg", "service_type": "database", "provider": "heroku", "dependencies": ["a1"],
       "metadata": {"addon_service": "heroku-postgresql", "plan": "heroku-postgresql:standard-0"}},
      {"id": "ad2", "name": "cache", "service_type": "cache", "provider": "heroku", "dependencies": ["a1"],
       "metadata": {"addon_service": "heroku-redis"}},
      {"id": "a1-config", "name": "shop-prod-config", "service_type": "security", "provider": "heroku",
       "dependencies": ["a1"], "metadata": {"config_var_count": 2, "config_var_names": ["DATABASE_URL", "SECRET_KEY_BASE"]}},
      {"id": "a2", "name": "blog-dev", "service_type": "compute", "provider": "heroku", "dependencies": []},
      {"id": "a2-config", "name": "blog-dev-config", "service_type": "security", "provider": "heroku",
       "dependencies": ["a2"], "metadata": {"config_var_names": ["MAILGUN_API_KEY"]}}],
    "metadata": {"scanned_apps": 2}, "scan_scope": {}})");
  const auto m = SecretDiscoveryEngine(fixed_clock()).discover(scan, "heroku");
  std::vector<std::string> names;
  for (const auto& s : m.secrets) names.push_back(s.name);
  // DATABASE_URL is the Postgres add-on's own variable: one secret, not two. The Redis add-on's
  // variable is not among the names, so the add-on stands for it.
  EXPECT_EQ(names, (std::vector<std::string>{"DATABASE_URL", "SECRET_KEY_BASE", "REDIS_URL_shop-prod",
                                             "MAILGUN_API_KEY"}));
  // Every secret has its own target, built from environment, app and name.
  EXPECT_EQ(find(m, "SECRET_KEY_BASE").recommended_location->path, "/production/shop-prod/SECRET_KEY_BASE");
  EXPECT_EQ(find(m, "DATABASE_URL").recommended_location->path, "/production/shop-prod/DATABASE_URL");

  EXPECT_EQ(find(m, "SECRET_KEY_BASE").current_location.path, "shop-prod/config");
  EXPECT_EQ(find(m, "MAILGUN_API_KEY").used_by, std::vector<std::string>{"blog-dev"});
  EXPECT_EQ(find(m, "MAILGUN_API_KEY").current_location.environment, "development");
}

TEST(SecretDiscovery, DatabaseSecretsListTheSecretsThatUseThem) {
  const Json scan = Json::parse(R"({"secrets_manager": {
      "arn:db": {"name": "ORDERS_DATABASE_URL"},
      "arn:svc": {"name": "ORDERS_API_KEY", "used_by": ["ORDERS_DATABASE_URL"]}}})");
  const auto m = SecretDiscoveryEngine(fixed_clock()).discover(scan, "aws");
  EXPECT_EQ(find(m, "ORDERS_DATABASE_URL").depends_on, std::vector<std::string>{"ORDERS_API_KEY"});
  EXPECT_TRUE(find(m, "ORDERS_API_KEY").depends_on.empty());
}

TEST(SecretDiscovery, ComplianceTags) {
  const Json scan = Json::parse(R"({"apps": [{"name": "clinic", "config_vars": {
      "PATIENT_PORTAL_TOKEN": 1, "CARD_VAULT_PASSWORD": 1, "HEALTH_CHECK_URL": 1}}]})");
  const auto m = SecretDiscoveryEngine(fixed_clock()).discover(scan, "heroku");
  EXPECT_EQ(find(m, "PATIENT_PORTAL_TOKEN").compliance_frameworks, std::vector<std::string>{"HIPAA"});
  EXPECT_EQ(find(m, "CARD_VAULT_PASSWORD").compliance_frameworks,
            (std::vector<std::string>{"SOC2", "PCI-DSS"}));
  EXPECT_EQ(find(m, "HEALTH_CHECK_URL").compliance_frameworks, std::vector<std::string>{"HIPAA"});
}

TEST(SecretDiscovery, EmptyAndUnsupportedInputs) {
  const auto empty = SecretDiscoveryEngine(fixed_clock()).discover(Json::parse(R"({"other": 1})"), "heroku");
  EXPECT_EQ(empty.total_secrets, 0);
  EXPECT_EQ(empty.statistics, Json::object());
  EXPECT_TRUE(empty.recommendations.empty());
  EXPECT_TRUE(empty.warnings.empty());

  for (const char* provider : {"gcp", "azure"}) {
    SCOPED_TRACE(provider);
    try {
      SecretDiscoveryEngine(fixed_clock()).discover(Json::object(), provider);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unsupported provider: ") + provider);
    }
  }
}

TEST(SecretDiscovery, WrongShapesNameTheKeyWithoutQuotingValues) {
  const std::vector<std::pair<const char*, const char*>> rows{
      {R"({"apps": "hunter2"})", "'apps' must be a list"},
      {R"({"apps": [{"name": "a", "config_vars": ["hunter2"]}]})", "'apps[0].config_vars' must be a mapping"},
      {R"({"apps": [{"name": "a", "addons": [7]}]})", "'apps[0].addons[0]' must be a mapping"},
  };
  for (const auto& [doc, message] : rows) {
    SCOPED_TRACE(doc);
    try {
      SecretDiscoveryEngine(fixed_clock()).discover(Json::parse(doc), "heroku");
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(SecretHerokuProvider, FindsNothingLiveAndWantsAnApiKey) {
  HerokuScanner scanner;
  BaseProvider& provider = scanner;
  EXPECT_TRUE(provider.scan(Json::parse(R"({"api_key": "k", "apps": ["shop"]})")).empty());
  EXPECT_TRUE(provider.validate_configuration(Json::parse(R"({"api_key": null})")));
  EXPECT_FALSE(provider.validate_configuration(Json::parse(R"({"token": "k"})")));
  EXPECT_FALSE(provider.validate_configuration(Json::array()));
}

}  // namespace
}  // namespace orvane::secrets
