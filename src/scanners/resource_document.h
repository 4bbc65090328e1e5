#pragma once
/// The documents that carry resource records: the codification scan document and the
/// verification report, both read for their `resources` list.
#include <filesystem>

#include "core/document_kind.h"
#include "core/json.h"

namespace orvane::scanners {

/// A JSON object with a `resources` list.
extern const DocumentKind resource_document;

/// Reads a scan document or verification report; throws Error naming the file when it is
/// missing, unreadable, not JSON, or not such a document ("not a scan document or verification
/// report: expected a 'resources' list ...").
Json read_resource_document(const std::filesystem::path& path);

}  // namespace orvane::scanners
