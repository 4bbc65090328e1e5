#pragma once
/// Connection strings as they may be shown or stored: never with their password.
#include <string>

namespace orvane::data {

/// The connection string without its password: in the URI form the ":password" after the user
/// name (and any password query parameter) is dropped, in the key-value form the password pair.
std::string remove_password(const std::string& connection_string);

/// What a command shows of a source: the password-free string's text after its last at sign,
/// or all of it when it has none.
std::string display_source(const std::string& connection_string);

/// `text` with every occurrence of the connection string's password (as written and as decoded)
/// replaced by "****", for error messages that may echo parts of the string.
std::string redact_password(std::string text, const std::string& connection_string);

}  // namespace orvane::data
