#pragma once
/// The fixed remediation scripts for the common SOC 2 gaps.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvane::comply {

/// One remediation script: the event announcing it, its file name and its text.
struct RemediationScript {
  std::string message;
  std::string file_name;
  std::string content;
};

/// enable_mfa.py, update_password_policy.sh, enable_guardduty.py and create_alarms.py, in order.
const std::vector<RemediationScript>& remediation_scripts();

/// run_all_remediations.sh, which runs `scripts` in order.
std::string master_script(const std::vector<RemediationScript>& scripts);

/// Writes the four scripts and the master script into `directory` (created with its parents),
/// each with permissions 0755; `before_each` gets each script's message before it is written.
/// Returns the four script names. Throws Error naming the file on write failure.
std::vector<std::string> write_remediation_scripts(
    const std::filesystem::path& directory, const std::function<void(const std::string&)>& before_each);

}  // namespace orvane::comply
