/*
 * Each doctor check returns a CheckResult of name, pass, warn or fail status, a one-line message
 * and details text. Checks of outside programs first look the program up on the search path, then
 * run it through run_child with kChildTimeout, and turn a timeout or non-zero exit into a warning
 * or failure rather than an exception. Component and entry-point checks inspect this build: the
 * linked library versions, and whether orvane and each CLI tool group answer --help. The
 * credentials checks call AWS STS, and read HEROKU_API_KEY or ask the heroku CLI.
 */
#include "doctor/checks.h"

#include <CLI/Version.hpp>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "aws/client.h"
#include "aws/sts.h"
#include "core/error.h"
#include "core/libcrypto.h"
#include "core/process.h"
#include "core/text.h"
#include "core/version.h"
#include "net/curl_library.h"

#ifndef ORVANE_YAML_CPP_VERSION
// An empty version when the build defines none, which summarise_components shows as "unknown".
#define ORVANE_YAML_CPP_VERSION ""
#endif

namespace orvane::doctor {
namespace {

// The oldest language level the suite is written against.
constexpr long kMinimumCxx = 202002L;

// Every child program gets the same timeout, so one that hangs cannot stall the whole report.
ProcessResult run_child(const std::vector<std::string>& argv) {
  ProcessOptions options;
  options.timeout = kChildTimeout;
  return run_process(argv, options);
}

// Looked up before running, so a program's own status 127 is not mistaken for its absence.
bool installed(const std::string& program) { return find_executable(program).has_value(); }

// The text up to the first newline, trimmed; the whole text when it has no newline.
std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return text::trim(line);
}

std::string compiler() {
#if defined(__clang__)
  return "Clang " __clang_version__;
#elif defined(__GNUC__)
  return "GCC " __VERSION__;
#else
  return "unknown compiler";
#endif
}

// Takes the year's last two digits: 202002 / 100 is 2020, and 2020 % 100 is 20, giving "C++20".
std::string cxx_level() { return "C++" + std::to_string(__cplusplus / 100 % 100); }

}  // namespace

const char* to_string(CheckStatus status) {
  switch (status) {
    case CheckStatus::pass:
      return "pass";
    case CheckStatus::warn:
      return "warn";
    case CheckStatus::fail:
      return "fail";
  }
  // Reached only by a value outside the three enumerators, which is reported as a failure.
  return "fail";
}

CheckResult check_runtime_version() {
  CheckResult result{"C++ runtime", CheckStatus::pass, cxx_level() + " (" + compiler() + ")", ""};
  auto exe = current_executable();
  result.details = exe ? exe->string() : "unknown executable path";
  // __cplusplus is fixed at compile time, so this reports the level the running binary was built
  // with.
  if (__cplusplus < kMinimumCxx) {
    result.status = CheckStatus::fail;
    result.message += " (requires C++20 or newer)";
  }
  return result;
}

// Only libcurl and OpenSSL can be reported absent; the other components are listed as always
// present.
std::vector<Component> linked_components() {
  const std::optional<std::string> curl = net::curl_version();
  return {
      {"CLI11", true, CLI11_VERSION},
      {"orvane-term", true, kVersion},
      {"yaml-cpp", true, ORVANE_YAML_CPP_VERSION},
      {"libcurl", curl.has_value(), curl.value_or("")},
      {"nlohmann-json", true,
       std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." + std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
           std::to_string(NLOHMANN_JSON_VERSION_PATCH)},
      {"OpenSSL", libcrypto_library().available(),
       libcrypto_library().available() ? libcrypto().OpenSSL_version(OPENSSL_VERSION) : ""},
      {"orvane-aws", true, kVersion},
  };
}

// With libcurl absent, for example, the result is a failure "Missing: libcurl" whose details name
// the installed components; with none missing, the details list each component as name==version.
CheckResult summarise_components(const std::vector<Component>& components) {
  std::vector<std::string> missing, installed, lines;
  for (const Component& c : components) {
    if (c.present) {
      installed.push_back(c.name);
      lines.push_back(c.name + "==" + (c.version.empty() ? "unknown" : c.version));
    } else {
      missing.push_back(c.name);
    }
  }
  if (missing.empty())
    return {"Core dependencies", CheckStatus::pass, "All dependencies resolved", text::join(lines, "\n")};
  return {"Core dependencies", CheckStatus::fail, "Missing: " + text::join(missing, ", "),
          installed.empty() ? "" : "Installed: " + text::join(installed, ", ")};
}

