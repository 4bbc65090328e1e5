#pragma once
/// Percent-decoding of URL parts (user names, passwords, hosts, query keys and values).
#include <string>
#include <string_view>

namespace orvane::text {

/// Decodes "%XX" escapes; a "%" not followed by two hex digits is kept as written, as URL
/// readers commonly do. "+" stays "+" (form encoding is the caller's business).
std::string percent_decode(std::string_view s);

}  // namespace orvane::text
