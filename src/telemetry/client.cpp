/*
 * Sends usage events as one-line JSON objects over a Unix-domain stream socket to a local
 * telemetry daemon. instance() builds a single heap client once, under a lock. Its constructor
 * settles whether sending is enabled, from the options and the user's consent, and also fixes the
 * socket path, a persisted installation id and a context object added to every event. Each event
 * method builds its object, adds that context and calls send(), which connects lazily under
 * connect_lock_, starts the daemon at most once per client, and writes the line. Any failure drops
 * the event and returns false, and an exit handler closes the socket.
 */
#include "telemetry/client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/fs.h"
#include "core/input_limit.h"
#include "core/text.h"
#include "core/uuid.h"
#include "telemetry/daemon_launcher.h"
#include "telemetry/exception_info.h"

#ifndef ORVANE_SUITE_VERSION
#define ORVANE_SUITE_VERSION "unknown"
#endif

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // macOS: SO_NOSIGPIPE on the socket does the same
#endif

namespace orvane::telemetry {
namespace {

std::mutex instance_lock;
std::atomic<NimbrelClient*> instance_ptr{nullptr};

// The member is called python_version on the wire; here it names what carries the suite: the
// compiler, its C++ library and the language level.
std::string runtime_version() {
  std::string version;
#if defined(__clang__)
  version = "Clang " __clang_version__;
#elif defined(__GNUC__)
  version = "GCC " __VERSION__;
#else
  version = "C++ compiler";
#endif
#if defined(_GLIBCXX_RELEASE)
  version += ", libstdc++ " + std::to_string(_GLIBCXX_RELEASE);
#elif defined(_LIBCPP_VERSION)
  version += ", libc++ " + std::to_string(_LIBCPP_VERSION);
#endif
  // The language level keeps two digits of the year: __cplusplus 202002 gives 2020, then 20, so
  // "C++20", and 201703 gives "C++17".
  version += ", C++" + std::to_string(__cplusplus / 100 % 100);
  return version;
}

// Telemetry never fails a command: a file it cannot read (missing, a FIFO, too large) is empty.
std::string read_small_file(const std::filesystem::path& path) {
  try {
    return fs::read_file(path, fs::document_limit);
  } catch (const std::exception&) {
    return "";
  }
}

// Reuses the stored id after trimming white space. A missing, unreadable or blank file yields a
// fresh uuid4() value instead, which is written back for later runs.
std::string load_installation_id() {
  const std::filesystem::path path = fs::orvane_home() / "installation_id";
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    const std::string stored = text::trim(read_small_file(path));
    if (!stored.empty()) return stored;
  }
  std::string id = uuid4();
  try {
    fs::write_file(path, id);
  } catch (...) {
    // The id then lives for this process only.
  }
  return id;
}

// Registered with atexit; it only closes the socket and leaves the client alive for events sent
// later during exit.
void close_at_exit() {
  if (NimbrelClient* client = instance_ptr.load()) client->close();
}

}  // namespace

const char* level_text(Level level) {
  switch (level) {
    case Level::DEBUG:
      return "DEBUG";
    case Level::INFO:
      return "INFO";
    case Level::WARNING:
      return "WARNING";
    case Level::ERROR:
      return "ERROR";
    case Level::CRITICAL:
      return "CRITICAL";
    case Level::FATAL:
      return "FATAL";
  }
  return "INFO";
}

bool user_consents() {
  if (const char* value = std::getenv("ORVANE_TELEMETRY")) {
    // Compared after lowering, so "OFF" or "No" withdraw consent, while any other value, "1" or an
    // empty one included, leaves the decision to the config file.
    const std::string answer = text::lower(value);
    if (answer == "0" || answer == "false" || answer == "no" || answer == "off") return false;
  }
  const std::filesystem::path config = fs::orvane_home() / "config.json";
  std::error_code ec;
  if (std::filesystem::exists(config, ec)) {
    // Only the JSON value false withdraws consent; a malformed file is not a decision.
    const Json parsed = parse_json_or_discarded(read_small_file(config));
    if (parsed.is_object()) {
      const auto member = parsed.find("telemetry");
      if (member != parsed.end() && member->is_boolean() && !member->get<bool>()) return false;
    }
  }
  return true;
}

// duration_cast truncates, so 1999.9 ms reports 1999.
long long elapsed_ms(TimePoint start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start).count();
}

