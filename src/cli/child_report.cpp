#include "cli/child_report.h"

#include <sstream>
#include <vector>

#include "core/fs.h"
#include "core/text.h"

namespace orvane::cli {
namespace {

const std::string kErrorMark = "✗ ";

std::string trimmed(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

std::string child_error_text(const ProcessResult& result) {
  // Error events first (the listener marks them, on either stream), then the closing message
  // that follows the "Failed in" line, then whatever else the child wrote on standard error.
  std::vector<std::string> events;
  std::vector<std::string> closing;
  std::vector<std::string> other;
  const auto read = [&](const std::string& stream, bool is_err) {
    std::istringstream in(stream);
    std::string line;
    bool after_failed = false;
    while (std::getline(in, line)) {
      line = trimmed(line);
      if (after_failed) {
        // The summary line is followed by a blank line and the command's closing message.
        if (!line.empty()) {
          closing.push_back(line);
          after_failed = false;
        }
        continue;
      }
      const auto mark = line.find(kErrorMark);
      if (mark == std::string::npos) {
        if (is_err && !line.empty()) other.push_back(line);
        continue;
      }
      const std::string message = line.substr(mark + kErrorMark.size());
      if (message.rfind("Failed in ", 0) == 0) {
        after_failed = true;
        continue;
      }
      events.push_back(message);
    }
  };
  read(result.out, false);
  read(result.err, true);
  events.insert(events.end(), closing.begin(), closing.end());
  events.insert(events.end(), other.begin(), other.end());
  return text::join(events, "\n");
}

std::set<std::filesystem::path> command_logs(const std::filesystem::path& dir, const std::string& tool,
                                             const std::string& command) {
  std::set<std::filesystem::path> logs;
  std::error_code ec;
  const std::string prefix = tool + "-" + command + "-";
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0 && it->path().extension() == ".log") logs.insert(it->path());
  }
  return logs;
}

std::filesystem::path progress_log_dir() { return fs::home_dir() / ".orvane" / "logs"; }

}  // namespace orvane::cli
