#pragma once
/// The `doctor` command and the stand-alone doctor runner.
#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/json.h"
#include "net/http.h"

namespace orvane::cli {

/// What `doctor --check-sync` found about the dashboard set-up (never the key itself).
struct SyncCheck {
  std::optional<std::string> config_error;  ///< the user configuration could not be read
  bool key_configured = false;
  std::string url;                              ///< the dashboard's API URL, when a key is configured
  std::optional<int> http_status;               ///< status of the health endpoint's answer
  std::string status = "unknown";               ///< `status` member of a healthy answer
  std::string database = "unknown";             ///< `database` member of a healthy answer
  std::optional<std::string> connection_error;  ///< network error, time-out or an answer that is no JSON
  /// A configured dashboard that cannot be reached, or a configuration that cannot be read.
  bool failed() const;
};

/// Reads the dashboard key and URL and, with a key, asks the dashboard's /health (5 s time-out).
SyncCheck check_sync(net::HttpClient& http);

/// The "Dashboard Sync Configuration" block.
void print_sync_check(std::ostream& out, const SyncCheck& check);

/// {api_key: "configured"|"not configured", api_url?, connection?: {ok, http_status?, status?,
/// database?, error?}, error?, ok}: the block as a document.
Json sync_check_json(const SyncCheck& check);

/// Prints the dashboard sync block of `doctor --check-sync`; returns 1 when a configured
/// dashboard cannot be reached, else `status`.
int check_sync_setup(int status, net::HttpClient& http, std::ostream& out);

/// Adds `doctor` to the top-level group and returns it.
CLI::App* register_doctor_command(CLI::App& app);

/// The runner on its own ("Orvane Doctor - System diagnostics"): parses -v/--verbose,
/// --check-aws, --check-heroku and --check-all and returns the exit status.
int run_standalone_doctor(int argc, char** argv);

}  // namespace orvane::cli
