#pragma once
/// Outside text made safe to print: resource ids, names and messages come from documents and
/// services, and an escape sequence in one of them must not reach the terminal as a command.
#include <string>
#include <string_view>

namespace orvane::term {

/// `text` with every control character (C0, DEL and C1; line feeds too unless `keep_line_feeds`)
/// written as a visible "\u001b"-style escape. Everything else, other UTF-8 included, is kept.
std::string printable(std::string_view text, bool keep_line_feeds = true);

}  // namespace orvane::term
