#pragma once
/// Facts about the terminal the suite writes to.
#include <cstddef>
#include <iosfwd>

namespace orvane::term {

/// Whether standard output is a terminal.
bool stdout_is_terminal();

/// Columns available for rendering on standard output: the terminal's width when standard output
/// is a terminal, else the COLUMNS environment variable when it holds a positive number, else 0
/// (no limit: piped output is never wrapped).
std::size_t terminal_width();

/// Where human-readable lines go: standard output, or standard error once a command has claimed
/// standard output for a document (`-o -`), so that stdout holds nothing but the document.
std::ostream& human_out();
/// Sends human_out() to standard error (true) or back to standard output (false).
void set_human_output_to_stderr(bool to_stderr);
/// Whether human_out() is standard error.
bool human_output_on_stderr();

}  // namespace orvane::term
