/*
 * Turns the records of a scan document into Terraform labels. record_id and field_text read fields
 * without assuming their JSON types, and is_terminated_instance marks records that get no block.
 * assign_labels walks the records in order and returns a vector aligned index for index with the
 * resources list, so callers can pair labels[i] with resources[i].
 */
#include "codify/resource_labels.h"

#include <map>
#include <set>

#include "core/error.h"
#include "terraform/labels.h"

namespace orvane::codify {

std::string sanitize_resource_name(std::string_view name) { return terraform::resource_label(name); }

std::string field_text(const Json& record, const char* key) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  // Non-string values come back as their JSON text: the number 42 gives "42", and an object gives
  // its compact JSON.
  return it->dump();
}

std::string record_id(const Json& record, std::size_t index) {
  if (!record.is_object())
    throw UsageError("resource record " + std::to_string(index + 1) + " is not an object");
  const std::string id = field_text(record, "id");
  if (id.empty()) throw UsageError("resource record " + std::to_string(index + 1) + " has no 'id'");
  return id;
}

bool is_terminated_instance(const Json& record) {
  if (field_text(record, "type") != "aws_instance") return false;
  const auto attributes = record.find("attributes");
  return attributes != record.end() && field_text(*attributes, "state") == "terminated";
}

std::vector<std::optional<std::string>> assign_labels(const Json& resources) {
  std::vector<std::optional<std::string>> labels;
  std::map<std::string, std::set<std::string>> taken;  // per resource type
  std::size_t index = 0;
  for (const auto& record : resources) {
    // The index also advances for terminated instances, so error messages count records by their
    // position in the list.
    const std::string id = record_id(record, index++);
    if (is_terminated_instance(record)) {
      labels.emplace_back(std::nullopt);
      continue;
    }
    const std::string type = field_text(record, "type");
    const std::string name = field_text(record, "name");
    const std::string base = sanitize_resource_name(type == "aws_s3_bucket" || !name.empty() ? name : id);
    // aws_rds_instance records share the aws_db_instance label set because both become one
    // Terraform type, so a name clash between them still gets a suffix.
    auto& used = taken[type == "aws_rds_instance" ? "aws_db_instance" : type];  // one Terraform type
    std::string label = base;
    // Example: three aws_instance records named "web" get "web", "web_2" and "web_3".
    for (int n = 2; used.count(label) != 0; ++n) label = base + "_" + std::to_string(n);
    used.insert(label);
    labels.emplace_back(label);
  }
  return labels;
}

const Json& scan_resources(const Json& document) {
  // Static, so the returned reference stays valid after the call.
  static const Json empty = Json::array();
  if (!document.is_object()) throw UsageError("the scan document is not a JSON object");
  const auto it = document.find("resources");
  if (it == document.end() || it->is_null()) return empty;
  if (!it->is_array()) throw UsageError("'resources' is not a list");
  return *it;
}

}  // namespace orvane::codify
