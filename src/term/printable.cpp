/*
 * Delegates entirely to escape::terminal, passing the line-feed choice through.
 */
#include "term/printable.h"

#include "core/escape.h"

namespace orvane::term {

std::string printable(std::string_view text, bool keep_line_feeds) {
  return escape::terminal(text, keep_line_feeds);
}

}  // namespace orvane::term
