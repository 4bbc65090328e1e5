#include "progress/file_listener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>
#include <vector>

#include "core/fs.h"
#include "core/time.h"

namespace orvane::progress {
namespace {

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Two runs within the same second would share a name; the later one gets "-1", "-2", ... so
// neither log is lost.
std::filesystem::path unused_log_path(const std::filesystem::path& dir, const std::string& base) {
  std::filesystem::path candidate = dir / (base + ".log");
  for (int n = 1; std::filesystem::exists(candidate); ++n)
    candidate = dir / (base + "-" + std::to_string(n) + ".log");
  return candidate;
}

// The run a log file of this command belongs to: its stamp and same-second counter, or nothing
// for files of other commands (a longer command name sharing the prefix has no stamp there).
std::optional<std::pair<std::string, int>> run_of(const std::string& name, const std::string& prefix) {
  if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 15 + 4) return std::nullopt;
  std::string stamp = name.substr(prefix.size(), 15);
  for (std::size_t i = 0; i < stamp.size(); ++i)
    if (i == 8 ? stamp[i] != '-' : !std::isdigit(static_cast<unsigned char>(stamp[i]))) return std::nullopt;
  std::string rest = name.substr(prefix.size() + 15);
  if (rest == ".log") return std::pair{stamp, 0};
  if (rest.size() < 6 || rest[0] != '-' || !rest.ends_with(".log")) return std::nullopt;
  std::string counter = rest.substr(1, rest.size() - 5);
  if (counter.empty() || counter.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::pair{stamp, std::stoi(counter)};
}

// Keeps the newest kLogsKeptPerCommand logs of one command; the rest are removed. Best effort:
// a log that cannot be removed stays.
void prune_logs(const std::filesystem::path& dir, const std::string& prefix) {
  std::vector<std::pair<std::pair<std::string, int>, std::filesystem::path>> runs;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (auto run = run_of(entry.path().filename().string(), prefix)) runs.emplace_back(*run, entry.path());
  if (runs.size() <= kLogsKeptPerCommand) return;
  std::sort(runs.begin(), runs.end());
  for (std::size_t i = 0; i + kLogsKeptPerCommand < runs.size(); ++i)
    std::filesystem::remove(runs[i].second, ec);
}

}  // namespace

FileProgressListener::FileProgressListener(std::optional<std::filesystem::path> log_dir)
    : log_dir_(std::move(log_dir)) {}

void FileProgressListener::on_start(const ToolContext& context) {
  std::filesystem::path dir = log_dir_ ? *log_dir_ : fs::home_dir() / ".orvane" / "logs";
  std::string base = context.tool + "-" + context.command + "-" + format_local(now(), "%Y%m%d-%H%M%S");
  std::filesystem::path path = dir / (base + ".log");
  try {
    // Logs carry messages about the user's accounts and files: the folder is the owner's alone
    // and each log is created owner-only (never through a link planted in its place).
    std::filesystem::create_directories(dir);
    if (::chmod(dir.c_str(), 0700) != 0) throw std::runtime_error(std::strerror(errno));
    path = unused_log_path(dir, base);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    ::close(fd);
    file_.open(path, std::ios::out | std::ios::trunc);
    if (!file_) throw std::runtime_error(std::strerror(errno));
  } catch (const std::exception& e) {
    std::cerr << "Warning: Could not open log file " << path.string() << ": " << e.what() << "\n";
    return;
  }
  log_file_path_ = path;
  prune_logs(dir, context.tool + "-" + context.command + "-");
  Json record = Json::object();
  record["type"] = "start";
  record["timestamp"] = iso_local(now());
  record["tool"] = context.tool;
  record["command"] = context.command;
  record["version"] = context.version;
  record["provider"] = optional_text(context.provider);
  write_record(record);
}

void FileProgressListener::handle(const ProgressEvent& event) {
  if (!file_.is_open()) return;
  Json record = Json::object();
  record["type"] = "event";
  record["timestamp"] = iso_local(event.timestamp);
  record["level"] = to_string(event.level);
  record["category"] = to_string(event.category);
  record["message"] = event.message;
  record["details"] = event.details ? *event.details : Json(nullptr);
  record["progress"] = event.progress ? Json(*event.progress) : Json(nullptr);
  record["children"] = event.children ? Json(*event.children) : Json(nullptr);
  write_record(record);
}

void FileProgressListener::on_finish(bool success, double elapsed,
                                     const std::optional<std::string>& message) {
  if (!file_.is_open()) return;
  Json record = Json::object();
  record["type"] = "finish";
  record["timestamp"] = iso_local(now());
  record["success"] = success;
  record["elapsed_seconds"] = elapsed;
  record["message"] = optional_text(message);
  write_record(record);
  file_.close();
}

void FileProgressListener::write_record(const Json& record) {
  // A failed write must not stop later records from being attempted.
  file_ << to_line(record) << "\n";
  file_.flush();
  file_.clear();
}

}  // namespace orvane::progress