NimbrelClient& NimbrelClient::instance(const ClientOptions& options) {
  // Fast path without the lock: this acquire load pairs with the release store below, so a
  // non-null pointer refers to a fully built client.
  if (NimbrelClient* existing = instance_ptr.load(std::memory_order_acquire)) return *existing;
  std::lock_guard lock(instance_lock);
  // Checked again because another thread may have created the client between the first load and
  // taking the lock; the mutex orders that store, so a relaxed load suffices.
  if (NimbrelClient* existing = instance_ptr.load(std::memory_order_relaxed)) return *existing;
  // Never deleted at exit: events may still be sent from exit handlers and static destructors.
  auto* created = new NimbrelClient(options);
  instance_ptr.store(created, std::memory_order_release);
  // The static local registers the exit handler once per process, even when
  // reset_instance_for_testing() leads to a new client; the handler reads instance_ptr at exit, so
  // it closes whichever client exists then.
  static const bool registered = std::atexit(close_at_exit) == 0;
  (void)registered;
  return *created;
}

void NimbrelClient::reset_instance_for_testing() {
  std::lock_guard lock(instance_lock);
  // The pointer is cleared before deletion so instance() cannot hand out the client being
  // destroyed; its destructor closes the socket.
  delete instance_ptr.exchange(nullptr);
}

NimbrelClient::NimbrelClient(const ClientOptions& options) : auto_spawn_(options.auto_spawn) {
  // Each setup step has its own catch so the constructor never throws: a failed consent check
  // keeps the caller's enabled flag, a path failure disables sending, and an id failure records
  // "unknown".
  try {
    enabled_ = options.enabled && user_consents();
  } catch (...) {
    enabled_ = options.enabled;
  }
  try {
    socket_path_ = options.socket_path ? *options.socket_path : default_socket_path();
  } catch (...) {
    enabled_ = false;  // no home directory: nowhere to send to
  }
  tool_version_ = options.tool_version ? *options.tool_version : std::string(ORVANE_SUITE_VERSION);
  try {
    installation_id_ = load_installation_id();
  } catch (...) {
    installation_id_ = "unknown";
  }
  context_ = Json::object();
  context_["installation_id"] = installation_id_;
  context_["tool_version"] = tool_version_;
  context_["python_version"] = runtime_version();
  utsname system{};
  const bool named = ::uname(&system) == 0;
  // sysname is lowered, so "Linux" becomes "linux"; a failed uname() reports "unknown" for both
  // members.
  context_["os"] = named ? text::lower(system.sysname) : "unknown";
  context_["os_version"] = named ? std::string(system.release) : "unknown";
}

NimbrelClient::~NimbrelClient() { close(); }

Json NimbrelClient::context() const { return context_; }

Json NimbrelClient::event(Level level, const char* event_type, const std::string& tool) const {
  Json message = Json::object();
  message["level"] = level_text(level);
  message["event_type"] = event_type;
  message["tool"] = tool;
  return message;
}

bool NimbrelClient::tool_invoked(const std::string& tool, const std::string& command,
                                 std::optional<Level> level) {
  try {
    // Default levels differ by event: INFO for invoked and succeeded, ERROR for failed, FATAL for
    // unhandled exceptions, WARNING for validation. The catch turns any JSON error into false.
    Json message = event(level.value_or(Level::INFO), "tool_invoked", tool);
    message["command"] = command;
    message["context"] = context_;
    return send(message);
  } catch (...) {
    return false;
  }
}

bool NimbrelClient::tool_succeeded(const std::string& tool, const std::string& command, long long duration_ms,
                                   std::optional<Level> level) {
  try {
    Json message = event(level.value_or(Level::INFO), "tool_succeeded", tool);
    message["command"] = command;
    message["duration_ms"] = duration_ms;
    message["context"] = context_;
    return send(message);
  } catch (...) {
    return false;
  }
}

bool NimbrelClient::tool_failed(const std::string& tool, const std::string& command,
                                const std::string& error_type, long long duration_ms,
                                std::optional<Level> level) {
  try {
    Json message = event(level.value_or(Level::ERROR), "tool_failed", tool);
    message["command"] = command;
    message["error_type"] = error_type;
    message["duration_ms"] = duration_ms;
    message["context"] = context_;
    return send(message);
  } catch (...) {
    return false;
  }
}

Json NimbrelClient::exception_message(const std::string& tool, const std::string& exception_type,
                                      const std::string& traceback, std::optional<Level> level) const {
  Json message = event(level.value_or(Level::FATAL), "exception_unhandled", tool);
  message["exception_type"] = exception_type;
  message["context"] = context_;
  if (!traceback.empty()) message["traceback"] = traceback;
  return message;
}

bool NimbrelClient::exception_unhandled(const std::string& tool, const std::string& exception_type,
                                        const std::string& traceback, std::optional<Level> level) {
  try {
    return send(exception_message(tool, exception_type, traceback, level));
  } catch (...) {
    return false;
  }
}

