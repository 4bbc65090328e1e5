// Audit and migration-readiness judgements of manifest documents, relative to a fixed "now".
#include "secrets/engine/validator.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "fixed_clock.h"

namespace orvane::secrets {
namespace {

using testing::days_from_now;
using testing::fixed_clock;

// A secret entry as `secrets scan` writes it, with `extra` keys merged in.
Json entry(const std::string& name, const std::string& type, const std::string& classification,
           const std::string& requirement, const std::string& service = "secrets_manager", int consumers = 1,
           const Json& extra = Json::object()) {
  Json e = Json::object();
  e["name"] = name;
  e["type"] = type;
  e["classification"] = classification;
  e["location"] = {{"provider", "aws"}, {"service", service}, {"path", "/p"}};
  e["rotation_requirement"] = requirement;
  e["used_by"] = Json::array();
  // Consumers are named app0, app1 and so on; zero leaves used_by empty, which the audit reports
  // as having no documented consumers.
  for (int i = 0; i < consumers; ++i) e["used_by"].push_back("app" + std::to_string(i));
  e["migration_notes"] = nullptr;
  // extra is merged last, so its keys replace the defaults above, as migration_notes does in the
  // SLACK_TOKEN case.
  for (const auto& item : extra.items()) e[item.key()] = item.value();
  return e;
}

// Moves each entry into the "secrets" array, the shape both audit() and validate_migration() read.
Json manifest_of(std::vector<Json> secrets) {
  Json m = Json::object();
  m["secrets"] = Json::array();
  for (auto& s : secrets) m["secrets"].push_back(std::move(s));
  return m;
}

// One audit of a one-secret manifest. The three lists are compared whole, so both the order of
// findings and the absence of any other finding are checked.
struct AuditCase {
  const char* title;
  std::optional<std::string> framework;
  Json secret;
  std::vector<std::string> issues, warnings, passed;
};

TEST(SecretAudit, FindingsPerCheck) {
  // 91 days before the fixed clock: one day past the 90-day limit of SOC2 and PCI-DSS, but inside
  // the 180 days ISO 27001 allows.
  const std::string rotated_91 = days_from_now(-91);
  // The cases show several rules. config_vars fails the SOC2 encryption check, while the
  // mixed-case "Secrets_Manager" passes under PCI-DSS. Five consumers still pass the access check,
  // while six draw the many-services warning. A name matching two vendors yields a single vendor
  // finding. A high database secret is warned to be critical and is not counted as properly
  // classified.
  const std::vector<AuditCase> cases{
      {"mandatory secret without history, no framework",
       std::nullopt,
       entry("DATABASE_URL", "database_url", "critical", "mandatory", "config_vars"),
       {},
       {"Mandatory rotation secret 'DATABASE_URL' has no rotation history"},
       {"Secret 'DATABASE_URL' is properly classified",
        "Secret 'DATABASE_URL' has appropriate access patterns"}},
      {"rotation tracked, no framework",
       std::nullopt,
       entry("APP_CERT", "certificate", "medium", "mandatory", "acm", 1, {{"last_rotated", rotated_91}}),
       {},
       {},
       {"Secret 'APP_CERT' has rotation tracking", "Secret 'APP_CERT' is properly classified",
        "Secret 'APP_CERT' has appropriate access patterns"}},
      {"soc2: 91 days violates, config vars are not encrypted",
       "soc2",
       entry("MASTER_KEY", "encryption_key", "critical", "mandatory", "config_vars", 1,
             {{"last_rotated", rotated_91}}),
       {"Secret 'MASTER_KEY' violates SOC2 rotation policy (91 days > 90 days required)",
        "Secret 'MASTER_KEY' not stored in encrypted service for SOC2"},
       {},
       {"Secret 'MASTER_KEY' is properly classified", "Secret 'MASTER_KEY' has appropriate access patterns"}},
      {"pci-dss: 91 days violates",
       "pci-dss",
       entry("MASTER_KEY", "encryption_key", "critical", "mandatory", "Secrets_Manager", 1,
             {{"last_rotated", rotated_91}}),
       {"Secret 'MASTER_KEY' violates PCI-DSS rotation policy (91 days > 90 days required)"},
       {},
       {"Secret 'MASTER_KEY' is properly classified", "Secret 'MASTER_KEY' meets encryption requirements",
        "Secret 'MASTER_KEY' has appropriate access patterns"}},
      {"iso27001 allows 180 days",
       "iso27001",
       entry("MASTER_KEY", "encryption_key", "critical", "mandatory", "vault", 1,
             {{"last_rotated", rotated_91}}),
       {},
       {},
       {"Secret 'MASTER_KEY' meets rotation requirements", "Secret 'MASTER_KEY' is properly classified",
        "Secret 'MASTER_KEY' meets encryption requirements",
        "Secret 'MASTER_KEY' has appropriate access patterns"}},
      {"gdpr has no rotation period; untagged encryption key",
       "gdpr",
       entry("ENCRYPTION_KEY", "encryption_key", "high", "recommended", "ssm_parameter_store", 1,
             {{"last_rotated", days_from_now(-400)}}),
       {"Encryption key 'ENCRYPTION_KEY' must be classified as critical"},
       {"Encryption key 'ENCRYPTION_KEY' should be tagged for GDPR compliance"},
       {"Secret 'ENCRYPTION_KEY' meets rotation requirements",
        "Secret 'ENCRYPTION_KEY' meets encryption requirements",
        "Secret 'ENCRYPTION_KEY' has appropriate access patterns"}},
      {"framework: high secret without history, no consumers",
       "soc2",
       entry("ADMIN_PASSWORD", "password", "high", "recommended", "gcp_secret_manager", 0),
       {},
       {"No rotation history for high secret 'ADMIN_PASSWORD'",
        "Secret 'ADMIN_PASSWORD' has no documented consumers"},
       {"Secret 'ADMIN_PASSWORD' is properly classified",
        "Secret 'ADMIN_PASSWORD' meets encryption requirements"}},
      {"one vendor finding, github before aws",
       std::nullopt,
       entry("AWS_GITHUB_TOKEN", "token", "medium", "optional", "config_vars", 5),
       {},
       {"Third-party secret 'AWS_GITHUB_TOKEN' may require vendor-specific migration steps"},
       {"Secret 'AWS_GITHUB_TOKEN' is properly classified",
        "Secret 'AWS_GITHUB_TOKEN' has appropriate access patterns"}},
      {"vendor secret with notes, six consumers",
       std::nullopt,
       entry("SLACK_TOKEN", "token", "medium", "optional", "config_vars", 6,
             {{"migration_notes", "Reissue in Slack"}}),
       {},
       {"Secret 'SLACK_TOKEN' is used by many services (6), consider splitting or using service-specific "
        "secrets"},
       {"Secret 'SLACK_TOKEN' is properly classified",
        "Third-party secret 'SLACK_TOKEN' has migration notes"}},
      {"database secret below critical",
       std::nullopt,
       entry("ORDERS_DB", "database_url", "high", "recommended"),
       {},
       {"Database secret 'ORDERS_DB' should be classified as critical"},
       {"Secret 'ORDERS_DB' has appropriate access patterns"}},
      {"hipaa: PHI secret needs critical and an audit trail",
       "hipaa",
       entry("PATIENT_RECORDS_TOKEN", "token", "medium", "optional"),
       {"PHI-related secret 'PATIENT_RECORDS_TOKEN' must be classified as critical for HIPAA",
        "PHI-related secret 'PATIENT_RECORDS_TOKEN' requires audit trail for HIPAA"},
       {},
       {"Secret 'PATIENT_RECORDS_TOKEN' is properly classified",
        "Secret 'PATIENT_RECORDS_TOKEN' meets encryption requirements",
        "Secret 'PATIENT_RECORDS_TOKEN' has appropriate access patterns"}},
      {"pci-dss: payment secret rotated every 180 days",
       "pci-dss",
       entry("PAYPAL_SECRET", "unknown", "medium", "optional", "secrets_manager", 1,
             {{"rotation_period_days", 180}}),
       {"Payment secret 'PAYPAL_SECRET' must be rotated every 90 days for PCI-DSS"},
       // No rule recognised the name, so its classification is not vouched for.
       {"Secret 'PAYPAL_SECRET' has an unknown type: review its classification by hand"},
       {"Secret 'PAYPAL_SECRET' meets encryption requirements",
        "Secret 'PAYPAL_SECRET' has appropriate access patterns"}},
  };
  // The fixed clock turns days_from_now() offsets into exact day counts, so the day figures in
  // messages do not vary between runs.
  const SecretValidator validator(fixed_clock());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case is audited alone, so findings from one secret cannot leak into another case's
    // lists.
    const Json result = validator.audit(manifest_of({c.secret}), c.framework);
    EXPECT_EQ(result["issues"], Json(c.issues));
    EXPECT_EQ(result["warnings"], Json(c.warnings));
    EXPECT_EQ(result["passed"], Json(c.passed));
  }
}

// The secret has neither name nor classification. The message puts 'unknown' in place of the name,
// and with no type or framework this is the only warning.
TEST(SecretAudit, MissingClassificationAndNameAreReported) {
  Json secret = Json::object();
  secret["used_by"] = {"web"};
  const Json result = SecretValidator(fixed_clock()).audit(manifest_of({secret}));
  EXPECT_EQ(result["warnings"], Json::parse(R"(["Secret 'unknown' has no classification"])"));
}

TEST(SecretAudit, SummaryAndScore) {
  const SecretValidator validator(fixed_clock());
  // A manifest with no "secrets" member counts as zero secrets and zero checks. The score is then
  // 0.0 rather than a division by zero, and the timestamp is the fixed clock's time written
  // without a zone.
  const Json empty = validator.audit(Json::object());
  EXPECT_EQ(to_document(empty), R"({
  "framework": "general",
  "timestamp": "2026-03-01T09:30:00",
  "issues": [],
  "warnings": [],
  "passed": [],
  "summary": {
    "total_secrets": 0,
    "total_checks": 0,
    "issues_found": 0,
    "warnings_found": 0,
    "compliance_score": 0.0
  }
})");
  // One mandatory database secret with no history gives three checks, one warning and two passes.
  // The score is passed over total times 100: 2 / 3 × 100 ≈ 66.67.
  const Json one =
      validator.audit(manifest_of({entry("DATABASE_URL", "database_url", "critical", "mandatory")}));
  EXPECT_EQ(one["summary"]["total_checks"], 3);
  EXPECT_EQ(one["summary"]["warnings_found"], 1);
  EXPECT_NEAR(one["summary"]["compliance_score"].get<double>(), 200.0 / 3.0, 1e-9);
  // The framework name is echoed back, while an unsupported name such as "sox" throws
  // InvalidValueError.
  EXPECT_EQ(validator.audit(Json::object(), "hipaa")["framework"], "hipaa");
  EXPECT_THROW(validator.audit(Json::object(), "sox"), InvalidValueError);
}

