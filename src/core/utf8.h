#pragma once
/// UTF-8 decoding shared by the document writers (internal to core).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::utf8 {

/// The replacement character written in place of bytes that are not valid UTF-8.
inline constexpr char32_t replacement = 0xFFFD;

/// Decodes one code point starting at `s[pos]` and advances `pos` past it. Bytes that do not form
/// a valid sequence (stray continuation bytes, truncated or overlong forms, surrogates, values
/// above U+10FFFF) decode as `replacement`, consuming one byte each.
char32_t next(std::string_view s, std::size_t& pos);

/// The offset of the first byte that does not belong to a valid UTF-8 sequence, if any.
std::optional<std::size_t> first_invalid(std::string_view s);

/// The 1-based line that the byte at `offset` sits on.
std::size_t line_at(std::string_view s, std::size_t offset);

/// Appends the body of a double-quoted JSON or YAML string: printable ASCII as is, the escapes
/// both languages share (\" \\ \n \r \t \b \f), and every other code point through
/// `escape_other`. Invalid bytes arrive there as `replacement`.
void append_escaped(std::string& out, std::string_view s,
                    const std::function<void(std::string&, char32_t)>& escape_other);

}  // namespace orvane::utf8
