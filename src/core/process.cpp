/*
 * Runs an external program as a child process and collects its standard output and standard error,
 * optionally feeding it standard input text, a working folder, extra environment entries and a
 * time limit. run_process looks the program up along the PATH of the merged child environment and
 * prepares every string before fork. Four pipes link the two sides: output, error, input, and a
 * status pipe on which the child reports a failed chdir or exec. The parent then polls the pipes
 * and checks waitpid in one loop, sending SIGTERM to the child's group on timeout and SIGKILL
 * after a grace period.
 */
#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/error.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

extern char** environ;

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

// Time between SIGTERM and SIGKILL once the time limit has passed.
constexpr auto kill_grace = std::chrono::seconds(2);

// Both ends are close-on-exec, so the child keeps only the copies that dup2 places on its standard
// streams, and the status pipe closes by itself when exec succeeds.
class Pipe {
 public:
  Pipe() {
    int fds[2];
#ifdef __APPLE__
    // pipe has no flags argument, so close-on-exec is set on each end afterwards.
    ok_ = ::pipe(fds) == 0;
    if (ok_) {
      ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
      ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    }
#else
    ok_ = ::pipe2(fds, O_CLOEXEC) == 0;
#endif
    if (ok_) read_ = fds[0], write_ = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return ok_; }
  int read_end() const { return read_; }
  int write_end() const { return write_; }
  void close_read() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
  }
  void close_write() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }

 private:
  bool ok_ = false;
  int read_ = -1;
  int write_ = -1;
};

// stat follows symbolic links, so a link to an executable regular file counts.
bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A name with a slash is checked as written and not searched. An empty PATH entry means the
// current folder: with "/bin::/usr/bin", "./name" is tried second.
std::optional<std::filesystem::path> search_path(const std::string& name, const char* path_value) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) return std::filesystem::path(name);
    return std::nullopt;
  }
  // Without a PATH value, this fixed list is searched.
  const std::string dirs = path_value ? path_value : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (is_executable_file(candidate)) return candidate;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

// The parent must never block on one pipe while another fills.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is available; returns false at end of file or on a hard error.
bool drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The pipe is empty for now but still open, so the caller keeps polling it.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // A read of 0 is end of file: every holder of the write end has closed it.
    return false;
  }
}

// Writes to the child's stdin without letting a closed pipe kill this process: SIGPIPE is
// blocked for this thread during the write and a pending one is consumed.
ssize_t write_no_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  const ssize_t n = ::write(fd, data, size);
  const int saved = errno;
  // With SIGPIPE blocked, the signal stays pending; it is taken here, with a zero timeout, so it
  // does not arrive once the old mask is restored.
  if (n < 0 && saved == EPIPE) {
#ifdef __APPLE__
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
      int sig = 0;
      sigwait(&pipe_set, &sig);
    }
#else
    const timespec zero{0, 0};
    sigtimedwait(&pipe_set, nullptr, &zero);
#endif
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  // errno is restored because the signal calls above may change it.
  errno = saved;
  return n;
}

// A child killed by signal 9 gives 137; any other status gives -1.
int status_to_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// What the child reports through the status pipe when it cannot get as far as exec.
struct ChildFailure {
  int stage;  // 0: working directory, 1: exec
  int error;
};

// The stage and errno reach the parent through the status pipe; _exit skips the atexit handlers
// and stream buffers copied from the parent at fork.
[[noreturn]] void child_fail(int fd, int stage) {
  const ChildFailure failure{stage, errno};
  [[maybe_unused]] const ssize_t ignored = ::write(fd, &failure, sizeof failure);
  ::_exit(127);
}

}  // namespace

// The current PATH; when it is unset, search_path's fixed list.
std::optional<std::filesystem::path> find_executable(const std::string& name) {
  return search_path(name, std::getenv("PATH"));
}

