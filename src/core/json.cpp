#include "core/json.h"

#include <cstdio>
#include <regex>

#include "core/document_output.h"
#include "core/error.h"
#include "core/fs.h"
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

// The text being formed; with a sink, it is handed on whenever it has grown past a piece's size,
// so a large document never stands whole in memory as text.
struct DocumentText {
  std::string out;
  const fs::ByteSink* sink = nullptr;

  void hand_on_if_full() {
    constexpr std::size_t kPiece = 64 * 1024;
    if (sink && out.size() >= kPiece) {
      (*sink)(out);
      out.clear();
    }
  }
};

void write_value(DocumentText& text, const Json& value, bool pretty, int indent, int depth) {
  std::string& out = text.out;
  const auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent * level), ' ');
  };
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += pretty ? "," : ", ";
        first = false;
        if (pretty) newline(depth + 1);
        write_string(out, key);
        out += ": ";
        write_value(text, member, pretty, indent, depth + 1);
        text.hand_on_if_full();
      }
      if (pretty) newline(depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += pretty ? "," : ", ";
        first = false;
        if (pretty) newline(depth + 1);
        write_value(text, item, pretty, indent, depth + 1);
        text.hand_on_if_full();
      }
      if (pretty) newline(depth);
      out += ']';
      return;
    }
    case Json::value_t::string:
      write_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out += "null";
      return;
    default:
      // null, booleans and numbers: nlohmann already writes the shortest round-trip form,
      // keeps ".0" on integral doubles and writes null for NaN and infinities.
      out += value.dump();
      return;
  }
}

}  // namespace

// nlohmann reports the depth before it descends, so the top-level value is at depth 0.
Json::parser_callback_t nesting_guard(const std::string& source) {
  return [source](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= max_nesting)
      throw file_error(source, "nesting deeper than " + std::to_string(max_nesting), ErrorKind::parse);
    return true;
  };
}

std::string to_document(const Json& value, int indent) {
  DocumentText text;
  write_value(text, value, indent >= 0, indent < 0 ? 0 : indent, 0);
  return std::move(text.out);
}

std::string to_line(const Json& value) {
  DocumentText text;
  write_value(text, value, false, 0, 0);
  return std::move(text.out);
}

Json parse_json(const std::string& text, const std::string& source) {
  try {
    return Json::parse(text, nesting_guard(source));
  } catch (const Json::parse_error& e) {
    // nlohmann words it "[json.exception.parse_error.101] parse error at line 2, column 5: <what>";
    // keep the what and put the position last.
    static const std::regex shape(
        R"(^\[json\.exception\.[^\]]*\] parse error(?: at line (\d+), column (\d+))?: (.*)$)");
    std::smatch match;
    const std::string message = e.what();
    if (std::regex_match(message, match, shape)) {
      std::string what = match[3].str() + " (line " + (match[1].matched ? match[1].str() : "1") +
                         ", column " + (match[2].matched ? match[2].str() : std::to_string(e.byte)) + ")";
      throw file_error(source, "invalid JSON: " + what, ErrorKind::parse);
    }
    throw file_error(source, "invalid JSON: " + message, ErrorKind::parse);
  } catch (const Json::exception& e) {
    // A number past the range of a double ("1e400") is refused after it was read.
    const std::string message = e.what();
    const auto end = message.find("] ");
    throw file_error(source,
                     "invalid JSON: " + (end == std::string::npos ? message : message.substr(end + 2)),
                     ErrorKind::parse);
  }
}

Json parse_json_or_discarded(const std::string& text) {
  try {
    return Json::parse(text, nesting_guard("<input>"), false);
  } catch (const std::exception&) {  // nesting, or a number past the range of a double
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
  if (output::is_stdout_path(path.native())) {
    fs::write_file(path, to_document(with_noted_warnings(value), indent) + "\n");
    return;
  }
  // Streamed: a document of many megabytes is not held a second time as its text.
  fs::write_file_streamed(path, [&](const fs::ByteSink& sink) {
    DocumentText text{.out = {}, .sink = &sink};
    write_value(text, value, indent >= 0, indent < 0 ? 0 : indent, 0);
    text.out += '\n';
    sink(text.out);
  });
}

}  // namespace orvane
