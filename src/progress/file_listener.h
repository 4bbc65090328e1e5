#pragma once
/// Writes a command run as a JSON-lines log under ~/.orvane/logs, one file per run. The folder
/// stays bounded: each run keeps the newest kLogsKeptPerCommand logs of its own command.
#include <filesystem>
#include <fstream>
#include <optional>

#include "progress/listener.h"

namespace orvane::progress {

/// Logs kept per tool and command; older ones are removed when a new run starts.
inline constexpr std::size_t kLogsKeptPerCommand = 20;

class FileProgressListener : public ProgressListener {
 public:
  /// `log_dir` absent means ~/.orvane/logs.
  explicit FileProgressListener(std::optional<std::filesystem::path> log_dir = std::nullopt);

  void on_start(const ToolContext& context) override;
  void handle(const ProgressEvent& event) override;
  void on_finish(bool success, double elapsed, const std::optional<std::string>& message) override;

  /// The current log file, absent before on_start.
  const std::optional<std::filesystem::path>& log_file_path() const { return log_file_path_; }

 private:
  void write_record(const Json& record);

  std::optional<std::filesystem::path> log_dir_;
  std::optional<std::filesystem::path> log_file_path_;
  std::ofstream file_;
};

}  // namespace orvane::progress
