#pragma once
/// The Terraform validator's results as findings, shared by every command that checks a
/// Terraform directory.
#include <filesystem>
#include <vector>

#include "core/json.h"
#include "progress/findings.h"

namespace orvane::terraform {

/// Findings of check_syntax() and check_best_practices() results of `directory`: each syntax
/// error (rule "terraform.syntax-error", high, with file and line), each rule warning (low,
/// rule from its text), each best-practice issue (its own severity, "warning" read as low; rule
/// from its type; a missing file is located in `directory`).
std::vector<progress::Finding> validation_findings(const std::filesystem::path& directory, const Json& syntax,
                                                   const Json& practices);

}  // namespace orvane::terraform
