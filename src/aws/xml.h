#pragma once
/// Reading AWS XML answers (pugixml), by element names as the service models give them.
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::aws {

/// A parsed XML answer and the element that holds the operation's result.
struct XmlResult {
  std::shared_ptr<pugi::xml_document> document;
  pugi::xml_node node;
};

/// Parses XML text; throws Error (kind parse) naming `source`.
std::shared_ptr<pugi::xml_document> parse_xml(const std::string& text, const std::string& source);

namespace xml {
/// First child element called `name` (a namespace prefix is ignored); empty node when absent.
pugi::xml_node child(pugi::xml_node node, std::string_view name);
/// Text of child `name`, or "" when absent.
std::string text(pugi::xml_node node, std::string_view name);
/// Text of child `name`, or nullopt when absent.
std::optional<std::string> optional_text(pugi::xml_node node, std::string_view name);
/// Child `name` read as "true"/"false"; `fallback` when absent.
bool boolean(pugi::xml_node node, std::string_view name, bool fallback = false);
std::optional<bool> optional_boolean(pugi::xml_node node, std::string_view name);
/// Child `name` read as a whole number.
std::optional<long long> optional_integer(pugi::xml_node node, std::string_view name);
/// Elements called `member` inside child `name` (lists: "item" for EC2, "member" for query).
std::vector<pugi::xml_node> list(pugi::xml_node node, std::string_view name, std::string_view member);
/// All children of `node` called `name` (flattened lists such as S3's Contents).
std::vector<pugi::xml_node> children(pugi::xml_node node, std::string_view name);
}  // namespace xml

}  // namespace orvane::aws
