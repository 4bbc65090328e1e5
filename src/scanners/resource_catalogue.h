#pragma once
/// The AWS resource catalogue: one entry per resource type saying how it is listed (service,
/// protocol, operation, paging), what identifies it, which attributes are recorded from the
/// answer, which of them point at other resources, and how Terraform imports it. The scanner,
/// the Terraform generator and the drift and cost readers all work from these entries, so a type
/// added here is handled everywhere. Wire member names are those of the AWS service models.
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace orvane::scanners {

/// The wire protocol of a catalogue entry's service.
enum class WireProtocol {
  ec2,    ///< EC2 query dialect: form POST, XML answer, lists of <item>
  query,  ///< query protocol (IAM, SNS): form POST, XML answer, lists of <member>
  json,   ///< AWS JSON 1.0/1.1: POST with X-Amz-Target, JSON answer
};

/// How a recorded value is read from the answer and written into Terraform.
enum class ValueKind {
  text,
  flag,
  number,
  text_list,
  json_document,  ///< a JSON policy document (URL-encoded in query answers): jsonencode(...)
};

/// One attribute of a record. `source` is a path into the listed item: members separated by
/// ".", list positions as numbers ("attachmentSet.0.vpcId"); "@parent.X" reads member X of the
/// parent record (sub-resources), "@detail.X" member X of the detail call's answer, "@last:X"
/// the part of X after its last ":" (a name inside an ARN), "@last/X" after its last "/",
/// "=text" the text itself (a fixed parameter of a detail call).
struct AttributeSpec {
  std::string key;  ///< record attribute, and the Terraform argument of that name
  std::string source;
  ValueKind kind = ValueKind::text;
  std::string reference;   ///< Terraform type whose id this is: written as a reference when scanned
  bool argument = true;    ///< false: recorded for readers (drift, cost, rules), not written
  std::string skip_value;  ///< the value Terraform takes as default: not written when equal
  bool required = false;   ///< Terraform needs it: a record without it gets no block
};

/// A condition on a listed item (or a sub-resource): the member at `path`, read as text,
/// equals (with `prefix`: starts with; with `negate`: does not) `value`. An absent member reads
/// as "".
struct ItemCondition {
  std::string path;
  std::string value;
  bool negate = false;
  bool prefix = false;
};

/// A call made once per listed item whose answer ("@detail.") adds to the item.
struct DetailCall {
  std::string operation;
  std::vector<std::pair<std::string, std::string>> params;  ///< parameter -> path in the item
  std::string result;                                       ///< path of the answer's part kept
};

/// Where the tags of an item are: a member of the item (`path`), or a call per item.
struct TagSource {
  std::string path;        ///< list of {Key|key|TagKey, Value|value|TagValue} in the item, or a map
  std::string operation;   ///< a call per item: ListUserTags, ListResourceTags, ...
  std::string param;       ///< its parameter ...
  std::string param_from;  ///< ... filled from this path of the item
  std::string result;      ///< the tag list (or map) in its answer
};

/// One resource type of the catalogue.
struct ResourceType {
  std::string type;     ///< Terraform resource type: "aws_internet_gateway"
  std::string group;    ///< scan group it belongs to: "vpc", "iam", "kms", ...
  std::string family;   ///< family of related types, for reports: "networking", "iam", ...
  std::string service;  ///< service id: "ec2", "iam", "kms", ...
  WireProtocol protocol = WireProtocol::ec2;
  std::string operation;                                      ///< the listing call
  std::vector<std::pair<std::string, std::string>> params{};  ///< fixed parameters of the listing
  std::string items;                                          ///< path of the item list in the answer
  std::string next_token;   ///< paging: the answer member holding the next token ("" = one page)
  std::string token_param;  ///< ... and the parameter it goes back in
  /// When set, this type is a sub-resource: listed once per record of `parent` (by type), with
  /// the parameter `parent_param` filled from the parent's `parent_field` attribute or id; or,
  /// when `operation` is empty, read from the nested list `items` of the parent's listed item.
  std::string parent{};
  std::string parent_param{};
  std::string parent_field{};
  std::string id;                  ///< path of the id in the item (after detail); may be a "{a}/{b}" template
  std::string name;                ///< path of the record's name; "tag:Name" for the Name tag; a "{a}_{b}"
                                   ///< template of attributes; "" none
  std::string import_id = "{id}";  ///< Terraform import id: "{id}" or "{attr}/{attr}" template
  std::vector<AttributeSpec> attributes{};
  std::vector<ItemCondition> keep{};  ///< items failing one are not recorded at all
  /// Items meeting this are AWS's defaults (default VPC parts, main route tables, AWS-managed
  /// keys): recorded with properties.is_default = true and left out of generated Terraform.
  std::vector<ItemCondition> is_default{};
  std::vector<DetailCall> details{};
  TagSource tags{};
  bool tags_writable = true;  ///< false: the type takes no `tags` argument
  /// Arguments that live only in Terraform (an import cannot read them): lifecycle ignore_changes.
  std::vector<std::string> local_arguments{};
  bool global = false;  ///< one instance per account (IAM): scanned once, not per region
};

/// Every catalogued type, in dependency order (what others refer to comes first).
const std::vector<ResourceType>& aws_resource_catalogue();
/// The entry of Terraform type `type`, or nullptr.
const ResourceType* find_resource_type(const std::string& type);
/// `pattern` ("{route_table_id}_{destination_cidr_block}") with each "{key}" replaced by the
/// attribute `key` (list items joined by "/"; "{id}" by `id`): ids and import ids of sub-resources.
std::string fill_pattern(const std::string& pattern, const Json& attributes, const std::string& id);
/// The catalogue's scan groups beyond the scanner's own five, in catalogue order.
std::vector<std::string> catalogue_groups();

}  // namespace orvane::scanners
