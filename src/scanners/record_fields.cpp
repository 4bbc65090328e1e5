/*
 * Strict accessors over Json records: each reader checks the member's shape and throws
 * InvalidValueError naming the member or record, the optional readers treat a missing or null
 * member as absent, and text_list and optional_json build Json back from plain values.
 */
#include "scanners/record_fields.h"

#include "core/error.h"

namespace orvane::scanners {

// Throws both for a non-mapping container and for a missing key; a member that is present but null
// is returned as is.
const Json& require(const Json& map, const char* key, const char* what) {
  if (!map.is_object()) throw InvalidValueError(std::string(what) + " must be a mapping");
  auto it = map.find(key);
  if (it == map.end()) throw InvalidValueError(std::string(what) + " is missing '" + key + "'");
  return *it;
}

std::string as_text(const Json& value, const char* key) {
  if (!value.is_string()) throw InvalidValueError("'" + std::string(key) + "' must be text");
  return value.get<std::string>();
}

std::string required_text(const Json& map, const char* key, const char* what) {
  return as_text(require(map, key, what), key);
}

// Missing and null both mean absent, but a present non-text value still throws rather than being
// ignored.
std::optional<std::string> optional_text(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  return as_text(*it, key);
}

Json optional_object(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return Json::object();
  if (!it->is_object()) throw InvalidValueError("'" + std::string(key) + "' must be a mapping");
  return *it;
}

// A single non-text item fails the whole list, with the error naming the list's key rather than
// the item.
std::vector<std::string> optional_text_list(const Json& map, const char* key) {
  std::vector<std::string> out;
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return out;
  if (!it->is_array()) throw InvalidValueError("'" + std::string(key) + "' must be a list");
  for (const auto& item : *it) out.push_back(as_text(item, key));
  return out;
}

TimePoint required_time(const Json& map, const char* key, const char* what) {
  return parse_iso(required_text(map, key, what));
}

Json text_list(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

// nullopt becomes a JSON null, the value optional_text reads back as absent.
Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(); }

}  // namespace orvane::scanners
