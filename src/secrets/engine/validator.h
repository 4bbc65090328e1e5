#pragma once
/// Judges a manifest document: a security and compliance audit, and migration readiness.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"

namespace orvane::secrets {

/// The fixed rules of one compliance framework.
struct ComplianceRules {
  std::optional<int> rotation_days;  ///< none for gdpr
  bool encryption_required = true;
  std::vector<std::string> flags;  ///< recorded, not acted on
};

/// Rules of "soc2", "hipaa", "pci-dss", "iso27001" or "gdpr"; throws InvalidValueError otherwise.
const ComplianceRules& compliance_rules(const std::string& framework);

/// Reads a date-time of a document: ISO 8601 text (a trailing "Z" or an offset converts to UTC,
/// no zone is taken as UTC). Throws Error (kind parse) naming `what` for any other value.
TimePoint parse_document_time(const Json& value, const std::string& what);

/// Works on the manifest document as read from disk and reads every key with a default, so
/// hand-completed manifests and other producers' manifests are accepted. Every finding is a
/// sentence in one of the result lists.
class SecretValidator {
 public:
  explicit SecretValidator(const Clock& clock = system_clock());

  /// The audit result map (`framework`, `timestamp`, `issues`, `warnings`, `passed`, `summary`).
  /// `framework` is absent or one of the five framework names. Throws for a date-time that is
  /// not ISO 8601 or a secret entry that is not a map.
  Json audit(const Json& manifest, const std::optional<std::string>& framework = std::nullopt) const;

  /// The readiness result map (`ready`, `issues`, `warnings`, `manual_tasks`,
  /// `pre_migration_tasks`). A plan's `infrastructure` section is checked for databases and
  /// API infrastructure; a migration plan document without one is judged by its
  /// `target_resources`. Plan findings never change `ready`.
  Json validate_migration(const Json& manifest,
                          const std::optional<Json>& migration_plan = std::nullopt) const;

 private:
  const Clock& clock_;
};

}  // namespace orvane::secrets
