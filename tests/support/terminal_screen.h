#pragma once
/// What a terminal shows of output written to it, for tests of live lines.
#include <string>
#include <vector>

namespace orvane::testing {

/// The lines a terminal keeps after `output`: "\r" returns to the line's start and later text
/// overwrites, "\x1b[K" erases from the cursor to the line's end, "\n" ends the line ("\r\n" as a
/// pseudo-terminal sends it too). The line still open at the end is the last entry when not
/// empty. Positions count bytes, which is exact for the wiped and rewritten lines of a live bar.
std::vector<std::string> screen_lines(const std::string& output);

}  // namespace orvane::testing
