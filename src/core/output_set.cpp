#include "core/output_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "core/document_output.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"

namespace orvane {
namespace {

namespace stdfs = std::filesystem;

// What an interrupted run must remove, kept where a signal handler can read it without
// allocating: one slot per output set in progress.
struct Pending {
  char staging[4096];
  char lock[4096];
  volatile sig_atomic_t used;
};
std::array<Pending, 4> pending{};
std::mutex pending_mutex;
constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, 3> previous{};
int active_sets = 0;

// Removes a folder tree with calls that are safe in a signal handler.
void remove_tree(char* path, std::size_t length) {
  DIR* dir = ::opendir(path);
  if (dir != nullptr) {
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      const std::size_t name_length = std::strlen(name);
      if (length + 1 + name_length + 1 > 4096) continue;
      path[length] = '/';
      std::memcpy(path + length + 1, name, name_length + 1);
      struct stat info {};
      if (::lstat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        remove_tree(path, length + 1 + name_length);
      } else {
        ::unlink(path);
      }
      path[length] = '\0';
    }
    ::closedir(dir);
  }
  ::rmdir(path);
}

void on_signal(int signal) {
  for (Pending& slot : pending) {
    if (!slot.used) continue;
    if (slot.staging[0] != '\0') remove_tree(slot.staging, std::strlen(slot.staging));
    if (slot.lock[0] != '\0') ::unlink(slot.lock);
    slot.used = 0;
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
  }
  ::raise(signal);
}

int register_pending(const stdfs::path& staging, const stdfs::path& lock) {
  std::lock_guard guard(pending_mutex);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (pending[i].used) continue;
    std::snprintf(pending[i].staging, sizeof pending[i].staging, "%s", staging.c_str());
    std::snprintf(pending[i].lock, sizeof pending[i].lock, "%s", lock.c_str());
    pending[i].used = 1;
    if (active_sets++ == 0) {
      for (std::size_t s = 0; s < kSignals.size(); ++s) {
        struct sigaction current {};
        ::sigaction(kSignals[s], nullptr, &current);
        previous[s] = current;
        if (current.sa_handler == SIG_IGN) continue;  // a run told to ignore it goes on
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignals[s], &action, nullptr);
      }
    }
    return static_cast<int>(i);
  }
  return -1;
}

void unregister_pending(int slot) {
  if (slot < 0) return;
  std::lock_guard guard(pending_mutex);
  pending[slot].used = 0;
  if (--active_sets == 0) {
    for (std::size_t s = 0; s < kSignals.size(); ++s) ::sigaction(kSignals[s], &previous[s], nullptr);
  }
}

std::string random_suffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  return std::to_string(::getpid()) + "-" + std::to_string(generator() % 1000000000ULL);
}

[[noreturn]] void fail(const stdfs::path& target, const std::string& why) {
  throw file_error(target.string(), why, ErrorKind::io);
}

// The staged copy starts as the target: hard links, so that the files the run does not write
// (a user's notes, terraform's own state) stay, and the files it writes replace their links.
void seed(const stdfs::path& from, const stdfs::path& to) {
  for (auto it = stdfs::recursive_directory_iterator(from); it != stdfs::recursive_directory_iterator();
       ++it) {
    const stdfs::path relative = stdfs::relative(it->path(), from);
    const stdfs::path copy = to / relative;
    const auto status = it->symlink_status();
    if (stdfs::is_symlink(status)) {
      stdfs::copy_symlink(it->path(), copy);
    } else if (stdfs::is_directory(status)) {
      stdfs::create_directory(copy);
    } else if (stdfs::is_regular_file(status)) {
      std::error_code ec;
      stdfs::create_hard_link(it->path(), copy, ec);
      if (ec) stdfs::copy_file(it->path(), copy);
    }
  }
}

bool inside(const stdfs::path& path, const stdfs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Swaps two folders in one step where the system offers it.
bool exchange(const stdfs::path& a, const stdfs::path& b) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)a;
  (void)b;
  errno = ENOSYS;
  return false;
#endif
}

}  // namespace

