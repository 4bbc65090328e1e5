#pragma once
/// Checks of a Terraform directory that need no terraform executable: syntax with house rules,
/// best practices, the risks of a saved plan and the health of a state file.
#include <filesystem>
#include <vector>

#include "core/json.h"

namespace orvane::terraform {

/// Validator of the ".tf" files directly in a directory and of Terraform's JSON documents.
/// Every operation returns its findings in a result document and prints nothing.
class TerraformValidator {
 public:
  /// {valid, errors[{file, error[, line]}], warnings[...], files_checked[...]}: each ".tf" file
  /// is parsed as HCL; a file that fails gets one error ("Syntax error: ..." with the line of
  /// the error, or "Failed to parse: ..." without a line for unreadable or non-UTF-8 text), the
  /// others get the naming, hard-coded value and deprecated syntax warnings. A missing
  /// directory gives an empty valid result. Throws Error naming the file only for a file nested
  /// too deeply to check ("'<file>': nesting deeper than 256").
  Json check_syntax(const std::filesystem::path& tf_dir) const;

  /// {compliant, issues[{type, severity, message[, file]}], suggestions[{message, suggestion[, file]}]}:
  /// required files, a backend and a version constraint in provider.tf, file sizes, modules.
  /// Throws Error when a file that exists cannot be read.
  Json check_best_practices(const std::filesystem::path& tf_dir) const;

  /// {summary{create, update, delete, replace}, risks[{type, resource, severity, message}],
  /// cost_impact{}, resources[{address, type, name, actions, provider}]} of a plan written by
  /// `terraform show -json` for a saved plan. Throws Error naming the file when it is missing,
  /// not JSON, or an entry with a change lacks address, type, name or provider_name.
  Json analyze_plan(const std::filesystem::path& plan_json_path) const;

  /// {valid, issues[...], stats{version, terraform_version, serial, lineage, resources_count}} of
  /// "terraform.tfstate" in `tf_dir` (else in its ".terraform" folder); without one, valid is
  /// false with the issue "No state file found". Throws Error naming the file when it is not a
  /// JSON object.
  Json validate_state(const std::filesystem::path& tf_dir) const;
};

/// The ".tf" files directly in `dir`, in directory-listing order (empty when it does not exist).
std::vector<std::filesystem::path> terraform_files(const std::filesystem::path& dir);

}  // namespace orvane::terraform
