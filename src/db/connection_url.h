#pragma once
/// Database connection strings and URLs as the suite reads, shows and stores them: parsed into
/// their parts, and never shown or stored with their password.
#include <optional>
#include <string>

namespace orvane::db {

/// The connection string without its password. libpq's own parser decides what the password
/// is, so every spelling libpq accepts (the user-info part of a URI, a "password" query
/// parameter, even with a percent-encoded key, or a key=value pair) is removed. A URI stays a
/// URI where its text allows; otherwise the result is the key=value form without the password.
std::string remove_password(const std::string& connection_string);

/// What a command shows of a database: the password-free string's text after its last at
/// sign, or all of it when it has none.
std::string display_source(const std::string& connection_string);

/// `text` with every occurrence of the connection string's password (as libpq decodes it and
/// as written in the string) replaced by "****", for error messages that may echo it.
std::string redact_password(std::string text, const std::string& connection_string);

/// The password libpq would use from the string itself (not from PGPASSWORD or a password
/// file), so that child programs can receive it through their environment instead.
std::optional<std::string> connection_password(const std::string& connection_string);

/// Whether libpq can parse the string (key=value or postgresql:// URI).
bool is_libpq_connection_string(const std::string& connection_string);

/// The lower-cased scheme of a URL ("postgresql", "mysql"), or empty when it has none.
std::string url_scheme(const std::string& url);

/// The parts of a database URL a client connects with; user name, password, host and
/// database name are percent-decoded.
struct DatabaseUrl {
  std::string scheme;  ///< lower-cased
  std::string host;
  std::optional<int> port;
  std::string database;  ///< the path without its leading "/"
  std::string user;
  std::string password;

  /// Splits "scheme://[user[:password]@]host[:port][/database][?query]"; an IPv6 host is
  /// written in brackets. Throws UsageError (never quoting the URL) when it has no "://" or
  /// a port that is not a number in 1 to 65535.
  static DatabaseUrl parse(const std::string& url);
};

}  // namespace orvane::db
