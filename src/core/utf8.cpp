/*
 * Decodes and checks UTF-8 one code point at a time: next() is the shared decoder, and
 * first_invalid and append_escaped walk a string with it. Any malformed sequence yields
 * utf8::replacement while advancing exactly one byte, so callers resynchronize at the next byte
 * and can tell it from a genuine U+FFFD.
 */
#include "core/utf8.h"

namespace orvane::utf8 {

// pos must be below s.size() on entry.
char32_t next(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // Stray continuation bytes 80 to BF, C0 and C1 (which start only overlong forms of ASCII) and F5
  // to FF (beyond U+10FFFF) are all rejected as lead bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return replacement;
  }
  if (pos + length > s.size()) {
    ++pos;
    return replacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return replacement;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // minimum rejects overlong forms, such as E0 80 80 decoding to 0 where three bytes need at least
  // 0x800; surrogate halves are not characters.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return replacement;
  }
  pos += length;
  return cp;
}

std::optional<std::size_t> first_invalid(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    // A real U+FFFD takes three bytes; a byte that failed to decode is consumed alone.
    if (next(s, pos) == replacement && pos - start == 1) return start;
  }
  return std::nullopt;
}

std::size_t line_at(std::string_view s, std::size_t offset) {
  std::size_t line = 1;
  // Lines are numbered from 1; an offset past the end counts the whole text.
  for (std::size_t i = 0; i < offset && i < s.size(); ++i) line += s[i] == '\n';
  return line;
}

void append_escaped(std::string& out, std::string_view s,
                    const std::function<void(std::string&, char32_t)>& escape_other) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char32_t cp = next(s, pos);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      // Other control characters, DEL, non-ASCII code points and undecodable bytes (arriving as
      // replacement) are left to escape_other.
      default:
        if (cp >= 0x20 && cp < 0x7F) {
          out += static_cast<char>(cp);
        } else {
          escape_other(out, cp);
        }
    }
  }
}

}  // namespace orvane::utf8
