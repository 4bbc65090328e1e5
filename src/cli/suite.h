#pragma once
/// The suite's command tree.
#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>

namespace orvane::cli {

/// How much of the tree a command line needs. Help and parsing only ever look at the suite's
/// level and the entry the command line names, so building the rest is wasted start-up.
struct SuiteScope {
  std::string entry;        ///< build only this entry (a group or command) below the suite
  bool suite_only = false;  ///< the line names no entry: the entries' own options are not needed
};

/// The scope of a command line: the entry its first word names (every entry when that word is
/// none of them, so suggestions see them all, or when the entry prints the whole tree).
SuiteScope scope_of(int argc, char** argv);

/// Builds the command tree in its fixed order: the whole of it, or what `scope` needs.
std::unique_ptr<CLI::App> build_suite(const SuiteScope& scope = {});

/// Parses argv, runs the chosen command and returns the process exit status.
int run_suite(int argc, char** argv);

/// The words of the command line with the spelled-out forms rewritten: `help [command...]` as
/// `[command...] --help`, a lone `version` as `--version`.
std::vector<std::string> spelled_out(int argc, char** argv);

/// `run_suite` for the tree `build` makes: the same handling of help, bad input and failed
/// commands, so a command group can be driven on its own.
int run_command_tree(const std::function<std::unique_ptr<CLI::App>()>& build, int argc, char** argv);

}  // namespace orvane::cli
