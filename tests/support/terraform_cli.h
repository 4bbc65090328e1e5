#pragma once
/// Runs the real terraform against the local provider mirror (no network).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/process.h"

namespace orvane::testing {

/// Root of the local provider mirror (the folder above registry.terraform.io that holds
/// hashicorp/aws), or nullopt when the machine has none.
std::optional<std::filesystem::path> terraform_provider_mirror();

/// `terraform init -backend=false` then `terraform validate` in `dir`, with a CLI configuration
/// that installs providers from `mirror` only; scratch files go to `scratch`. Returns the first
/// failing step's result, else validate's.
ProcessResult terraform_init_and_validate(const std::filesystem::path& dir,
                                          const std::filesystem::path& mirror,
                                          const std::filesystem::path& scratch);

/// `terraform fmt -check -recursive -diff` over `dir`: exit status 0 when every .tf file below
/// it is as terraform fmt would write it, else the diff in `out`.
ProcessResult terraform_fmt_check(const std::filesystem::path& dir);

/// A folder of Terraform run by the real terraform with providers from the local mirror only.
/// Scratch state (CLI configuration, plugin cache) lives in `scratch`; the state file stays in `dir`.
class TerraformWorkspace {
 public:
  TerraformWorkspace(std::filesystem::path dir, std::filesystem::path mirror, std::filesystem::path scratch);

  /// Writes `moto_override.tf`, which points the aws provider and each of its aliases declared in
  /// the folder at the emulator `endpoint`, with the keys of the environment (so a MotoAccount's
  /// account is the one reached) or, without any, test keys; call before init.
  void point_at_emulator(const std::string& endpoint);

  /// `terraform init`; without the backend for folders that are only validated.
  ProcessResult init(bool with_backend = true) const;
  /// `terraform <args> -no-color -input=false`, e.g. {"apply", "-auto-approve"} or
  /// {"plan", "-detailed-exitcode"}.
  ProcessResult run(const std::vector<std::string>& args) const;

 private:
  std::filesystem::path dir_, scratch_;
  std::vector<std::pair<std::string, std::string>> env_;
};

}  // namespace orvane::testing
