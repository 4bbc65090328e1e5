#pragma once
/// The `secrets` command group (Umbrix): scan, audit, checklist, validate, summary.
#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>

namespace orvane::secrets {

/// `secrets scan`: builds a manifest from an infrastructure scan document.
struct ScanOptions {
  std::string provider;  ///< heroku, aws, gcp, azure
  std::string input;     ///< scan document
  std::string output = "secrets-manifest.yaml";
  std::string format = "yaml";      ///< yaml or json
  std::string environment = "all";  ///< recorded in the manifest
  bool verbose = false;             ///< adds the per-type and per-classification tables
  bool quiet = false;
};

/// `secrets audit`: judges a manifest against security practice and a framework.
struct AuditOptions {
  std::string manifest;
  std::optional<std::string> framework;    ///< soc2, hipaa, pci-dss, iso27001, gdpr
  std::optional<std::string> output;       ///< audit report (JSON; "-": standard output)
  std::optional<std::string> fail_on;      ///< gate: exit 2 at or above this severity
  std::string format = "text";             ///< text, json or sarif
  std::optional<std::string> ignore_file;  ///< suppressions (default .orvaneignore)
  bool quiet = false;
};

/// `secrets checklist`: writes a migration checklist.
struct ChecklistOptions {
  std::string manifest;
  std::string target;  ///< aws, gcp, azure, vault
  std::string output = "migration-checklist.md";
  std::string format = "markdown";  ///< markdown, html, json
  bool quiet = false;
};

/// `secrets validate`: checks migration readiness, optionally against a plan.
struct ValidateOptions {
  std::string manifest;
  std::optional<std::string> migration_plan;  ///< JSON plan
  std::optional<std::string> output;          ///< readiness report (JSON)
  std::optional<std::string> fail_on;         ///< gate: exit 2 at or above this severity
  bool quiet = false;
};

/// `secrets summary`: prints a manifest's statistics.
struct SummaryOptions {
  std::string manifest;
  bool quiet = false;
};

/// Each command reports through its own emitter and prints its closing display to `out`. On
/// failure it reports one error event, finishes the emitter unsuccessfully and throws
/// CommandExit(1); nothing is written then.
void run_scan(const ScanOptions& options, std::ostream& out);
void run_audit(const AuditOptions& options, std::ostream& out);
void run_checklist(const ChecklistOptions& options, std::ostream& out);
void run_validate(const ValidateOptions& options, std::ostream& out);
void run_summary(const SummaryOptions& options, std::ostream& out);

/// Adds the `secrets` group and its five commands to `parent` and returns the group.
CLI::App* register_commands(CLI::App& parent);

}  // namespace orvane::secrets
