#pragma once
/// Reads the resources of the catalogue's types through the generic protocol clients.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "scanners/aws_resource_facts.h"
#include "scanners/resource_catalogue.h"

namespace orvane::aws {
class Session;
}  // namespace orvane::aws

namespace orvane::scanners {

/// Called with the type and the error of a catalogue type whose calls failed with a service
/// error; its records are left out and the others still read.
using TypeFailure = std::function<void(const std::string& type, const std::exception& error)>;

/// Records ({id, type, name, attributes, properties}) of every catalogue type of `group`, in
/// catalogue order. `records` holds what the group has read so far (the parents of
/// sub-resources such as users); the new records are appended to it. Records of AWS's own
/// defaults carry properties.is_default = true. Errors other than service errors throw.
void scan_catalogue_group(const std::string& group, const std::shared_ptr<aws::Session>& session,
                          const TagFilter& keep, const TypeFailure& failed, std::vector<Json>& records);

/// The JSON form of an XML answer: elements holding only <item> or <member> children become
/// lists, other elements with children maps, leaves their text. Exposed for tests.
Json xml_answer_to_json(const std::string& xml_text);

/// The value at `path` of `item` ("a.0.b"), or nullptr.
const Json* json_at(const Json& item, const std::string& path);

}  // namespace orvane::scanners
