/*
 * Reads the tool's documents from disk into Json and writes them back out as JSON or YAML text.
 * The parser is chosen from the file extension, and every document read must have a mapping at the
 * top level. JSON syntax errors are reported by position only, without quoting the text.
 * read_manifest adds a kind check on top of read_document, while read_json_document always parses
 * as JSON, whatever the extension.
 */
#include "secrets/document.h"

#include <algorithm>

#include "core/document_kind.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/json_error.h"
#include "core/yaml.h"

namespace orvane::secrets {
namespace {

// The suffix test is case-sensitive, so "scan.JSON" is handed to the YAML parser.
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Even a masked excerpt of the text around the fault may be part of a secret value; only the
// position is reported.
Json parse_json_quietly(const std::string& text, const std::string& source) {
  try {
    return parse_json(text, source);
  } catch (const JsonSyntaxError& e) {
    if (e.line() == 0) throw file_error(source, "malformed JSON: a number out of range", ErrorKind::parse);
    throw file_error(
        source,
        "malformed JSON at line " + std::to_string(e.line()) + ", column " + std::to_string(e.column()),
        ErrorKind::parse);
  }
}

Json require_mapping(Json document, const std::string& source) {
  // A null document (nothing parsed) is reported as empty; a top-level list or scalar is refused.
  if (document.is_null()) throw file_error(source, "the document is empty", ErrorKind::parse);
  if (!document.is_object())
    throw file_error(source, "expected a mapping at the top level", ErrorKind::parse);
  return document;
}

}  // namespace

std::string render_document(const Json& document, DocumentFormat format) {
  // JSON gets an explicit trailing newline; the YAML text is returned as to_yaml produces it.
  if (format == DocumentFormat::json) return to_document(document, 2) + "\n";
  return to_yaml(document);
}

Json read_document(const std::filesystem::path& path) {
  const std::string source = path.string();
  const std::string text = fs::read_file(path);
  if (ends_with(source, ".json")) return require_mapping(parse_json_quietly(text, source), source);
  return require_mapping(parse_yaml(text, source), source);
}

Json read_manifest(const std::filesystem::path& path) {
  // The kind description is built once and reused on every call.
  static const DocumentKind manifest{"secret manifest", {{"secrets", std::nullopt}}, "'orvane secrets scan'"};
  Json document = read_document(path);
  // The scan a manifest is made from is the document most often given in its place.
  if (!document.contains("secrets") && (document.contains("apps") || document.contains("resources")))
    throw file_error(path.string(),
                     "not a secret manifest: expected a 'secrets' member (as 'orvane secrets scan' writes); "
                     "this looks like a scan, give it to 'orvane secrets scan -i' first",
                     ErrorKind::usage);
  // The kind check runs after the scan-shaped test, so that a scan given in place of a manifest
  // gets the specific hint instead of the generic refusal.
  require_kind(document, path.string(), manifest);
  return document;
}

// The extension is ignored here, and the text is always parsed as JSON.
Json read_json_document(const std::filesystem::path& path) {
  const std::string source = path.string();
  return require_mapping(parse_json_quietly(fs::read_file(path), source), source);
}

}  // namespace orvane::secrets
