#pragma once
/// The `zelkora` command group: analyze, design, craft, assemble, validate, report, contracts, check.
#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace orvane::zelkora {

/// `zelkora analyze`: measures a monolith and writes the analysis document.
struct AnalyzeOptions {
  std::string source;
  std::optional<std::string> scan_data;  ///< JSON scan document of another suite tool
  std::optional<std::string> heroku_app;
  std::optional<std::string> database_url;  ///< read-only, catalogue metadata only
  std::string depth = "standard";           ///< quick, standard, comprehensive
  std::string output = "zelkora-analysis.json";
  bool use_ai = true;
  unsigned jobs = 0;      ///< workers reading and parsing the source; 0: one per CPU this process may use
  std::string timeout{};  ///< seconds for the whole command; "": ORVANE_TIMEOUT or the default
  std::string connect_timeout{};  ///< seconds per connection; "": ORVANE_CONNECT_TIMEOUT or the default
  bool quiet = false;
};

/// `zelkora design`: decomposes an analysis into the mosaic plan document.
struct DesignOptions {
  std::string analysis;
  std::string pattern = "domain";  ///< domain, data, team, hybrid
  std::optional<int> target_services;
  long long min_size = 1000;
  double max_coupling = 0.3;
  std::string output = "mosaic-plan.yaml";
  bool interactive = false;
  bool quiet = false;
};

/// `zelkora craft`: writes one service scaffold per service of a plan.
struct CraftOptions {
  std::string mosaic;
  std::string output = "./services";
  std::optional<std::string> framework;  ///< fastapi, flask, express, spring
  bool include_iac = false;
  bool include_docker = true;
  bool include_ci = false;
  bool quiet = false;
};

/// `zelkora assemble`: writes the deployment infrastructure of a plan.
struct AssembleOptions {
  std::string mosaic;
  std::string target = "aws";  ///< aws, gcp, azure, kubernetes
  std::string output = "./infrastructure";
  bool quiet = false;
};

/// `zelkora validate`: checks a plan.
struct ValidateOptions {
  std::string mosaic;
  std::vector<std::string> checks{"dependencies", "data", "security", "performance"};
  bool strict = false;
  bool quiet = false;
};

/// `zelkora report`: writes a report of a plan.
struct ReportCommandOptions {
  std::string mosaic;
  std::string format = "markdown";  ///< markdown, html, pdf
  bool include_costs = false;
  bool include_risks = false;
  std::string output = "zelkora-report";  ///< file name without extension
  bool quiet = false;
};

/// `zelkora contracts`: writes the plan's boundaries as import rules (.importlinter and
/// .dependency-cruiser.js) in `output`.
struct ContractsOptions {
  std::string mosaic;
  std::string output = ".";
  bool quiet = false;
};

/// `zelkora check`: checks a source tree's Python imports against the plan's boundaries; a
/// forbidden import ends the command with exit status 2.
struct CheckOptions {
  std::string mosaic;
  std::string source;
  bool quiet = false;
};

/// Each command reports through its own emitter and prints its closing display to `out`. On
/// failure it reports one error event, finishes the emitter unsuccessfully and throws
/// CommandExit(1) with nothing written. `validate` also throws CommandExit(1) after a complete
/// report when the plan has errors (or warnings in strict mode).
void run_analyze(const AnalyzeOptions& options, std::ostream& out);
/// `in` answers the questions of --interactive.
void run_design(const DesignOptions& options, std::ostream& out, std::istream& in);
void run_craft(const CraftOptions& options, std::ostream& out);
void run_assemble(const AssembleOptions& options, std::ostream& out);
void run_validate(const ValidateOptions& options, std::ostream& out);
void run_report(const ReportCommandOptions& options, std::ostream& out);
void run_contracts(const ContractsOptions& options, std::ostream& out);
void run_check(const CheckOptions& options, std::ostream& out);

/// Adds the `zelkora` group and its six commands to `parent` and returns the group.
CLI::App* register_commands(CLI::App& parent);

}  // namespace orvane::zelkora
