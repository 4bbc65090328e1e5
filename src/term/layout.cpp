/*
 * Splits text at line feeds and wraps each line greedily by words, measuring every piece with
 * display_width so escape sequences take no room. A word wider than the limit is cut by fold_word
 * at unit boundaries, where a unit is one whole CSI escape or one UTF-8 code point. When the text
 * holds an escape byte, balance_styles then closes any style still open at each line end and
 * reopens it on the next line. truncate_cells reuses the first folded piece plus an ellipsis, and
 * the same balancing.
 */
#include "term/layout.h"

#include <utf8proc.h>

#include "term/style.h"

namespace orvane::term {

namespace {

// Always returns at least one part: "" gives one empty view, and "a  b" split on ' ' gives "a",
// "", "b". Those empty parts are how wrap_line sees runs of spaces.
std::vector<std::string_view> split_on(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Length in bytes of the unit starting at `i`: a whole escape sequence or one UTF-8 code point.
std::size_t unit_length(std::string_view s, std::size_t i) {
  // Only ESC '[' sequences form one unit; the scan runs to the final byte in 0x40–0x7E, e.g.
  // "\x1b[31m" gives 5. An unterminated sequence takes the rest of the string.
  if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
    std::size_t j = i + 2;
    while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
    return (j < s.size() ? j + 1 : j) - i;
  }
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  // Invalid UTF-8 makes utf8proc_iterate return a negative count; one byte is taken instead, so
  // callers always advance.
  return n > 0 ? static_cast<std::size_t>(n) : 1;
}

// Cuts a word wider than `width` into pieces; marks of zero width stay with the character
// before them.
std::vector<std::string> fold_word(std::string_view word, std::size_t width) {
  std::vector<std::string> pieces;
  std::string piece;
  std::size_t i = 0;
  while (i < word.size()) {
    std::size_t n = unit_length(word, i);
    std::string_view unit = word.substr(i, n);
    std::size_t unit_width = display_width(unit);
    // Zero-width units (escapes, combining marks) never open a new piece, so they stay with the
    // character before them. Example: "abcdef" at width 4 gives "abcd" and "ef".
    if (unit_width > 0 && !piece.empty() && display_width(piece) + unit_width > width) {
      pieces.push_back(std::move(piece));
      piece.clear();
    }
    piece += unit;
    i += n;
  }
  // An empty word still yields one empty piece, so callers may use front() and back() safely.
  if (!piece.empty() || pieces.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

void wrap_line(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  // Width 0, or a line that already fits, is kept as is, leading and trailing spaces included.
  if (width == 0 || display_width(line) <= width) {
    out.emplace_back(line);
    return;
  }
  std::string current;
  std::size_t current_width = 0;
  bool fresh = true;  // nothing placed on the current line yet
  bool wrapped = false;
  auto push = [&] {
    out.push_back(std::move(current));
    current.clear();
    current_width = 0;
    fresh = true;
    wrapped = true;
  };
  for (std::string_view word : split_on(line, ' ')) {
    std::size_t w = display_width(word);
    // Runs of spaces survive inside a line but not at the start of a wrapped one.
    if (w == 0 && fresh && wrapped) {
      current += word;
      continue;
    }
    // A separating space is counted unless the line is fresh: width 10, "hello" placed, "world"
    // needs 5+1+5=11, so the line is pushed first.
    std::size_t needed = fresh ? w : current_width + 1 + w;
    if (needed <= width) {
      if (!fresh) current += ' ';
      current += word;
      current_width = needed;
      fresh = false;
      continue;
    }
    // Pushes only when something was placed, so no blank line is emitted before a long word.
    if (!fresh) push();
    if (w <= width) {
      current += word;
      current_width = w;
      fresh = false;
      continue;
    }
    // Every piece but the last fills a line of its own; the last stays open so following words can
    // join it.
    auto pieces = fold_word(word, width);
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
      current += pieces[k];
      push();
    }
    current += pieces.back();
    current_width = display_width(pieces.back());
    fresh = false;
  }
  // Emits the last line unless a push just left it fresh and empty, which avoids a trailing blank
  // line.
  if (!current.empty() || fresh == false || out.empty()) out.push_back(std::move(current));
}

bool is_reset(std::string_view sgr) { return sgr == "\x1b[0m" || sgr == "\x1b[m"; }

// Closes styles still open at each line end and reopens them at the start of the next line.
void balance_styles(std::vector<std::string>& lines) {
  // Holds every SGR sequence opened since the last reset, carried from line to line.
  std::string active;
  for (auto& line : lines) {
    std::string prefix = active;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t n = unit_length(line, i);
      // Only CSI sequences ending in 'm' change the style state; other escapes are skipped.
      if (line[i] == '\x1b' && n > 1 && line[i + n - 1] == 'm') {
        std::string_view sgr(line.data() + i, n);
        if (is_reset(sgr))
          active.clear();
        else
          active += sgr;
      }
      i += n;
    }
    // prefix is the state from before this line was scanned, so exactly what earlier lines left
    // open is reopened.
    if (!prefix.empty()) line.insert(0, prefix);
    if (!active.empty()) line += "\x1b[0m";
  }
}

}  // namespace

std::vector<std::string> wrap_cells(std::string_view text, std::size_t width) {
  std::vector<std::string> out;
  for (std::string_view line : split_on(text, '\n')) wrap_line(line, width, out);
  // Plain text skips the style scan entirely.
  if (text.find('\x1b') != std::string_view::npos) balance_styles(out);
  return out;
}

std::string align_cells(std::string_view line, std::size_t width, Justify justify) {
  std::size_t w = display_width(line);
  if (w >= width) return std::string(line);
  std::size_t extra = width - w;
  // Centre puts extra/2 on the left: width 10 and text 7 give 1 space left, 2 right.
  std::size_t left = justify == Justify::left ? 0 : justify == Justify::right ? extra : extra / 2;
  std::string out(left, ' ');
  out += line;
  out.append(extra - left, ' ');
  return out;
}

std::string truncate_cells(std::string_view line, std::size_t width) {
  if (display_width(line) <= width) return std::string(line);
  if (width == 0) return "";
  // Folds to width−1 so the ellipsis fits: "abcdefgh" at width 5 becomes "abcd…". Balancing closes
  // a style cut off mid-run.
  std::vector<std::string> out{fold_word(line, width - 1).front() + "…"};
  if (line.find('\x1b') != std::string_view::npos) balance_styles(out);
  return out.front();
}

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

std::size_t max_line_width(std::string_view text) {
  std::size_t widest = 0;
  for (std::string_view line : split_on(text, '\n')) widest = std::max(widest, display_width(line));
  return widest;
}

}  // namespace orvane::term
