#pragma once
/// The suite's command tree.
#include <CLI/CLI.hpp>
#include <functional>
#include <memory>

namespace orvane::cli {

/// Builds the whole command tree in its fixed order.
std::unique_ptr<CLI::App> build_suite();

/// Parses argv, runs the chosen command and returns the process exit status.
int run_suite(int argc, char** argv);

/// `run_suite` for the tree `build` makes: the same handling of help, bad input and failed
/// commands, so a command group can be driven on its own.
int run_command_tree(const std::function<std::unique_ptr<CLI::App>()>& build, int argc, char** argv);

}  // namespace orvane::cli
