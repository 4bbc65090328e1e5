#pragma once
/// The individual diagnostic checks behind `orvane doctor`. A check never throws: every expected
/// failure becomes a result.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::doctor {

enum class CheckStatus { pass, warn, fail };

/// "pass", "warn" or "fail".
const char* to_string(CheckStatus status);

struct CheckResult {
  std::string name;  ///< shown before the message
  CheckStatus status;
  std::string message;  ///< one line
  std::string details;  ///< optional, possibly several lines
};

/// Limit for each child program a check runs.
inline constexpr std::chrono::seconds kChildTimeout{10};

/// One required component of the build; `version` empty when the component reports none.
struct Component {
  std::string name;
  bool present = true;
  std::string version;
};

/// The components this build links, with their versions as the libraries report them.
std::vector<Component> linked_components();
/// "Core dependencies" from a list of components.
CheckResult summarise_components(const std::vector<Component>& components);

CheckResult check_runtime_version();
CheckResult check_core_dependencies();
/// The entry points this build has: `orvane --help` and `orvane <group> --help` for each tool
/// group built in, run with the orvane beside the running program (else the one on PATH).
CheckResult check_cli_entry_points();
/// The same with a given orvane executable (absent: none was found).
CheckResult check_cli_entry_points(const std::optional<std::filesystem::path>& orvane);
CheckResult check_terraform();
CheckResult check_aws_cli();

/// How much of a tool this build carries.
enum class ToolPresence { absent, core_only, with_cli };

/// The tool check for `tool_name` from what the build carries of `tool_id`.
CheckResult check_tool_availability(const std::string& tool_name, const std::string& tool_id);
/// The same with the presence given (the build's own answer comes from tool_presence()).
CheckResult tool_check_result(const std::string& tool_name, const std::string& tool_id,
                              ToolPresence presence);
/// What this build carries of a tool id (lumeth, brenvale, pellory, kestrin, galdrin, umbrix, zelkora).
ToolPresence tool_presence(const std::string& tool_id);

CheckResult check_lumeth();
CheckResult check_brenvale();
CheckResult check_pellory();
CheckResult check_kestrin();
CheckResult check_galdrin();
CheckResult check_umbrix();
CheckResult check_zelkora();

CheckResult check_aws_credentials();
CheckResult check_heroku_credentials();

/// A Heroku key as shown: first 4 characters, "..." and last 4 when longer than 8, else "****".
std::string mask_heroku_key(const std::string& key);

}  // namespace orvane::doctor
