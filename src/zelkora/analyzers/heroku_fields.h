#pragma once
/// Tolerant readers of the Heroku program's JSON answers, shared by the parts of the Heroku
/// analyzer (internal to it).
#include <string>

#include "core/json.h"
#include "core/log.h"

namespace orvane::zelkora::heroku_fields {

inline const Logger& logger() { return get_logger("zelkora.heroku_analyzer"); }

// A member of an object, or `fallback` when the value is not an object or lacks the member.
inline Json member(const Json& value, const char* key, const Json& fallback) {
  if (!value.is_object()) return fallback;
  auto it = value.find(key);
  return it == value.end() ? fallback : *it;
}

inline std::string text_member(const Json& value, const char* key, const std::string& fallback) {
  const Json found = member(value, key, fallback);
  return found.is_string() ? found.get<std::string>() : found.dump();
}

inline long long total_dynos(const Json& formation) {
  long long total = 0;
  if (!formation.is_object()) return 0;
  for (const auto& [type, entry] : formation.items()) {
    const Json quantity = member(entry, "quantity", 0);
    if (quantity.is_number()) total += quantity.get<long long>();
  }
  return total;
}

inline bool has_key(const Json& map, const char* key) { return map.is_object() && map.contains(key); }

}  // namespace orvane::zelkora::heroku_fields
