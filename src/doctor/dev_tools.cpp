/*
 * Lists what building and testing the suite from source needs and checks each tool by looking up
 * its programs. dev_tools builds the list once as a function-local static, so every caller gets
 * the same vector. check_dev_tools walks that vector in order and passes each entry to
 * check_dev_tool, together with a finder that also searches PostgreSQL's per-version folders, so
 * there is one result per tool.
 */
#include "doctor/dev_tools.h"

#include "core/process.h"

namespace orvane::doctor {

const std::vector<DevTool>& dev_tools() {
  // Each entry holds the shown name, the programs to try in order, what the tool is needed for
  // (used in the FAIL message) and the install hint that becomes the details. The static is
  // initialised only on the first call.
  static const std::vector<DevTool> tools = {
      {"C++ compiler", {"g++", "c++"}, "building", "apt-get install build-essential"},
      {"cmake", {"cmake"}, "building", "apt-get install cmake"},
      {"ninja", {"ninja"}, "building", "apt-get install ninja-build"},
      {"npm", {"npm"}, "fetching the pinned grammar sources", "apt-get install npm"},
      {"clang-format", {"clang-format"}, "the format check of make test", "apt-get install clang-format"},
      {"PostgreSQL server", {"initdb"}, "the data tests", "apt-get install postgresql"},
      {"MariaDB server", {"mariadbd"}, "the database scanner tests", "apt-get install mariadb-server"},
      {"chromium", {"chromium"}, "the browser tests of the HTML outputs", "apt-get install chromium"},
      {"moto_server",
       {"moto_server"},
       "the AWS tests",
       "pip install 'moto[server]' (Python 3.9+; Debian does not package it)"},
      {"terraform",
       {"terraform"},
       "checking the generated Terraform",
       "install Terraform 1.x from https://developer.hashicorp.com/terraform/install (Debian does not "
       "package "
       "it)"},
  };
  return tools;
}

CheckResult check_dev_tool(const DevTool& tool, const ProgramFinder& find) {
  // The first program the finder locates wins. For the compiler, g++ is reported even when c++
  // also exists, and c++ is tried only when g++ is not found.
  for (const std::string& program : tool.programs)
    if (const auto path = find(program)) return {tool.name, CheckStatus::pass, path->string(), ""};
  return {tool.name, CheckStatus::fail, "Missing (" + tool.used_for + ")", tool.how_to_get};
}

std::vector<CheckResult> check_dev_tools() {
  // Debian keeps PostgreSQL's server programs off PATH, one folder per major version.
  const ProgramFinder find = [](const std::string& program) -> std::optional<std::filesystem::path> {
    if (auto found = find_executable(program)) return found;
    // With the error_code overloads, a missing /usr/lib/postgresql ends the loop at once instead
    // of throwing, so the finder still returns nullopt.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const auto candidate = entry.path() / "bin" / program;
      if (std::filesystem::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
  };
  std::vector<CheckResult> results;
  for (const DevTool& tool : dev_tools()) results.push_back(check_dev_tool(tool, find));
  return results;
}

}  // namespace orvane::doctor
