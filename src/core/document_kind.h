#pragma once
/// Telling a document from one of another kind, so a wrong file fails clearly instead of being
/// read as an empty document of the expected kind.
#include <filesystem>
#include <optional>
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
    /// object or array; none where the reader words a wrongly typed member itself
    std::optional<Json::value_t> type;
  };
  std::string_view name;  ///< "secret manifest"
  std::vector<Member> members;
  std::string_view writer;  ///< "'orvane secrets scan'"
};

/// Throws Error (kind usage) "'<source>': the document is not a JSON object" when `document` is
/// no object, and "'<source>': not a <name>: expected a '<key>' list (as <writer> writes)" when
/// it lacks a member of `kind` or holds it with another type.
void require_kind(const Json& document, const std::string& source, const DocumentKind& kind);

/// Reads a JSON document (read_json_file) and checks its kind with require_kind.
Json read_json_of_kind(const std::filesystem::path& path, const DocumentKind& kind);

}  // namespace orvane
