#include "core/document_kind.h"

#include "core/error.h"

namespace orvane {
namespace {

std::string_view type_word(Json::value_t type) { return type == Json::value_t::array ? "list" : "mapping"; }

// "a" or "an", by the word's first letter.
std::string article(std::string_view word) {
  return !word.empty() && std::string_view("aeiouAEIOU").find(word[0]) != std::string_view::npos ? "an" : "a";
}

bool has_type(const Json& value, Json::value_t type) {
  return type == Json::value_t::array ? value.is_array() : value.is_object();
}

}  // namespace

void require_kind(const Json& document, const std::string& source, const DocumentKind& kind) {
  const auto refuse = [&](const std::string& expected) {
    throw file_error(source,
                     "not " + article(kind.name) + " " + std::string(kind.name) + ": expected " + expected +
                         " (as " + std::string(kind.writer) + " writes)",
                     ErrorKind::usage);
  };
  if (!document.is_object()) throw file_error(source, "the document is not a JSON object", ErrorKind::usage);
  for (const auto& member : kind.members) {
    const auto it = document.find(member.key);
    if (it == document.end() || (member.type && !has_type(*it, *member.type)))
      refuse(article(member.key) + " '" + std::string(member.key) + "'" +
             (member.type ? " " + std::string(type_word(*member.type)) : std::string(" member")));
  }
}

Json read_json_of_kind(const std::filesystem::path& path, const DocumentKind& kind) {
  Json document = read_json_file(path);
  require_kind(document, path.string(), kind);
  return document;
}

}  // namespace orvane
