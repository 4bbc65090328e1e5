/*
 * Reads database connection strings with libpq's own parser and rewrites them so that no password
 * survives, for display, error messages and storage. parse_conninfo turns a string into libpq's
 * option array, and remove_password, redact_password, connection_password and
 * is_libpq_connection_string all start from it. When libpq rejects the text, or when the password
 * must be found as written, they fall back to splitting the URI by hand with split_uri and
 * query_parameters. Cut-down URIs and fallback texts are parsed by libpq again before they are
 * returned. DatabaseUrl::parse is a separate hand-written splitter for any scheme, whose parts
 * MysqlConnection connects with.
 */
#include "db/connection_url.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/percent.h"
#include "core/text.h"
#include "db/libpq.h"

namespace orvane::db {
namespace {

// Frees the array with PQconninfoFree, the call paired with PQconninfoParse, so each OptionsPtr
// releases it when it goes out of scope.
struct OptionsDeleter {
  void operator()(PQconninfoOption* options) const { libpq().PQconninfoFree(options); }
};
using OptionsPtr = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

// What libpq makes of the string; null when it cannot parse it.
OptionsPtr parse_conninfo(const std::string& connection_string) {
  // On a parse failure libpq allocates an error message; it is freed unread because callers only
  // test whether the returned pointer is null.
  char* error = nullptr;
  OptionsPtr options(libpq().PQconninfoParse(connection_string.c_str(), &error));
  if (error) libpq().PQfreemem(error);
  return options;
}

// Walks the option array up to its terminating entry with a null keyword; a null val means the
// string did not set that keyword.
std::optional<std::string> libpq_password(const PQconninfoOption* options) {
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (o->val && std::string_view(o->keyword) == "password") return std::string(o->val);
  }
  return std::nullopt;
}

// rfind with position 0 is a starts-with test, so a scheme elsewhere in the text does not count.
bool is_uri(const std::string& s) {
  return s.rfind("postgresql://", 0) == 0 || s.rfind("postgres://", 0) == 0;
}

// Any URL: "scheme://...".
bool has_scheme(const std::string& s) { return s.find("://") != std::string::npos; }

// The pieces of a URI that may carry a password, split the way libpq splits them: the user
// information runs from the scheme to the first "@" that comes before any "/", and the query
// starts at the first "?" after it.
struct UriParts {
  std::size_t userinfo_begin = 0, userinfo_end = std::string::npos;  // end at the "@"
  std::size_t query_begin = std::string::npos;                       // just after the "?"
};

UriParts split_uri(const std::string& uri) {
  UriParts parts;
  parts.userinfo_begin = uri.find("://") + 3;
  const std::size_t stop = uri.find_first_of("@/", parts.userinfo_begin);
  if (stop != std::string::npos && uri[stop] == '@') parts.userinfo_end = stop;
  const std::size_t after = parts.userinfo_end == std::string::npos ? parts.userinfo_begin : stop + 1;
  const std::size_t question = uri.find('?', after);
  if (question != std::string::npos) parts.query_begin = question + 1;
  return parts;
}

// Query parameters as written ("key=value"), with their decoded keys.
std::vector<std::pair<std::string, std::string>> query_parameters(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& part : text::split(query, '&')) {
    if (part.empty()) continue;
    out.emplace_back(text::percent_decode(part.substr(0, part.find('='))), part);
  }
  return out;
}

// Keeps the text before the "?", cuts the user-info password from the first ":" after the scheme
// up to the "@" (so "u:p@h" becomes "u@h"), then re-adds the query parameters whose decoded key is
// not password, in their order; if none remain, the "?" is dropped too.
std::string uri_without_password(const std::string& uri) {
  const UriParts parts = split_uri(uri);
  std::string head =
      uri.substr(0, parts.query_begin == std::string::npos ? uri.size() : parts.query_begin - 1);
  if (parts.userinfo_end != std::string::npos) {
    const std::size_t colon = uri.find(':', parts.userinfo_begin);
    // A colon at or past the "@" belongs to the host's port (as in "u@h:5432"), so nothing is cut
    // then.
    if (colon < parts.userinfo_end) head.erase(colon, parts.userinfo_end - colon);
  }
  if (parts.query_begin == std::string::npos) return head;
  std::vector<std::string> kept;
  for (const auto& [key, written] : query_parameters(uri.substr(parts.query_begin))) {
    if (key != "password") kept.push_back(written);
  }
  return kept.empty() ? head : head + "?" + text::join(kept, "&");
}

// Quotes a value for libpq's key=value syntax and backslash-escapes quotes and backslashes, so the
// value a b'c becomes 'a b\'c'; every value is quoted, even plain ones.
std::string quote_value(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Rebuilt from libpq's parsed options, so it holds only the keywords the string set, except
// password, in libpq's option order rather than the order written.
std::string keyword_form_without_password(const PQconninfoOption* options) {
  std::vector<std::string> pairs;
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || std::string_view(o->keyword) == "password") continue;
    pairs.push_back(std::string(o->keyword) + "=" + quote_value(o->val));
  }
  return text::join(pairs, " ");
}