CheckResult check_core_dependencies() { return summarise_components(linked_components()); }

// The suite's executable: beside the running program (the build tree, or an install prefix where
// orvane-doctor sits next to orvane), else the one on the search path.
std::optional<std::filesystem::path> suite_executable() {
  // A running binary named orvane is the suite itself; otherwise a sibling named orvane in the
  // same directory is tried before the search path.
  if (auto self = current_executable()) {
    if (self->filename() == "orvane") return self;
    std::filesystem::path sibling = self->parent_path() / "orvane";
    std::error_code ec;
    if (std::filesystem::exists(sibling, ec)) return sibling;
  }
  return find_executable("orvane");
}

// The entry points this build has: the suite itself and each tool group built into it.
std::vector<std::vector<std::string>> built_entry_points(const std::vector<ToolAvailability>& tools) {
  // The empty word list stands for the bare suite; only groups with a CLI and a non-empty name are
  // added.
  std::vector<std::vector<std::string>> commands = {{}};
  for (const ToolAvailability& tool : tools)
    if (tool.presence == ToolPresence::with_cli && !tool.group.empty()) commands.push_back({tool.group});
  return commands;
}

CheckResult check_cli_entry_points(const std::vector<ToolAvailability>& tools) {
  return check_cli_entry_points(suite_executable(), tools);
}

// Runs "orvane [group] --help" for each entry point and counts it as available only on exit code 0
// without a timeout.
CheckResult check_cli_entry_points(const std::optional<std::filesystem::path>& orvane,
                                   const std::vector<ToolAvailability>& tools) {
  const char* name = "CLI entry points";
  if (!orvane)
    return {name, CheckStatus::fail, "No commands available",
            "Install the suite so that orvane is on PATH (for example: cmake --install build)"};
  std::vector<std::string> available, missing;
  for (const auto& words : built_entry_points(tools)) {
    std::vector<std::string> argv{orvane->string()};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.push_back("--help");
    ProcessResult result = run_child(argv);
    std::string label = words.empty() ? "orvane" : "orvane " + words.front();
    (result.exit_code == 0 && !result.timed_out ? available : missing).push_back(label);
  }
  std::vector<std::string> lines;
  for (const std::string& command : available) lines.push_back("✓ " + command);
  // No entry point ran at all, so the executable itself is taken to be broken.
  if (available.empty())
    return {name, CheckStatus::fail, "No commands available",
            orvane->string() + " does not run; reinstall the suite (for example: cmake --install build)"};
  if (missing.empty()) return {name, CheckStatus::pass, "All commands configured", text::join(lines, "\n")};
  return {name, CheckStatus::warn, "Missing: " + text::join(missing, ", "), text::join(lines, "\n")};
}

CheckResult check_terraform() {
  if (!installed("terraform"))
    return {
        "Terraform", CheckStatus::warn, "Not installed",
        "Install Terraform from https://developer.hashicorp.com/terraform/install for full functionality"};
  ProcessResult result = run_child({"terraform", "version"});
  if (result.timed_out) return {"Terraform", CheckStatus::warn, "Timeout checking version", ""};
  if (result.exit_code != 0)
    return {"Terraform", CheckStatus::warn, "Terraform not working correctly", text::trim(result.err)};
  const std::string line = first_line(result.out);
  std::string rest = text::replace_all(line, "Terraform v", "");
  std::string version = rest.substr(0, rest.find(' '));
  // "Terraform v1.5.7 on linux_amd64" leaves "1.5.7 on linux_amd64", so the version is "1.5.7" and
  // the major "1" passes; a major of "0" warns, and a major that is not all digits passes without
  // a version.
  std::string major = version.substr(0, version.find('.'));
  if (version.empty() || major.empty() || major.find_first_not_of("0123456789") != std::string::npos)
    return {"Terraform", CheckStatus::pass, "Terraform installed", line};
  // Compared as digits: a major version past the range of any integer type is still 1 or more.
  if (major.find_first_not_of('0') != std::string::npos)
    return {"Terraform", CheckStatus::pass, "Terraform " + version, line};
  return {"Terraform", CheckStatus::warn, "Terraform " + version + " (recommend 1.0+)",
          "Some features may not work with older versions"};
}

