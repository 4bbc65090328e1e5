#pragma once
/// The import script and state-migration guide that go with a codified Terraform directory.
#include <filesystem>
#include <ostream>
#include <string>

#include "core/json.h"

namespace orvane::codify {

/// Writes `import.sh` and `migration_plan.md` from resource records. Addresses use the labels of
/// the generated configuration (assign_labels), so each import lands in its block.
class StateGenerator {
 public:
  /// Import script text: one `terraform import ADDRESS 'ID'` per importable record (ids as single
  /// shell-quoted words), counting successes and failures. Throws UsageError for a record
  /// without `id`.
  std::string import_script(const Json& resources) const;
  /// Migration guide text: per type a table of the first 10 records, then the fixed steps.
  std::string migration_plan(const Json& resources) const;

  /// Writes the script whole with mode 0755 and prints "✅ Generated import script: {file}".
  void generate_import_script(const Json& resources, const std::filesystem::path& output_file,
                              std::ostream& out) const;
  /// Writes the guide whole and prints "📋 Generated migration plan: {file}".
  void generate_state_migration_plan(const Json& resources, const std::filesystem::path& output_file,
                                     std::ostream& out) const;
};

}  // namespace orvane::codify
