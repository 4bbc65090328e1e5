#include "core/json.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/document_output.h"
#include "core/error.h"
#include "core/excerpt.h"
#include "core/fs.h"
#include "core/json_error.h"
#include "core/json_writer.h"
#include "core/streamed_file.h"
#include "core/utf8.h"

namespace orvane {
namespace {

void write_hex4(std::string& out, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", value & 0xFFFF);
  out += buffer;
}

// Everything outside printable ASCII is escaped, so the documents stay 7-bit clean whatever
// the input; bytes that are not UTF-8 become U+FFFD instead of failing the whole document.
void write_string(std::string& out, std::string_view s) {
  out += '"';
  utf8::append_escaped(out, s, [](std::string& o, char32_t cp) {
    if (cp < 0x10000) {
      write_hex4(o, cp);
    } else {
      const char32_t v = cp - 0x10000;
      write_hex4(o, 0xD800 + (v >> 10));
      write_hex4(o, 0xDC00 + (v & 0x3FF));
    }
  });
  out += '"';
}

// Writes `value` with the members on the splices' paths (those of `splices` whose path matches
// the keys down to `value`, at `depth` of them) written by their splices.
void write_spliced(JsonWriter& out, const Json& value, const std::vector<const JsonSplice*>& splices,
                   std::size_t depth) {
  if (splices.empty() || !value.is_object()) {
    out.value(value);
    return;
  }
  out.begin_object();
  std::vector<const JsonSplice*> below;
  for (const auto& [key, member] : value.items()) {
    out.key(key);
    below.clear();
    const JsonSplice* here = nullptr;
    for (const JsonSplice* splice : splices) {
      if (splice->path[depth] != key) continue;
      if (splice->path.size() == depth + 1)
        here = splice;
      else
        below.push_back(splice);
    }
    if (here)
      here->write(out);
    else
      write_spliced(out, member, below, depth + 1);
  }
  out.end_object();
}

void write_document(JsonWriter& out, const Json& value, std::span<const JsonSplice> splices) {
  std::vector<const JsonSplice*> all;
  for (const JsonSplice& splice : splices)
    if (!splice.path.empty()) all.push_back(&splice);
  write_spliced(out, value, all, 0);
}

// nlohmann words a parse error "[json.exception.parse_error.101] parse error at line 2, column 5:
// <what>; last read: '<token>'": the what, without the position and the token it quotes.
std::string parse_error_what(const std::string& message) {
  std::string_view what = message;
  if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  if (what.rfind("parse error", 0) == 0) {
    if (const auto colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  if (const auto token = what.find("; last read: "); token != std::string_view::npos)
    what = what.substr(0, token);
  return std::string(what);
}

// Line and column (from 1) of the byte before `offset`, where the parser stopped.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i + 1 < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, offset - line_start};
}

// Builds the document as nlohmann's own DOM parser does, refusing nesting past `max_nesting` as
// it is read. Each value is appended in place: no pass over a container's members when it ends
// (nlohmann's callback parser rescans the parent there, which is quadratic in its length), and
// members of large objects are found through an index instead of the ordered map's linear search.
class DocumentBuilder {
 public:
  DocumentBuilder(Json& root, std::string_view text, const std::string& source)
      : root_(root), text_(text), source_(source) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(Json::number_integer_t value) { return place(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return place(value); }
  bool string(std::string& value) { return place(std::move(value)); }
  bool binary(Json::binary_t& value) { return place(std::move(value)); }

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    Open& top = stack_.back();
    auto& members = top.value->get_ref<Json::object_t&>();
    using Members = std::vector<std::pair<const std::string, Json>>;
    auto& list = static_cast<Members&>(members);
    if (list.size() >= kIndexFrom && top.index.empty()) {
      top.index.reserve(list.size() * 2);
      for (std::size_t i = 0; i < list.size(); ++i) top.index.emplace(list[i].first, i);
    }
    if (!top.index.empty()) {
      const auto [it, added] = top.index.emplace(name, list.size());
      if (added) list.emplace_back(std::move(name), nullptr);
      member_ = &list[it->second].second;
    } else {
      member_ = &members[name];  // of duplicate keys the last value wins, at the first's place
    }
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t offset, const std::string& token, const Exception& e) {
    const std::string message = e.what();
    if (message.find("number overflow") != std::string::npos)  // "1e400", read but past a double
      throw JsonSyntaxError(
          file_error(source_, "invalid JSON: number overflow parsing '" + excerpt_of(token) + "'").what(), 0,
          0);
    const auto [line, column] = line_and_column(text_, offset);
    throw JsonSyntaxError(
        file_error(source_, "invalid JSON: " + parse_error_what(message) + " near '" +
                                excerpt_before(text_, offset) + "' (line " + std::to_string(line) +
                                ", column " + std::to_string(column) + ")")
            .what(),
        line, column);
  }

 private:
  static constexpr std::size_t kIndexFrom = 32;

  struct Open {
    Json* value;
    std::unordered_map<std::string, std::size_t> index;  // filled once the object grows large
  };

  template <typename Value>
  Json* store(Value&& value) {
    if (stack_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    Json& parent = *stack_.back().value;
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.emplace_back(std::forward<Value>(value));
      return &items.back();
    }
    *member_ = Json(std::forward<Value>(value));
    return member_;
  }

  template <typename Value>
  bool place(Value&& value) {
    store(std::forward<Value>(value));
    return true;
  }

  bool open(Json::value_t type) {
    if (stack_.size() >= static_cast<std::size_t>(max_nesting))
      throw file_error(source_, "nesting deeper than " + std::to_string(max_nesting), ErrorKind::parse);
    stack_.push_back(Open{store(type), {}});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  std::string_view text_;
  const std::string& source_;
  std::vector<Open> stack_;
  Json* member_ = nullptr;
};

}  // namespace

JsonWriter::JsonWriter(int indent, const fs::ByteSink* sink)
    : sink_(sink), pretty_(indent >= 0), indent_(indent < 0 ? 0 : indent) {}

// A piece is handed on once the text has grown past its size, so a large document never stands
// whole in memory as text.
void JsonWriter::hand_on_if_full() {
  constexpr std::size_t kPiece = 64 * 1024;
  if (sink_ && out_.size() >= kPiece) {
    (*sink_)(out_);
    out_.clear();
  }
}

// The separator and line break before a member or an item of the innermost container.
void JsonWriter::next_entry() {
  Level& level = levels_.back();
  if (!level.first) out_ += pretty_ ? "," : ", ";
  level.first = false;
  hand_on_if_full();
  if (pretty_) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(indent_) * levels_.size(), ' ');
  }
}

void JsonWriter::before_value() {
  if (after_key_)
    after_key_ = false;
  else if (!levels_.empty())
    next_entry();
}

void JsonWriter::close(char bracket) {
  const bool empty = levels_.back().first;
  levels_.pop_back();
  if (pretty_ && !empty) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(indent_) * levels_.size(), ' ');
  }
  out_ += bracket;
  hand_on_if_full();
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  levels_.emplace_back();
}

