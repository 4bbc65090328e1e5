#pragma once
/// The `doctor` command and the stand-alone doctor runner.
#include <CLI/CLI.hpp>
#include <iosfwd>

#include "net/http.h"

namespace orvane::cli {

/// Prints the dashboard sync block of `doctor --check-sync`; returns 1 when a configured
/// dashboard cannot be reached, else `status`.
int check_sync_setup(int status, net::HttpClient& http, std::ostream& out);

/// Adds `doctor` to the top-level group and returns it.
CLI::App* register_doctor_command(CLI::App& app);

/// The runner on its own ("Orvane Doctor - System diagnostics"): parses -v/--verbose,
/// --check-aws, --check-heroku and --check-all and returns the exit status.
int run_standalone_doctor(int argc, char** argv);

}  // namespace orvane::cli
