#pragma once
/// Runs the built `orvane` executable for end-to-end tests.
#include <map>
#include <string>
#include <vector>

#include "core/process.h"

namespace orvane::testing {

/// Runs ORVANE_BINARY with `args` under the current environment plus `env` (tests usually set a
/// temporary HOME first), with colour off and telemetry off.
ProcessResult run_orvane(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                         const std::string& stdin_text = "");

/// `run_orvane` with standard output and standard error on one pseudo-terminal of `columns`
/// columns, as a user at a terminal sees the command; everything it printed is in `out`.
ProcessResult run_orvane_on_terminal(const std::vector<std::string>& args,
                                     std::map<std::string, std::string> env = {},
                                     unsigned short columns = 120);

/// The last state of the live bar whose description starts with `description` in the output of
/// a run on a terminal (from its "\r" to its erase-line sequence), or "" when none was drawn.
std::string last_bar(const std::string& terminal_output, const std::string& description);

/// `run_orvane` for another command-line driver at `binary`.
ProcessResult run_driver(const std::string& binary, const std::vector<std::string>& args,
                         std::map<std::string, std::string> env = {}, const std::string& stdin_text = "");

}  // namespace orvane::testing
