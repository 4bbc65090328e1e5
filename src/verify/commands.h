#pragma once
/// The `verify` command group (Lumeth): scan, status, info, and the security, cost, drift and
/// terraform validators.
#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>

namespace orvane::verify {

/// `verify scan`: inventories a cloud account into a verification report.
struct ScanOptions {
  std::optional<std::string> provider;  ///< aws, heroku, gcp, azure; absent: nothing is scanned
  std::string region;                   ///< empty: resolved as the aws CLI does
  std::string output = "verify-report.json";
  bool quiet = false;
};

/// `verify status`.
struct StatusOptions {
  bool quiet = false;
};

/// `verify security`: security posture of a scan document.
struct SecurityOptions {
  std::string scan_file;
  std::string framework = "soc2";                 ///< soc2, hipaa, pci_dss
  std::optional<std::string> remediation_script;  ///< shell script to write
  std::optional<std::string> output;              ///< JSON results ("-": standard output)
  std::optional<std::string> fail_on;             ///< gate: exit 2 at or above this severity
  std::string format = "text";                    ///< text, json or sarif
  std::optional<std::string> ignore_file;         ///< suppressions (default .orvaneignore)
  bool quiet = false;
};

/// `verify cost`: cost estimate of a scan document, with savings, a budget and a comparison.
struct CostOptions {
  std::string scan_file;
  std::optional<double> threshold;     ///< largest allowed monthly cost in dollars
  std::optional<std::string> compare;  ///< the proposed scan document
  std::optional<std::string> output;   ///< JSON results ("-": standard output)
  std::optional<std::string> fail_on;  ///< gate: exit 2 when over the threshold (any value)
  std::string format = "text";         ///< text or json
  bool quiet = false;
};

/// `verify drift`: a Terraform state against the live AWS account.
struct DriftOptions {
  std::string state;
  std::string region;                        ///< empty: resolved as the aws CLI does
  bool unmanaged = false;                    ///< also list live resources no state manages
  std::optional<std::string> import_script;  ///< `terraform import` script (implies unmanaged)
  std::optional<std::string> output;         ///< JSON results
  std::optional<std::string> fail_on;        ///< gate: exit 2 at or above this severity
  bool quiet = false;
};

/// `verify terraform`: syntax and best practices of a Terraform directory.
struct TerraformOptions {
  std::string directory;
  std::optional<std::string> plan;     ///< `terraform show -json` of a saved plan, also judged by the rules
  std::optional<std::string> output;   ///< JSON results ("-": standard output)
  std::optional<std::string> fail_on;  ///< gate: exit 2 at or above this severity
  std::string format = "text";         ///< text, json or sarif
  std::optional<std::string> ignore_file;  ///< suppressions (default .orvaneignore)
  bool quiet = false;
};

/// `verify rules`: the rule library, a framework's requirements, and either judged on a scan
/// document or on Terraform (a directory or a plan's JSON).
struct RulesOptions {
  std::optional<std::string> framework;  ///< cis-3.0, soc2, fsbp
  std::optional<std::string> scan_file;
  std::optional<std::string> terraform;  ///< a directory of .tf files or a plan JSON file
  std::string format = "text";           ///< text or json
};

/// Each command reports through its own emitter (tool "verify"); other text (scanner warnings,
/// `info`) goes to `out`. Findings end the command normally (status 0, the emitter finished
/// unsuccessfully when checks did not pass); a failure reports one error event, finishes the
/// emitter unsuccessfully and throws CommandExit(1), writing nothing.
void run_scan(const ScanOptions& options, std::ostream& out);
void run_status(const StatusOptions& options);
/// Prints the listing or the judgement to `out`; a bad input throws CommandExit(1) after one
/// red error line.
void run_rules(const RulesOptions& options, std::ostream& out);
void run_info(std::ostream& out);
void run_security(const SecurityOptions& options);
void run_cost(const CostOptions& options);
void run_drift(const DriftOptions& options);
void run_terraform(const TerraformOptions& options);

/// Adds the `verify` group and its commands to `parent` and returns the group.
CLI::App* register_commands(CLI::App& parent);

}  // namespace orvane::verify
