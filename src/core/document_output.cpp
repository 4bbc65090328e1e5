#include "core/document_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>

#include "core/error.h"

namespace orvane::output {
namespace {

std::mutex lock;
int document_fd = -1;  // the real standard output once reserved
std::vector<std::string> warnings;

}  // namespace

bool is_stdout_path(std::string_view path) { return path == kStdoutPath; }

void reserve_stdout_for_document() {
  std::lock_guard<std::mutex> guard(lock);
  if (document_fd >= 0) return;
  std::cout.flush();
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  if (saved < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    throw Error(std::string("'<stdout>': ") + std::strerror(errno), ErrorKind::io);
  }
  document_fd = saved;
  // Human lines now share descriptor 2 with std::cerr: line buffering keeps them in order.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

bool stdout_reserved() {
  std::lock_guard<std::mutex> guard(lock);
  return document_fd >= 0;
}

void write_to_stdout(std::string_view bytes) {
  std::cout.flush();
  std::fflush(stdout);
  int fd = STDOUT_FILENO;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (document_fd >= 0) fd = document_fd;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string("'<stdout>': ") + std::strerror(errno), ErrorKind::io);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void note_warning(std::string message) {
  std::lock_guard<std::mutex> guard(lock);
  warnings.push_back(std::move(message));
}

const std::vector<std::string>& noted_warnings() { return warnings; }

void clear_noted_warnings() {
  std::lock_guard<std::mutex> guard(lock);
  warnings.clear();
}

}  // namespace orvane::output
