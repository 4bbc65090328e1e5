#pragma once
/// What a failed child command of the suite had to say: its error events and its progress log.
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "core/process.h"

namespace orvane::cli {

/// The child's error text: the error events its progress listener printed on either stream
/// (lines carrying "✗ ", the closing "✗ Failed in …" line excepted), the closing message that
/// follows that line, then whatever else it wrote on standard error; one item per line.
std::string child_error_text(const ProcessResult& result);

/// The progress logs in `dir` whose names start with "{tool}-{command}-".
std::set<std::filesystem::path> command_logs(const std::filesystem::path& dir, const std::string& tool,
                                             const std::string& command);

/// The default directory of progress logs (~/.orvane/logs).
std::filesystem::path progress_log_dir();

}  // namespace orvane::cli
