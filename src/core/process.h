#pragma once
/// Child processes with captured output and time limits.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct ProcessOptions {
  std::optional<std::chrono::milliseconds> timeout;  ///< kill the child after this long
  std::optional<std::filesystem::path> working_dir;  ///< default: the parent's
  std::map<std::string, std::string> extra_env;      ///< added to (or replacing in) the parent's environment
  std::optional<std::string> stdin_text;             ///< written to the child's standard input, then closed
};

struct ProcessResult {
  int exit_code = -1;  ///< the child's status; 128+signal when killed by a signal; -1 when it could not start
  std::string out;     ///< captured standard output
  std::string err;     ///< captured standard error
  bool timed_out = false;  ///< killed because the time limit ran out
};

/// Runs argv[0] (looked up on PATH when it has no slash) and waits for it. A program that cannot
/// be started gives exit_code 127 and the reason in `err`; never throws for the child's sake.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

/// Full path of `name` on PATH, if any (like `which`).
std::optional<std::filesystem::path> find_executable(const std::string& name);

/// Path of the running executable (/proc/self/exe on Linux, the loader's answer on macOS).
std::optional<std::filesystem::path> current_executable();

}  // namespace orvane
