#pragma once
/// Terraform configuration for scanned resources: provider, variables, resources, outputs, a
/// variables template and the import blocks that bring the resources under Terraform.
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "codify/codification.h"
#include "core/json.h"

namespace orvane::codify {

/// Turns a codify scan document into the Terraform files of a codified directory, written from
/// what the scan recorded so that importing everything plans no change.
class TerraformGenerator {
 public:
  /// `provider` selects the provider, variables and template texts ("aws", "gcp"; any other
  /// gives an empty provider.tf and the gcp variables). Resource blocks are AWS whatever it is.
  explicit TerraformGenerator(std::string provider = "aws", CodifyOptions options = {});

  /// Writes provider.tf, variables.tf, main.tf, outputs.tf, terraform.tfvars.template and
  /// imports.tf into `output_dir` (created with missing parents), each file replaced whole, prints
  /// "✅ Generated Terraform configuration in {output_dir}/" to `out` and returns the bare file
  /// names in write order. Every text is built before the first file is written, so a bad
  /// document (not an object, `resources` not a list, a record without `id`) throws UsageError
  /// and writes nothing; an unwritable directory throws Error naming the path.
  std::vector<std::string> generate(const Json& scan_document, const std::filesystem::path& output_dir,
                                    std::ostream& out);

  /// The file texts by name, in write order, without touching the disk.
  std::vector<std::pair<std::string, std::string>> render(const Json& scan_document) const;

  /// The coverage report of `scan_document` (coverage.json): types scanned, blocks generated per
  /// type, and what was skipped with the reason.
  static Json coverage(const Json& scan_document, const CodifyOptions& options = {});

  /// Label rule for names and ids (see sanitize_resource_name).
  static std::string _sanitize_resource_name(std::string_view name);
  /// Value of an attribute pointing at another resource: "" for an empty id, else the quoted id
  /// followed by "  # TODO: Replace with {resource_type}.name.id reference".
  static std::string _get_resource_reference(std::string_view resource_id, std::string_view resource_type);

 private:
  std::string provider_;
  CodifyOptions options_;
};

}  // namespace orvane::codify
