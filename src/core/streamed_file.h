#pragma once
/// Files written piece by piece, for documents too large to hold whole as text.
#include <filesystem>
#include <functional>
#include <string_view>

namespace orvane::fs {

/// Takes the next piece of a file's bytes.
using ByteSink = std::function<void(std::string_view)>;

/// Writes the bytes `produce` hands its sink, in order, as write_file writes a whole text:
/// missing parents created, the file replaced only once everything is written (a FIFO or device
/// written into in place, "-" being standard output), and a failing write or a `produce` that
/// throws leaving the previous file as it was. Throws Error naming the file.
void write_file_streamed(const std::filesystem::path& path,
                         const std::function<void(const ByteSink&)>& produce);

}  // namespace orvane::fs
