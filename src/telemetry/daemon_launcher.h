#pragma once
/// Finding and starting the Nimbrel daemon for the client.
#include <filesystem>
#include <optional>

namespace orvane::telemetry {

/// The daemon's default socket, ~/.orvane/nimbrel.sock.
std::filesystem::path default_socket_path();

/// The first existing, executable candidate among `nimbrel` on the search path (looked up
/// in-process), `nimbrel` next to the running executable, ~/.orvane/bin/nimbrel,
/// /usr/local/bin/nimbrel and /usr/bin/nimbrel.
std::optional<std::filesystem::path> find_daemon_executable();

/// Starts the daemon as `<path> --parent-pid <pid>` (plus `--socket <path>` when the socket is
/// not the default one), detached in its own session with its output discarded, and waits up
/// to ten times 0.1 seconds for `socket_path` to appear. False on any failure; never throws.
bool start_daemon(const std::filesystem::path& socket_path);

}  // namespace orvane::telemetry
