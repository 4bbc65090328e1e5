#pragma once
/// Short quotations of outside text for error messages: bounded, escaped, secrets masked.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

/// Longest run of input an excerpt quotes, in bytes before escaping.
inline constexpr std::size_t max_excerpt = 40;

/// `text` with what looks like a secret replaced by "****": the value of a key=value or
/// key: value pair whose key names a password, secret, token, key or credential, the password of
/// a "scheme://user:password@host" URL, and long high-entropy tokens (keys, signatures).
std::string mask_secrets(std::string_view text);

/// At most `max_excerpt` bytes of `text` ending at byte `at` (where a reader stopped), secrets
/// masked as by mask_secrets (judged on the text around the excerpt too, so a value cut in two is
/// still recognised), control and non-ASCII bytes escaped as \xNN and quotes as \', "..." marking
/// a cut. Safe to print and to log.
std::string excerpt_before(std::string_view text, std::size_t at);

/// The whole of `text` shortened and masked like excerpt_before, for a token a reader quotes.
std::string excerpt_of(std::string_view token);

}  // namespace orvane