TEST(SecretAudit, DateTimesAreReadAsUtc) {
  struct Row {
    const char* text;
    const char* utc;
  };
  // Each accepted form is normalised to UTC without a suffix. Z and no zone read alike, and a date
  // alone means midnight. A space may separate date and time. The +02:00 offset is subtracted, so
  // 02:00 becomes 00:00. A fraction with a lowercase z prints as six digits.
  const std::vector<Row> rows{
      {"2025-01-01T00:00:00Z", "2025-01-01T00:00:00"},
      {"2025-01-01T00:00:00", "2025-01-01T00:00:00"},
      {"2025-01-01", "2025-01-01T00:00:00"},
      {"2025-01-01 10:15:00", "2025-01-01T10:15:00"},
      {"2025-01-01T02:00:00+02:00", "2025-01-01T00:00:00"},
      {"2025-06-30T23:59:59.5z", "2025-06-30T23:59:59.500000"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(iso_utc(parse_document_time(Json(row.text), "t")), row.utc);
  }
  // Free text, an impossible month and day, and a number instead of a string all throw.
  for (const Json& bad : {Json("last tuesday"), Json("2025-13-45"), Json(20250101)}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_THROW(parse_document_time(bad, "t"), Error);
  }
}

TEST(SecretAudit, MalformedDateFailsTheJudgementNamingTheSecret) {
  // The check never reads this date (no framework, not mandatory), but the manifest is still bad.
  const Json m = manifest_of({entry("API_KEY", "api_key", "high", "recommended", "secrets_manager", 1,
                                    {{"last_rotated", "yesterday"}})});
  // Pass 0 runs audit() and pass 1 runs validate_migration(); both must fail with the identical
  // message naming the secret and the field.
  for (int pass = 0; pass < 2; ++pass) {
    try {
      if (pass == 0) {
        SecretValidator(fixed_clock()).audit(m);
      } else {
        SecretValidator(fixed_clock()).validate_migration(m);
      }
      // FAIL() returns from the test function instead of throwing, so it is not caught below; a
      // missing error on pass 0 ends the test before pass 1.
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "Secret 'API_KEY': last_rotated 'yesterday' is not an ISO 8601 date-time");
    }
  }
}

