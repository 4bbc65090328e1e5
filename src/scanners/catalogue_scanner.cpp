/*
 * Scans the resource types of the catalogue returned by aws_resource_catalogue generically: each
 * entry names a service, a protocol, a list operation and paths into the answer. CatalogueCaller
 * sends a call in JSON or query form and turns query XML into JSON through node_to_json;
 * list_items follows next tokens; scan_type adds detail calls, keep conditions, tags and the tag
 * filter before record_of builds each record. Paths are read by json_at and text_at, which add the
 * @detail., @parent., @last and = forms. scan_catalogue_group runs one group's entries in
 * catalogue order, sharing one caller and the map of listed items that nested sub-resources read.
 */
#include "scanners/catalogue_scanner.h"

#include <map>

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/protocols.h"
#include "aws/retry.h"
#include "aws/signer.h"
#include "core/error.h"

namespace orvane::scanners {
namespace {

// ec2 and iam come from the client library and the other services from this table; any other id
// throws a plain Error, which is not a ServiceError and so is not turned into a per-type warning
// by scan_catalogue_group.
const aws::ServiceInfo& service_info(const std::string& id) {
  static const std::map<std::string, aws::ServiceInfo> extra{
      {"kms", {"kms", "kms", "kms", "KMS", "2014-11-01"}},
      {"logs", {"logs", "logs", "logs", "CLOUDWATCH_LOGS", "2014-03-28"}},
      {"sns", {"sns", "sns", "sns", "SNS", "2010-03-31"}},
      {"sqs", {"sqs", "sqs", "sqs", "SQS", "2012-11-05"}},
      {"secretsmanager",
       {"secretsmanager", "secretsmanager", "secretsmanager", "SECRETS_MANAGER", "2017-10-17"}},
  };
  if (id == "ec2") return aws::services::ec2();
  if (id == "iam") return aws::services::iam();
  const auto it = extra.find(id);
  if (it == extra.end()) throw Error("the catalogue names an unknown service: " + id);
  return it->second;
}

// The JSON target prefix of each JSON-protocol service; any other service gets an empty prefix.
const char* json_target(const std::string& service) {
  if (service == "kms") return "TrentService";
  if (service == "logs") return "Logs_20140328";
  if (service == "sqs") return "AmazonSQS";
  if (service == "secretsmanager") return "secretsmanager";
  return "";
}

// An element with no element children becomes its text, one whose element children are all named
// item or member becomes an array, and any other an object; so <a><member>x</member></a> gives
// ["x"] and an empty element gives "".
Json node_to_json(pugi::xml_node node) {
  bool has_elements = false, all_members = true;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    has_elements = true;
    const std::string_view name = c.name();
    all_members = all_members && (name == "item" || name == "member");
  }
  if (!has_elements) return node.text().get();
  if (all_members) {
    Json list = Json::array();
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) list.push_back(node_to_json(c));
    }
    return list;
  }
  Json object = Json::object();
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string name = c.name();
    // Namespace prefixes are dropped, and of repeated child names only the first is kept.
    if (const auto colon = name.find(':'); colon != std::string::npos) name = name.substr(colon + 1);
    if (!object.contains(name)) object[name] = node_to_json(c);
  }
  return object;
}

// Null and missing values read as empty text; numbers, booleans, arrays and objects read as their
// JSON text.
std::string as_text(const Json* value) {
  if (value == nullptr || value->is_null()) return "";
  return value->is_string() ? value->get<std::string>() : value->dump();
}

// The item a path reads from: the listed item, its detail answer, or its parent record.
struct ItemView {
  const Json& item;
  const Json& detail;
  const Json* parent;
};

std::string text_at(const ItemView& view, const std::string& path);

const Json* value_at(const ItemView& view, const std::string& path) {
  // Both prefixes are 8 characters, so "@detail.KeyId" reads KeyId from the detail answer; a
  // @parent. path with no parent yields null.
  if (path.rfind("@detail.", 0) == 0) return json_at(view.detail, path.substr(8));
  if (path.rfind("@parent.", 0) == 0) return view.parent ? json_at(*view.parent, path.substr(8)) : nullptr;
  return json_at(view.item, path);
}

