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

/// Parses JSON text; throws Error (kind parse) naming `source` and what is wrong.
Json parse_json(const std::string& text, const std::string& source = "<input>");

/// Reads and parses a JSON file; throws Error naming the file (not found, unreadable, invalid).
Json read_json_file(const std::filesystem::path& path);

/// Writes `to_document(value)` plus a final newline, creating missing parent directories.
void write_json_file(const std::filesystem::path& path, const Json& value, int indent = 2);

}  // namespace orvane
