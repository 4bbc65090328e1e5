#pragma once
/// Facts about the terminal the suite writes to.
#include <cstddef>

namespace orvane::term {

/// Whether standard output is a terminal.
bool stdout_is_terminal();

/// Columns available for rendering on standard output: the terminal's width when standard output
/// is a terminal, else the COLUMNS environment variable when it holds a positive number, else 0
/// (no limit: piped output is never wrapped).
std::size_t terminal_width();

}  // namespace orvane::term
