#pragma once
/// The `data` command group (Galdrin): discover, plan, migrate, verify, doctor.
#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

namespace orvane::data {

/// `data discover`.
struct DiscoverOptions {
  std::string source;
  std::string output = "discovery.json";
  bool quiet = false;
};

/// `data plan`.
struct PlanOptions {
  std::string assessment;
  std::string target;
  std::string target_url;  ///< the target's connection string; absent: "{target}://target" to edit
  std::string output = "migration-plan.json";
  std::string engine = "orvane";  ///< "orvane" (local copy) or "dms" (adds the plan's dms section)
  bool cdc = false;               ///< with "dms": full load, then change data capture
  bool quiet = false;
};

/// `data migrate`.
struct MigrateOptions {
  std::string plan;
  bool dry_run = false;
  bool self_heal = false;
  bool auto_cutover = false;
  /// Go on with the run of this plan that stopped, skipping what its ledger says is done.
  bool resume = false;
  std::string engine = "orvane";      ///< "orvane" (local copy) or "dms" (the plan's replication task)
  std::string format = "text";        ///< text, or json: the run's summary as a document
  std::optional<std::string> output;  ///< where the json summary goes ("-" or absent: stdout)
  /// The final check of large keyed tables: "full" (every row read back) or "sample" (every key
  /// and a sample of the rows, for tables whose rows are too wide to read back at little cost).
  std::string check = "full";
  bool quiet = false;
};

/// `data verify`: a plan, or a source and a target.
struct VerifyOptions {
  std::string plan;
  std::string source;
  std::string target;
  std::string format = "table";  ///< "table" or "json"
  bool quiet = false;
};

/// `data doctor`.
struct DoctorOptions {
  bool quiet = false;
};

/// Each command reports through its emitter and prints its summary to `out`; a failure is
/// reported as the command's error event and ends with CommandExit(1).
void run_discover(const DiscoverOptions& options, std::ostream& out);
void run_plan(const PlanOptions& options, std::ostream& out);
void run_migrate(const MigrateOptions& options, std::ostream& out);
void run_doctor(const DoctorOptions& options, std::ostream& out);
/// Ends with CommandExit(2) when any table or sequence differs, CommandExit(1) on error.
void run_verify(const VerifyOptions& options, std::ostream& out);

/// Adds the `data` group and its commands to `parent`; returns the group.
CLI::App* register_commands(CLI::App& parent);

}  // namespace orvane::data
