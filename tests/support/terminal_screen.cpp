/*
 * Replays terminal output byte by byte into lines, keeping a cursor column inside the current line
 * that carriage returns reset and printed bytes advance.
 */
#include "terminal_screen.h"

namespace orvane::testing {

std::vector<std::string> screen_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t cursor = 0;
  const std::string erase = "\x1b[K";
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\r') {
      cursor = 0;
    } else if (c == '\n') {
      lines.push_back(line);
      line.clear();
      cursor = 0;
    } else if (output.compare(i, erase.size(), erase) == 0) {
      line.resize(cursor);
      i += erase.size() - 1;
    } else {
      if (cursor < line.size()) {
        line[cursor] = c;
      } else {
        line += c;
      }
      ++cursor;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace orvane::testing
