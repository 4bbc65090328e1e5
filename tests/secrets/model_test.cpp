// The secret model, manifest statistics and the manifest document's exact forms.
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/yaml.h"
#include "fixed_clock.h"
#include "secrets/document.h"
#include "secrets/models/manifest.h"
#include "support/golden.h"
#include "temp_dir.h"

namespace orvane::secrets {
namespace {

using testing::fixed_clock;

SecretMetadata secret(const std::string& name, SecretType type, SecretClassification classification,
                      RotationRequirement requirement, bool manual = false) {
  SecretMetadata s;
  s.name = name;
  s.type = type;
  s.classification = classification;
  s.rotation_requirement = requirement;
  s.manual_migration_required = manual;
  s.discovered_at = fixed_clock().now();
  s.current_location = {"heroku", "config_vars", "shop/config", "production", std::nullopt};
  return s;
}

// Two secrets with every document field exercised; times are fixed.
SecretManifest sample_manifest() {
  SecretManifest m(parse_iso("2026-03-01T09:30:00.123456Z"));
  m.environment = "production";
  m.source_provider = "heroku";
  auto db = secret("DATABASE_URL", SecretType::DATABASE_URL, SecretClassification::CRITICAL,
                   RotationRequirement::MANDATORY);
  db.used_by = {"shop"};
  db.rotation_period_days = 90;
  db.recommended_location =
      SecretLocation{"aws", "secrets_manager", "/production/database_url", "production", {}};
  db.last_rotated = parse_iso("2026-01-15T00:00:00Z");
  m.add_secret(db);
  auto key = secret("STRIPE_API_KEY", SecretType::API_KEY, SecretClassification::HIGH,
                    RotationRequirement::RECOMMENDED, true);
  key.migration_notes = "Rotate through the Stripe dashboard – ñ";
  key.compliance_frameworks = {"SOC2", "PCI-DSS"};
  m.add_secret(key);
  m.warnings = {"Found 1 critical secrets - ensure proper handling"};
  m.recommendations = {"Consider rotating 2 secrets before migration"};
  return m;
}

TEST(SecretModel, EnumerationTextsRoundTrip) {
  for (auto t : {SecretType::DATABASE_URL, SecretType::WEBHOOK_URL, SecretType::CONNECTION_STRING,
                 SecretType::UNKNOWN}) {
    EXPECT_EQ(parse_secret_type(to_string(t)), t);
  }
  EXPECT_EQ(to_string(SecretType::SSH_KEY), "ssh_key");
  EXPECT_EQ(to_string(SecretClassification::LOW), "low");
  EXPECT_EQ(to_string(RotationRequirement::NEVER), "never");
  EXPECT_THROW(parse_classification("urgent"), InvalidValueError);
  EXPECT_THROW(parse_rotation_requirement("MANDATORY"), InvalidValueError);
}

TEST(SecretManifest, StatisticsFollowTheSecretsInOrderOfFirstOccurrence) {
  SecretManifest m(fixed_clock().now());
  EXPECT_EQ(m.to_dict()["statistics"], Json::object());
  EXPECT_EQ(m.to_dict()["total_secrets"], 0);

  m.add_secret(
      secret("A", SecretType::DATABASE_URL, SecretClassification::CRITICAL, RotationRequirement::MANDATORY));
  m.add_secret(
      secret("B", SecretType::API_KEY, SecretClassification::HIGH, RotationRequirement::RECOMMENDED, true));
  m.add_secret(secret("C", SecretType::TOKEN, SecretClassification::MEDIUM, RotationRequirement::OPTIONAL));
  m.add_secret(secret("D", SecretType::API_KEY, SecretClassification::LOW, RotationRequirement::NEVER));
  EXPECT_EQ(m.total_secrets, 4);
  EXPECT_EQ(to_document(m.statistics), to_document(Json::parse(R"({
    "total": 4,
    "by_type": {"database_url": 1, "api_key": 2, "token": 1},
    "by_classification": {"critical": 1, "high": 1, "medium": 1, "low": 1},
    "rotation_required": 2,
    "manual_migration_required": 1,
    "compliance_frameworks": {},
    "critical_secrets": 1})")));
  EXPECT_EQ(m.get_critical_secrets().size(), 1u);
  EXPECT_EQ(m.get_rotation_required().size(), 2u);
  ASSERT_EQ(m.get_manual_migration_required().size(), 1u);
  EXPECT_EQ(m.get_manual_migration_required()[0]->name, "B");

  // A change after addition shows up only with the next addition.
  m.secrets[2].compliance_frameworks = {"HIPAA"};
  EXPECT_EQ(m.statistics["compliance_frameworks"], Json::object());
  m.add_secret(secret("E", SecretType::UNKNOWN, SecretClassification::MEDIUM, RotationRequirement::OPTIONAL));
  EXPECT_EQ(m.statistics["compliance_frameworks"], Json::parse(R"({"HIPAA": 1})"));
}

TEST(SecretManifest, JsonDocumentExactForm) {
  orvane::testing::expect_golden(std::filesystem::path(ORVANE_TEST_DATA_DIR) / "manifest.json",
                                 render_document(sample_manifest().to_dict(), DocumentFormat::json));
}

TEST(SecretManifest, YamlDocumentSortsKeysAndQuotesTimes) {
  const std::string yaml = render_document(sample_manifest().to_dict(), DocumentFormat::yaml);
  orvane::testing::expect_golden(std::filesystem::path(ORVANE_TEST_DATA_DIR) / "manifest.yaml", yaml);
  // Reads back with the time as text.
  const Json back = parse_yaml(yaml);
  EXPECT_EQ(back["generated_at"], "2026-03-01T09:30:00.123456");
  EXPECT_EQ(back["secrets"][1]["migration_notes"], "Rotate through the Stripe dashboard – ñ");
}

TEST(SecretManifest, EmptyManifestDocument) {
  SecretManifest m(parse_iso("2026-03-01T09:30:00Z"));
  EXPECT_EQ(render_document(m.to_dict(), DocumentFormat::json), R"({
  "version": "1.0",
  "generated_at": "2026-03-01T09:30:00",
  "generated_by": "Umbrix",
  "environment": "unknown",
  "source_provider": "",
  "target_provider": null,
  "total_secrets": 0,
  "secrets": [],
  "statistics": {},
  "compliance_summary": {},
  "warnings": [],
  "recommendations": []
}
)");
}

TEST(SecretManifest, MigrationReadiness) {
  const TimePoint now = fixed_clock().now();
  SecretManifest m(now);
  auto critical = secret("MASTER_KEY", SecretType::ENCRYPTION_KEY, SecretClassification::CRITICAL,
                         RotationRequirement::MANDATORY);
  m.add_secret(critical);
  auto expired = secret("OLD_CERT", SecretType::CERTIFICATE, SecretClassification::MEDIUM,
                        RotationRequirement::MANDATORY);
  expired.expires_at = now - std::chrono::days(1);
  m.add_secret(expired);
  auto overdue = secret("API_TOKEN", SecretType::TOKEN, SecretClassification::HIGH,
                        RotationRequirement::RECOMMENDED, true);
  overdue.last_rotated = now - std::chrono::days(200);
  overdue.rotation_period_days = 180;
  m.add_secret(overdue);
  auto unchecked = overdue;  // a zero period never makes a secret overdue
  unchecked.name = "NO_PERIOD";
  unchecked.rotation_period_days = 0;
  m.add_secret(unchecked);

  const Json result = m.validate_migration_readiness(now);
  EXPECT_EQ(result["ready"], false);
  EXPECT_EQ(result["issues"], Json::parse(R"(["Critical secret 'MASTER_KEY' has no target location defined",
                                               "Secret 'OLD_CERT' has expired"])"));
  EXPECT_EQ(
      result["warnings"],
      Json::parse(R"j(["Secret 'API_TOKEN' is overdue for rotation (200 days since last rotation)"])j"));
  EXPECT_EQ(result["manual_tasks_required"], 2);
}

TEST(SecretDocuments, ReadChoosesTheFormatByNameAndRejectsBadInput) {
  orvane::testing::TempDir dir;
  orvane::testing::write_text(dir / "m.json", R"({"total_secrets": 1})");
  orvane::testing::write_text(dir / "m.yml", "total_secrets: 2\n");
  orvane::testing::write_text(dir / "json-in.yaml", R"({"total_secrets": 3})");
  EXPECT_EQ(read_document(dir / "m.json")["total_secrets"], 1);
  EXPECT_EQ(read_document(dir / "m.yml")["total_secrets"], 2);
  EXPECT_EQ(read_document(dir / "json-in.yaml")["total_secrets"], 3);

  struct Row {
    const char* file;
    const char* content;
    const char* error;
  };
  const std::vector<Row> rows{
      {"bad.json", "{\"DATABASE_URL\": postgres://u:hunter2@h/db}", "malformed JSON at line 1, column"},
      {"list.json", "[1, 2]", "expected a mapping at the top level"},
      {"huge.json", "{\"hunter2\": 1e400}", "malformed JSON: a number out of range"},
      {"empty.yaml", "", "the document is empty"},
      {"scalar.yaml", "hunter2\n", "expected a mapping at the top level"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    orvane::testing::write_text(dir / row.file, row.content);
    try {
      read_document(dir / row.file);
      FAIL() << "no error";
    } catch (const Error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find((dir / row.file).string()), std::string::npos) << message;
      EXPECT_NE(message.find(row.error), std::string::npos) << message;
      EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
    }
  }
  EXPECT_THROW(read_document(dir / "missing.yaml"), Error);
}

}  // namespace
}  // namespace orvane::secrets
