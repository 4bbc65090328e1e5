#pragma once
/// The plain-line `codify` command group (scan, analyze, generate, validate, info), built on the
/// codify components and registered in place of the progress-event group when the build asks for it.
#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvane::codify {

/// Options of `codify scan`.
struct CodifyScanOptions {
  std::string provider;
  std::string region;  ///< empty: for AWS resolved as the aws CLI does
  std::string profile;
  std::string output = "scan.json";
  std::vector<std::string> resource_types;
  std::vector<std::string> tags;
  bool sync = false;
  bool verbose = false;
};

/// Options of `codify analyze`.
struct CodifyAnalyzeOptions {
  std::string scan_file;
  std::string output = "analysis.json";
  std::string format = "json";
  bool sync = false;
  bool verbose = false;
};

/// Options of `codify generate`.
struct CodifyGenerateOptions {
  std::string scan_file;
  std::string format = "terraform";
  std::string output = "./infrastructure";
  bool module_structure = false;
  bool dry_run = false;
  bool verbose = false;
};

/// Options of `codify validate`.
struct CodifyValidateOptions {
  std::string infrastructure_dir;
  bool auto_approve = false;
  bool verbose = false;
};

/// Options of `codify info`.
struct CodifyInfoOptions {
  bool check_tools = false;
  bool version = false;
};

/// Each engine prints its lines to `out` and its failure line to `err`, then throws
/// CommandExit(1) when the command aborts.
void run_codify_scan(const CodifyScanOptions& options, std::ostream& out, std::ostream& err);
void run_codify_analyze(const CodifyAnalyzeOptions& options, std::ostream& out, std::ostream& err);
void run_codify_generate(const CodifyGenerateOptions& options, std::ostream& out, std::ostream& err);
/// Reads the plan question's answer from `in`.
void run_codify_validate(const CodifyValidateOptions& options, std::ostream& out, std::ostream& err,
                         std::istream& in);
void run_codify_info(const CodifyInfoOptions& options, std::ostream& out);

/// `tag_filters` from --tags texts: split at the first "=", later keys win, texts without "=" skipped.
std::vector<std::pair<std::string, std::string>> parse_tag_filters(const std::vector<std::string>& tags);

/// Pushes a result file to the dashboard; prints its own lines and never throws.
bool sync_scan_result(const std::string& scan_file, const std::string& tool, const std::string& provider,
                      std::ostream& out);

/// Adds the `codify` group and its commands to `parent` and returns the group.
CLI::App* register_alt_commands(CLI::App& parent);

}  // namespace orvane::codify
