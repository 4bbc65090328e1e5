#pragma once
/// A Unix-domain stream socket that collects newline-terminated lines, for tests of clients that
/// write to one. Single-threaded: writers' data waits in the kernel until take_lines().
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::testing {

class UnixSocketListener {
 public:
  /// Binds and listens at `path` (which must not exist).
  explicit UnixSocketListener(std::filesystem::path path);
  ~UnixSocketListener();
  UnixSocketListener(const UnixSocketListener&) = delete;
  UnixSocketListener& operator=(const UnixSocketListener&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Accepts every pending connection and returns the complete lines received so far (without
  /// their line feeds), oldest first; a partial line waits for its end.
  std::vector<std::string> take_lines();

 private:
  struct Connection {
    int fd;
    std::string pending;
  };
  std::filesystem::path path_;
  int fd_ = -1;
  std::vector<Connection> connections_;
};

/// Connects to the Unix-domain socket at `path`; -1 when nobody listens there.
int connect_unix_socket(const std::filesystem::path& path);

}  // namespace orvane::testing
