/*
 * Parses AWS XML answers into a shared pugixml document and finds child elements by local name.
 * Every lookup goes through child or children, and both match only element nodes. The text,
 * boolean and integer readers therefore treat an absent element as "" or nullopt rather than
 * failing.
 */
#include "aws/xml.h"

#include <cstdlib>

#include "core/error.h"

namespace orvane::aws {

std::shared_ptr<pugi::xml_document> parse_xml(const std::string& text, const std::string& source) {
  auto doc = std::make_shared<pugi::xml_document>();
  pugi::xml_parse_result result = doc->load_buffer(text.data(), text.size());
  if (!result) {
    // The parser's description is added so the message says both which service sent the XML and
    // what was wrong with it.
    throw Error("Invalid XML in the response from " + source + ": " + result.description(), ErrorKind::parse);
  }
  return doc;
}

namespace xml {

namespace {
bool named(pugi::xml_node node, std::string_view name) {
  std::string_view full = node.name();
  auto colon = full.find(':');
  // "s3:Key" compares as "Key"; a name with no colon compares whole.
  return (colon == std::string_view::npos ? full : full.substr(colon + 1)) == name;
}
}  // namespace

pugi::xml_node child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && named(c, name)) return c;
  }
  // A default-constructed node is false, and pugixml reads an empty child_value from it, which is
  // how text gives "".
  return {};
}

std::string text(pugi::xml_node node, std::string_view name) { return child(node, name).child_value(); }

std::optional<std::string> optional_text(pugi::xml_node node, std::string_view name) {
  pugi::xml_node c = child(node, name);
  if (!c) return std::nullopt;
  return std::string(c.child_value());
}

bool boolean(pugi::xml_node node, std::string_view name, bool fallback) {
  return optional_boolean(node, name).value_or(fallback);
}

std::optional<bool> optional_boolean(pugi::xml_node node, std::string_view name) {
  auto value = optional_text(node, name);
  if (!value) return std::nullopt;
  // Only the exact text "true" reads as true; "TRUE" and "1" read as false.
  return *value == "true";
}

std::optional<long long> optional_integer(pugi::xml_node node, std::string_view name) {
  auto value = optional_text(node, name);
  // An empty element counts as absent here, since strtoll would otherwise read it as 0.
  if (!value || value->empty()) return std::nullopt;
  char* end = nullptr;
  long long n = std::strtoll(value->c_str(), &end, 10);
  // Trailing characters reject the value, so "12a" gives nullopt.
  if (*end != '\0') return std::nullopt;
  return n;
}

std::vector<pugi::xml_node> children(pugi::xml_node node, std::string_view name) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && named(c, name)) out.push_back(c);
  }
  return out;
}

std::vector<pugi::xml_node> list(pugi::xml_node node, std::string_view name, std::string_view member) {
  // When child `name` is absent, the empty node has no children, so the list comes back empty.
  return children(child(node, name), member);
}

}  // namespace xml
}  // namespace orvane::aws
