#pragma once
/// What building and testing the suite from its sources needs (`orvane doctor --dev`): the same
/// list scripts/setup-deps installs or, for what Debian does not package, asks for.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doctor/checks.h"

namespace orvane::doctor {

/// One tool of the development set: what it is for and how to get it when it is missing.
struct DevTool {
  std::string name;                   ///< shown, e.g. "moto_server"
  std::vector<std::string> programs;  ///< looked up on PATH; the first found counts
  std::string used_for;
  std::string how_to_get;
};

/// The development set, in the order `make test` meets it.
const std::vector<DevTool>& dev_tools();

/// Finds a program on PATH, or nullopt; replaceable for tests.
using ProgramFinder = std::function<std::optional<std::filesystem::path>(const std::string&)>;

/// PASS with the path found, else FAIL "Missing ({used_for})" with how to get it as details.
CheckResult check_dev_tool(const DevTool& tool, const ProgramFinder& find);

/// One result per tool of dev_tools(), found on PATH (and, for PostgreSQL, where Debian puts
/// its server programs).
std::vector<CheckResult> check_dev_tools();

}  // namespace orvane::doctor
