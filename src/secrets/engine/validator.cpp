/*
 * Judges a manifest document in two ways: a security and compliance audit, and a migration
 * readiness check. read_entries first turns each secret entry into an Entry with its defaults
 * applied and its dates parsed, so the checks read plain fields. audit runs the check functions in
 * a fixed order, each adding sentences to one shared Findings, and then scores them;
 * validate_migration walks the same entries for blockers, tasks and warnings and can compare them
 * against a migration plan. compliance_rules holds the per-framework table both paths consult, and
 * parse_document_time normalises date text before handing it to parse_iso.
 */
#include "secrets/engine/validator.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "core/error.h"
#include "core/json_fields.h"
#include "core/text.h"

namespace orvane::secrets {
namespace {

using std::chrono::days;

// The fields of one secret entry the checks read, with their defaults applied once.
struct Entry {
  std::string name;
  std::string type;
  std::string classification;
  std::string rotation_requirement;
  std::string service;  // lower-cased `location.service`
  // Count of `used_by` entries only; check_access warns at zero and above five.
  std::size_t consumers = 0;
  std::string notes;
  bool has_recommended_location = false;
  bool manual = false;
  // Absent stays distinct from zero: validate_migration then assumes 90 days, while
  // check_framework treats it as 0 and never flags it.
  std::optional<long long> rotation_period_days;
  // Absent means no rotation history, which the rotation checks report as a warning instead of
  // judging an age.
  std::optional<TimePoint> last_rotated;
  std::optional<TimePoint> expires_at;
  bool has_audit_trail = false;
  bool has_frameworks = false;

  // Only these two values count; "optional", an empty string or any other text skips the
  // overdue-rotation check in validate_migration.
  bool needs_rotation() const {
    return rotation_requirement == "mandatory" || rotation_requirement == "recommended";
  }
};

// Every date is parsed before any check runs, so a malformed one fails the whole judgement
// instead of depending on which checks happen to read it.
std::vector<Entry> read_entries(const Json& manifest) {
  std::vector<Entry> entries;
  const Json& secrets = fields::list(manifest, "secrets");
  for (std::size_t i = 0; i < secrets.size(); ++i) {
    // Path prefix for error messages, so a bad third entry is reported as "secrets[2].name" and so
    // on.
    const std::string where = "secrets[" + std::to_string(i) + "]";
    const Json& s = secrets[i];
    fields::require_map(s, where);
    Entry e;
    // Defaults to "unknown" so every finding still names something; the name is read first because
    // the date error labels below quote it.
    e.name = fields::text(s, "name", "unknown", where + ".name");
    e.type = fields::text(s, "type", "", where + ".type");
    e.classification = fields::text(s, "classification", "", where + ".classification");
    e.rotation_requirement = fields::text(s, "rotation_requirement", "", where + ".rotation_requirement");
    // Lower-cased so check_encryption can compare against its all-lowercase list: "Vault" and
    // "vault" both match.
    e.service = text::lower(fields::text(fields::map(s, "location", where + ".location"), "service", "",
                                         where + ".location.service"));
    e.consumers = fields::list(s, "used_by", where + ".used_by").size();
    e.notes = fields::text(s, "migration_notes", "", where + ".migration_notes");
    e.has_recommended_location = fields::truthy(s, "recommended_location");
    e.manual = fields::truthy(s, "manual_migration_required");
    // Presence is tested first so an absent key leaves the optional empty instead of taking the
    // default 0.
    if (fields::member(s, "rotation_period_days")) {
      e.rotation_period_days = fields::integer(s, "rotation_period_days", 0, where + ".rotation_period_days");
    }
    if (const Json* v = fields::member(s, "last_rotated")) {
      e.last_rotated = parse_document_time(*v, "Secret '" + e.name + "': last_rotated");
    }
    if (const Json* v = fields::member(s, "expires_at")) {
      e.expires_at = parse_document_time(*v, "Secret '" + e.name + "': expires_at");
    }
    e.has_audit_trail = fields::truthy(s, "audit_trail");
    e.has_frameworks = fields::truthy(s, "compliance_frameworks");
    entries.push_back(std::move(e));
  }
  return entries;
}

// Whole days, rounded down: 36 hours ago gives 1, and a time 12 hours in the future gives -1.
long long days_since(TimePoint then, TimePoint now) { return std::chrono::floor<days>(now - then).count(); }

// Case-insensitive substring match; the fragments must be written lowercase. "STRIPE_SECRET"
// matches "stripe".
bool name_has(const std::string& name, std::initializer_list<const char*> fragments) {
  const std::string lower = text::lower(name);
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](const char* f) { return lower.find(f) != std::string::npos; });
}

// The three result lists every check appends to; each finding is one sentence, so their sizes add
// up to the audit's total_checks.
struct Findings {
  Json issues = Json::array();
  Json warnings = Json::array();
  Json passed = Json::array();
};

