// nimbrel: the suite's local telemetry daemon. Started by the telemetry client when its socket
// is missing; it collects events in ~/.orvane/telemetry/events.jsonl and sends nothing anywhere.
#include <CLI/CLI.hpp>
#include <iostream>

#include "core/error.h"
#include "core/fs.h"
#include "telemetry/daemon.h"

int main(int argc, char** argv) {
  CLI::App app("Nimbrel - local telemetry collector for the Orvane Suite.", "nimbrel");
  orvane::telemetry::DaemonOptions options;
  // Parsed as long long so CLI11 can check that it is positive before it is narrowed to pid_t
  // below.
  long long parent_pid = 0;
  std::string socket_path;
  std::string events_path;
  app.add_option("--parent-pid", parent_pid, "Exit once this process is gone and no client is connected")
      ->required()
      ->check(CLI::PositiveNumber);
  app.add_option("--socket", socket_path, "Socket to listen on (default ~/.orvane/nimbrel.sock)");
  app.add_option("--events", events_path, "Event file (default ~/.orvane/telemetry/events.jsonl)");
  app.add_option("--max-bytes", options.max_bytes, "Size at which the event file is rotated")
      ->check(CLI::PositiveNumber);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help text or the parse error and returns the exit status CLI11 picks for
    // it, 0 for --help.
    return app.exit(e);
  }
  try {
    options.parent_pid = static_cast<pid_t>(parent_pid);
    // An empty option means the user gave none, so the default under orvane_home() applies; a
    // given path is used exactly as typed.
    options.socket_path =
        socket_path.empty() ? orvane::fs::orvane_home() / "nimbrel.sock" : std::filesystem::path(socket_path);
    options.events_path = events_path.empty() ? orvane::fs::orvane_home() / "telemetry" / "events.jsonl"
                                              : std::filesystem::path(events_path);
    return orvane::telemetry::run_daemon(options);
  } catch (const std::exception& e) {
    std::cerr << "nimbrel: " << e.what() << "\n";
    return 1;
  }
}