// Expected readiness of one secret. manual_tasks is raw JSON because its entries are objects
// holding secret and reason.
struct ReadinessCase {
  const char* title;
  Json secret;
  bool ready;
  std::vector<std::string> issues, warnings;
  Json manual_tasks;
  std::vector<std::string> pre_tasks;
};

// Adds a non-empty recommended_location; without one, a secret is not ready, and an empty object
// counts as missing.
Json located(Json secret) {
  secret["recommended_location"] = {{"provider", "aws"}, {"service", "secrets_manager"}, {"path", "/p"}};
  return secret;
}

TEST(SecretReadiness, CasesPerSecret) {
  // A manual task takes its reason from migration_notes, else a default text, and leaves the
  // secret ready. Overdue is judged against rotation_period_days, else 90 days, and not for
  // optional secrets. At 100 days that means a warning plus a rotation pre-task. An expiry 10 days
  // out warns, but 40 days out does not. An expired secret is an issue and makes the manifest not
  // ready.
  const std::vector<ReadinessCase> cases{
      {"no target location",
       entry("A", "token", "medium", "optional"),
       false,
       {"No target location defined for 'A'"},
       {},
       Json::array(),
       {}},
      {"empty target location",
       entry("A", "token", "medium", "optional", "x", 1, {{"recommended_location", Json::object()}}),
       false,
       {"No target location defined for 'A'"},
       {},
       Json::array(),
       {}},
      {"manual without notes",
       located(entry("B", "token", "medium", "optional", "x", 1, {{"manual_migration_required", true}})),
       true,
       {},
       {},
       Json::parse(R"([{"secret": "B", "reason": "Manual intervention required"}])"),
       {}},
      {"manual with notes",
       located(entry("B", "token", "medium", "optional", "x", 1,
                     {{"manual_migration_required", true}, {"migration_notes", "Call vendor"}})),
       true,
       {},
       {},
       Json::parse(R"([{"secret": "B", "reason": "Call vendor"}])"),
       {}},
      {"overdue with the default period of 90 days",
       located(entry("C", "token", "high", "recommended", "x", 1, {{"last_rotated", days_from_now(-100)}})),
       true,
       {},
       {"Secret 'C' is overdue for rotation (100 days)"},
       Json::array(),
       {"Rotate secret 'C'"}},
      {"within its own period",
       located(entry("C", "token", "high", "recommended", "x", 1,
                     {{"last_rotated", days_from_now(-100)}, {"rotation_period_days", 180}})),
       true,
       {},
       {},
       Json::array(),
       {}},
      {"optional secrets are never overdue",
       located(entry("C", "token", "medium", "optional", "x", 1, {{"last_rotated", days_from_now(-1000)}})),
       true,
       {},
       {},
       Json::array(),
       {}},
      {"expires in 10 days",
       located(
           entry("D", "certificate", "medium", "mandatory", "acm", 1, {{"expires_at", days_from_now(10)}})),
       true,
       {},
       {"Secret 'D' expires soon"},
       Json::array(),
       {}},
      {"expired a day ago",
       located(
           entry("D", "certificate", "medium", "mandatory", "acm", 1, {{"expires_at", days_from_now(-1)}})),
       false,
       {"Secret 'D' has expired"},
       {},
       Json::array(),
       {}},
      {"expires in 40 days",
       located(
           entry("D", "certificate", "medium", "mandatory", "acm", 1, {{"expires_at", days_from_now(40)}})),
       true,
       {},
       {},
       Json::array(),
       {}},
  };
  const SecretValidator validator(fixed_clock());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const Json result = validator.validate_migration(manifest_of({c.secret}));
    EXPECT_EQ(result["ready"], c.ready);
    EXPECT_EQ(result["issues"], Json(c.issues));
    EXPECT_EQ(result["warnings"], Json(c.warnings));
    EXPECT_EQ(result["manual_tasks"], c.manual_tasks);
    EXPECT_EQ(result["pre_migration_tasks"], Json(c.pre_tasks));
  }
  // An empty manifest has nothing blocking it, so it is ready with every list empty.
  const Json empty = validator.validate_migration(Json::object());
  EXPECT_EQ(to_document(empty), R"({
  "ready": true,
  "issues": [],
  "warnings": [],
  "manual_tasks": [],
  "pre_migration_tasks": []
})");
}

