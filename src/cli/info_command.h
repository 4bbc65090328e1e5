#pragma once
/// The suite-level `info` command.
#include <CLI/CLI.hpp>
#include <ostream>

namespace orvane::cli {

/// Writes the suite overview: tools and their status, telemetry status, quick start.
void print_suite_info(std::ostream& out);

/// Adds `info` to the top-level group.
void register_info_command(CLI::App& app);

}  // namespace orvane::cli