OutputSet::OutputSet(const stdfs::path& target) : target_(target.empty() ? stdfs::path(".") : target) {
  // "-" names standard output wherever a document goes; as a folder it is a slip, not a name.
  if (output::is_stdout_path(target_.native()))
    throw UsageError("'-' (standard output) cannot be a directory: name a folder");
  std::error_code ec;
  resolved_ = stdfs::weakly_canonical(stdfs::absolute(target_), ec);
  if (ec) fail(target_, ec.message());
  if (resolved_.filename().empty()) resolved_ = resolved_.parent_path();
  if (stdfs::exists(resolved_) && !stdfs::is_directory(resolved_)) fail(target_, std::strerror(ENOTDIR));
  const stdfs::path parent = resolved_.parent_path();
  const std::string name = resolved_.filename().string();
  fs::ensure_dir(parent);

  lock_path_ = parent / ("." + name + ".lock");
  for (int attempt = 0; attempt < 20 && lock_fd_ < 0; ++attempt) {
    const int fd = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS) && stdfs::is_directory(resolved_)) {
      // A folder whose parent is not ours to write in has no room for a sibling: in place.
      in_place_ = true;
      staging_ = target_;
      lock_path_.clear();
      return;
    }
    if (fd < 0)
      fail(target_, "cannot create the lock file " + lock_path_.string() + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      throw Error("'" + target_.string() + "' is being written by another run (lock file " +
                      lock_path_.string() + ")",
                  ErrorKind::io);
    }
    // A run that finished meanwhile removed the file we locked: lock the one now in its place.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(lock_path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      lock_fd_ = fd;
    } else {
      ::close(fd);
    }
  }
  if (lock_fd_ < 0) fail(target_, "cannot take the lock file " + lock_path_.string());

  try {
    // Holding the lock, whatever a killed run left is ours to clear.
    const std::string stale = "." + name + ".tmp-";
    for (const auto& entry : stdfs::directory_iterator(parent)) {
      if (entry.path().filename().string().rfind(stale, 0) == 0) stdfs::remove_all(entry.path());
    }
    const stdfs::path cwd = stdfs::current_path();
    if (inside(cwd, resolved_)) {
      // The working folder (or one above it) cannot be swapped without leaving the shell in
      // the old one: written in place.
      in_place_ = true;
      staging_ = target_;
      fs::ensure_dir(staging_);
      return;
    }
    staging_ = parent / (stale + random_suffix());
    stdfs::create_directory(staging_);
    slot_ = register_pending(staging_, lock_path_);
    if (stdfs::exists(resolved_)) seed(resolved_, staging_);
  } catch (const stdfs::filesystem_error& e) {
    release();
    fail(target_, e.code().message());
  }
}

OutputSet::~OutputSet() { release(); }

void OutputSet::release() {
  if (!committed_ && !in_place_ && !staging_.empty()) {
    std::error_code ec;
    stdfs::remove_all(staging_, ec);
  }
  unregister_pending(slot_);
  slot_ = -1;
  if (lock_fd_ >= 0) {
    ::unlink(lock_path_.c_str());
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

std::string OutputSet::shown(std::string text) const {
  if (in_place_ || committed_) return text;
  return text::replace_all(std::move(text), staging_.string(), target_.string());
}

void OutputSet::commit() {
  if (committed_) return;
  if (!in_place_) {
    std::error_code ec;
    if (!stdfs::exists(resolved_)) {
      stdfs::rename(staging_, resolved_, ec);
      if (ec) fail(target_, ec.message());
    } else if (exchange(staging_, resolved_)) {
      stdfs::remove_all(staging_, ec);  // now the previous content
    } else {
      // Two renames: the folder is absent for the moment between them, never half written.
      const stdfs::path old =
          resolved_.parent_path() / ("." + resolved_.filename().string() + ".tmp-old-" + random_suffix());
      stdfs::rename(resolved_, old, ec);
      if (ec) fail(target_, ec.message());
      stdfs::rename(staging_, resolved_, ec);
      if (ec) {
        std::error_code restore;
        stdfs::rename(old, resolved_, restore);
        fail(target_, ec.message());
      }
      stdfs::remove_all(old, ec);
    }
  }
  committed_ = true;
  if (!in_place_) staging_ = resolved_;
  release();
}

}  // namespace orvane
