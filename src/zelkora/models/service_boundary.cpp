/*
 * Converts service boundaries and their confidence to and from the map form kept in documents. One
 * table of type names serves both directions of the type conversion. from_dict requires a text
 * name first, then reads each optional key, mostly through helpers that treat a missing or null
 * key as its default and prefix errors with the service's name. read_services applies from_dict to
 * each list entry and adds the entry's 1-based position to errors from entries without a usable
 * name. ConfidenceLevel enforces the 0.0 to 1.0 range at construction and prints a banded
 * percentage.
 */
#include "zelkora/models/service_boundary.h"

#include <array>
#include <cmath>
#include <utility>

#include "core/error.h"
#include "core/text.h"

namespace orvane::zelkora {

namespace {

constexpr std::array<std::pair<ServiceType, std::string_view>, 5> kTypeTexts{{
    {ServiceType::CORE, "core"},
    {ServiceType::SUPPORTING, "supporting"},
    {ServiceType::GENERIC, "generic"},
    {ServiceType::GATEWAY, "gateway"},
    {ServiceType::INTEGRATION, "integration"},
}};

const char* const kConfidenceRange = "Confidence must be between 0.0 and 1.0";

// Every per-service error has the form "Service 'name': problem".
[[noreturn]] void fail(const std::string& service, const std::string& problem) {
  throw InvalidValueError("Service '" + service + "': " + problem);
}

// A key that is absent or null takes its default.
const Json* present(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

// One wrong item rejects the whole list, so a partial list is never returned.
std::vector<std::string> text_list(const Json& map, const char* key, const std::string& service) {
  std::vector<std::string> out;
  const Json* value = present(map, key);
  if (!value) return out;
  if (!value->is_array()) fail(service, std::string("'") + key + "' must be a list of texts");
  for (const auto& item : *value) {
    if (!item.is_string()) fail(service, std::string("'") + key + "' must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

std::string_view to_string(ServiceType type) {
  for (const auto& [t, s] : kTypeTexts)
    if (t == type) return s;
  // Reached only by a value missing from the table, which then prints as core.
  return "core";
}

ServiceType parse_service_type(std::string_view text) {
  // The match is exact and case-sensitive, so "Core" is rejected.
  for (const auto& [t, s] : kTypeTexts)
    if (s == text) return t;
  throw InvalidValueError("'" + std::string(text) +
                          "' is not a valid service type (expected core, supporting, generic, "
                          "gateway or integration)");
}

ConfidenceLevel::ConfidenceLevel(double value) : value_(value) {
  // Written so that NaN fails as well.
  if (!(value >= 0.0 && value <= 1.0)) throw InvalidValueError(kConfidenceRange);
}

std::string ConfidenceLevel::to_string() const {
  // value * 100 is exact in long double (64-bit mantissa), so rounding it half-to-even gives
  // the same percentage as rounding the exact decimal value.
  long double scaled = static_cast<long double>(value_) * 100.0L;
  // nearbyintl follows the current rounding mode, half-to-even by default: 0.125 scales to exactly
  // 12.5 and becomes 12.
  auto percent = static_cast<long long>(std::nearbyintl(scaled));
  std::string p = std::to_string(percent) + "%";
  // The band is chosen on the raw value, not the rounded percent, so 0.7999 prints as "Medium
  // (80%)".
  if (value_ >= 0.8) return "High (" + p + ")";
  if (value_ >= 0.6) return "Medium (" + p + ")";
  return "Low (" + p + ")";
}

std::string ConfidenceLevel::debug_string() const {
  std::string v = text::shortest(value_);
  // Whole numbers gain ".0", so 1 prints as "1.0"; texts that already hold a point, an exponent
  // letter or an n are left as they are.
  if (v.find_first_of(".eEn") == std::string::npos) v += ".0";
  return "ConfidenceLevel(" + v + ")";
}

Json ServiceBoundary::to_dict() const {
  Json out = Json::object();
  out["name"] = name;
  out["type"] = std::string(zelkora::to_string(type));
  out["components"] = components;
  out["database_tables"] = database_tables;
  out["api_endpoints"] = api_endpoints;
  out["dependencies"] = dependencies;
  out["estimated_loc"] = estimated_loc;
  out["confidence"] = confidence.value();
  out["reasoning"] = reasoning;
  // A missing team ownership is written as null, so all ten keys always appear.
  out["team_ownership"] = team_ownership ? Json(*team_ownership) : Json(nullptr);
  return out;
}

ServiceBoundary ServiceBoundary::from_dict(const Json& map) {
  // These first three errors come before a name is known, so they do not use fail's service
  // prefix.
  if (!map.is_object()) throw InvalidValueError("Service entry is not a mapping");
  auto name_it = map.find("name");
  if (name_it == map.end()) throw InvalidValueError("Service entry is missing the required key 'name'");
  if (!name_it->is_string()) throw InvalidValueError("Service entry has a 'name' that is not text");

  ServiceBoundary s;
  s.name = name_it->get<std::string>();

  // type is looked up directly rather than through present, so a null type is an error, unlike the
  // list keys.
  if (auto it = map.find("type"); it != map.end()) {
    if (!it->is_string())
      fail(s.name, "'type' must be one of core, supporting, generic, gateway, integration");
    try {
      s.type = parse_service_type(it->get<std::string>());
    } catch (const InvalidValueError& e) {
      fail(s.name, e.what());
    }
  }
  s.components = text_list(map, "components", s.name);
  s.database_tables = text_list(map, "database_tables", s.name);
  s.api_endpoints = text_list(map, "api_endpoints", s.name);
  s.dependencies = text_list(map, "dependencies", s.name);

  if (const Json* loc = present(map, "estimated_loc")) {
    // Integers are taken as they are; a float is accepted only when it is finite and whole, so
    // 12.0 reads as 12 while 12.5 or infinity fail.
    if (loc->is_number_integer()) {
      s.estimated_loc = loc->get<long long>();
    } else if (loc->is_number_float() && std::isfinite(loc->get<double>()) &&
               std::trunc(loc->get<double>()) == loc->get<double>()) {
      s.estimated_loc = static_cast<long long>(loc->get<double>());
    } else {
      fail(s.name, "'estimated_loc' must be a whole number");
    }
  }
  // Like type, a null confidence is rejected; integers pass because is_number covers them and
  // get<double> converts them.
  if (auto it = map.find("confidence"); it != map.end()) {
    if (!it->is_number()) fail(s.name, "'confidence' must be a number");
    try {
      s.confidence = ConfidenceLevel(it->get<double>());
    } catch (const InvalidValueError& e) {
      fail(s.name, e.what());
    }
  }
  if (const Json* reasoning = present(map, "reasoning")) {
    if (!reasoning->is_string()) fail(s.name, "'reasoning' must be text");
    s.reasoning = reasoning->get<std::string>();
  }
  if (const Json* team = present(map, "team_ownership")) {
    if (!team->is_string()) fail(s.name, "'team_ownership' must be text or null");
    s.team_ownership = team->get<std::string>();
  }
  return s;
}

std::vector<ServiceBoundary> read_services(const Json& list, std::string_view list_name) {
  std::vector<ServiceBoundary> out;
  // A null list reads as empty; any other non-array is an error that names the list.
  if (list.is_null()) return out;
  if (!list.is_array())
    throw InvalidValueError("'" + std::string(list_name) + "' must be a list of services");
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& entry = list[i];
    try {
      out.push_back(ServiceBoundary::from_dict(entry));
    } catch (const InvalidValueError& e) {
      // A named service is already named by the message; an unnamed one needs its position.
      if (entry.is_object() && entry.contains("name") && entry["name"].is_string()) throw;
      // Positions count from 1, so an unnamed third entry yields "'zelkorae' entry 3: Service
      // entry is missing the required key 'name'".
      throw InvalidValueError("'" + std::string(list_name) + "' entry " + std::to_string(i + 1) + ": " +
                              e.what());
    }
  }
  return out;
}

}  // namespace orvane::zelkora
