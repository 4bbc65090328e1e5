#pragma once
/// Checks of a Terraform directory that need no terraform executable: syntax with house rules,
/// and best practices.
#include <filesystem>

#include "core/json.h"

namespace orvane::codify {

/// Syntax and best-practice checks of the ".tf" files directly in a directory.
class TerraformValidator {
 public:
  /// {valid, errors[{file, error, line}], warnings[...], files_checked[...]}: each ".tf" file is
  /// parsed; a file that fails gets one error ("Syntax error: ..." with its line, or
  /// "Failed to parse: ..." without), the others get the naming, hard-coded value and
  /// deprecated syntax warnings. A missing directory gives an empty valid result. Never throws
  /// for file contents.
  Json check_syntax(const std::filesystem::path& tf_dir) const;

  /// {compliant, issues[{type, severity, message[, file]}], suggestions[{message, suggestion[, file]}]}:
  /// required files, a backend and a version constraint in provider.tf, file sizes, modules.
  Json check_best_practices(const std::filesystem::path& tf_dir) const;
};

/// The ".tf" files directly in `dir`, in directory-listing order (empty when it does not exist).
std::vector<std::filesystem::path> terraform_files(const std::filesystem::path& dir);

}  // namespace orvane::codify
