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

/// `run_orvane` for another command-line driver at `binary`.
ProcessResult run_driver(const std::string& binary, const std::vector<std::string>& args,
                         std::map<std::string, std::string> env = {}, const std::string& stdin_text = "");

}  // namespace orvane::testing