void JsonWriter::key(std::string_view name) {
  next_entry();
  write_string(out_, name);
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::end_object() { close('}'); }

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  levels_.emplace_back();
}

void JsonWriter::end_array() { close(']'); }

void JsonWriter::string(std::string_view text) {
  before_value();
  write_string(out_, text);
}

void JsonWriter::value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      begin_object();
      for (const auto& [name, member] : value.items()) {
        key(name);
        this->value(member);
      }
      end_object();
      return;
    case Json::value_t::array:
      begin_array();
      for (const auto& item : value) this->value(item);
      end_array();
      return;
    case Json::value_t::string:
      string(value.get_ref<const std::string&>());
      return;
    case Json::value_t::binary:
    case Json::value_t::discarded:
      before_value();
      out_ += "null";
      return;
    default:
      // null, booleans and numbers: nlohmann already writes the shortest round-trip form,
      // keeps ".0" on integral doubles and writes null for NaN and infinities.
      before_value();
      out_ += value.dump();
      return;
  }
}

std::string to_document(const Json& value, int indent) {
  JsonWriter out(indent);
  out.value(value);
  return std::move(out.text());
}

std::string to_line(const Json& value) { return to_document(value, -1); }

Json parse_json(const std::string& text, const std::string& source) {
  Json root;
  DocumentBuilder builder(root, text, source);
  Json::sax_parse(text, &builder);
  return root;
}

Json parse_json_or_discarded(const std::string& text) {
  try {
    return parse_json(text);
  } catch (const std::exception&) {
    return Json(Json::value_t::discarded);
  }
}

Json read_json_file(const std::filesystem::path& path) {
  return parse_json(fs::read_file(path), path.string());
}

Json with_noted_warnings(Json document) {
  if (!document.is_object() || document.contains("warnings")) return document;
  document["warnings"] = output::noted_warnings();
  return document;
}

void write_json_file(const std::filesystem::path& path, const Json& value, int indent) {
  write_json_file(path, value, {}, indent);
}

void write_json_file(const std::filesystem::path& path, const Json& value,
                     std::span<const JsonSplice> splices, int indent) {
  if (output::is_stdout_path(path.native())) {
    JsonWriter out(indent);
    write_document(out, with_noted_warnings(value), splices);
    fs::write_file(path, out.text() + "\n");
    return;
  }
  // Streamed: a document of many megabytes is not held a second time as its text.
  fs::write_file_streamed(path, [&](const fs::ByteSink& sink) {
    JsonWriter out(indent, &sink);
    write_document(out, value, splices);
    out.text() += '\n';
    sink(out.text());
  });
}

}  // namespace orvane
