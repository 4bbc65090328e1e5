/*
 * Reports terminal facts and routes human-readable output. terminal_width asks the kernel for
 * standard output's window size, then falls back to COLUMNS, then to 0. An atomic flag picks the
 * stream human_out returns.
 */
#include "term/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>

namespace orvane::term {
namespace {
std::atomic<bool> human_to_stderr{false};
}  // namespace

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::size_t terminal_width() {
  if (stdout_is_terminal()) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && *columns != '\0') {
    char* end = nullptr;
    long value = std::strtol(columns, &end, 10);
    // Only a whole positive number counts: "80x" or "-5" are ignored.
    if (end != nullptr && *end == '\0' && value > 0) return static_cast<std::size_t>(value);
  }
  return 0;
}

std::ostream& human_out() { return human_to_stderr.load() ? std::cerr : std::cout; }

void set_human_output_to_stderr(bool to_stderr) { human_to_stderr.store(to_stderr); }

bool human_output_on_stderr() { return human_to_stderr.load(); }

}  // namespace orvane::term