CheckResult check_aws_cli() {
  if (!installed("aws"))
    return {"AWS CLI", CheckStatus::warn, "Not installed (optional)",
            "Some AWS operations may require AWS CLI"};
  ProcessResult result = run_child({"aws", "--version"});
  if (result.timed_out) return {"AWS CLI", CheckStatus::warn, "Timeout checking version (optional)", ""};
  if (result.exit_code != 0)
    return {"AWS CLI", CheckStatus::warn, "Not working correctly (optional)", text::trim(result.err)};
  // Older AWS CLI releases print their version on standard error.
  std::string output = text::trim(result.out);
  if (output.empty()) output = text::trim(result.err);
  if (output.empty()) return {"AWS CLI", CheckStatus::pass, "Installed (version not reported)", ""};
  // The message is the output up to its first space or newline, and the details hold the whole
  // trimmed output.
  return {"AWS CLI", CheckStatus::pass, output.substr(0, output.find_first_of(" \n")), output};
}

// absent breaks out of the switch and falls through to the failure result below it.
CheckResult tool_check_result(const std::string& tool_name, const std::string& tool_id,
                              ToolPresence presence) {
  switch (presence) {
    case ToolPresence::with_cli:
      return {tool_name, CheckStatus::pass, "Available", "Module: " + tool_id + ", CLI: Yes"};
    case ToolPresence::core_only:
      return {tool_name, CheckStatus::pass, "Available (no CLI)", "Module: " + tool_id + ", CLI: No"};
    case ToolPresence::absent:
      break;
  }
  return {tool_name, CheckStatus::fail, "Not available", "Module " + tool_id + " is not part of this build"};
}

CheckResult check_tool_availability(const std::string& tool_name, const std::string& tool_id,
                                    const std::vector<ToolAvailability>& tools) {
  // The first tool with a matching id decides; a tool not in the list is reported as absent.
  for (const ToolAvailability& tool : tools)
    if (tool.id == tool_id) return tool_check_result(tool_name, tool_id, tool.presence);
  return tool_check_result(tool_name, tool_id, ToolPresence::absent);
}

// ServiceError is caught first, so it is reported as invalid credentials before the broader Error
// and std::exception handlers can see it.
CheckResult check_aws_credentials() {
  const char* name = "AWS credentials";
  try {
    aws::ClientConfig config;
    config.timeout = kChildTimeout;
    aws::StsClient sts(aws::make_session(config));
    aws::CallerIdentity identity = sts.get_caller_identity();
    return {name, CheckStatus::pass, "Account " + (identity.account.empty() ? "unknown" : identity.account),
            "Identity: " + (identity.arn.empty() ? "unknown" : identity.arn)};
  } catch (const ServiceError& e) {
    return {name, CheckStatus::fail, "Invalid credentials", e.what()};
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::no_credentials)
      return {name, CheckStatus::fail, "No credentials configured",
              "Set AWS_ACCESS_KEY_ID/AWS_SECRET_ACCESS_KEY or configure AWS CLI"};
    // An unreachable endpoint says nothing about the keys; it is its own failure.
    return {name, CheckStatus::fail, "Could not reach AWS", e.what()};
  } catch (const std::exception& e) {
    return {name, CheckStatus::fail, "Could not reach AWS", e.what()};
  }
}

// A key longer than eight characters shows its first and last four around "...", so a 20-character
// key shows 8 of them; shorter keys show nothing.
std::string mask_heroku_key(const std::string& key) {
  if (key.size() > 8) return key.substr(0, 4) + "..." + key.substr(key.size() - 4);
  return "****";
}

CheckResult check_heroku_credentials() {
  const char* name = "Heroku credentials";
  const char* key = std::getenv("HEROKU_API_KEY");
  // An empty variable counts as unset, and the check falls back to the heroku CLI's login state.
  if (key != nullptr && *key != '\0')
    return {name, CheckStatus::pass, "API key configured", "HEROKU_API_KEY: " + mask_heroku_key(key)};
  if (!installed("heroku"))
    return {name, CheckStatus::fail, "Not configured", "Set HEROKU_API_KEY environment variable"};
  ProcessResult result = run_child({"heroku", "auth:whoami"});
  if (result.timed_out) return {name, CheckStatus::warn, "Timeout checking credentials", ""};
  if (result.exit_code != 0)
    return {name, CheckStatus::fail, "Not configured", "Set HEROKU_API_KEY or run 'heroku login'"};
  return {name, CheckStatus::pass, "Logged in via CLI", "User: " + text::trim(result.out)};
}

}  // namespace orvane::doctor
