#pragma once
/// The `codify` command group: scan, generate, validate and info.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace orvane::codify {

/// Options of `codify scan`.
struct ScanOptions {
  std::string provider = "aws";
  std::string region;  ///< empty: resolved as the aws CLI does
  std::string output = "scan.json";
  bool quiet = false;
};

/// Options of `codify generate`.
struct GenerateOptions {
  std::string input_file;
  std::string format = "terraform";
  std::string output_dir = "./infrastructure";
  bool include_defaults = false;  ///< also codify what AWS made for itself
  bool quiet = false;
};

/// Options of `codify validate`.
struct ValidateOptions {
  std::string code_dir;
  std::optional<std::string> fail_on;      ///< gate: exit 2 at or above this severity
  std::string format = "text";             ///< text, json or sarif
  std::optional<std::string> output;       ///< where json/sarif results go ("-" or absent: stdout)
  std::optional<std::string> ignore_file;  ///< suppressions (default .orvaneignore)
  bool quiet = false;
};

/// Scans AWS into a codify scan document. Reports through a progress emitter; on failure emits
/// the error event and throws CommandExit(1).
void run_scan(const ScanOptions& options);
/// Writes infrastructure code for a scan document or verification report; CommandExit(1) on failure.
void run_generate(const GenerateOptions& options);
/// Checks the Terraform files of a directory; syntax errors are reported, not fatal.
void run_validate(const ValidateOptions& options);
/// Prints the tool's description.
void run_info();

/// Adds the `codify` group and its commands to `parent` and returns the group.
CLI::App* register_commands(CLI::App& parent);

}  // namespace orvane::codify
