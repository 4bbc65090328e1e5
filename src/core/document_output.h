#pragma once
/// Standard output as a document channel. When a command writes its document to standard output
/// (`-o -`, or a machine-readable `--format` without `-o`), stdout must hold only that document, so
/// every other line the process prints is moved to standard error before any of it is written.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::output {

/// The output path that names standard output.
inline constexpr std::string_view kStdoutPath = "-";

/// Whether `path` is "-".
bool is_stdout_path(std::string_view path);

/// Keeps the real standard output for the document and points file descriptor 1 at standard
/// error, so every human line (whoever prints it) lands there. Idempotent; call before the
/// command prints anything.
void reserve_stdout_for_document();

/// Whether reserve_stdout_for_document() has run.
bool stdout_reserved();

/// Writes `bytes` to the real standard output (the reserved one, else descriptor 1); throws
/// Error (kind io) naming "<stdout>" when the write fails.
void write_to_stdout(std::string_view bytes);

/// Records a warning the command reported, for the `warnings` of a document sent to stdout.
void note_warning(std::string message);

/// The warnings recorded so far, in order.
const std::vector<std::string>& noted_warnings();

/// Forgets the recorded warnings (tests run several commands in one process).
void clear_noted_warnings();

}  // namespace orvane::output
