/*
 * Defensive readers for resource records held as nested JSON: each helper checks the shape it
 * walks and answers "", null or an empty list instead of throwing, so documents of any origin can
 * be probed without guarding. Values that are not text go through text_form, so an id of 7 reads
 * as "7" and an object as compact JSON. resource_list and read_scan_document turn a whole document
 * into the list of records that the other helpers inspect one at a time.
 */
#include "verify/records.h"

#include "core/error.h"
#include "scanners/resource_document.h"

namespace orvane::verify {

std::string record_type(const Json& record) {
  if (!record.is_object()) return "";
  const auto it = record.find("type");
  return it != record.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string record_id(const Json& record) {
  if (!record.is_object()) return "";
  const auto it = record.find("id");
  // A null id gives "" just as a missing one does; any other value that is not text is dumped, so
  // an id of 7 becomes "7".
  return it == record.end() || it->is_null() ? "" : text_form(*it);
}

const Json* attribute(const Json& record, const std::string& key) {
  if (!record.is_object()) return nullptr;
  const auto attributes = record.find("attributes");
  if (attributes == record.end() || !attributes->is_object()) return nullptr;
  const auto it = attributes->find(key);
  return it == attributes->end() ? nullptr : &*it;
}

const Json* property(const Json& record, const std::string& key) {
  if (!record.is_object()) return nullptr;
  const auto properties = record.find("properties");
  if (properties == record.end() || !properties->is_object()) return nullptr;
  const auto it = properties->find(key);
  return it == properties->end() ? nullptr : &*it;
}

bool attribute_true(const Json& record, const std::string& key) {
  const Json* value = attribute(record, key);
  // Only a real boolean counts: the text "true" or the number 1 gives false.
  return value && value->is_boolean() && value->get<bool>();
}

std::string attribute_text(const Json& record, const std::string& key, const std::string& fallback) {
  const Json* value = attribute(record, key);
  return value && !value->is_null() ? text_form(*value) : fallback;
}

const Json& as_list(const Json& value) {
  // One function-local empty array lets both branches return a reference, and it lives for the
  // whole program, so the returned reference never dangles.
  static const Json empty = Json::array();
  return value.is_array() ? value : empty;
}

std::string text_form(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

Json resource_list(const Json& result) {
  if (result.is_array()) return result;
  if (result.is_object()) {
    const auto it = result.find("resources");
    if (it != result.end() && it->is_array()) return *it;
  }
  return Json::array();
}

// Another kind of document (a bare list, a compose file, a manifest) would be priced and
// checked as an empty account.
Json read_scan_document(const std::filesystem::path& path) { return scanners::read_resource_document(path); }

}  // namespace orvane::verify
