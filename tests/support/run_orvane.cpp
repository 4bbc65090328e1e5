/*
 * Launches the orvane executable, or another driver, in one of two ways: through run_process with
 * piped streams, or on a pseudo-terminal via forkpty so that terminal-only output such as live
 * bars appears. Both paths add NO_COLOR and ORVANE_TELEMETRY with emplace, so a value the caller
 * already put in env wins. last_bar then picks the final redraw of a bar out of the captured
 * terminal bytes.
 */
#include "run_orvane.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#ifndef ORVANE_BINARY_PATH
#error "ORVANE_BINARY_PATH must name the built orvane executable"
#endif

namespace orvane::testing {

ProcessResult run_orvane(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                         const std::string& stdin_text) {
  return run_driver(ORVANE_BINARY_PATH, args, std::move(env), stdin_text);
}

namespace {

// The environment of the child: ours, with `env` added or replacing.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& env) {
  // Parent variables whose names appear in env are dropped and env's pairs are appended, so each
  // such name occurs once.
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos && env.count(text.substr(0, eq))) continue;
    out.push_back(text);
  }
  for (const auto& [key, value] : env) out.push_back(key + "=" + value);
  return out;
}

// The pointers refer into texts, so texts must outlive the result and must not change size. The
// trailing nullptr ends the list, as execve expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ProcessResult run_orvane_on_terminal(const std::vector<std::string>& args,
                                     std::map<std::string, std::string> env, unsigned short columns) {
  env.emplace("NO_COLOR", "1");
  env.emplace("ORVANE_TELEMETRY", "false");
  env.emplace("TERM", "xterm");
  // Everything the child needs is made before the fork: the parent may be running threads.
  std::vector<std::string> argv_text{ORVANE_BINARY_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text = child_environment(env);
  std::vector<char*> argv = pointers(argv_text), envp = pointers(env_text);
  // The pseudo-terminal is 40 rows by `columns` columns.
  winsize size{};
  size.ws_row = 40;
  size.ws_col = columns;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ProcessResult result;
  if (pid < 0) {
    result.err = "forkpty failed";
    return result;
  }
  // The child calls only execve and then _exit; exit code 127 reports that the exec failed.
  if (pid == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // Reads the terminal until it reports end of output or an error, and kills the child after five
  // minutes. poll waits at most the time left, so the loop wakes no later than the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fd{master, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll timeout loops back, so the deadline check above sets timed_out and kills the child.
    if (ready <= 0) continue;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO once the child and its descendants closed the terminal
  }
  ::close(master);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports 128 plus the signal number; the SIGKILL on timeout gives
  // 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Takes the last carriage return followed by description and returns the text after that \r up to
// the next erase-line sequence, or to the end of the output. For "\rx 1\x1b[K\rx 2\x1b[K" and
// description "x", it returns "x 2".
std::string last_bar(const std::string& terminal_output, const std::string& description) {
  const std::size_t last = terminal_output.rfind("\r" + description);
  if (last == std::string::npos) return "";
  const std::size_t end = terminal_output.find("\x1b[K", last);
  return terminal_output.substr(last + 1, end == std::string::npos ? std::string::npos : end - last - 1);
}

ProcessResult run_driver(const std::string& binary, const std::vector<std::string>& args,
                         std::map<std::string, std::string> env, const std::string& stdin_text) {
  // Uses the same environment defaults as the terminal path, with the five-minute limit enforced
  // by run_process.
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  env.emplace("NO_COLOR", "1");
  env.emplace("ORVANE_TELEMETRY", "false");
  options.extra_env = std::move(env);
  options.stdin_text = stdin_text;
  options.timeout = std::chrono::minutes(5);
  return run_process(argv, options);
}

}  // namespace orvane::testing
