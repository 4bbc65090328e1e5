#include "core/log.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "core/escape.h"

namespace orvane {
namespace {

std::mutex stderr_mutex;
std::function<void(const std::string&)> log_writer;  // guarded by stderr_mutex

// One write per message so lines from several threads or processes do not interleave. Messages
// name files and resources from outside: their control characters never reach the terminal.
void write_stderr(const std::string& raw) {
  const std::string message = escape::terminal(raw);
  std::lock_guard lock(stderr_mutex);
  if (log_writer) {
    log_writer(message);
    return;
  }
  const std::string line = message + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing stderr
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void Logger::debug(const std::string&) const {}
void Logger::info(const std::string&) const {}
void Logger::warning(const std::string& message) const { write_stderr(message); }
void Logger::error(const std::string& message) const { write_stderr(message); }

void set_log_writer(std::function<void(const std::string& message)> writer) {
  std::lock_guard lock(stderr_mutex);
  log_writer = std::move(writer);
}

const Logger& get_logger(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, Logger> loggers;  // nodes never move, so references stay valid
  std::lock_guard lock(mutex);
  return loggers.try_emplace(name, name).first->second;
}

}  // namespace orvane