// With a framework, only critical and high secrets are judged, against that framework's age limit;
// without one, only mandatory-rotation secrets are judged, and just on whether any history exists.
void check_rotation(const std::vector<Entry>& entries, const std::optional<std::string>& framework,
                    TimePoint now, Findings& f) {
  if (framework) {
    const auto& rules = compliance_rules(*framework);
    const std::string label = text::upper(*framework);
    for (const auto& e : entries) {
      if (e.classification != "critical" && e.classification != "high") continue;
      if (!e.last_rotated) {
        f.warnings.push_back("No rotation history for " + e.classification + " secret '" + e.name + "'");
        continue;
      }
      const long long age = days_since(*e.last_rotated, now);
      // Strictly greater: under hipaa's 60 days an age of 60 passes and 75 is an issue "(75 days >
      // 60 days required)". gdpr has no limit, so every critical or high secret with history
      // passes.
      if (rules.rotation_days && age > *rules.rotation_days) {
        f.issues.push_back("Secret '" + e.name + "' violates " + label + " rotation policy (" +
                           std::to_string(age) + " days > " + std::to_string(*rules.rotation_days) +
                           " days required)");
      } else {
        f.passed.push_back("Secret '" + e.name + "' meets rotation requirements");
      }
    }
    return;
  }
  for (const auto& e : entries) {
    if (e.rotation_requirement != "mandatory") continue;
    if (!e.last_rotated) {
      f.warnings.push_back("Mandatory rotation secret '" + e.name + "' has no rotation history");
    } else {
      f.passed.push_back("Secret '" + e.name + "' has rotation tracking");
    }
  }
}

// Exactly one finding per secret, and order matters: a database_url with no classification gets
// only the "no classification" warning, never the database one.
void check_classification(const std::vector<Entry>& entries, Findings& f) {
  for (const auto& e : entries) {
    if (e.classification.empty()) {
      f.warnings.push_back("Secret '" + e.name + "' has no classification");
    } else if (e.type == "database_url" && e.classification != "critical") {
      f.warnings.push_back("Database secret '" + e.name + "' should be classified as critical");
    } else if (e.type == "encryption_key" && e.classification != "critical") {
      f.issues.push_back("Encryption key '" + e.name + "' must be classified as critical");
    } else if (e.type.empty() || e.type == "unknown") {
      // No rule recognised the name: its classification is a default, not a judgement.
      f.warnings.push_back("Secret '" + e.name + "' has an unknown type: review its classification by hand");
    } else {
      f.passed.push_back("Secret '" + e.name + "' is properly classified");
    }
  }
}

// Exact match on the lower-cased service; an entry with no service is an issue under every
// framework that reaches this check.
void check_encryption(const std::vector<Entry>& entries, const std::string& framework, Findings& f) {
  static const std::vector<std::string> encrypted{"secrets_manager", "ssm_parameter_store", "vault",
                                                  "azure_key_vault", "gcp_secret_manager"};
  const std::string label = text::upper(framework);
  for (const auto& e : entries) {
    if (std::find(encrypted.begin(), encrypted.end(), e.service) != encrypted.end()) {
      f.passed.push_back("Secret '" + e.name + "' meets encryption requirements");
    } else {
      f.issues.push_back("Secret '" + e.name + "' not stored in encrypted service for " + label);
    }
  }
}

void check_access(const std::vector<Entry>& entries, Findings& f) {
  for (const auto& e : entries) {
    if (e.consumers == 0) {
      f.warnings.push_back("Secret '" + e.name + "' has no documented consumers");
    } else if (e.consumers > 5) {
      f.warnings.push_back("Secret '" + e.name + "' is used by many services (" +
                           std::to_string(e.consumers) +
                           "), consider splitting or using service-specific secrets");
    } else {
      f.passed.push_back("Secret '" + e.name + "' has appropriate access patterns");
    }
  }
}

void check_vendors(const std::vector<Entry>& entries, Findings& f) {
  for (const auto& e : entries) {
    // One finding per secret, whichever vendor matched first.
    if (!name_has(e.name, {"stripe", "twilio", "sendgrid", "github", "slack", "aws", "gcp", "azure",
                           "datadog", "pagerduty"})) {
      continue;
    }
    if (e.notes.empty()) {
      f.warnings.push_back("Third-party secret '" + e.name + "' may require vendor-specific migration steps");
    } else {
      f.passed.push_back("Third-party secret '" + e.name + "' has migration notes");
    }
  }
}

