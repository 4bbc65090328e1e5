#pragma once
/// The client of the local telemetry daemon Nimbrel: fire-and-forget usage events written as
/// newline-delimited JSON to a Unix-domain socket under ~/.orvane. Nothing here ever throws,
/// blocks for long or prints; an event that cannot be delivered is dropped.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/time.h"

namespace orvane::telemetry {

/// Severity carried by every event; its text is the member name.
enum class Level { DEBUG, INFO, WARNING, ERROR, CRITICAL, FATAL };

/// "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL" or "FATAL".
const char* level_text(Level level);

/// How the process's client is set up; only the first construction's options count.
struct ClientOptions {
  std::optional<std::filesystem::path> socket_path;  ///< default ~/.orvane/nimbrel.sock
  std::optional<std::string> tool_version;           ///< default: this build's suite version
  bool auto_spawn = true;                            ///< start the daemon when its socket is missing
  bool enabled = true;                               ///< combined with the user's consent
};

/// The only sender of telemetry events; one instance per process.
class NimbrelClient {
 public:
  /// The process's client. The first call creates and initialises it from `options` (consent,
  /// installation id, exit clean-up); every later call returns that same instance unchanged,
  /// whatever its arguments. Creation is guarded by a process-wide lock.
  static NimbrelClient& instance(const ClientOptions& options = {});

  /// Drops the process's client so the next instance() creates a fresh one (tests only).
  static void reset_instance_for_testing();

  ~NimbrelClient();
  NimbrelClient(const NimbrelClient&) = delete;
  NimbrelClient& operator=(const NimbrelClient&) = delete;

  /// Whether events are sent at all (the constructor's `enabled` and the user's consent).
  bool enabled() const noexcept { return enabled_; }
  const std::filesystem::path& socket_path() const noexcept { return socket_path_; }
  const std::string& installation_id() const noexcept { return installation_id_; }
  const std::string& tool_version() const noexcept { return tool_version_; }

  /// The context object sent with every event: installation_id, tool_version, python_version
  /// (this build's compiler and C++ library), os, os_version.
  Json context() const;

  /// Each event operation returns true when its line was written to the socket.
  bool tool_invoked(const std::string& tool, const std::string& command, std::optional<Level> level = {});
  bool tool_succeeded(const std::string& tool, const std::string& command, long long duration_ms,
                      std::optional<Level> level = {});
  bool tool_failed(const std::string& tool, const std::string& command, const std::string& error_type,
                   long long duration_ms, std::optional<Level> level = {});
  /// Sends no `traceback` member when `traceback` is empty.
  bool exception_unhandled(const std::string& tool, const std::string& exception_type,
                           const std::string& traceback = "", std::optional<Level> level = {});
  /// Sends no `details` member when `details` is empty.
  bool validation_failed(const std::string& tool, const std::string& validation_type,
                         const std::string& details = "", std::optional<Level> level = {});

  /// Runs `work` as one tracked command: `tool_invoked` first, then `tool_succeeded` with the
  /// elapsed milliseconds, or `tool_failed` with the error's type name before the error goes on
  /// to the caller unchanged. An exit request (CommandExit, or CLI11's exit exceptions) passes
  /// through without a second event.
  void track_command(const std::string& tool, const std::string& command, const std::function<void()>& work);

  /// Writes one event object as a line; false when disabled, unreachable or the write fails.
  bool send(const Json& event);

  /// Closes the socket if one is open (also run at process exit).
  void close() noexcept;

  /// Whether a socket is currently connected.
  bool connected() const;

  /// Like send(), but never starts the daemon and gives up when the connect lock is held; for
  /// the fatal-signal handler, where starting processes or waiting on locks is not safe.
  bool send_without_spawn(const Json& event);

  /// exception_unhandled() through send_without_spawn().
  bool exception_unhandled_without_spawn(const std::string& tool, const std::string& exception_type,
                                         const std::string& traceback);

 private:
  explicit NimbrelClient(const ClientOptions& options);
  Json event(Level level, const char* event_type, const std::string& tool) const;
  Json exception_message(const std::string& tool, const std::string& exception_type,
                         const std::string& traceback, std::optional<Level> level) const;
  bool connect_locked(bool may_spawn);
  bool write_locked(const std::string& line);

  bool enabled_ = false;
  bool auto_spawn_ = true;
  bool spawn_attempted_ = false;  ///< the daemon is started at most once per process
  std::filesystem::path socket_path_;
  std::string tool_version_;
  std::string installation_id_;
  Json context_;
  int socket_ = -1;
  mutable std::mutex connect_lock_;
};

/// The process's client, created with default options if needed.
NimbrelClient& get_client();

/// Whether the user consents: ORVANE_TELEMETRY is not 0/false/no/off (any case) and
/// ~/.orvane/config.json does not hold `"telemetry": false`.
bool user_consents();

/// Whole milliseconds from `start` to now on the suite clock (core/time.h), truncated.
long long elapsed_ms(TimePoint start);

}  // namespace orvane::telemetry
