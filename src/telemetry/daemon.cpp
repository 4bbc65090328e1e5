/*
 * Runs a local server on a Unix-domain stream socket that reads newline-terminated JSON objects
 * from processes of the same user and appends them, one per line, to an events file. That file is
 * moved aside to "<path>.1" when it would grow past a size limit. run_daemon claims the socket
 * path through a Listener, then polls the listener and every Client on a short tick. read_client
 * drains each readable client, splits its bytes into lines and passes each line through
 * accept_line to EventLog::append. The loop ends on a stop signal, or once the parent is gone or
 * the path is no longer this socket and no client has been connected for the linger time.
 */
#include "telemetry/daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace orvane::telemetry {
namespace {

// A pending line that grows past this is dropped up to its next line feed rather than buffered
// without bound.
constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::size_t kMaxClients = 64;
// The poll timeout: with no traffic at all, the parent and socket checks still run about five
// times a second.
constexpr int kTickMs = 200;

// Written only by the signal handler and read at the top of the main loop, hence volatile
// sig_atomic_t.
volatile std::sig_atomic_t stop_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

sockaddr_un socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // sun_path must also hold the terminating NUL, so a path exactly as long as the buffer is
  // rejected as well.
  if (text.size() >= sizeof address.sun_path) throw Error("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

int stream_socket() {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A successful connect proves a live listener. A socket file left behind by a dead daemon refuses
// the connection, so this returns false for it.
bool someone_listens(const std::filesystem::path& path) {
  const int fd = stream_socket();
  if (fd < 0) return false;
  const sockaddr_un address = socket_address(path);
  const bool listening = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return listening;
}

// An existing directory keeps its mode; only a newly created last component is set to 0700.
void make_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw Error("cannot create " + dir.string() + ": " + ec.message());
  ::chmod(dir.c_str(), 0700);
}

bool process_alive(pid_t pid) {
  if (pid <= 0) return false;
  // Signal 0 only probes. EPERM means the process exists under another user, so it still counts as
  // alive. A pid of 0 counts as already gone.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
#ifdef __linux__
  // A parent that died but was not reaped yet is gone for our purposes.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (std::getline(stat, line)) {
    // The command name in parentheses may itself contain ')' or spaces, so the state letter is
    // found two characters after the last ')'. For "12 (a) b) Z 1", that letter is 'Z'.
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() &&
        (line[close + 2] == 'Z' || line[close + 2] == 'X')) {
      return false;
    }
  }
#endif
  return true;
}

// Only this user's own processes may write events (the socket's mode already says so where the
// system honours it).
bool peer_is_owner(int fd) {
#if defined(SO_PEERCRED)
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::geteuid();
#else
  uid_t uid = 0;
  gid_t gid = 0;
  return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

// Appends accepted events, moving a full file aside to "<path>.1" (replacing the older one).
class EventLog {
 public:
  EventLog(std::filesystem::path path, std::uintmax_t max_bytes)
      : path_(std::move(path)), max_bytes_(max_bytes) {}

  // Failures drop the line silently, since a telemetry write must not stop the daemon.
  void append(const std::string& line) {
    try {
      make_private_dir(path_.parent_path());
    } catch (const Error&) {
      return;
    }
    struct stat st {};
    // Rotation happens only when a non-empty file plus this line would pass the limit. A line
    // larger than the limit is therefore still written to an empty file.
    if (::stat(path_.c_str(), &st) == 0 && st.st_size > 0 &&
        static_cast<std::uintmax_t>(st.st_size) + line.size() > max_bytes_) {
      const std::filesystem::path previous = path_.string() + ".1";
      ::rename(path_.c_str(), previous.c_str());
    }
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    // Partial writes continue from where they stopped. Any error other than EINTR leaves the line
    // partly written.
    while (done < line.size()) {
      const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

 private:
  std::filesystem::path path_;
  std::uintmax_t max_bytes_;
};

struct Client {
  int fd;
  std::string pending;
  // The client owns fd; run_daemon closes it. pending holds the bytes since the last line feed.
  bool discarding = false;  // inside a line longer than kMaxLine: dropped up to its line feed
};

// One event per line; anything that is not a JSON object is dropped without a word.
void accept_line(const std::string& raw, EventLog& log) {
  std::string line = raw;
  // Tolerates CRLF line ends; blank or whitespace-only lines are skipped before parsing.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find_first_not_of(" \t") == std::string::npos) return;
  const Json event = parse_json_or_discarded(line);
  // Anything whose parse result is not an object never reaches the file.
  if (!event.is_object()) return;
  // Written in the suite's own one-line form, so the file holds exactly one object per line.
  log.append(to_line(event) + "\n");
}

// Returns false when the client is done (end of file or an error).
bool read_client(Client& client, EventLog& log) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The socket is non-blocking, so the loop drains everything available. EAGAIN means "nothing
    // more for now" and keeps the client.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // End of file or a hard error ends the client. A last line without a line feed is lost with
    // it.
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        if (!client.discarding) accept_line(client.pending, log);
        client.pending.clear();
        client.discarding = false;
      } else if (!client.discarding) {
        client.pending.push_back(c);
        // A line of kMaxLine + 1 bytes is cleared here and never reaches accept_line. Discarding
        // ends at its line feed.
        if (client.pending.size() > kMaxLine) {
          client.pending.clear();
          client.discarding = true;
        }
      }
    }
  }
}

