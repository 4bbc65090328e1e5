/*
 * Shared formatting helpers for the prompt builders: lookups with fallbacks, scalar and list
 * rendering, counts, indented JSON and line indenting.
 */
#include "zelkora/ai/prompt_text.h"

#include "core/text.h"

namespace orvane::zelkora::prompt_text {

// Returns a reference into map or to fallback, so the fallback must outlive its use. A non-object
// map, a missing key and a null value all give the fallback.
const Json& get_or(const Json& map, std::string_view key, const Json& fallback) {
  if (!map.is_object()) return fallback;
  auto it = map.find(std::string(key));
  if (it == map.end() || it->is_null()) return fallback;
  return *it;
}

std::string value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    std::string s = text::shortest(value.get<double>());
    // Keeps floats looking like floats: "2" becomes "2.0", while text with a point, an exponent or
    // an 'n' is left alone.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
  }
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  if (value.is_null()) return "None";
  return to_line(value);
}

std::size_t count(const Json& value) { return value.is_array() || value.is_object() ? value.size() : 0; }

std::string join_list(const Json& list) {
  std::vector<std::string> parts;
  if (list.is_array())
    for (const auto& item : list) parts.push_back(value_text(item));
  return text::join(parts, ", ");
}

std::string json_block(const Json& value) { return to_document(value, 2); }

std::string indented(const std::vector<std::string>& lines, std::string_view indent) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    // Blank lines stay empty, with no indent, and no trailing line break is added.
    if (!lines[i].empty()) out.append(indent).append(lines[i]);
  }
  return out;
}

}  // namespace orvane::zelkora::prompt_text
