#include "secrets/document.h"

#include <algorithm>

#include "core/error.h"
#include "core/fs.h"
#include "core/yaml.h"

namespace orvane::secrets {
namespace {

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The JSON parser's own messages quote the text around the fault, which may be part of a
// secret value; only the position is reported.
Json parse_json_quietly(const std::string& text, const std::string& source) {
  try {
    return Json::parse(text, nesting_guard(source));
  } catch (const Json::parse_error& e) {
    std::size_t line = 1, column = 1;
    const std::size_t end = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    for (std::size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw file_error(source,
                     "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(column),
                     ErrorKind::parse);
  } catch (const Json::exception&) {
    // A number past the range of a double ("1e400"), refused after it was read.
    throw file_error(source, "malformed JSON: a number out of range", ErrorKind::parse);
  }
}

Json require_mapping(Json document, const std::string& source) {
  if (document.is_null()) throw file_error(source, "the document is empty", ErrorKind::parse);
  if (!document.is_object())
    throw file_error(source, "expected a mapping at the top level", ErrorKind::parse);
  return document;
}

}  // namespace

std::string render_document(const Json& document, DocumentFormat format) {
  if (format == DocumentFormat::json) return to_document(document, 2) + "\n";
  return to_yaml(document);
}

Json read_document(const std::filesystem::path& path) {
  const std::string source = path.string();
  const std::string text = fs::read_file(path);
  if (ends_with(source, ".json")) return require_mapping(parse_json_quietly(text, source), source);
  return require_mapping(parse_yaml(text, source), source);
}

Json read_json_document(const std::filesystem::path& path) {
  const std::string source = path.string();
  return require_mapping(parse_json_quietly(fs::read_file(path), source), source);
}

}  // namespace orvane::secrets