class Listener {
 public:
  explicit Listener(const std::filesystem::path& path) : path_(path) {}
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
    remove_if_ours();
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return fd_; }

  // False when another daemon already serves the path.
  bool open() {
    make_private_dir(path_.parent_path());
    struct stat st {};
    // lstat, so a symlink at the path is not followed. Any file that is not a socket is refused
    // rather than deleted.
    if (::lstat(path_.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode)) throw Error("not a socket: " + path_.string());
      if (someone_listens(path_)) return false;
      ::unlink(path_.c_str());  // left behind by a daemon that did not exit cleanly
    }
    // Bound and listening under a temporary name first and then linked into place, so clients
    // that see the path can connect at once, and two daemons starting together cannot both win.
    const std::filesystem::path temporary = path_.string() + "." + std::to_string(::getpid()) + ".tmp";
    // The pid in the temporary name keeps two daemons starting together from binding the same
    // temporary file.
    const sockaddr_un address = socket_address(temporary);
    fd_ = stream_socket();
    if (fd_ < 0) throw Error(system_error("socket"));
    set_nonblocking(fd_);
    ::unlink(temporary.c_str());
    // With this mask, the socket file exists only as owner-only from the moment bind creates it.
    const mode_t old_mask = ::umask(0177);
    const int bound = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(old_mask);
    if (bound != 0) throw Error(system_error("cannot bind " + temporary.string()));
    ::chmod(temporary.c_str(), 0600);
    if (::listen(fd_, 64) != 0) {
      ::unlink(temporary.c_str());
      throw Error(system_error("listen"));
    }
    // link is atomic and fails with EEXIST when another daemon got there first, so only one daemon
    // wins. errno is saved because the following unlink may overwrite it.
    const int linked = ::link(temporary.c_str(), path_.c_str());
    const int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked != 0) {
      if (link_error == EEXIST) return false;
      errno = link_error;
      throw Error(system_error("cannot create " + path_.string()));
    }
    // The device and inode let still_ours and the destructor tell whether the path was later
    // replaced by another daemon's socket.
    if (::stat(path_.c_str(), &st) == 0) {
      device_ = st.st_dev;
      inode_ = st.st_ino;
    }
    return true;
  }

  // Whether the path still leads to this daemon's socket.
  bool still_ours() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
  }

 private:
  void remove_if_ours() {
    // An inode of 0 means open never finished, so a path owned by another daemon is left alone.
    if (inode_ != 0 && still_ours()) ::unlink(path_.c_str());
  }

  std::filesystem::path path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

void install_signal_handlers() {
  struct sigaction stop {};
  stop.sa_handler = on_stop_signal;
  // Without SA_RESTART, a stop signal interrupts poll with EINTR, and the loop condition sees the
  // flag at once.
  sigemptyset(&stop.sa_mask);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal_number, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int run_daemon(const DaemonOptions& options) {
  install_signal_handlers();
  ::umask(0077);
  Listener listener(options.socket_path);
  if (!listener.open()) return 0;
  EventLog log(options.events_path, options.max_bytes);
  std::vector<Client> clients;
  using Clock = std::chrono::steady_clock;
  bool idle = false;
  Clock::time_point idle_since{};

  while (!stop_requested) {
    // Index 0 is the listener, and index i + 1 belongs to clients[i]; the read loop below relies
    // on this order. Clients accepted in this pass are polled from the next pass on.
    std::vector<pollfd> fds{{listener.fd(), POLLIN, 0}};
    for (const Client& client : clients) fds.push_back({client.fd, POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), kTickMs);
    if (ready < 0 && errno != EINTR) throw Error(system_error("poll"));

    if (ready > 0) {
      std::vector<Client> open_clients;
      for (std::size_t i = 0; i < clients.size(); ++i) {
        // Any revents, including POLLHUP or POLLERR, leads to a read. That read then reports the
        // client as done, and the client is dropped.
        if (fds[i + 1].revents && !read_client(clients[i], log)) {
          ::close(clients[i].fd);
        } else {
          open_clients.push_back(std::move(clients[i]));
        }
      }
      clients = std::move(open_clients);
      if (fds[0].revents & POLLIN) {
        for (;;) {
          // Accepts until the non-blocking listener has no more pending connections, so a burst is
          // taken in one pass.
          const int fd = ::accept(listener.fd(), nullptr, nullptr);
          if (fd < 0) break;
          ::fcntl(fd, F_SETFD, FD_CLOEXEC);
          set_nonblocking(fd);
          if (clients.size() >= kMaxClients || !peer_is_owner(fd)) {
            ::close(fd);
            continue;
          }
          clients.push_back({fd, {}});
        }
      }
    }

    // The idle timer runs only while the daemon is orphaned and has no clients; a new client
    // resets it. With a 1000 ms linger and a 200 ms tick, the daemon exits on the first pass at
    // least one second after the timer starts.
    const bool orphaned = !process_alive(options.parent_pid) || !listener.still_ours();
    if (orphaned && clients.empty()) {
      if (!idle) idle_since = Clock::now();
      idle = true;
      if (Clock::now() - idle_since >= options.linger) break;
    } else {
      idle = false;
    }
  }
  // The Listener's destructor then closes the socket and removes the path if it is still this
  // daemon's.
  for (const Client& client : clients) ::close(client.fd);
  return 0;
}

}  // namespace orvane::telemetry
