#pragma once
/// Terraform for the AWS DMS side of a plan: the service roles DMS requires, replication subnet
/// group and instance, source and target endpoints, and the replication task that copies
/// exactly the plan's tables.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::data::dms {

/// Task settings of every generated task: DMS validation on, full LOB mode (limited mode cuts
/// long values short), any data or table error stops the task instead of being logged and
/// skipped, so that a failed load never looks finished, and task logging to CloudWatch on.
Json task_settings(const std::string& migration_type);

/// A warning for each endpoint whose host is a loopback address (127.0.0.0/8, localhost, ::1):
/// the replication instance runs in AWS and can never reach it.
std::vector<std::string> unreachable_host_warnings(const Json& plan);

/// Writes main.tf, variables.tf, outputs.tf, table-mappings.json and task-settings.json into
/// `dir` (created when missing) for `plan`, which must have a `dms` section. Host, port and
/// database of the endpoints come from the plan's connections; passwords never do: they are
/// sensitive variables, or a Secrets Manager secret per side. Returns the files written.
/// Throws UsageError for a plan it cannot serve (no dms section, placeholder target, table
/// mappings that do not select the plan's tables).
std::vector<std::filesystem::path> write_terraform(const Json& plan, const std::filesystem::path& dir);

}  // namespace orvane::data::dms
