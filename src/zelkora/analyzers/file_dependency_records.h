#pragma once
/// The dependency analysis's per-file import records, held compactly: for a large tree they are
/// most of the analysis document, and as a JSON tree they would take several times their text.
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.h"
#include "zelkora/analyzers/packed_texts.h"

namespace orvane::zelkora {

/// File path to file dependency record (`all`, `internal`, `external`, `language`), in the order
/// the records were added; the paths are distinct.
class FileDependencyRecords {
 public:
  struct Record {
    std::string file;      ///< relative to the source root
    std::string language;  ///< "python", "javascript" or "java"
    PackedTexts imports;   ///< `all`, each marked when it is internal
  };

  /// Adds a record; `imports` in the order of `all`, marked when internal.
  void add(std::string file, std::string language, PackedTexts imports);
  /// Moves the other's records after these.
  void append(FileDependencyRecords&& other);

  const std::vector<Record>& records() const { return records_; }
  std::size_t size() const { return records_.size(); }

  /// The `file_dependencies` map.
  Json to_json() const;
  /// Writes the map to_json gives, without building it.
  void write(JsonWriter& out) const;

 private:
  std::vector<Record> records_;
};

}  // namespace orvane::zelkora
