#pragma once
/// Terraform labels for codified resource records, shared by the configuration and import writers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::codify {

/// Terraform label from a name or id: characters outside [A-Za-z0-9_-] become "_", "r_" goes in
/// front of a first character that is not a letter, runs of "_" collapse, lower case, at most 63
/// characters. An empty input gives "resource".
std::string sanitize_resource_name(std::string_view name);

/// Text form of a record field: strings as they stand, null or absent as "", others as JSON.
std::string field_text(const Json& record, const char* key);

/// The `id` of record `index`; throws UsageError when the record is not an object or has none.
std::string record_id(const Json& record, std::size_t index);

/// True for an "aws_instance" record whose `state` is "terminated": it gets no block.
bool is_terminated_instance(const Json& record);

/// One label per record (nullopt for a terminated instance, which gets no block): the sanitised
/// name, or the sanitised id when the name is empty (buckets always use the name). Labels are
/// unique per resource type: a label already taken gets "_2", "_3", ... in record order.
/// Throws UsageError for a record that is not an object or lacks `id`.
std::vector<std::optional<std::string>> assign_labels(const Json& resources);

/// The `resources` list of a scan document (empty when absent); throws UsageError when the
/// document is not an object or `resources` is not a list.
const Json& scan_resources(const Json& document);

}  // namespace orvane::codify