std::string text_at(const ItemView& view, const std::string& path) {
  // path[5] is the separator after "@last", so "@last/Arn" with an Arn of "a/b/c" gives "c"; text
  // without the separator comes back whole, because rfind's npos plus one wraps to 0.
  if (path.rfind("@last:", 0) == 0 || path.rfind("@last/", 0) == 0) {
    const std::string whole = text_at(view, path.substr(6));
    return whole.substr(whole.rfind(path[5]) + 1);
  }
  // A path starting with "=" is a literal: "=x" yields x.
  if (path.rfind("=", 0) == 0) return path.substr(1);
  return as_text(value_at(view, path));
}

bool holds(const ItemView& view, const ItemCondition& condition) {
  const std::string value = text_at(view, condition.path);
  // A prefix condition matches when the value starts with condition.value; negate turns a match
  // into a failure and the reverse.
  const bool match = condition.prefix ? value.rfind(condition.value, 0) == 0 : value == condition.value;
  return match != condition.negate;
}

// A policy document: URL-encoded in query answers, JSON text in JSON ones.
Json document(const std::string& text) {
  // Empty text gives null; text that parses as JSON neither directly nor after URL decoding is
  // kept as the raw string.
  if (text.empty()) return nullptr;
  Json parsed = parse_json_or_discarded(text);
  if (parsed.is_discarded()) parsed = parse_json_or_discarded(aws::url_decode(text));
  return parsed.is_discarded() ? Json(text) : parsed;
}

Json attribute_value(const ItemView& view, const AttributeSpec& spec) {
  // A text list reads an array entry by entry; a single non-empty value becomes a one-element
  // list, and nothing found gives an empty list, never null.
  if (spec.kind == ValueKind::text_list) {
    Json list = Json::array();
    const Json* found = value_at(view, spec.source);
    if (found && found->is_array()) {
      for (const auto& entry : *found) list.push_back(as_text(&entry));
    } else if (const std::string one = as_text(found); !one.empty()) {
      list.push_back(one);  // one item of a per-item listing, as a list argument
    }
    return list;
  }
  const std::string text = text_at(view, spec.source);
  // Every other kind turns empty or missing text into null before the kind is considered.
  if (text.empty()) return nullptr;
  switch (spec.kind) {
    case ValueKind::flag:
      // Only the exact text "true" is a true flag; anything else, "True" included, is false.
      return text == "true";
    case ValueKind::number: {
      // Text that does not parse as a JSON number is kept as text instead of failing.
      const Json number = parse_json_or_discarded(text);
      return number.is_number() ? number : Json(text);
    }
    case ValueKind::json_document:
      return document(text);
    default:
      return text;
  }
}

// {Key|key|TagKey, Value|value|TagValue} lists and plain maps alike.
Json tag_map(const Json* tags) {
  Json out = Json::object();
  if (tags == nullptr) return out;
  if (tags->is_object()) {
    for (const auto& [key, value] : tags->items()) out[key] = as_text(&value);
    return out;
  }
  if (!tags->is_array()) return out;
  for (const auto& tag : *tags) {
    // The three key/value spellings are tried in order for each entry; an entry with none of them
    // is skipped, and a key without a value maps to "".
    for (const auto& [k, v] : {std::pair{"Key", "Value"}, {"key", "value"}, {"TagKey", "TagValue"}}) {
      if (tag.is_object() && tag.contains(k)) {
        out[as_text(&tag[k])] = tag.contains(v) ? as_text(&tag[v]) : "";
        break;
      }
    }
  }
  return out;
}

std::vector<aws::Tag> as_tag_list(const Json& map) {
  std::vector<aws::Tag> tags;
  // The map comes from tag_map, which stores only strings, so get<std::string> holds for every
  // value.
  for (const auto& [key, value] : map.items()) tags.push_back({key, value.get<std::string>()});
  return tags;
}

/// Calls one service in its own protocol, answers as JSON.
class CatalogueCaller {
 public:
  CatalogueCaller(std::shared_ptr<aws::Session> session) : session_(std::move(session)) {}

