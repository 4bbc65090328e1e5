#pragma once
/// The secret inventory and the manifest document that `secrets scan` writes.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "secrets/models/secret.h"

namespace orvane::secrets {

/// The whole inventory with its statistics. Invariant: `total_secrets` equals the number of
/// entries in `secrets`, and `statistics` describes exactly those entries once one was added.
class SecretManifest {
 public:
  /// A fresh manifest generated at `generated_at` (UTC).
  explicit SecretManifest(TimePoint generated_at = orvane::now());

  std::string version = "1.0";
  TimePoint generated_at;
  std::string generated_by = "Umbrix";
  std::string environment = "unknown";
  std::string source_provider;
  std::optional<std::string> target_provider;
  std::vector<SecretMetadata> secrets;  ///< in order of addition
  int total_secrets = 0;
  std::vector<SecretDependency> dependencies;
  Json dependency_graph = Json::object();  ///< name -> list of names
  Json statistics = Json::object();
  Json compliance_summary = Json::object();
  std::vector<SecretMigrationTask> migration_tasks;
  std::vector<std::string> warnings;
  std::vector<std::string> recommendations;
  Json scan_metadata = Json::object();

  /// Appends the secret, updates `total_secrets` and rebuilds `statistics` over all secrets.
  /// Later changes to an added secret reach the statistics only with the next addition.
  void add_secret(SecretMetadata secret);

  /// The secrets classified critical, in manifest order.
  std::vector<const SecretMetadata*> get_critical_secrets() const;
  /// The secrets whose rotation requirement is mandatory or recommended.
  std::vector<const SecretMetadata*> get_rotation_required() const;
  /// The secrets that need manual migration.
  std::vector<const SecretMetadata*> get_manual_migration_required() const;

  /// Map of `ready`, `issues`, `warnings`, `manual_tasks_required` judged at `now` (UTC).
  Json validate_migration_readiness(TimePoint now = orvane::now()) const;

  /// The manifest document's content, keys in document order.
  Json to_dict() const;

 private:
  void update_statistics();
};

}  // namespace orvane::secrets
