#pragma once
/// Reading resource records ({id, type, name, attributes}) and the documents that carry them.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::verify {

/// The record's `type` text ("" when absent or not text).
std::string record_type(const Json& record);
/// The record's `id` as text: "" when absent, the text form when not text.
std::string record_id(const Json& record);
/// The attribute `key` of the record's `attributes` map, or null when absent.
const Json* attribute(const Json& record, const std::string& key);
/// The fact `key` of the record's `properties` map (what scanners know beyond the attributes), or
/// null when absent.
const Json* property(const Json& record, const std::string& key);
/// True exactly when the attribute is the boolean true.
bool attribute_true(const Json& record, const std::string& key);
/// The attribute as text, or `fallback` when absent or null (other values in their text form).
std::string attribute_text(const Json& record, const std::string& key, const std::string& fallback = "");

/// `value` when it is a list, else an empty list.
const Json& as_list(const Json& value);

/// The text form of a value: text as it is, everything else as compact JSON.
std::string text_form(const Json& value);

/// The resource list of a scan result: a map gives its `resources` (empty when absent), a list
/// is taken as it is, anything else gives an empty list.
Json resource_list(const Json& result);

/// Reads a scan document or verification report (a JSON object with a `resources` list). Throws
/// Error naming the file when it is missing, unreadable, not JSON or not such a document.
Json read_scan_document(const std::filesystem::path& path);

}  // namespace orvane::verify
