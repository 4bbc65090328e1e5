#pragma once
/// Helpers shared by the prompt builders: values as prompt text, lenient map lookups.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::zelkora::prompt_text {

/// The member `key` of `map`, or `fallback` when `map` is not an object, lacks it or holds null.
const Json& get_or(const Json& map, std::string_view key, const Json& fallback);

/// A value as it reads inside a sentence: texts bare, integers as digits, other numbers in
/// shortest form with a decimal point, booleans "True"/"False", null "None", containers as JSON.
std::string value_text(const Json& value);

/// Number of entries of a list or map; 0 for anything else.
std::size_t count(const Json& value);

/// The entries of a list as texts (value_text), joined by ", ".
std::string join_list(const Json& list);

/// JSON placed in a prompt: two-space indentation, non-ASCII characters escaped.
std::string json_block(const Json& value);

/// Joins `lines` with line breaks, prefixing each non-empty one with `indent`.
std::string indented(const std::vector<std::string>& lines, std::string_view indent);

}  // namespace orvane::zelkora::prompt_text