  Json call(const ResourceType& entry, const std::string& operation,
            const std::vector<std::pair<std::string, std::string>>& params) {
    const aws::ServiceInfo& info = service_info(entry.service);
    if (entry.protocol == WireProtocol::json) {
      Json input = Json::object();
      for (const auto& [key, value] : params) {
        // A literal list parameter ("[\"All\"]") goes as JSON, everything else as text.
        const Json list = value.rfind('[', 0) == 0 ? parse_json_or_discarded(value) : Json(nullptr);
        input[key] = list.is_array() ? list : Json(value);
      }
      // SQS is called with JSON protocol version 1.0, every other JSON service with 1.1.
      const std::string version = entry.service == "sqs" ? "1.0" : "1.1";
      return aws::JsonClient(session_, info, json_target(entry.service), version).call(operation, input);
    }
    // The flag selects the EC2 form of the query protocol.
    aws::QueryClient client(session_, info, entry.protocol == WireProtocol::ec2);
    return node_to_json(client.call(operation, params).node);
  }

 private:
  std::shared_ptr<aws::Session> session_;
};

struct Listed {
  Json item;
  Json detail;
};

std::vector<Listed> list_items(CatalogueCaller& caller, const ResourceType& entry,
                               std::vector<std::pair<std::string, std::string>> params) {
  std::vector<Listed> items;
  // The entry's fixed parameters are appended after the caller's, so a parent parameter comes
  // first.
  for (const auto& p : entry.params) params.push_back(p);
  std::string token;
  while (true) {
    auto page_params = params;
    // The token is sent only on pages after the first, under the entry's own token parameter name.
    if (!token.empty()) page_params.emplace_back(entry.token_param, token);
    const Json answer = caller.call(entry, entry.operation, page_params);
    if (const Json* list = json_at(answer, entry.items); list && list->is_array()) {
      for (const auto& item : *list) items.push_back({item, Json::object()});
    }
    // Paging stops when no token comes back, or when IsTruncated reads "false" even with a token;
    // an entry without next_token reads one page.
    token = entry.next_token.empty() ? "" : as_text(json_at(answer, entry.next_token));
    const std::string truncated = as_text(json_at(answer, "IsTruncated"));
    if (token.empty() || truncated == "false") return items;
  }
}

Json record_of(const ResourceType& entry, const ItemView& view, Json tags) {
  Json attributes = Json::object();
  for (const auto& spec : entry.attributes) attributes[spec.key] = attribute_value(view, spec);
  // An id containing '{' is a pattern filled from the attributes just computed; otherwise it is
  // read as a path.
  const std::string id = entry.id.find('{') != std::string::npos ? fill_pattern(entry.id, attributes, "")
                                                                 : text_at(view, entry.id);
  std::string name;
  // A name of "tag:Name" reads the Name tag, and a record without one gets "".
  if (entry.name == "tag:Name") {
    name = tags.value("Name", "");
  } else if (entry.name.find('{') != std::string::npos) {
    name = fill_pattern(entry.name, attributes, id);
  } else if (!entry.name.empty()) {
    name = text_at(view, entry.name);
  }
  Json properties = {{"tags", std::move(tags)}};
  // is_default is set only when the entry lists conditions and every one holds; with no conditions
  // the property is left out.
  bool is_default = !entry.is_default.empty();
  for (const auto& condition : entry.is_default) is_default = is_default && holds(view, condition);
  if (is_default) properties["is_default"] = true;
  return {{"id", id},
          {"type", entry.type},
          {"name", name},
          {"attributes", std::move(attributes)},
          {"properties", std::move(properties)}};
}

bool kept(const ResourceType& entry, const ItemView& view) {
  for (const auto& condition : entry.keep) {
    if (!holds(view, condition)) return false;
  }
  return true;
}

