/*
 * Implements the text helpers over UTF-8 byte strings. Case mapping decodes code points with
 * utf8::next and maps them through utf8proc, while trimming, splitting and joining work on bytes,
 * and padding counts code points by skipping continuation bytes. Numbers are formatted through
 * snprintf, the Json dump or digit grouping, and percent_decode turns %XX escapes back into bytes.
 */
#include "core/text.h"

#include <utf8proc.h>

#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/json.h"
#include "core/percent.h"
#include "core/utf8.h"

namespace orvane::text {
namespace {

// Case mapping per code point (so "é" becomes "É"); bytes that are not UTF-8 pass unchanged.
template <typename Map, typename AsciiMap>
std::string map_case(std::string_view s, Map map, AsciiMap ascii) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    // ASCII maps to ASCII: runs of it, most of any source text, skip the decoder and the tables.
    std::size_t run = pos;
    while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80) ++run;
    if (run > pos) {
      const std::size_t at = out.size();
      out.append(s.substr(pos, run - pos));
      for (std::size_t i = at; i < out.size(); ++i)
        out[i] = static_cast<char>(ascii(static_cast<unsigned char>(out[i])));
      pos = run;
      continue;
    }
    const std::size_t start = pos;
    const char32_t cp = utf8::next(s, pos);
    // A byte that fails to decode consumes exactly one byte and yields the replacement, while a
    // genuine U+FFFD consumes three, so this test copies only undecodable bytes through untouched.
    if (cp == utf8::replacement && pos - start == 1 && static_cast<unsigned char>(s[start]) >= 0x80) {
      out += s[start];
      continue;
    }
    utf8proc_uint8_t buffer[4];
    // utf8proc_encode_char returns how many bytes, 1 to 4, it wrote into buffer.
    const auto n = utf8proc_encode_char(map(static_cast<utf8proc_int32_t>(cp)), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return out;
}

// Only the six ASCII white-space characters count, so trim keeps non-ASCII spaces.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string upper(std::string_view s) {
  return map_case(s, utf8proc_toupper, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
}
std::string lower(std::string_view s) {
  return map_case(s, utf8proc_tolower, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
}

std::string trim(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && is_space(s[begin])) ++begin;
  while (end > begin && is_space(s[end - 1])) --end;
  return std::string(s.substr(begin, end - begin));
}

// Every separator splits, so "a,,b" gives "a", "", "b", a trailing separator adds an empty last
// part, and empty input gives one empty string.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string current;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position, so the text comes back unchanged.
  if (from.empty()) return s;
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    // Scanning resumes after the inserted text, so replacing "a" with "aa" in "aa" gives "aaaa"
    // and stops instead of looping.
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::size_t code_points(std::string_view s) {
  std::size_t count = 0;
  for (const char c : s) {
    // Counts every byte except 10xxxxxx continuation bytes: "é" (C3 A9) counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string pad_right(std::string_view s, std::size_t width) {
  std::string out(s);
  const std::size_t n = code_points(s);
  // Text already at or past width is returned whole.
  if (n < width) out.append(width - n, ' ');
  return out;
}

std::string pad_left(std::string_view s, std::size_t width) {
  const std::size_t n = code_points(s);
  std::string out(n < width ? width - n : 0, ' ');
  out += s;
  return out;
}

std::string fixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  // Ordinary values fit the stack buffer; snprintf reports the full length even when it truncates,
  // so a longer result is formatted again into a string of exactly that length plus the
  // terminator, which the resize then drops.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof buffer)
    return std::string(buffer, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", decimals, value);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

std::string shortest(double value) {
  // NaN and the infinities are answered here as "nan", "inf" and "-inf" instead of being passed to
  // Json.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return Json(value).dump();
}

std::string thousands(long long value) {
  // Work on the magnitude as unsigned so LLONG_MIN has a positive counterpart.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that leaves a multiple of three digits to its right: for
    // "1234567", at i = 1 (six left) and i = 4 (three left), giving "1,234,567".
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a percent sign followed by two hex digits decodes; "%4" or "%zz" are copied literally.
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace orvane::text
