#pragma once
/// Runs the real terraform against the local provider mirror (no network).
#include <filesystem>
#include <optional>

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

}  // namespace orvane::testing