// The records of one type; `items_of` keeps each record's listed item for its sub-resources.
void scan_type(const ResourceType& entry, CatalogueCaller& caller, const TagFilter& keep,
               std::vector<Json>& records, std::map<std::string, std::map<std::string, Json>>& items_of) {
  std::vector<Json> found;
  const auto add = [&](Listed& listed, const Json* parent) {
    // Detail calls run in order and each merges its result object into the detail, so a later call
    // can take parameters from an earlier answer through @detail.; a result that is not an object
    // is ignored.
    for (const auto& call : entry.details) {
      ItemView view{listed.item, listed.detail, parent};
      std::vector<std::pair<std::string, std::string>> params;
      for (const auto& [param, path] : call.params) params.emplace_back(param, text_at(view, path));
      const Json answer = caller.call(entry, call.operation, params);
      if (const Json* part = json_at(answer, call.result); part && part->is_object())
        listed.detail.update(*part);
    }
    const ItemView view{listed.item, listed.detail, parent};
    if (!kept(entry, view)) return;
    // When a tag operation is configured, its answer replaces any tags read from the item.
    Json tags = tag_map(entry.tags.path.empty() ? nullptr : value_at(view, entry.tags.path));
    if (!entry.tags.operation.empty()) {
      const Json answer = caller.call(entry, entry.tags.operation,
                                      {{entry.tags.param, text_at(view, entry.tags.param_from)}});
      tags = tag_map(json_at(answer, entry.tags.result));
    }
    // Sub-resources follow their parent through the tag filter.
    if (parent == nullptr && !keep(as_tag_list(tags))) return;
    Json record = record_of(entry, view, std::move(tags));
    // The listed item is kept under type and id so child entries without an operation can read
    // nested lists from it; a later record with the same id replaces it.
    items_of[entry.type][record["id"].get<std::string>()] = listed.item;
    found.push_back(std::move(record));
  };
  if (entry.parent.empty()) {
    for (auto& listed : list_items(caller, entry, {})) add(listed, nullptr);
  } else {
    const std::vector<Json> parents = records;  // the new records must not be visited
    for (const auto& parent : parents) {
      if (parent.value("type", "") != entry.parent) continue;
      const std::string parent_id = parent.value("id", "");
      if (entry.operation.empty()) {
        // A parent whose item was never stored, such as a record from the group's own reader, gets
        // an empty entry here, and its children are skipped because the path finds no array.
        const Json& item = items_of[entry.parent][parent_id];
        const Json* nested = json_at(item, entry.items);
        if (!nested || !nested->is_array()) continue;
        for (const auto& child : *nested) {
          Listed listed{child, Json::object()};
          add(listed, &parent);
        }
      } else {
        // The list call is parameterised by the parent's id, or by the parent attribute named in
        // parent_field.
        const std::string value = entry.parent_field.empty()
                                      ? parent_id
                                      : as_text(json_at(parent["attributes"], entry.parent_field));
        for (auto& listed : list_items(caller, entry, {{entry.parent_param, value}})) add(listed, &parent);
      }
    }
  }
  // Records join the shared list only after the whole type is scanned, so later entries of the
  // group can use them as parents, and a failing type adds none.
  for (auto& record : found) records.push_back(std::move(record));
}

}  // namespace

// Walks a dot-separated path: numeric parts index arrays, other parts look up object keys, and a
// missing step or a scalar yields nullptr. An empty part returns the value reached so far, so
// "Items.0.Id" reads the first item's Id and "" the item itself.
const Json* json_at(const Json& item, const std::string& path) {
  const Json* at = &item;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t dot = path.find('.', start);
    const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty()) return at;
    if (at->is_array()) {
      const bool number = part.find_first_not_of("0123456789") == std::string::npos;
      if (!number) return nullptr;
      const std::size_t index = std::stoul(part);
      if (index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else if (at->is_object()) {
      const auto it = at->find(part);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else {
      return nullptr;
    }
    if (dot == std::string::npos) return at;
    start = dot + 1;
  }
  return at;
}

// Converts a whole XML answer with the same rules the catalogue's query calls use.
Json xml_answer_to_json(const std::string& xml_text) {
  const auto document = aws::parse_xml(xml_text, "answer");
  return node_to_json(document->document_element());
}

void scan_catalogue_group(const std::string& group, const std::shared_ptr<aws::Session>& session,
                          const TagFilter& keep, const TypeFailure& failed, std::vector<Json>& records) {
  CatalogueCaller caller(session);
  std::map<std::string, std::map<std::string, Json>> items_of;
  // Entries run in catalogue order, so a parent type must come before its children within the
  // group; a retryable service error ends the whole scan, any other drops only that type after a
  // call to `failed`.
  for (const auto& entry : aws_resource_catalogue()) {
    if (entry.group != group) continue;
    try {
      scan_type(entry, caller, keep, records, items_of);
    } catch (const ServiceError& e) {
      if (aws::is_retryable(e)) throw;
      failed(entry.type, e);
    }
  }
}

}  // namespace orvane::scanners
