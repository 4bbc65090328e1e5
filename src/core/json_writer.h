#pragma once
/// JSON text written piece by piece, for document sections held as compact records rather than
/// as JSON trees.
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/streamed_file.h"

namespace orvane {

/// Writes JSON text in the form of to_document (or, with a negative `indent`, of to_line) one
/// piece at a time, so that a section made from compact records need not be built as a tree
/// first. With a sink, the text is handed on in pieces as it grows. The caller keeps the shape
/// well-formed: one value after each key, keys only inside objects.
class JsonWriter {
 public:
  explicit JsonWriter(int indent = 2, const fs::ByteSink* sink = nullptr);
  void begin_object();
  /// The next member's key; its value follows.
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();
  void string(std::string_view text);
  /// A whole value, containers included.
  void value(const Json& value);
  /// The text not handed on yet (all of it without a sink).
  std::string& text() { return out_; }

 private:
  void before_value();
  void next_entry();
  void close(char bracket);
  void hand_on_if_full();

  struct Level {
    bool first = true;
  };
  std::string out_;
  const fs::ByteSink* sink_;
  bool pretty_;
  int indent_;
  bool after_key_ = false;
  std::vector<Level> levels_;
};

/// A member written by `write` in place of the tree's value at `path` (object keys from the top
/// level down), for a section held as records rather than as a tree. The tree holds a
/// placeholder there to fix the member's position; `write` writes exactly one value.
struct JsonSplice {
  std::vector<std::string> path;
  std::function<void(JsonWriter&)> write;
};

/// write_json_file with the members at the splices' paths written by the splices.
void write_json_file(const std::filesystem::path& path, const Json& value,
                     std::span<const JsonSplice> splices, int indent = 2);

}  // namespace orvane
