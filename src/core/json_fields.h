#pragma once
/// Readers of the members of documents. The tolerant ones are for documents read from disk: a
/// missing or null key reads as its default, a present key of the wrong shape is a parse error
/// naming the key, or the place `where` when given (never quoting its value). The lenient ones,
/// for answers and documents whose odd members are ignored, never throw.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::fields {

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

/// Throws the parse error "'<where>' must be a mapping" unless `value` is a map.
void require_map(const Json& value, const std::string& where);

/// True when `object[key]` is present and not null, false, 0, or an empty text, list or map.
bool truthy(const Json& object, const std::string& key);

/// Text form of a scalar (strings as they are, numbers and booleans as JSON text).
std::string scalar_text(const Json& value, const std::string& where);

/// Lenient: `object[key]`, or null when `object` is not a map or lacks the key.
const Json& member_or_null(const Json& object, std::string_view key);

/// Lenient: the text `object[key]`, or `fallback` when it is missing or not text.
std::string text_or(const Json& object, std::string_view key, const std::string& fallback = "");

/// Lenient: the number `object[key]` as an integer, or `fallback` when it is missing or not a number.
long long integer_or(const Json& object, std::string_view key, long long fallback = 0);

/// Lenient: the boolean `object[key]`, or `fallback` when it is missing or not a boolean.
bool flag_or(const Json& object, std::string_view key, bool fallback = false);

}  // namespace orvane::fields
