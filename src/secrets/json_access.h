#pragma once
/// Tolerant readers for documents read from disk: a missing or null key reads as its default,
/// a present key of the wrong shape is a parse error naming the key (never quoting its value).
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::secrets::doc {

/// The member `key` of `object`, or nullptr when `object` is not a map or the key is missing
/// or null.
const Json* member(const Json& object, const std::string& key);

/// Text of `object[key]`; numbers and booleans give their text; missing or null gives
/// `fallback`. `where` names the key in errors.
std::string text(const Json& object, const std::string& key, const std::string& fallback = "",
                 const std::string& where = "");

/// The list `object[key]` (empty when missing or null).
const Json& list(const Json& object, const std::string& key, const std::string& where = "");

/// The map `object[key]` (empty when missing or null).
const Json& map(const Json& object, const std::string& key, const std::string& where = "");

/// The list `object[key]` as texts (empty when missing or null).
std::vector<std::string> text_list(const Json& object, const std::string& key, const std::string& where = "");

/// The integer `object[key]`, or `fallback` when missing or null.
long long integer(const Json& object, const std::string& key, long long fallback,
                  const std::string& where = "");

/// True when `object[key]` is present and not null, false, 0, or an empty text, list or map.
bool truthy(const Json& object, const std::string& key);

/// Text form of a scalar (strings as they are, numbers and booleans as JSON text).
std::string scalar_text(const Json& value, const std::string& where);

}  // namespace orvane::secrets::doc
