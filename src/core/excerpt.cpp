#include "core/excerpt.h"

#include <vector>

namespace orvane {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_name_char(char c) { return is_alnum(c) || c == '_' || c == '-' || c == '.'; }
bool is_token_char(char c) { return is_alnum(c) || c == '+' || c == '/' || c == '_' || c == '-'; }
bool ends_value(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == ',' || c == ';' ||
         c == '&' || c == '}' || c == ']' || c == ')';
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool names_a_secret(std::string_view name) {
  std::string lower;
  for (const char c : name) lower += lowered(c);
  for (const char* word : {"password", "passwd", "pwd", "secret", "token", "key", "credential", "auth"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// Values of pairs like DB_PASSWORD=x, "api_key": "x", token: x.
void mark_named_values(std::string_view text, std::vector<bool>& secret) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_name_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t name_start = i;
    while (i < text.size() && is_name_char(text[i])) ++i;
    if (!names_a_secret(text.substr(name_start, i - name_start))) continue;
    std::size_t j = i;
    while (j < text.size() && (text[j] == '"' || text[j] == '\'')) ++j;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j >= text.size() || (text[j] != '=' && text[j] != ':')) continue;
    ++j;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '"' || text[j] == '\'')) ++j;
    const std::size_t value_start = j;
    while (j < text.size() && !ends_value(text[j])) ++j;
    for (std::size_t k = value_start; k < j; ++k) secret[k] = true;
    i = j;
  }
}

// The password of scheme://user:password@host.
void mark_url_passwords(std::string_view text, std::vector<bool>& secret) {
  for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
       scheme = text.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    std::size_t end = start;
    while (end < text.size() && !ends_value(text[end]) && text[end] != '/' && text[end] != '@') ++end;
    if (end >= text.size() || text[end] != '@') continue;
    const std::size_t colon = text.substr(start, end - start).find(':');
    if (colon == std::string_view::npos) continue;
    for (std::size_t k = start + colon + 1; k < end; ++k) secret[k] = true;
  }
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An AWS access key id: AKIA (or another key prefix) and 16 upper-case letters and digits.
bool is_access_key_id(std::string_view run) {
  if (run.size() != 20) return false;
  const std::string_view prefix = run.substr(0, 4);
  if (prefix != "AKIA" && prefix != "ASIA" && prefix != "AIDA" && prefix != "AROA" && prefix != "AGPA")
    return false;
  for (const char c : run)
    if (!is_upper(c) && !is_digit(c)) return false;
  return true;
}

// Runs of 20 or more key-alphabet characters mixing upper case, lower case and digits (secret
// keys, API tokens, signatures, base64), and access key ids. Resource ids ("subnet-0a1b...",
// lower case and digits), names and numbers stay readable.
void mark_random_tokens(std::string_view text, std::vector<bool>& secret) {
  constexpr std::size_t kMinToken = 20;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_token_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool upper = false, lower = false, digit = false;
    while (i < text.size() && is_token_char(text[i])) {
      upper |= is_upper(text[i]);
      lower |= text[i] >= 'a' && text[i] <= 'z';
      digit |= is_digit(text[i]);
      ++i;
    }
    const std::string_view run = text.substr(start, i - start);
    if (run.size() < kMinToken || !((upper && lower && digit) || is_access_key_id(run))) continue;
    for (std::size_t k = start; k < i; ++k) secret[k] = true;
  }
}

std::vector<bool> secret_bytes(std::string_view text) {
  std::vector<bool> secret(text.size(), false);
  mark_named_values(text, secret);
  mark_url_passwords(text, secret);
  mark_random_tokens(text, secret);
  return secret;
}

void append_escaped_byte(std::string& out, char c) {
  const auto b = static_cast<unsigned char>(c);
  if (c == '\\' || c == '\'') {
    out += '\\';
    out += c;
  } else if (b < 0x20 || b >= 0x7F) {
    static const char* digits = "0123456789abcdef";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 0xF];
  } else {
    out += c;
  }
}

// Bytes [from, to) of `text`, masked by `secret` (indexed from `base`) and escaped.
std::string render(std::string_view text, std::size_t from, std::size_t to, const std::vector<bool>& secret,
                   std::size_t base) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (secret[i - base]) {
      if (i == from || !secret[i - 1 - base]) out += "****";
      continue;
    }
    append_escaped_byte(out, text[i]);
  }
  return out;
}

}  // namespace

std::string mask_secrets(std::string_view text) {
  return render(text, 0, text.size(), secret_bytes(text), 0);
}

std::string excerpt_before(std::string_view text, std::size_t at) {
  if (at > text.size()) at = text.size();
  const std::size_t from = at > max_excerpt ? at - max_excerpt : 0;
  // Secrets are judged on a wider view, so a value whose name lies before the excerpt is masked.
  constexpr std::size_t kContext = 256;
  const std::size_t view_from = from > kContext ? from - kContext : 0;
  const std::size_t view_to = std::min(text.size(), at + kContext);
  const std::vector<bool> secret = secret_bytes(text.substr(view_from, view_to - view_from));
  return (from > 0 ? "..." : "") + render(text, from, at, secret, view_from);
}

std::string excerpt_of(std::string_view token) {
  if (token.size() <= max_excerpt) return render(token, 0, token.size(), secret_bytes(token), 0);
  return render(token, 0, max_excerpt, secret_bytes(token), 0) + "...";
}

}  // namespace orvane
