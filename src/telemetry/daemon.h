#pragma once
/// Nimbrel, the local telemetry daemon: receives newline-delimited JSON events on a Unix-domain
/// socket and appends them to a local file. It never sends anything anywhere.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace orvane::telemetry {

struct DaemonOptions {
  std::filesystem::path socket_path;            ///< created owner-only; removed again at exit
  std::filesystem::path events_path;            ///< one JSON object per line; rotated to "<path>.1"
  pid_t parent_pid = 0;                         ///< the daemon exits a while after this process is gone
  std::uintmax_t max_bytes = 10 * 1024 * 1024;  ///< rotate before the file would grow past this
  std::chrono::milliseconds linger{1000};       ///< how long to stay once parent and clients are gone
};

/// Runs the daemon until its parent is gone and no client has been connected for `linger`, until
/// SIGTERM, SIGINT or SIGHUP, or until its socket is removed or taken over. Returns the exit
/// status: 0, also when another daemon already listens on the socket. Throws orvane::Error when
/// the socket cannot be created.
int run_daemon(const DaemonOptions& options);

}  // namespace orvane::telemetry
