#pragma once
/// The AWS DMS engine of the `data` commands: the plan's dms section, `data generate-dms` and
/// `data migrate --engine dms`.
#include <ostream>
#include <string>

#include "core/json.h"
#include "data/commands.h"
#include "progress/emitter.h"

namespace orvane::data::dms {

/// `data generate-dms`.
struct GenerateOptions {
  std::string plan;
  std::string output = "dms-terraform";
  bool quiet = false;
};

/// Checks `--engine` and `--cdc` of `data plan`; throws UsageError for an unknown engine or
/// `--cdc` without the dms engine.
void check_plan_options(const std::string& engine, bool cdc);

/// Adds the `dms` section to a plan made from `discovery` and reports its sizing.
void add_plan_section(Json& plan, const Json& discovery, bool cdc, progress::ProgressEmitter& emitter);

/// Writes the Terraform of the plan's DMS side into `--output`.
void run_generate(const GenerateOptions& options, std::ostream& out);

/// `data migrate --engine dms`: the local engine's schema phase, the rows through the plan's
/// replication task, then post-data and sequences, and the same per-table verdict as the local
/// engine. Ends with CommandExit(1) on any failure, naming the tables that differ.
void run_migrate(const MigrateOptions& options, std::ostream& out);

}  // namespace orvane::data::dms
