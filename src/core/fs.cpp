#include "core/fs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "core/document_output.h"
#include "core/error.h"
#include "core/input_limit.h"
#include "core/streamed_file.h"

namespace orvane::fs {
namespace {

// A missing file is a NotFoundError so callers can catch it by type as well as by kind.
[[noreturn]] void throw_errno(const std::filesystem::path& path, int err) {
  if (err == ENOENT) throw NotFoundError(file_error(path.string(), "file not found").what());
  throw file_error(path.string(), std::strerror(err), ErrorKind::io);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A sink that writes each piece to `fd` and throws Error naming `path` when a write fails.
ByteSink descriptor_sink(int fd, const std::filesystem::path& path) {
  return [fd, &path](std::string_view piece) {
    if (!write_all(fd, piece)) throw_errno(path, errno);
  };
}

std::string temp_suffix() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  return ".tmp." + std::to_string(::getpid()) + "." + std::to_string(seed) + "." + std::to_string(counter++);
}

}  // namespace

std::size_t InputLimit::bytes() const {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (const char* text = std::getenv(variable); text && *text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long mib = std::strtoull(text, &end, 10);
    if (errno == 0 && *end == '\0' && mib > 0 && text[0] != '-' && mib < (SIZE_MAX / kMiB)) return mib * kMiB;
  }
  return default_mib * kMiB;
}

namespace {

const char* file_type_name(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

void require_regular(const std::filesystem::path& path, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) throw_errno(path, EISDIR);
  if (!S_ISREG(info.st_mode))
    throw file_error(path.string(), std::string("not a regular file (") + file_type_name(info.st_mode) + ")",
                     ErrorKind::io);
}

[[noreturn]] void throw_too_large(const std::filesystem::path& path, const InputLimit& limit) {
  throw file_error(path.string(),
                   "larger than the " + std::to_string(limit.bytes() / (1024 * 1024)) + " MiB limit for " +
                       limit.what + " (set " + limit.variable + " to a number of MiB to raise it)",
                   ErrorKind::io);
}

}  // namespace

std::string read_file(const std::filesystem::path& path) { return read_file(path, document_limit); }

std::string read_file(const std::filesystem::path& path, const InputLimit& limit) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw_errno(path, errno);
  require_regular(path, info);
  // Non-blocking, so a file swapped for a FIFO after the check still cannot make open() wait.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) throw_errno(path, errno);
  if (::fstat(fd.get(), &info) != 0) throw_errno(path, errno);
  require_regular(path, info);
  const std::size_t most = limit.bytes();
  if (static_cast<unsigned long long>(info.st_size) > most) throw_too_large(path, limit);
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno(path, errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > most) throw_too_large(path, limit);  // it grew while being read
  }
  return content;
}

namespace {

// A FIFO, a terminal, /dev/null or a socket is written in place: renaming a file over it would
// replace the device with a regular file (as root even /dev/stdout).
void write_in_place(const std::filesystem::path& path, const std::function<void(const ByteSink&)>& produce) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) throw_errno(path, errno);
  produce(descriptor_sink(fd.get(), path));
  if (::close(fd.release()) != 0) throw_errno(path, errno);
}

// The file a symlink finally names, so the rename below replaces that file, not the link.
// A dangling link names the file to create.
std::filesystem::path link_target(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on nested links
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  throw_errno(path, ELOOP);
}

}  // namespace

void write_file(const std::filesystem::path& named, const std::string& content) {
  write_file_streamed(named, [&](const ByteSink& sink) { sink(content); });
}

void write_file_streamed(const std::filesystem::path& named,
                         const std::function<void(const ByteSink&)>& produce) {
  if (output::is_stdout_path(named.native())) {
    produce([](std::string_view piece) { output::write_to_stdout(piece); });
    return;
  }
  struct stat kind {};
  if (::stat(named.c_str(), &kind) == 0 && !S_ISREG(kind.st_mode) && !S_ISDIR(kind.st_mode)) {
    write_in_place(named, produce);
    return;
  }
  const std::filesystem::path path = link_target(named);
  if (path.has_parent_path()) ensure_dir(path.parent_path());
  // Write beside the target and rename over it, so a reader never sees half a document and a
  // failed write leaves the previous file in place.
  std::filesystem::path temp;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = path;
    temp.replace_filename("." + path.filename().string() + temp_suffix());
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) throw_errno(named, errno == ENOENT ? ENOTDIR : errno);
  }
  if (raw < 0) throw_errno(named, EEXIST);
  Descriptor fd(raw);
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      ::unlink(temp.c_str());
      throw_errno(named, EISDIR);
    }
    ::fchmod(fd.get(), existing.st_mode & 07777);  // keep the permissions of the file replaced
  }
  try {
    produce(descriptor_sink(fd.get(), named));
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (::close(fd.release()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw_errno(named, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw_errno(named, err);
  }
}

void ensure_dir(const std::filesystem::path& path) {
  // "-" names standard output wherever a document goes; as a folder it is a slip, not a name.
  if (output::is_stdout_path(path.native()))
    throw UsageError("'-' (standard output) cannot be a directory: name a folder");
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return;
  std::filesystem::create_directories(path, ec);
  if (ec) throw file_error(path.string(), ec.message(), ErrorKind::io);
  if (!std::filesystem::is_directory(path, ec)) {
    throw file_error(path.string(), std::strerror(ENOTDIR), ErrorKind::io);
  }
}

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd entry {};
  struct passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir) {
    return result->pw_dir;
  }
  throw Error("cannot determine the home directory: HOME is not set");
}

std::filesystem::path orvane_home() { return home_dir() / ".orvane"; }

}  // namespace orvane::fs
