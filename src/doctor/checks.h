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
CheckResult check_terraform();
CheckResult check_aws_cli();

/// How much of a tool this build carries.
enum class ToolPresence { absent, core_only, with_cli };

/// One tool as this build carries it. The suite's tool table supplies these, in the order the
/// doctor checks them.
struct ToolAvailability {
  std::string name;  ///< shown as the check's name, e.g. "Lumeth"
  std::string id;    ///< lumeth, brenvale, pellory, kestrin, galdrin, umbrix or zelkora
  ToolPresence presence = ToolPresence::absent;
  std::string group;  ///< its command group, e.g. "verify"
};

/// The entry points this build has: `orvane --help` and `orvane <group> --help` for each tool
/// group built in, run with the orvane beside the running program (else the one on PATH).
CheckResult check_cli_entry_points(const std::vector<ToolAvailability>& tools = {});
/// The same with a given orvane executable (absent: none was found).
CheckResult check_cli_entry_points(const std::optional<std::filesystem::path>& orvane,
                                   const std::vector<ToolAvailability>& tools = {});

/// The tool check for `tool_name`, looking `tool_id` up in `tools`; an id not there is absent.
CheckResult check_tool_availability(const std::string& tool_name, const std::string& tool_id,
                                    const std::vector<ToolAvailability>& tools);
/// The same with the presence given.
CheckResult tool_check_result(const std::string& tool_name, const std::string& tool_id,
                              ToolPresence presence);

CheckResult check_aws_credentials();
CheckResult check_heroku_credentials();

/// A Heroku key as shown: first 4 characters, "..." and last 4 when longer than 8, else "****".
std::string mask_heroku_key(const std::string& key);

}  // namespace orvane::doctor
