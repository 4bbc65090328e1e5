#pragma once
/// Reading and writing the tool's documents (scans, manifests, plans, reports).
#include <filesystem>
#include <string>

#include "core/json.h"

namespace orvane::secrets {

/// Formats a manifest document can be written in.
enum class DocumentFormat { yaml, json };

/// The document text: JSON with two-space indentation and a final newline, or block-style YAML
/// with keys sorted at every level.
std::string render_document(const Json& document, DocumentFormat format);

/// Reads a scan or manifest document: JSON when the path ends in ".json", YAML otherwise. The
/// top level must be a mapping. Errors name the file and the position but never quote the
/// content, since a scan may hold secret values.
Json read_document(const std::filesystem::path& path);

/// Reads a secret manifest as read_document does, and refuses a document of another kind (a
/// mapping without a `secrets` list, such as a compose file or a scan): "'<file>': not a secret
/// manifest: expected a 'secrets' member (as 'orvane secrets scan' writes)".
Json read_manifest(const std::filesystem::path& path);

/// Reads a JSON document (a migration plan) with the same guarantees.
Json read_json_document(const std::filesystem::path& path);

}  // namespace orvane::secrets
