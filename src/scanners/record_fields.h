#pragma once
/// Strict readers of the members of scan and plan documents. Each error names the member (and
/// the record it belongs to) so a user can find it in the file.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"

namespace orvane::scanners {

/// The member `key` of the map `what`; throws InvalidValueError when `map` is not a map or
/// lacks it.
const Json& require(const Json& map, const char* key, const char* what);
/// `value` as text; throws InvalidValueError naming `key` otherwise.
std::string as_text(const Json& value, const char* key);
std::string required_text(const Json& map, const char* key, const char* what);
/// Absent when the member is missing or null.
std::optional<std::string> optional_text(const Json& map, const char* key);
/// An empty map when the member is missing or null.
Json optional_object(const Json& map, const char* key);
/// An empty list when the member is missing or null; every item must be text.
std::vector<std::string> optional_text_list(const Json& map, const char* key);
/// An ISO 8601 time member.
TimePoint required_time(const Json& map, const char* key, const char* what);

Json text_list(const std::vector<std::string>& items);
/// The text, or null when absent.
Json optional_json(const std::optional<std::string>& value);

}  // namespace orvane::scanners
