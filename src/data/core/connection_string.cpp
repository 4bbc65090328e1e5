#include "data/core/connection_string.h"

#include <libpq-fe.h>

#include <memory>
#include <vector>

namespace orvane::data {
namespace {

// rfind with position 0 is a prefix test, and it is case-sensitive, so any other spelling of the
// scheme goes down the key-value path.
bool is_uri(const std::string& s) {
  return s.rfind("postgresql://", 0) == 0 || s.rfind("postgres://", 0) == 0;
}

// Splits the query at '&' and keeps every part except "password=…", a bare "password" and empty
// parts. For example "sslmode=require&password=x&&a=b" becomes "sslmode=require&a=b". The loop
// runs while start <= size, so the text after the last '&' is read too.
std::string without_password_parameter(const std::string& query) {
  std::string out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(start, end - start);
    if (part.rfind("password=", 0) != 0 && part != "password" && !part.empty()) {
      if (!out.empty()) out += '&';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

// Every value is quoted, even when it needs no quoting, and a quote or backslash gets a backslash
// before it: it's becomes 'it\'s'.
std::string quote_value(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string remove_password(const std::string& connection_string) {
  if (is_uri(connection_string)) {
    const std::size_t scheme_end = connection_string.find("://") + 3;
    std::size_t authority_end = connection_string.find_first_of("/?#", scheme_end);
    if (authority_end == std::string::npos) authority_end = connection_string.size();
    std::string authority = connection_string.substr(scheme_end, authority_end - scheme_end);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
      const std::size_t colon = authority.find(':');
      if (colon != std::string::npos && colon < at) authority.erase(colon, at - colon);
    }
    std::string rest = connection_string.substr(authority_end);
    const std::size_t question = rest.find('?');
    if (question != std::string::npos) {
      const std::size_t hash = rest.find('#', question);
      const std::string query =
          rest.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
      const std::string tail = hash == std::string::npos ? "" : rest.substr(hash);
      const std::string kept = without_password_parameter(query);
      // The fragment is kept. When no query parameter is left, the '?' is dropped as well.
      rest = rest.substr(0, question) + (kept.empty() ? "" : "?" + kept) + tail;
    }
    return connection_string.substr(0, scheme_end) + authority + rest;
  }
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection_string.c_str(), &error);
  if (error) PQfreemem(error);
  if (!options) {
    // Unparseable text may still hold a password; show nothing of it rather than leak it.
    return connection_string.find("password") == std::string::npos ? connection_string : "";
  }
  // A string with no password is returned exactly as written. Only a string that has one is
  // rebuilt.
  bool has_password = false;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (o->val && std::string(o->keyword) == "password") has_password = true;
  }
  if (!has_password) {
    PQconninfoFree(options);
    return connection_string;
  }
  std::string out;
  // The rebuilt string lists each keyword that has a value, in the order of the parsed option
  // array, with its value quoted by quote_value.
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || std::string(o->keyword) == "password") continue;
    if (!out.empty()) out += ' ';
    out += std::string(o->keyword) + "=" + quote_value(o->val);
  }
  PQconninfoFree(options);
  return out;
}

std::string redact_password(std::string text, const std::string& connection_string) {
  std::vector<std::string> secrets;
  char* error = nullptr;
  if (PQconninfoOption* options = PQconninfoParse(connection_string.c_str(), &error)) {
    for (PQconninfoOption* o = options; o->keyword; ++o) {
      // Empty passwords are never collected, and the URI check needs at least one character
      // between ':' and '@'. An empty search string would match at every position.
      if (o->val && *o->val && std::string(o->keyword) == "password") secrets.emplace_back(o->val);
    }
    PQconninfoFree(options);
  }
  if (error) PQfreemem(error);
  if (is_uri(connection_string)) {
    const std::size_t scheme_end = connection_string.find("://") + 3;
    const std::size_t authority_end = connection_string.find_first_of("/?#", scheme_end);
    const std::string authority = connection_string.substr(
        scheme_end, authority_end == std::string::npos ? std::string::npos : authority_end - scheme_end);
    const std::size_t at = authority.rfind('@');
    const std::size_t colon = authority.find(':');
    if (at != std::string::npos && colon != std::string::npos && colon < at && at > colon + 1) {
      // This adds the password as written in the URI. The parse above supplies it in the form
      // libpq decodes.
      secrets.push_back(authority.substr(colon + 1, at - colon - 1));
    }
  }
  for (const auto& secret : secrets) {
    // The next search starts at pos + 4, which is past the "****" just written, so a secret that
    // "****" contains cannot match inside its own replacement.
    for (std::size_t pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + 4)) {
      text.replace(pos, secret.size(), "****");
    }
  }
  return text;
}

std::string display_source(const std::string& connection_string) {
  const std::string clean = remove_password(connection_string);
  const std::size_t at = clean.rfind('@');
  return at == std::string::npos ? clean : clean.substr(at + 1);
}

}  // namespace orvane::data