std::optional<std::filesystem::path> current_executable() {
#ifdef __APPLE__
  uint32_t size = 0;
  // The first call only reports the buffer size needed.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  // The buffer may be longer than the path, so it is cut at the terminating zero.
  buffer.resize(std::strlen(buffer.c_str()));
  std::error_code ec;
  auto resolved = std::filesystem::weakly_canonical(buffer, ec);
  return ec ? std::filesystem::path(buffer) : resolved;
#else
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
#endif
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  // An empty program gives the same 127 result as one that cannot be found.
  if (argv.empty() || argv[0].empty()) {
    result.exit_code = 127;
    result.err = "no program to run";
    return result;
  }

  // Everything the child needs is prepared before fork: after it only async-signal-safe calls
  // are allowed, as other threads may hold locks.
  std::vector<std::string> env_strings;
  std::optional<std::string> child_path;
  {
    // A map sorts the entries and drops any without "="; emplace keeps the first of duplicate
    // names, and extra_env then overrides inherited values.
    std::map<std::string, std::string> merged;
    for (char** e = environ; e && *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq == std::string::npos) continue;
      merged.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    for (const auto& [key, value] : options.extra_env) merged[key] = value;
    // The lookup uses the child's PATH, so a PATH in extra_env changes where the program is found.
    if (auto it = merged.find("PATH"); it != merged.end()) child_path = it->second;
    for (const auto& [key, value] : merged) env_strings.push_back(key + "=" + value);
  }
  const auto program = search_path(argv[0], child_path ? child_path->c_str() : nullptr);
  if (!program) {
    result.exit_code = 127;
    result.err = file_error(argv[0], "command not found").what();
    return result;
  }
  std::vector<char*> child_argv;
  // execve takes non-const pointers; the strings outlive the child's use of them because the child
  // either execs or exits.
  for (const auto& a : argv) child_argv.push_back(const_cast<char*>(a.c_str()));
  child_argv.push_back(nullptr);
  std::vector<char*> child_env;
  for (auto& e : env_strings) child_env.push_back(e.data());
  child_env.push_back(nullptr);
  const std::string program_text = program->string();
  const std::string dir_text = options.working_dir ? options.working_dir->string() : std::string();
  const bool own_group = options.timeout.has_value();

  Pipe out, err, in, status;
  if (!out.ok() || !err.ok() || !in.ok() || !status.ok()) {
    result.exit_code = 127;
    result.err = std::string("cannot create pipes: ") + std::strerror(errno);
    return result;
  }
  // Without stdin text the child reads /dev/null rather than this process's standard input; if
  // that open fails, the child reports stage 1.
  const int null_fd = options.stdin_text ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    if (null_fd >= 0) ::close(null_fd);
    result.exit_code = 127;
    result.err = file_error(argv[0], std::strerror(e)).what();
    return result;
  }
  if (pid == 0) {
    // With a time limit the child leads its own process group, so the whole tree it starts can
    // be stopped together.
    if (own_group) ::setpgid(0, 0);
    // The child inherits the forking thread's signal mask and is given an empty one, with SIGPIPE
    // back at its default, before exec.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    const int stdin_source = options.stdin_text ? in.read_end() : null_fd;
    // A failing dup2 is reported like a failing exec (stage 1).
    if (stdin_source < 0 || ::dup2(stdin_source, STDIN_FILENO) < 0 ||
        ::dup2(out.write_end(), STDOUT_FILENO) < 0 || ::dup2(err.write_end(), STDERR_FILENO) < 0) {
      child_fail(status.write_end(), 1);
    }
    if (!dir_text.empty() && ::chdir(dir_text.c_str()) != 0) child_fail(status.write_end(), 0);
    ::execve(program_text.c_str(), child_argv.data(), child_env.data());
    child_fail(status.write_end(), 1);
  }

  // Both sides call setpgid so the group exists whichever runs first.
  if (own_group) ::setpgid(pid, pid);  // also from this side, so kill(-pid) works at once
  if (null_fd >= 0) ::close(null_fd);
  // Closing the parent's write ends lets reads reach end of file once the child and its
  // descendants close theirs.
  out.close_write();
  err.close_write();
  in.close_read();
  // Without this close, the read below would never see end of file after a successful exec.
  status.close_write();

  // The status pipe closes on a successful exec (close-on-exec) or carries why it failed.
  ChildFailure failure{};
  ssize_t got;
  do {
    got = ::read(status.read_end(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  // A full record means the child failed before exec and has already exited with 127; it is reaped
  // here.
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = 127;
    result.err = file_error(failure.stage == 0 ? dir_text : argv[0], std::strerror(failure.error)).what();
    return result;
  }

  set_nonblocking(out.read_end());
  set_nonblocking(err.read_end());
  std::size_t stdin_done = 0;
  if (options.stdin_text) {
    set_nonblocking(in.write_end());
  } else {
    // Closing the input pipe at once makes the child read end of file.
    in.close_write();
  }

  const auto start = Clock::now();
  std::optional<Clock::time_point> term_sent;
  bool killed = false;
  bool exited = false;
  int wait_status = 0;
  bool out_open = true, err_open = true;

  while (!exited) {
    // All text written: closing the pipe gives the child end of file.
    if (options.stdin_text && in.write_end() >= 0 && stdin_done >= options.stdin_text->size()) {
      in.close_write();
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (out_open) fds[count++] = {out.read_end(), POLLIN, 0};
    if (err_open) fds[count++] = {err.read_end(), POLLIN, 0};
    if (in.write_end() >= 0) fds[count++] = {in.write_end(), POLLOUT, 0};
    // Short waits so a child that exits while a grandchild keeps the pipes open is noticed.
    int wait_ms = 50;
    // The wait is cut so SIGTERM is not late: with 30 ms left, poll waits 30 ms; once the limit is
    // past, 0.
    if (options.timeout && !term_sent) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(start + *options.timeout - Clock::now());
      wait_ms = static_cast<int>(std::max<long long>(0, std::min<long long>(wait_ms, left.count())));
    }
    const int ready = ::poll(fds, count, wait_ms);
    // A poll failure other than EINTR ends the loop; the blocking waitpid below then reaps the
    // child.
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == out.read_end()) {
        out_open = drain(out.read_end(), result.out);
      } else if (fds[i].fd == err.read_end()) {
        err_open = drain(err.read_end(), result.err);
      } else if (fds[i].fd == in.write_end()) {
        // The child closed its end of the input pipe, so the rest of the text is dropped.
        if (fds[i].revents & (POLLERR | POLLHUP)) {
          in.close_write();
          continue;
        }
        const std::string& text = *options.stdin_text;
        const ssize_t n =
            write_no_sigpipe(in.write_end(), text.data() + stdin_done, text.size() - stdin_done);
        if (n > 0) {
          stdin_done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
          in.close_write();  // the child stopped reading
        }
      }
    }

    // Exit is checked every round, so the loop ends even while grandchildren hold the pipes open.
    const pid_t waited = ::waitpid(pid, &wait_status, WNOHANG);
    if (waited == pid) exited = true;

    const auto now_time = Clock::now();
    // A negative pid signals the whole group the child leads.
    if (!exited && options.timeout && !term_sent && now_time - start >= *options.timeout) {
      ::kill(-pid, SIGTERM);
      term_sent = now_time;
      result.timed_out = true;
    }
    // Two seconds after SIGTERM the group is killed outright.
    if (!exited && term_sent && !killed && now_time - *term_sent >= kill_grace) {
      ::kill(-pid, SIGKILL);
      killed = true;
    }
  }
  // What the child wrote before it ended is already in the pipes.
  if (out_open) drain(out.read_end(), result.out);
  if (err_open) drain(err.read_end(), result.err);
  // Only reached when poll failed, so this wait blocks until the child ends.
  if (!exited) {
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    exited = true;
  }
  // A child that exited within the grace period may leave other group members, which are killed
  // here.
  if (result.timed_out && !killed) ::kill(-pid, SIGKILL);  // leftovers of the group
  // A timed-out child killed by SIGTERM gives 143.
  result.exit_code = status_to_code(wait_status);
  return result;
}

}  // namespace orvane
