#pragma once
/// The records that describe one secret. None of them holds a secret's value: a secret is known
/// by its name, where it lives, what kind it is and who uses it.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "scanners/secret_names.h"

namespace orvane::secrets {

using scanners::SecretClassification;
using scanners::SecretType;

/// Whether the secret should be rotated.
enum class RotationRequirement { MANDATORY, RECOMMENDED, OPTIONAL, NEVER };

/// Document text of a member ("database_url", "critical", "mandatory", ...).
std::string to_string(SecretType type);
std::string to_string(SecretClassification classification);
std::string to_string(RotationRequirement requirement);

/// Converts a document text; throws InvalidValueError for any other text.
SecretType parse_secret_type(std::string_view text);
SecretClassification parse_classification(std::string_view text);
RotationRequirement parse_rotation_requirement(std::string_view text);

/// Where a secret is stored.
struct SecretLocation {
  std::string provider;  ///< "heroku", "aws", ...
  std::string service;   ///< the provider's store: "config_vars", "secrets_manager", "rds", ...
  std::string path;      ///< the secret's address within that store
  std::optional<std::string> environment;  ///< "production", "staging", "development", "unknown"
  std::optional<std::string> region;       ///< never set by discovery

  /// The document form: a map of `provider`, `service` and `path`.
  Json to_dict() const;
};

/// One secret (there is deliberately no value field).
struct SecretMetadata {
  std::string name;
  SecretType type = SecretType::UNKNOWN;
  SecretClassification classification = SecretClassification::MEDIUM;
  TimePoint discovered_at{};
  SecretLocation current_location;
  std::optional<SecretLocation> recommended_location;
  RotationRequirement rotation_requirement = RotationRequirement::RECOMMENDED;
  std::optional<int> rotation_period_days;
  std::optional<TimePoint> last_rotated;
  std::optional<TimePoint> expires_at;
  std::vector<std::string> used_by;
  std::vector<std::string> depends_on;
  bool can_rotate_during_migration = true;
  bool manual_migration_required = false;
  std::optional<std::string> migration_notes;
  std::vector<std::string> compliance_frameworks;  ///< "SOC2", "HIPAA", "PCI-DSS"
  std::vector<Json> audit_trail;                   ///< maps
  std::map<std::string, std::string> tags;
  std::optional<std::string> checksum;
  std::optional<long long> size_bytes;
  std::optional<std::string> format;

  /// True for the requirements "mandatory" and "recommended".
  bool needs_rotation() const;

  /// The secret's entry in the manifest document: `name`, `type`, `classification`, `location`,
  /// `rotation_requirement`, `used_by`, `migration_notes`, then the facts the validator judges
  /// (`recommended_location`, `manual_migration_required`, `rotation_period_days`,
  /// `last_rotated`, `expires_at`, `compliance_frameworks`, `audit_trail`), null when unknown.
  Json to_dict() const;
};

/// A planned link between two secrets (declared for planning; no operation fills it).
struct SecretDependency {
  std::string source;
  std::string target;
  std::string relationship;
  bool critical = false;
  std::optional<std::string> notes;
};

/// The outcome of checking one secret (declared for planning; no operation fills it).
struct SecretValidation {
  std::string secret_name;
  bool is_valid = true;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<std::string> suggestions;
};

/// One step of moving a secret (declared for planning; no operation fills it).
struct SecretMigrationTask {
  std::string secret_name;
  std::string action;
  SecretLocation source_location;
  std::optional<SecretLocation> target_location;
  int priority = 0;
  std::string estimated_impact;
  std::vector<std::string> manual_steps;
  bool automation_available = false;
  std::optional<std::string> rollback_plan;
};

}  // namespace orvane::secrets