// The whole text must be a number: "54x" or an overflowing value gives nullopt, while "-1" parses
// and is left to the caller's range check.
std::optional<long long> to_integer(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string remove_password(const std::string& connection_string) {
  const OptionsPtr options = parse_conninfo(connection_string);
  // Unparseable text that looks like a URL has its user-info password and password parameters cut
  // by hand; any other text is kept only if "password" appears nowhere in it, in any case, else it
  // becomes empty.
  if (!options) {
    // libpq cannot use the text (another engine's URL, a typo), but it may still hold a
    // password: keep nothing that might be one.
    const std::string kept = has_scheme(connection_string) ? uri_without_password(connection_string)
                             : text::contains(text::lower(connection_string), "password") ? ""
                                                                                          : connection_string;
    // Cutting a text that only looks like a URL can leave one libpq reads, password and all.
    const OptionsPtr again = parse_conninfo(kept);
    return again && libpq_password(again.get()) ? "" : kept;
  }
  // No password where libpq looks means the string is returned byte for byte.
  if (!libpq_password(options.get())) return connection_string;
  if (is_uri(connection_string)) {
    // The cut-down URI is accepted only when libpq itself finds no password left in it.
    const std::string cut = uri_without_password(connection_string);
    const OptionsPtr check = parse_conninfo(cut);
    if (check && !libpq_password(check.get())) return cut;
  }
  // Reached for the key=value form, and for a URI whose textual cut still leaves a password libpq
  // finds; the URI form is given up then.
  return keyword_form_without_password(options.get());
}

// Collects the libpq-decoded password (an empty one is ignored), the user-info password as written
// between ":" and "@", and the written value of each password query parameter.
std::string redact_password(std::string text, const std::string& connection_string) {
  std::vector<std::string> secrets;
  if (const OptionsPtr options = parse_conninfo(connection_string)) {
    if (auto password = libpq_password(options.get()); password && !password->empty()) {
      secrets.push_back(*password);
    }
  }
  if (has_scheme(connection_string)) {
    // The password as written, percent escapes included.
    const UriParts parts = split_uri(connection_string);
    if (parts.userinfo_end != std::string::npos) {
      const std::size_t colon = connection_string.find(':', parts.userinfo_begin);
      // Requires at least one character between the colon and the "@", so an empty password as in
      // "u:@h" adds nothing.
      if (colon + 1 < parts.userinfo_end) {
        secrets.push_back(connection_string.substr(colon + 1, parts.userinfo_end - colon - 1));
      }
    }
    if (parts.query_begin != std::string::npos) {
      for (const auto& [key, written] : query_parameters(connection_string.substr(parts.query_begin))) {
        const std::size_t equals = written.find('=');
        if (key == "password" && equals != std::string::npos && equals + 1 < written.size()) {
          secrets.push_back(written.substr(equals + 1));
        }
      }
    }
  }
  // Longest first, so that a decoded password inside its written form leaves no tail behind.
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  // Every collected secret is non-empty, so each replace_all has something to match.
  for (const auto& secret : secrets) text = text::replace_all(std::move(text), secret, "****");
  return text;
}

std::string display_source(const std::string& connection_string) {
  const std::string clean = remove_password(connection_string);
  const std::size_t at = clean.rfind('@');
  return at == std::string::npos ? clean : clean.substr(at + 1);
}

// nullopt both when libpq cannot parse the string and when the string sets no password.
std::optional<std::string> connection_password(const std::string& connection_string) {
  const OptionsPtr options = parse_conninfo(connection_string);
  return options ? libpq_password(options.get()) : std::nullopt;
}

bool is_libpq_connection_string(const std::string& connection_string) {
  return parse_conninfo(connection_string) != nullptr;
}

// The scheme is everything before the first ":", accepted only when every character is a letter,
// digit, "+", "-" or "."; so "host:5432" yields "host", while "a b:x" or a leading ":" yields
// empty.
std::string url_scheme(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  const std::string_view scheme = std::string_view(url).substr(0, colon);
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  return valid ? text::lower(scheme) : "";
}

// The authority runs from after "://" to the first "/", "?" or "#"; whatever follows it is the
// tail, which holds the path.
DatabaseUrl DatabaseUrl::parse(const std::string& url) {
  DatabaseUrl out;
  const auto separator = url.find("://");
  if (separator == std::string::npos)
    throw UsageError("Invalid database URL: expected scheme://host/database");
  out.scheme = text::lower(url.substr(0, separator));
  std::string_view rest = std::string_view(url).substr(separator + 3);
  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view tail =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  // The password may itself hold "@" when written unencoded, so the last "@" ends the user part.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    // The user name ends at the first ":" of the user info; everything after that colon is the
    // password.
    const auto colon = userinfo.find(':');
    out.user = text::percent_decode(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) out.password = text::percent_decode(userinfo.substr(colon + 1));
  }
  std::string_view port_text;
  // A bracketed host is taken without the brackets and without percent-decoding: "[::1]:5433"
  // gives host "::1" and port 5433, and any text after "]" other than ":port" is rejected.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) throw UsageError("Invalid database URL: unterminated IPv6 host");
    out.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw UsageError("Invalid database URL: unexpected text after the host");
      port_text = after.substr(1);
    }
  } else {
    // The last ":" starts the port, so "h:5432" gives host "h"; without a colon the whole
    // authority is the host.
    const auto colon = authority.rfind(':');
    out.host = text::percent_decode(authority.substr(0, colon));
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  // An empty port text, as in "h:", leaves the port unset rather than failing.
  if (!port_text.empty()) {
    const auto port = to_integer(port_text);
    if (!port || *port < 1 || *port > 65535)
      throw UsageError("Invalid database URL: the port must be a number from 1 to 65535");
    out.port = static_cast<int>(*port);
  }
  // The database is the path up to "?" or "#", decoded: for the tail "/db?x", end is 3 and
  // substr(1, 2) gives "db".
  if (!tail.empty() && tail.front() == '/') {
    const auto end = tail.find_first_of("?#", 1);
    out.database = text::percent_decode(tail.substr(1, end == std::string_view::npos ? end : end - 1));
  }
  return out;
}

}  // namespace orvane::db
