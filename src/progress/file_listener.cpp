#include "progress/file_listener.h"

#include <cerrno>
#include <cstring>
#include <iostream>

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

}  // namespace

FileProgressListener::FileProgressListener(std::optional<std::filesystem::path> log_dir)
    : log_dir_(std::move(log_dir)) {}

void FileProgressListener::on_start(const ToolContext& context) {
  std::filesystem::path dir = log_dir_ ? *log_dir_ : fs::home_dir() / ".orvane" / "logs";
  std::string base = context.tool + "-" + context.command + "-" + format_local(now(), "%Y%m%d-%H%M%S");
  std::filesystem::path path = dir / (base + ".log");
  try {
    std::filesystem::create_directories(dir);
    path = unused_log_path(dir, base);
    file_.open(path, std::ios::out | std::ios::trunc);
    if (!file_) throw std::runtime_error(std::strerror(errno));
  } catch (const std::exception& e) {
    std::cerr << "Warning: Could not open log file " << path.string() << ": " << e.what() << "\n";
    return;
  }
  log_file_path_ = path;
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
