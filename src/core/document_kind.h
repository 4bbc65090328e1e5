#pragma once
/// Telling a document from one of another kind, so a wrong file fails clearly instead of being
/// read as an empty document of the expected kind.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane {

/// What a reader expects: the document's name, the top-level members every such document has
/// (with the JSON type each must have), and the command that writes it.
struct DocumentKind {
  struct Member {
    std::string_view key;
    Json::value_t type;  ///< object or array
  };
  std::string_view name;  ///< "secret manifest"
  std::vector<Member> members;
  std::string_view writer;  ///< "'orvane secrets scan'"
};

/// Throws Error (kind usage) "'<source>': not a <name>: expected <what is missing> (as <writer>
/// writes)" unless `document` is an object holding every member of `kind` with its type.
void require_kind(const Json& document, const std::string& source, const DocumentKind& kind);

/// Reads a JSON document (read_json_file) and checks its kind with require_kind.
Json read_json_of_kind(const std::filesystem::path& path, const DocumentKind& kind);

}  // namespace orvane
