/*
 * Converts CloudResource records and their two enumerations to and from JSON, and compares
 * records. Two name tables pair each enumeration member with its value text, and to_string and the
 * parse functions both go through them. to_dict writes the members in document order. from_dict
 * reads them back, checks the required keys and checks that every tag value is text. Equality
 * compares the three JSON members by content, so a record read back from a document whose maps
 * were reordered still equals the one that was written.
 */
#include "scanners/cloud_resource.h"

#include "core/error.h"
#include "core/name_table.h"
#include "scanners/record_fields.h"

namespace orvane::scanners {
namespace {

// The same five providers as all_providers lists below, so a provider added to the enumeration
// needs an entry both here and there.
constexpr NameTable<CloudProvider, 5> kProviders{{{CloudProvider::HEROKU, "heroku"},
                                                  {CloudProvider::AWS, "aws"},
                                                  {CloudProvider::GCP, "gcp"},
                                                  {CloudProvider::AZURE, "azure"},
                                                  {CloudProvider::PRIVATE, "private"}}};

// One entry per ServiceType member; these texts are what to_dict writes and from_dict reads back,
// e.g. LOAD_BALANCER is written as "load_balancer".
constexpr NameTable<ServiceType, 11> kServiceTypes{{{ServiceType::COMPUTE, "compute"},
                                                    {ServiceType::DATABASE, "database"},
                                                    {ServiceType::CACHE, "cache"},
                                                    {ServiceType::STORAGE, "storage"},
                                                    {ServiceType::NETWORK, "network"},
                                                    {ServiceType::SECURITY, "security"},
                                                    {ServiceType::MONITORING, "monitoring"},
                                                    {ServiceType::MESSAGING, "messaging"},
                                                    {ServiceType::DNS, "dns"},
                                                    {ServiceType::CDN, "cdn"},
                                                    {ServiceType::LOAD_BALANCER, "load_balancer"}}};

}  // namespace

// Built on the first call and kept for the program's life, so the returned reference never
// dangles.
const std::vector<CloudProvider>& all_providers() {
  static const std::vector<CloudProvider> providers{CloudProvider::HEROKU, CloudProvider::AWS,
                                                    CloudProvider::GCP, CloudProvider::AZURE,
                                                    CloudProvider::PRIVATE};
  return providers;
}

std::string to_string(CloudProvider value) { return name_of(kProviders, value); }
std::string to_string(ServiceType value) { return name_of(kServiceTypes, value); }

CloudProvider parse_cloud_provider(std::string_view text) { return parse_name(kProviders, text, "provider"); }
ServiceType parse_service_type(std::string_view text) {
  return parse_name(kServiceTypes, text, "service type");
}

// The three JSON members are copied as they stand, and dependencies are written as a list of text
// in their stored order.
Json CloudResource::to_dict() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["service_type"] = to_string(service_type);
  out["provider"] = to_string(provider);
  out["region"] = optional_json(region);
  out["metadata"] = metadata;
  out["tags"] = tags;
  out["dependencies"] = text_list(dependencies);
  out["configuration"] = configuration;
  return out;
}

// Required members are read first, so a map without "id" throws before anything else is looked at.
// The tag check runs after reading, so {"env": 3} throws "tag 'env' must be text".
CloudResource CloudResource::from_dict(const Json& map) {
  CloudResource r;
  r.id = required_text(map, "id", "resource");
  r.name = required_text(map, "name", "resource");
  r.service_type = parse_service_type(required_text(map, "service_type", "resource"));
  r.provider = parse_cloud_provider(required_text(map, "provider", "resource"));
  r.region = optional_text(map, "region");
  r.metadata = optional_object(map, "metadata");
  r.tags = optional_object(map, "tags");
  for (const auto& [key, value] : r.tags.items())
    if (!value.is_string()) throw InvalidValueError("tag '" + key + "' must be text");
  r.dependencies = optional_text_list(map, "dependencies");
  r.configuration = optional_object(map, "configuration");
  return r;
}

// nlohmann::json keeps object members in a sorted map, so converting both sides makes
// {"a":1,"b":2} and {"b":2,"a":1} compare equal.
bool same_content(const Json& a, const Json& b) { return nlohmann::json(a) == nlohmann::json(b); }

// Scalars and the dependency list compare directly, so two records whose dependencies differ only
// in order are not equal; only the JSON members ignore order.
bool CloudResource::operator==(const CloudResource& o) const {
  return id == o.id && name == o.name && service_type == o.service_type && provider == o.provider &&
         region == o.region && same_content(metadata, o.metadata) && same_content(tags, o.tags) &&
         dependencies == o.dependencies && same_content(configuration, o.configuration);
}

}  // namespace orvane::scanners