void check_framework(const std::vector<Entry>& entries, const std::string& framework, Findings& f) {
  for (const auto& e : entries) {
    // The branches are chosen by framework, so a secret is judged by at most one rule set; names
    // that match no fragment of the active framework produce no finding.
    if (framework == "hipaa" &&
        name_has(e.name, {"patient", "medical", "health", "diagnosis", "treatment"})) {
      if (e.classification != "critical") {
        f.issues.push_back("PHI-related secret '" + e.name + "' must be classified as critical for HIPAA");
      }
      if (!e.has_audit_trail)
        f.issues.push_back("PHI-related secret '" + e.name + "' requires audit trail for HIPAA");
    } else if (framework == "pci-dss" &&
               name_has(e.name, {"card", "payment", "stripe", "square", "paypal"})) {
      // A period of 90 passes and 120 is flagged; an absent period counts as 0 and is never
      // flagged.
      if (e.rotation_period_days.value_or(0) > 90) {
        f.issues.push_back("Payment secret '" + e.name + "' must be rotated every 90 days for PCI-DSS");
      }
    } else if (framework == "gdpr" && name_has(e.name, {"encryption", "cipher"})) {
      if (!e.has_frameworks)
        f.warnings.push_back("Encryption key '" + e.name + "' should be tagged for GDPR compliance");
    }
  }
}

// Looks at both `id` and `name`, lower-cased, for any of three spellings.
bool mentions_api_gateway(const Json& resource) {
  for (const char* key : {"id", "name"}) {
    const std::string value = text::lower(fields::text(resource, key, ""));
    for (const char* fragment : {"api_gateway", "api-gateway", "apigateway"}) {
      if (value.find(fragment) != std::string::npos) return true;
    }
  }
  return false;
}

// A migration plan document lists what it will build under `target_resources`; its databases,
// load balancers and API gateways stand in for the `infrastructure` section.
Json infrastructure_of(const Json& plan) {
  // A plan that already has `infrastructure`, or has no `target_resources`, is read through that
  // section as it stands.
  if (fields::member(plan, "infrastructure") || !fields::member(plan, "target_resources")) {
    return fields::map(plan, "infrastructure", "infrastructure");
  }
  Json infrastructure = Json::object();
  infrastructure["databases"] = Json::array();
  infrastructure["api_gateways"] = Json::array();
  infrastructure["load_balancers"] = Json::array();
  for (const auto& resource : fields::list(plan, "target_resources", "target_resources")) {
    if (!resource.is_object()) continue;
    const std::string kind = fields::text(resource, "service_type", "");
    if (kind == "database") infrastructure["databases"].push_back(resource);
    if (kind == "load_balancer") infrastructure["load_balancers"].push_back(resource);
    // Not exclusive with the kind tests above: a load balancer whose name mentions an api gateway
    // lands in both lists.
    if (mentions_api_gateway(resource)) infrastructure["api_gateways"].push_back(resource);
  }
  return infrastructure;
}

}  // namespace

const ComplianceRules& compliance_rules(const std::string& framework) {
  // Built once on first call; the returned reference points into this static table and stays
  // valid. Every listed framework requires encryption; only gdpr has no rotation limit.
  static const std::map<std::string, ComplianceRules> rules{
      {"soc2", {90, true, {"audit_logging", "access_control"}}},
      {"hipaa", {60, true, {"audit_logging", "access_control", "data_classification"}}},
      {"pci-dss", {90, true, {"audit_logging", "strong_cryptography"}}},
      {"iso27001", {180, true, {"access_review"}}},
      {"gdpr", {std::nullopt, true, {"data_minimization", "purpose_limitation"}}},
  };
  auto it = rules.find(framework);
  if (it == rules.end()) throw InvalidValueError("Unsupported framework: " + framework);
  return it->second;
}

// Text is trimmed, then a 10-character value is taken as a date at midnight and a space separating
// date and time becomes "T". A zone is looked for only after the "T", so the date's own hyphens
// never count as an offset.
TimePoint parse_document_time(const Json& value, const std::string& what) {
  if (!value.is_string()) throw Error(what + " is not an ISO 8601 date-time", ErrorKind::parse);
  const std::string original = value.get<std::string>();
  std::string s = text::trim(original);
  if (s.size() == 10) {
    s += "T00:00:00";
  } else if (s.size() > 10 && s[10] == ' ') {
    s[10] = 'T';
  }
  bool zoned = false;
  if (const auto t = s.find('T'); t != std::string::npos) {
    const std::string clock = s.substr(t + 1);
    if (!clock.empty() && (clock.back() == 'z' || clock.back() == 'Z')) {
      // A lowercase "z" is turned into "Z" before parsing.
      s.back() = 'Z';
      zoned = true;
    } else {
      zoned = clock.find('+') != std::string::npos || clock.find('-') != std::string::npos;
    }
  }
  // A date-time without a zone is UTC here, not local time.
  if (!zoned) s += "Z";
  try {
    return parse_iso(s);
  } catch (const Error&) {
    // The message quotes the untrimmed original text, not the normalised form.
    throw Error(what + " '" + original + "' is not an ISO 8601 date-time", ErrorKind::parse);
  }
}

