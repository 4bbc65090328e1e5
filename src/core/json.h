#pragma once
/// JSON values and the exact text forms of the suite's documents.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

/// Every document is an ordered JSON value: members keep insertion order.
using Json = nlohmann::ordered_json;

/// Document form: two-space indentation, "," at line ends, ": " between key and value,
/// characters outside ASCII as \u escapes (surrogate pairs above U+FFFF), empty containers as
/// "[]" / "{}", numbers in their shortest round-trip form (1.0 stays "1.0"), NaN and infinities
/// as null, bytes that are not UTF-8 as U+FFFD. No final newline. A negative `indent` gives the
/// one-line form of to_line().
std::string to_document(const Json& value, int indent = 2);

/// One-line form used by log records and the telemetry wire: members separated by ", ",
/// keys from values by ": ", ASCII escapes, no newline.
std::string to_line(const Json& value);

/// Deepest nesting of lists and objects (and YAML mappings and sequences) a reader accepts. The
/// readers refuse deeper documents up front, so nothing that walks a document can run out of stack.
inline constexpr int max_nesting = 256;

/// Parses JSON text; throws Error (kind parse) naming `source` and what is wrong, also
/// "'<source>': nesting deeper than 256" for a document nested past `max_nesting`.
Json parse_json(const std::string& text, const std::string& source = "<input>");

/// The lenient form for replies from peers and services: a discarded value (`is_discarded()`)
/// when `text` is not JSON or nests past `max_nesting`. Never throws.
Json parse_json_or_discarded(const std::string& text);

/// Reads and parses a JSON file; throws Error naming the file (not found, unreadable, invalid).
Json read_json_file(const std::filesystem::path& path);

/// `document` with `warnings` = the warnings the command reported (output::noted_warnings()),
/// for a document sent to stdout; unchanged when it is not an object or already has `warnings`.
Json with_noted_warnings(Json document);

/// Writes `to_document(value)` plus a final newline, creating missing parent directories. The
/// path "-" writes to standard output, the object then carrying with_noted_warnings().
void write_json_file(const std::filesystem::path& path, const Json& value, int indent = 2);

}  // namespace orvane
