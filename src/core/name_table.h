#pragma once
/// Enumerations written as fixed texts in documents: one table per enumeration gives both
/// directions, so a new member cannot be written without being readable.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/text.h"

namespace orvane {

template <typename E, std::size_t N>
using NameTable = std::array<std::pair<E, const char*>, N>;

/// The text of `value`, or "" when the table lacks it.
template <typename E, std::size_t N>
std::string name_of(const NameTable<E, N>& table, E value) {
  for (const auto& [member, text] : table)
    if (member == value) return text;
  return "";
}

/// The member called `text`; throws InvalidValueError listing the valid texts of `type_name`.
template <typename E, std::size_t N>
E parse_name(const NameTable<E, N>& table, std::string_view text, const char* type_name) {
  for (const auto& [member, name] : table)
    if (text == name) return member;
  std::vector<std::string> names;
  for (const auto& entry : table) names.emplace_back(entry.second);
  throw InvalidValueError("'" + std::string(text) + "' is not a valid " + type_name + " (expected one of " +
                          text::join(names, ", ") + ")");
}

}  // namespace orvane
