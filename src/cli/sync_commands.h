#pragma once
/// The `sync` command group: configure, status and push against the dashboard.
#include <CLI/CLI.hpp>

namespace orvane::cli {

/// Adds `sync` and its three commands to the top-level group and returns the group.
CLI::App* register_sync_commands(CLI::App& app);

}  // namespace orvane::cli
