#pragma once
/// The suite's command tree.
#include <CLI/CLI.hpp>
#include <memory>

namespace orvane::cli {

/// Builds the whole command tree in its fixed order.
std::unique_ptr<CLI::App> build_suite();

/// Parses argv, runs the chosen command and returns the process exit status.
int run_suite(int argc, char** argv);

}  // namespace orvane::cli
