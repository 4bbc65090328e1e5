#pragma once
/// The import script and state-migration guide that go with a codified Terraform directory.
#include <filesystem>
#include <ostream>
#include <string>

#include "codify/codification.h"
#include "core/json.h"

namespace orvane::codify {

/// Writes `import.sh` and `migration_plan.md` from resource records. The script imports exactly
/// the blocks of the generated configuration (the same list as imports.tf), so each import lands
/// in its block.
class StateGenerator {
 public:
  explicit StateGenerator(CodifyOptions options = {}) : options_(options) {}

  /// Import script text: one `terraform import ADDRESS 'ID'` per generated block (ids as single
  /// shell-quoted words), counting successes and failures. Throws UsageError for a record
  /// without `id`.
  std::string import_script(const Json& resources) const;
  /// Migration guide text: per type a table of the first 10 records, the ids that became
  /// variables, then the fixed steps.
  std::string migration_plan(const Json& resources) const;

  /// Writes the script whole with mode 0755 and prints "✅ Generated import script: {file}".
  void generate_import_script(const Json& resources, const std::filesystem::path& output_file,
                              std::ostream& out) const;
  /// Writes the guide whole and prints "📋 Generated migration plan: {file}".
  void generate_state_migration_plan(const Json& resources, const std::filesystem::path& output_file,
                                     std::ostream& out) const;

 private:
  CodifyOptions options_;
};

/// Writes what goes beside the Terraform files of a codified directory: `import.sh` and
/// `migration_plan.md` (each announcing itself on `out`) and `coverage.json`.
void write_companion_files(const Json& scan_document, const std::filesystem::path& output_dir,
                           std::ostream& out, const CodifyOptions& options = {});

}  // namespace orvane::codify
