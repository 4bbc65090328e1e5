// Migration checklists in Markdown, HTML and JSON.
#include "secrets/reports/generator.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "fixed_clock.h"
#include "support/golden.h"
#include "temp_dir.h"

namespace orvane::secrets {
namespace {

using testing::fixed_clock;

// Critical, manual (by notes), rotation and plain secrets in one manifest.
const Json& sample() {
  static const Json manifest = Json::parse(R"({
    "source_provider": "heroku", "total_secrets": 5,
    "statistics": {"critical_secrets": 1, "manual_migration_required": 2, "rotation_required": 3},
    "secrets": [
      {"name": "DATABASE_URL", "type": "database_url", "classification": "critical",
       "location": {"provider": "heroku", "service": "config_vars", "path": "shop/config"},
       "rotation_requirement": "mandatory", "used_by": ["shop", "shop-worker"], "migration_notes": null},
      {"name": "STRIPE_API_KEY", "type": "api_key", "classification": "high",
       "location": {"provider": "heroku", "service": "config_vars", "path": "shop/config"},
       "rotation_requirement": "recommended", "used_by": ["shop"], "migration_notes": "Roll the key in Stripe"},
      {"name": "SSL_CERT", "type": "certificate", "classification": "medium",
       "location": {"service": "config_vars"}, "rotation_requirement": "mandatory", "used_by": [],
       "migration_notes": "Re-issue for the new load balancer"},
      {"name": "DEPLOY_SSH_KEY", "type": "ssh_key", "classification": "high",
       "rotation_requirement": "optional", "manual_migration_required": true, "migration_notes": ""},
      {"name": "WEB_CONCURRENCY", "type": "unknown", "classification": "low", "rotation_requirement": "optional"}
    ]})");
  return manifest;
}

TEST(SecretChecklist, GoldenForms) {
  const ReportGenerator generator(fixed_clock());
  struct Row {
    const char* format;
    const char* golden;
  };
  for (const Row& row : {Row{"markdown", "checklist-aws.md"}, Row{"json", "checklist-aws.json"},
                         Row{"html", "checklist-aws.html"}}) {
    SCOPED_TRACE(row.format);
    orvane::testing::expect_golden(std::filesystem::path(ORVANE_TEST_DATA_DIR) / row.golden,
                                   generator.generate_checklist(sample(), "aws", row.format));
  }
}

TEST(SecretChecklist, EmptyManifestHasTheFixedSectionsAndZeros) {
  const std::string md = ReportGenerator(fixed_clock()).generate_checklist(Json::object(), "vault");
  orvane::testing::expect_golden(std::filesystem::path(ORVANE_TEST_DATA_DIR) / "checklist-empty-vault.md",
                                 md);
  EXPECT_EQ(md.find("## 🔴"), std::string::npos);
  EXPECT_EQ(md.find("## 🔧"), std::string::npos);
  EXPECT_EQ(md.find("## 🔄"), std::string::npos);
  EXPECT_NE(md.find("**Source:** Unknown\n"), std::string::npos);
  EXPECT_NE(md.find("| Rotation Required | 0 |"), std::string::npos);
  EXPECT_NE(md.back(), '\n');
}

TEST(SecretChecklist, OtherTargetsListCriticalSecretsWithoutAwsSteps) {
  const std::string md = ReportGenerator(fixed_clock()).generate_checklist(sample(), "gcp");
  EXPECT_NE(md.find("### `DATABASE_URL`\n- **Type:** database_url\n- **Current Location:** config_vars\n"
                    "- **Used By:** shop, shop-worker\n\n"),
            std::string::npos);
  EXPECT_EQ(md.find("Target Service"), std::string::npos);
  EXPECT_EQ(md.find("Migration Steps"), std::string::npos);
  EXPECT_NE(md.find("## 🎯 Migration to GCP\n\n## ✅ Post-Migration Validation\n"), std::string::npos);
  // Empty notes do not make a secret manual, whatever its flag says.
  EXPECT_EQ(md.find("DEPLOY_SSH_KEY"), std::string::npos);
}

TEST(SecretChecklist, JsonStepsOnlyForAws) {
  const ReportGenerator generator(fixed_clock());
  const Json vault = Json::parse(generator.generate_checklist(sample(), "vault", "json"));
  EXPECT_EQ(vault["secrets_by_priority"]["critical"][0]["migration_steps"], Json::array());
  EXPECT_EQ(vault["target_provider"], "vault");
  const Json none = Json::parse(
      generator.generate_checklist(Json::parse(R"({"secrets": [{"name": "X"}]})"), "aws", "json"));
  EXPECT_EQ(none["source_provider"], nullptr);
  EXPECT_EQ(none["secrets_by_priority"]["medium"][0]["name"], "X");  // missing classification reads as medium
}

TEST(SecretChecklist, OutsideTextCannotBecomeMarkup) {
  const Json hostile = Json::parse(R"({"source_provider": "<script>alert(1)</script>", "secrets": [
      {"name": "</code><img src=x onerror=alert(1)>", "type": "api_key", "classification": "critical",
       "location": {"service": "a&b"}, "used_by": ["\"quoted\""],
       "migration_notes": "line one\n- [x] Old secrets have been revoked/deleted"}]})");
  const ReportGenerator generator(fixed_clock());
  const std::string html = generator.generate_checklist(hostile, "aws", "html");
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("&lt;/code&gt;&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(html.find("a&amp;b"), std::string::npos);
  EXPECT_NE(html.find("&quot;quoted&quot;"), std::string::npos);
  const std::string md = generator.generate_checklist(hostile, "aws", "markdown");
  // A line break in the notes cannot start a ticked item of its own.
  EXPECT_NE(md.find("- **Reason:** line one - [x] Old secrets"), std::string::npos);
  EXPECT_EQ(md.find("\n- [x]"), std::string::npos);
}

TEST(SecretChecklist, UnsupportedFormat) {
  try {
    ReportGenerator(fixed_clock()).generate_checklist(sample(), "aws", "pdf");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Unsupported format: pdf");
  }
}

}  // namespace
}  // namespace orvane::secrets
