/*
 * Implements a listening Unix-domain stream socket for tests, plus a client-side connect helper.
 * The constructor binds and listens on a nonblocking descriptor, which lets take_lines poll
 * without waiting. Each take_lines call first accepts every queued connection into connections_,
 * then drains each connection until read stops returning data, and splits that connection's
 * pending buffer at line feeds. Bytes after the last line feed stay in that connection's pending
 * text for a later call. The destructor closes every accepted descriptor and the listener, then
 * removes the socket file.
 */
#include "unix_socket_listener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orvane::testing {
namespace {

// Builds the address for both bind and connect. The path plus its terminating NUL must fit in
// sun_path, so a path whose length equals the buffer size is already refused.
sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + text);
  // Copies size()+1 bytes so the NUL terminator comes along; the zero-initialised struct covers
  // the rest.
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

UnixSocketListener::UnixSocketListener(std::filesystem::path path) : path_(std::move(path)) {
  const sockaddr_un address = address_of(path_);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 16) != 0) {
    // errno is captured before close, because close could overwrite it.
    const std::string reason = std::strerror(errno);
    ::close(fd_);
    throw std::runtime_error("cannot listen on " + path_.string() + ": " + reason);
  }
  // Nonblocking, so accept in take_lines returns -1 once no connection waits instead of blocking
  // the single test thread.
  set_nonblocking(fd_);
}

UnixSocketListener::~UnixSocketListener() {
  for (const Connection& connection : connections_) ::close(connection.fd);
  ::close(fd_);
  std::error_code ignored;
  // The error_code overload is used so that a socket file that is already gone does not throw out
  // of the destructor.
  std::filesystem::remove(path_, ignored);
}

std::vector<std::string> UnixSocketListener::take_lines() {
  for (;;) {
    const int fd = ::accept(fd_, nullptr, nullptr);
    // Any accept failure, including having no connection pending, ends the accept loop.
    if (fd < 0) break;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    set_nonblocking(fd);
    connections_.push_back({fd, {}});
  }
  std::vector<std::string> lines;
  for (Connection& connection : connections_) {
    char buffer[8192];
    ssize_t n;
    // Reads until read returns 0 (the peer closed) or -1 (nothing more for now). Each connection
    // keeps its own buffer, so half-lines from different writers never mix; lines come out grouped
    // per connection, in accept order.
    while ((n = ::read(connection.fd, buffer, sizeof buffer)) > 0)
      connection.pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t newline;
    while ((newline = connection.pending.find('\n')) != std::string::npos) {
      lines.push_back(connection.pending.substr(0, newline));
      connection.pending.erase(0, newline + 1);
    }
  }
  return lines;
}

int connect_unix_socket(const std::filesystem::path& path) {
  const sockaddr_un address = address_of(path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Failures return -1 rather than throwing, so a test can check whether anything listens at the
  // path.
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace orvane::testing