SecretValidator::SecretValidator(const Clock& clock) : clock_(clock) {}

Json SecretValidator::audit(const Json& manifest, const std::optional<std::string>& framework) const {
  // Checks the framework name before reading entries, so an unsupported framework throws even when
  // the manifest also has a bad date.
  if (framework) (void)compliance_rules(*framework);
  // Read once so every age, expiry and the result timestamp use the same instant.
  const TimePoint now = clock_.now();
  const auto entries = read_entries(manifest);
  Findings f;
  check_rotation(entries, framework, now, f);
  check_classification(entries, f);
  // Runs only with a framework and only when that framework's rules demand encryption.
  if (framework && compliance_rules(*framework).encryption_required) check_encryption(entries, *framework, f);
  check_access(entries, f);
  check_vendors(entries, f);
  if (framework) check_framework(entries, *framework, f);

  const std::size_t total = f.issues.size() + f.warnings.size() + f.passed.size();
  Json summary = Json::object();
  summary["total_secrets"] = entries.size();
  summary["total_checks"] = total;
  summary["issues_found"] = f.issues.size();
  summary["warnings_found"] = f.warnings.size();
  // Percentage of passed findings: 6 passed of 8 checks gives 75.0. check_classification adds one
  // finding per secret, so total is zero only for an empty manifest, which scores 0.
  summary["compliance_score"] =
      total == 0 ? 0.0 : static_cast<double>(f.passed.size()) / static_cast<double>(total) * 100.0;

  Json out = Json::object();
  // Reported as "general" when no framework was given.
  out["framework"] = framework.value_or("general");
  out["timestamp"] = iso_utc(now);
  out["issues"] = std::move(f.issues);
  out["warnings"] = std::move(f.warnings);
  out["passed"] = std::move(f.passed);
  out["summary"] = std::move(summary);
  return out;
}

Json SecretValidator::validate_migration(const Json& manifest,
                                         const std::optional<Json>& migration_plan) const {
  const TimePoint now = clock_.now();
  const auto entries = read_entries(manifest);
  bool ready = true;
  Json issues = Json::array(), warnings = Json::array(), manual_tasks = Json::array(),
       pre_tasks = Json::array();
  for (const auto& e : entries) {
    // A missing target location blocks readiness; manual tasks and overdue rotations below never
    // do.
    if (!e.has_recommended_location) {
      issues.push_back("No target location defined for '" + e.name + "'");
      ready = false;
    }
    if (e.manual) {
      Json task = Json::object();
      task["secret"] = e.name;
      // Falls back to a generic reason when the secret has no migration notes.
      task["reason"] = e.notes.empty() ? "Manual intervention required" : e.notes;
      manual_tasks.push_back(std::move(task));
    }
    // Secrets without rotation history are skipped here. Example: a period of 180 and an age of
    // 200 days gives a warning and a rotation task; with no period the limit is 90.
    if (e.needs_rotation() && e.last_rotated) {
      const long long period = e.rotation_period_days.value_or(90);
      const long long age = days_since(*e.last_rotated, now);
      if (age > period) {
        warnings.push_back("Secret '" + e.name + "' is overdue for rotation (" + std::to_string(age) +
                           " days)");
        pre_tasks.push_back("Rotate secret '" + e.name + "'");
      }
    }
    if (e.expires_at) {
      // Already expired blocks readiness; expiring within 30 days only warns. An expiry equal to
      // now is not yet expired and falls into the warning.
      if (*e.expires_at < now) {
        issues.push_back("Secret '" + e.name + "' has expired");
        ready = false;
      } else if (*e.expires_at < now + days(30)) {
        warnings.push_back("Secret '" + e.name + "' expires soon");
      }
    }
  }
  // Plan findings are only warnings, so `ready` is decided before this point.
  if (migration_plan) {
    const Json infrastructure = infrastructure_of(*migration_plan);
    for (const auto& e : entries) {
      if (e.type == "database_url" && !fields::truthy(infrastructure, "databases")) {
        warnings.push_back("Database secret '" + e.name + "' found but no databases in migration plan");
      } else if (e.type == "api_key" && !fields::truthy(infrastructure, "api_gateways") &&
                 !fields::truthy(infrastructure, "load_balancers")) {
        warnings.push_back("API key '" + e.name + "' found but no API infrastructure in migration plan");
      }
    }
  }
  Json out = Json::object();
  out["ready"] = ready;
  out["issues"] = std::move(issues);
  out["warnings"] = std::move(warnings);
  out["manual_tasks"] = std::move(manual_tasks);
  out["pre_migration_tasks"] = std::move(pre_tasks);
  return out;
}

}  // namespace orvane::secrets
