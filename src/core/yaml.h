#pragma once
/// YAML documents: a block-style emitter with sorted keys and a plain-value loader.
#include <filesystem>
#include <string>

#include "core/json.h"

namespace orvane {

/// Emits `value` as a block-style YAML document the way common YAML dumpers do with keys sorted:
/// mappings "key: value", sequences "- item" (sequences inside a mapping are not indented
/// further than their key), empty containers as "[]" / "{}", null as "null", booleans
/// "true"/"false", strings plain unless ambiguous (they would read back as another type, are
/// empty, start with an indicator, contain ": " or " #", or have outer spaces) and then
/// single-quoted; non-printable or non-ASCII text double-quoted with escapes (never folded).
/// Text that YAML 1.2 readers or y/n-as-boolean readers would take for another type is quoted
/// too. Floats are written as in JSON, with ".0" added before an exponent ("1.0e+16") and
/// ".nan" / ".inf" / "-.inf" for the special values. Ends with a newline.
std::string to_yaml(const Json& value);

/// The most nodes that aliases (and "<<" merges of them) may add to one document: far above what
/// hand-written configuration shares, far below what exhausts memory.
inline constexpr std::size_t max_alias_nodes = 100000;

/// Loads YAML text into plain values (mappings, sequences, strings, integers, floats, booleans,
/// null) following YAML 1.1 scalar resolution for unquoted scalars; quoted and block scalars
/// stay text. Plain date-times have no JSON form and become text in the form
/// "YYYY-MM-DD HH:MM:SS[.ffffff][+HH:MM]" (a plain date stays "YYYY-MM-DD"). "<<" merge keys
/// are applied; of duplicate keys the last wins. Throws Error (kind parse) naming `source` on
/// malformed input ("'<source>': invalid YAML: <what> (line L, column C)"), on bytes that are not
/// UTF-8 ("'<source>': not valid UTF-8 at line L"), on nesting past `max_nesting` and when
/// aliases would add more than `max_alias_nodes` nodes.
Json parse_yaml(const std::string& text, const std::string& source = "<input>");

/// Reads and parses a YAML file; throws Error naming the file.
Json read_yaml_file(const std::filesystem::path& path);

/// Writes `to_yaml(value)`, creating missing parent directories.
void write_yaml_file(const std::filesystem::path& path, const Json& value);

}  // namespace orvane
