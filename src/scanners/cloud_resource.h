#pragma once
/// The resource record every scanner produces: where a resource lives, what kind of service it is
/// and what was read about it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::scanners {

/// Where a resource lives; the member order is the order configuration listings walk.
enum class CloudProvider { HEROKU, AWS, GCP, AZURE, PRIVATE };

/// What kind of service a resource is.
enum class ServiceType {
  COMPUTE,
  DATABASE,
  CACHE,
  STORAGE,
  NETWORK,
  SECURITY,
  MONITORING,
  MESSAGING,
  DNS,
  CDN,
  LOAD_BALANCER
};

/// Every provider in listing order.
const std::vector<CloudProvider>& all_providers();

/// Value texts ("heroku", "load_balancer", ...).
std::string to_string(CloudProvider value);
std::string to_string(ServiceType value);

/// Converts value texts; throws InvalidValueError naming the text and the type for anything else.
CloudProvider parse_cloud_provider(std::string_view text);
ServiceType parse_service_type(std::string_view text);

/// One discovered resource.
struct CloudResource {
  std::string id;
  std::string name;
  ServiceType service_type = ServiceType::COMPUTE;
  CloudProvider provider = CloudProvider::HEROKU;
  std::optional<std::string> region;
  Json metadata = Json::object();         ///< descriptive facts
  Json tags = Json::object();             ///< text labels (values are text)
  std::vector<std::string> dependencies;  ///< ids of resources this one belongs to or needs
  Json configuration = Json::object();    ///< settings relevant to migration

  /// Members in document order: id, name, service_type, provider, region, metadata, tags,
  /// dependencies, configuration.
  Json to_dict() const;
  /// Reads a resource map; id, name, service_type and provider are required. Throws
  /// InvalidValueError for missing keys, wrong types and unknown enumeration texts.
  static CloudResource from_dict(const Json& map);

  /// Maps compare by content: a YAML document keeps members sorted, not in discovery order.
  bool operator==(const CloudResource& other) const;
};

/// Whether two JSON values hold the same content, ignoring the order of object members.
bool same_content(const Json& a, const Json& b);

}  // namespace orvane::scanners
