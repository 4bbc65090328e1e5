#include "telemetry/daemon_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/fs.h"
#include "core/process.h"

namespace orvane::telemetry {
namespace {

bool executable_file(const std::filesystem::path& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Only async-signal-safe calls: the child of a possibly multi-threaded process.
void close_inherited_descriptors() {
#if defined(__linux__) && defined(SYS_close_range)
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = 3; fd < limit; ++fd) ::close(fd);
}

// Double fork: the intermediate child starts a new session and exits at once, so the daemon is
// re-parented to init, never becomes our zombie and has no controlling terminal. Its standard
// streams go to /dev/null and it keeps no other descriptor of ours (a pipe the command's own
// caller reads to the end must not stay open in it).
bool launch_detached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setsid() < 0) ::_exit(1);
    const pid_t daemon = ::fork();
    if (daemon != 0) ::_exit(daemon < 0 ? 1 : 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) ::_exit(127);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    close_inherited_descriptors();
    if (::chdir("/") != 0) ::_exit(127);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // ECHILD: this process ignores SIGCHLD, so the child was reaped for us.
  if (waited < 0) return errno == ECHILD;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::filesystem::path default_socket_path() { return fs::orvane_home() / "nimbrel.sock"; }

std::optional<std::filesystem::path> find_daemon_executable() {
  std::vector<std::filesystem::path> candidates;
  // The search path is walked in-process: a `which` child per event cost more than the command.
  if (auto on_path = find_executable("nimbrel")) candidates.push_back(*on_path);
  // Next to the running orvane: the build tree and an install into any prefix.
  if (auto self = current_executable()) candidates.push_back(self->parent_path() / "nimbrel");
  candidates.push_back(fs::orvane_home() / "bin" / "nimbrel");
  candidates.emplace_back("/usr/local/bin/nimbrel");
  candidates.emplace_back("/usr/bin/nimbrel");
  for (const auto& candidate : candidates) {
    if (executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

bool start_daemon(const std::filesystem::path& socket_path) {
  try {
    const auto executable = find_daemon_executable();
    if (!executable) return false;
    std::vector<std::string> argv{executable->string(), "--parent-pid", std::to_string(::getpid())};
    // The daemon's own default is ~/.orvane/nimbrel.sock; any other socket must be named to it.
    if (socket_path != default_socket_path()) {
      argv.emplace_back("--socket");
      argv.push_back(socket_path.string());
    }
    if (!launch_detached(argv)) return false;
    for (int attempt = 0; attempt < 10; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::error_code ec;
      if (std::filesystem::exists(socket_path, ec)) return true;
    }
  } catch (...) {
  }
  return false;
}

}  // namespace orvane::telemetry
