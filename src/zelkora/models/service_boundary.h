#pragma once
/// One proposed service of a decomposition (a "zelkora"), its kind and its confidence.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::zelkora {

/// The kind of a proposed service; documents store its text value.
enum class ServiceType { CORE, SUPPORTING, GENERIC, GATEWAY, INTEGRATION };

/// Text value of a service type ("core", "supporting", ...).
std::string_view to_string(ServiceType type);

/// Service type for a text value; throws InvalidValueError for any other text.
ServiceType parse_service_type(std::string_view text);

/// A confidence between 0.0 and 1.0, both ends included.
class ConfidenceLevel {
 public:
  /// Throws InvalidValueError "Confidence must be between 0.0 and 1.0" outside the range.
  explicit ConfidenceLevel(double value);

  double value() const noexcept { return value_; }

  /// "High (80%)", "Medium (75%)" or "Low (50%)": band chosen on the value, percentage rounded.
  std::string to_string() const;

  /// "ConfidenceLevel(0.75)" with the value in shortest round-trip notation.
  std::string debug_string() const;

  friend bool operator==(const ConfidenceLevel&, const ConfidenceLevel&) = default;

 private:
  double value_;
};

/// One proposed service and what it takes over from the monolith.
struct ServiceBoundary {
  std::string name;
  ServiceType type = ServiceType::CORE;
  std::vector<std::string> components;       ///< source directories or structure paths
  std::vector<std::string> database_tables;  ///< tables the service owns
  std::vector<std::string> api_endpoints;    ///< endpoint paths it serves
  std::vector<std::string> dependencies;     ///< names of services it calls
  long long estimated_loc = 0;
  ConfidenceLevel confidence{0.5};
  std::string reasoning;
  std::optional<std::string> team_ownership;

  /// The ten-key map form: name, type, components, database_tables, api_endpoints,
  /// dependencies, estimated_loc, confidence (bare number), reasoning, team_ownership (or null).
  Json to_dict() const;

  /// Reads a service map: `name` required; missing keys (or null) take the defaults; other keys
  /// are ignored. Throws InvalidValueError naming the service and the problem (a missing name,
  /// an unknown type, a confidence outside 0.0 to 1.0, a value of the wrong shape).
  static ServiceBoundary from_dict(const Json& map);

  friend bool operator==(const ServiceBoundary&, const ServiceBoundary&) = default;
};

/// Reads every entry of a list of service maps by the service rules. Errors about an entry that
/// has no name say which entry of `list_name` it is. A null list reads as empty.
std::vector<ServiceBoundary> read_services(const Json& list, std::string_view list_name);

}  // namespace orvane::zelkora
