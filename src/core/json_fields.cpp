#include "core/json_fields.h"

#include "core/error.h"

namespace orvane::fields {
namespace {

const Json& empty_list() {
  static const Json value = Json::array();
  return value;
}

const Json& empty_map() {
  static const Json value = Json::object();
  return value;
}

std::string label(const std::string& key, const std::string& where) { return where.empty() ? key : where; }

[[noreturn]] void wrong_shape(const std::string& key, const std::string& where, const char* expected) {
  throw Error("'" + label(key, where) + "' must be " + expected, ErrorKind::parse);
}

}  // namespace

const Json* member(const Json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string scalar_text(const Json& value, const std::string& where) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean()) return value.dump();
  throw Error("'" + where + "' must be text", ErrorKind::parse);
}

std::string text(const Json& object, const std::string& key, const std::string& fallback,
                 const std::string& where) {
  const Json* value = member(object, key);
  if (!value) return fallback;
  if (!value->is_primitive()) wrong_shape(key, where, "text");
  return scalar_text(*value, label(key, where));
}

const Json& list(const Json& object, const std::string& key, const std::string& where) {
  const Json* value = member(object, key);
  if (!value) return empty_list();
  if (!value->is_array()) wrong_shape(key, where, "a list");
  return *value;
}

const Json& map(const Json& object, const std::string& key, const std::string& where) {
  const Json* value = member(object, key);
  if (!value) return empty_map();
  if (!value->is_object()) wrong_shape(key, where, "a mapping");
  return *value;
}

std::vector<std::string> text_list(const Json& object, const std::string& key, const std::string& where) {
  std::vector<std::string> out;
  for (const auto& item : list(object, key, where)) {
    if (item.is_null()) continue;
    if (!item.is_primitive()) wrong_shape(key, where, "a list of texts");
    out.push_back(scalar_text(item, label(key, where)));
  }
  return out;
}

long long integer(const Json& object, const std::string& key, long long fallback, const std::string& where) {
  const Json* value = member(object, key);
  if (!value) return fallback;
  if (value->is_number_integer() || value->is_number_unsigned()) return value->get<long long>();
  if (value->is_number_float()) return static_cast<long long>(value->get<double>());
  wrong_shape(key, where, "a number");
}

void require_map(const Json& value, const std::string& where) {
  if (!value.is_object()) wrong_shape(where, where, "a mapping");
}

bool truthy(const Json& object, const std::string& key) {
  const Json* value = member(object, key);
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  if (value->is_string()) return !value->get_ref<const std::string&>().empty();
  if (value->is_array() || value->is_object()) return !value->empty();
  return true;
}

const Json& member_or_null(const Json& object, std::string_view key) {
  static const Json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string text_or(const Json& object, std::string_view key, const std::string& fallback) {
  const Json& value = member_or_null(object, key);
  return value.is_string() ? value.get<std::string>() : fallback;
}

long long integer_or(const Json& object, std::string_view key, long long fallback) {
  const Json& value = member_or_null(object, key);
  return value.is_number() ? value.get<long long>() : fallback;
}

bool flag_or(const Json& object, std::string_view key, bool fallback) {
  const Json& value = member_or_null(object, key);
  return value.is_boolean() ? value.get<bool>() : fallback;
}

}  // namespace orvane::fields