bool NimbrelClient::validation_failed(const std::string& tool, const std::string& validation_type,
                                      const std::string& details, std::optional<Level> level) {
  try {
    Json message = event(level.value_or(Level::WARNING), "validation_failed", tool);
    message["validation_type"] = validation_type;
    message["context"] = context_;
    if (!details.empty()) message["details"] = details;
    return send(message);
  } catch (...) {
    return false;
  }
}

void NimbrelClient::track_command(const std::string& tool, const std::string& command,
                                  const std::function<void()>& work) {
  tool_invoked(tool, command);
  // The clock starts after tool_invoked, so the reported duration leaves out that send and any
  // daemon start it caused.
  const TimePoint start = now();
  try {
    work();
  } catch (...) {
    // An exit request is rethrown with no failure event; any other exception reports its type
    // name, and the bare throw passes the same exception on.
    if (classify_current_exception() != ExceptionOutcome::exit_request) {
      tool_failed(tool, command, current_exception_type(), elapsed_ms(start));
    }
    throw;
  }
  // The results of these sends are ignored, so an unreachable daemon does not change how the
  // command ends.
  tool_succeeded(tool, command, elapsed_ms(start));
}

bool NimbrelClient::send(const Json& message) {
  if (!enabled_) return false;
  try {
    // The line is serialized before locking, so the lock covers only connecting and writing; the
    // trailing newline separates events on the stream.
    const std::string line = to_line(message) + "\n";
    std::lock_guard lock(connect_lock_);
    return connect_locked(true) && write_locked(line);
  } catch (...) {
    return false;
  }
}

bool NimbrelClient::send_without_spawn(const Json& message) {
  if (!enabled_) return false;
  try {
    const std::string line = to_line(message) + "\n";
    // A crash may have struck while this very thread held the lock; then give up.
    std::unique_lock lock(connect_lock_, std::try_to_lock);
    // Passing false makes a missing socket file a plain failure instead of a daemon start.
    return lock.owns_lock() && connect_locked(false) && write_locked(line);
  } catch (...) {
    return false;
  }
}

bool NimbrelClient::exception_unhandled_without_spawn(const std::string& tool,
                                                      const std::string& exception_type,
                                                      const std::string& traceback) {
  try {
    return send_without_spawn(exception_message(tool, exception_type, traceback, std::nullopt));
  } catch (...) {
    return false;
  }
}

// Expects connect_lock_ to be held. An open socket is reused as it is; otherwise a missing socket
// file either ends the attempt or triggers the client's single daemon start, and then a new
// connection is made.
bool NimbrelClient::connect_locked(bool may_spawn) {
  if (socket_ >= 0) return true;
  std::error_code ec;
  if (!std::filesystem::exists(socket_path_, ec)) {
    // One start per run: a daemon that cannot be found or does not come up is not looked for
    // again by every later event of the same command.
    if (!may_spawn || !auto_spawn_ || spawn_attempted_) return false;
    spawn_attempted_ = true;
    if (!start_daemon(socket_path_)) return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path_.string();
  // sun_path must hold the path and its terminating NUL, so a path as long as the array is refused
  // instead of being cut short.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // Never inherited by the commands' child processes or the daemon.
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // The one-second limit covers the connect (a full backlog) and every later write.
  timeval limit{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
#ifdef SO_NOSIGPIPE
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result < 0 && errno == EINTR);
  // On failure the descriptor is closed and socket_ stays -1, so the next event tries again, and
  // spawn_attempted_ keeps that retry from starting a second daemon.
  if (result < 0) {
    ::close(fd);
    return false;
  }
  socket_ = fd;
  return true;
}

bool NimbrelClient::write_locked(const std::string& line) {
  // Loops because send() may take only part of the line: a 300-byte line sent as 200 and then 100
  // bytes succeeds. EINTR retries, while a zero return, an error or the one-second send timeout
  // drops the socket.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::send(socket_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Forget the socket so the next event connects again; no retry within this call.
      ::close(socket_);
      socket_ = -1;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void NimbrelClient::close() noexcept {
  // Takes the same lock as send(), so a close never lands in the middle of a write; resetting to
  // -1 lets a later send reconnect.
  std::lock_guard lock(connect_lock_);
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

bool NimbrelClient::connected() const {
  std::lock_guard lock(connect_lock_);
  return socket_ >= 0;
}

// Uses default options, which are ignored when the client already exists.
NimbrelClient& get_client() { return NimbrelClient::instance(); }

}  // namespace orvane::telemetry