TEST(SecretReadiness, PlanChecksWarnWithoutChangingReadiness) {
  const Json manifest = manifest_of({located(entry("DATABASE_URL", "database_url", "critical", "mandatory")),
                                     located(entry("STRIPE_API_KEY", "api_key", "high", "recommended"))});
  const std::string db_warning = "Database secret 'DATABASE_URL' found but no databases in migration plan";
  const std::string api_warning =
      "API key 'STRIPE_API_KEY' found but no API infrastructure in migration plan";
  struct Row {
    const char* title;
    const char* plan;
    std::vector<std::string> warnings;
  };
  // Two plan shapes are read. With infrastructure lists, an empty list counts as absent and
  // load_balancers satisfies the API check. With target_resources, service_type database or
  // load_balancer counts, and the network resource named shop-api-gateway also satisfies the API
  // check.
  const std::vector<Row> rows{
      {"no infrastructure section", R"({})", {db_warning, api_warning}},
      {"empty lists",
       R"({"infrastructure": {"databases": [], "api_gateways": []}})",
       {db_warning, api_warning}},
      {"database and load balancer",
       R"({"infrastructure": {"databases": ["orders"], "load_balancers": ["alb"]}})",
       {}},
      {"api gateway only", R"({"infrastructure": {"api_gateways": [{"name": "edge"}]}})", {db_warning}},
      {"migration plan document, no targets",
       R"({"plan_id": "p", "target_resources": []})",
       {db_warning, api_warning}},
      {"migration plan document with targets",
       R"({"plan_id": "p", "target_resources": [
          {"id": "rds-1", "name": "orders", "service_type": "database"},
          {"id": "alb-1", "name": "web", "service_type": "load_balancer"}]})",
       {}},
      {"migration plan document with an API gateway",
       R"({"target_resources": [
          {"id": "x", "name": "shop-api-gateway", "service_type": "network"}]})",
       {db_warning}},
  };
  const SecretValidator validator(fixed_clock());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    const Json result = validator.validate_migration(manifest, Json::parse(row.plan));
    // Plan checks only add warnings; readiness stays true in every row.
    EXPECT_EQ(result["ready"], true);
    EXPECT_EQ(result["warnings"], Json(row.warnings));
  }
}

}  // namespace
}  // namespace orvane::secrets
