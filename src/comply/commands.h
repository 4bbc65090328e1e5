#pragma once
/// The `comply` command group (Kestrin): scan, export, quickscan, analyze, remediate.
#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace orvane::comply {

/// `comply scan`: collects evidence into the bucket and optionally writes the summary.
struct ScanOptions {
  std::string provider = "aws";    ///< aws, gcp, azure
  std::string framework = "soc2";  ///< soc2, iso27001, hipaa, gdpr, pci-dss
  std::string bucket;
  std::optional<std::string> controls;  ///< comma-separated control identifiers
  std::string environment = "production";
  std::optional<std::string> output;  ///< directory for the evidence summary
  std::string timeout{};              ///< seconds for the whole scan; "": ORVANE_TIMEOUT or the default
  std::string connect_timeout{};      ///< seconds per connection; "": ORVANE_CONNECT_TIMEOUT or the default
  bool quiet = false;
};

/// `comply export`: packages the stored evidence as a ZIP archive, a JSON index or HTML.
struct ExportOptions {
  std::string bucket;
  std::optional<std::string> control;
  std::optional<std::string> start_date;  ///< YYYY-MM-DD
  std::optional<std::string> end_date;    ///< YYYY-MM-DD
  std::string output;
  std::string format = "zip";  ///< json, html, zip
  bool quiet = false;
};

/// `comply quickscan`: scores four critical controls against the account.
struct QuickScanOptions {
  std::vector<std::string> regions;        ///< regions of the regional checks (default: the session's)
  std::optional<double> fail_under;        ///< gate: exit 2 when the score is below this percentage
  std::string format = "text";             ///< text or json
  std::optional<std::string> output;       ///< where the json results go ("-" or absent: stdout)
  std::optional<std::string> ignore_file;  ///< suppressions (default .orvaneignore)
  bool quiet = false;
};

/// `comply analyze`: coverage of an evidence summary.
struct AnalyzeOptions {
  std::string scan_results;
  std::string format = "text";        ///< text or json
  std::optional<std::string> output;  ///< where the json results go ("-" or absent: stdout)
  bool quiet = false;
};

/// `comply remediate`: writes the remediation scripts.
struct RemediateOptions {
  std::string scan_results;
  std::string output;
  bool quiet = false;
};

/// Each command reports through its own emitter and prints its closing display to `out`. On
/// failure it reports one error event, finishes the emitter unsuccessfully and throws
/// CommandExit(1).
void run_scan(const ScanOptions& options, std::ostream& out);
void run_export(const ExportOptions& options, std::ostream& out);
void run_quickscan(const QuickScanOptions& options, std::ostream& out);
void run_analyze(const AnalyzeOptions& options, std::ostream& out);
void run_remediate(const RemediateOptions& options, std::ostream& out);

/// Adds the `comply` group and its five commands to `parent` and returns the group.
CLI::App* register_commands(CLI::App& parent);

}  // namespace orvane::comply
