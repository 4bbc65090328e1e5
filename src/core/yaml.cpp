#include "core/yaml.h"

#include <re2/re2.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "core/error.h"
#include "core/fs.h"
#include "core/json_index.h"
#include "core/utf8.h"

namespace orvane {
namespace {

// ---- YAML 1.1 resolution of plain scalars (the rules common YAML libraries apply) ----

// RE2 matches in time linear in the text, so a plain scalar of any length resolves safely.
const RE2& bool_pattern() {
  static const RE2 r("yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF");
  return r;
}
const RE2& null_pattern() {
  static const RE2 r("~|null|Null|NULL|");
  return r;
}
const RE2& int_pattern() {
  static const RE2 r(
      "[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(?:0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|"
      "[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+");
  return r;
}
const RE2& float_pattern() {
  static const RE2 r(
      "[-+]?(?:[0-9][0-9_]*)\\.[0-9_]*(?:[eE][-+][0-9]+)?|\\.[0-9][0-9_]*(?:[eE][-+][0-9]+)?|"
      "[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)");
  return r;
}
const RE2& timestamp_pattern() {
  static const RE2 r(
      "([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})"
      "(?:(?:[Tt]|[ \\t]+)([0-9]{1,2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]*))?"
      "(?:[ \\t]*(Z|([-+])([0-9]{1,2})(?::([0-9]{2}))?))?)?");
  return r;
}
// Forms that YAML 1.2 readers (and 1.1 readers that also accept y/n) would not read as text;
// writing them quoted keeps the documents unambiguous for every common reader.
const RE2& other_reader_pattern() {
  static const RE2 r(
      "y|Y|n|N|[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+|"
      "[-+]?(?:\\.[0-9]+|[0-9]+(?:\\.[0-9]*)?)(?:[eE][-+]?[0-9]+)?|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|"
      "NAN)");
  return r;
}

bool matches(const std::string& s, const RE2& pattern) { return RE2::FullMatch(s, pattern); }

// The groups of timestamp_pattern(); a group that took no part has a null data().
using TimestampParts = std::array<re2::StringPiece, 12>;

bool matched(const re2::StringPiece& group) { return group.data() != nullptr; }
std::string text_of(const re2::StringPiece& group) { return std::string(group.data(), group.size()); }

bool is_timestamp(const std::string& s, TimestampParts* parts = nullptr) {
  TimestampParts local;
  TimestampParts& m = parts ? *parts : local;
  if (!timestamp_pattern().Match(s, 0, s.size(), RE2::ANCHOR_BOTH, m.data(), static_cast<int>(m.size())))
    return false;
  // The date-only form needs exactly two-digit month and day.
  return matched(m[4]) || (m[2].size() == 2 && m[3].size() == 2);
}

bool resolves_to_non_text(const std::string& s) {
  return matches(s, bool_pattern()) || matches(s, null_pattern()) || matches(s, int_pattern()) ||
         matches(s, float_pattern()) || is_timestamp(s) || matches(s, other_reader_pattern()) || s == "<<" ||
         s == "=";
}

std::string without_underscores(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
  return s;
}

// "1:30:05" style base-60 values: each part scales the ones before it by 60.
double sexagesimal(const std::string& digits) {
  double value = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = digits.find(':', start);
    value = value * 60 + std::strtod(digits.substr(start, colon - start).c_str(), nullptr);
    if (colon == std::string::npos) return value;
    start = colon + 1;
  }
}

Json make_int(const std::string& text) {
  std::string s = without_underscores(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  if (s.find(':') != std::string::npos) {
    const double v = negative ? -sexagesimal(s) : sexagesimal(s);
    // Past 64 bits the value keeps its size as a float, as other integers that long do.
    if (v >= 0x1p63 || v < -0x1p63) return Json(v);
    return Json(static_cast<long long>(v));
  }
  int base = 10;
  if (s.rfind("0b", 0) == 0) {
    base = 2, s.erase(0, 2);
  } else if (s.rfind("0x", 0) == 0) {
    base = 16, s.erase(0, 2);
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8, s.erase(0, 1);
  }
  if (s.empty()) s = "0";
  errno = 0;
  const unsigned long long magnitude = std::strtoull(s.c_str(), nullptr, base);
  if (errno == ERANGE) return Json(std::strtod(text.c_str(), nullptr));  // past 64 bits: keep the size
  if (!negative) {
    if (magnitude <= static_cast<unsigned long long>(INT64_MAX))
      return Json(static_cast<std::int64_t>(magnitude));
    return Json(static_cast<std::uint64_t>(magnitude));
  }
  if (magnitude <= static_cast<unsigned long long>(INT64_MAX) + 1) {
    return Json(static_cast<std::int64_t>(0 - magnitude));
  }
  return Json(-static_cast<double>(magnitude));
}

Json make_float(const std::string& text) {
  std::string s = without_underscores(text);
  double sign = 1;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    sign = s[0] == '-' ? -1 : 1;
    s.erase(0, 1);
  }
  std::string lowered = s;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (lowered == ".inf") return Json(sign * INFINITY);
  if (lowered == ".nan") return Json(NAN);
  if (s.find(':') != std::string::npos) return Json(sign * sexagesimal(s));
  return Json(sign * std::strtod(s.c_str(), nullptr));
}

// A plain date-time has no JSON form; it becomes its usual text: "2024-01-01 10:00:00", with
// microseconds when not zero and the UTC offset when the value carries one.
std::string timestamp_text(const TimestampParts& m) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s-%02d-%02d", text_of(m[1]).c_str(), std::stoi(text_of(m[2])),
                std::stoi(text_of(m[3])));
  std::string out = buffer;
  if (!matched(m[4])) return out;
  std::snprintf(buffer, sizeof buffer, " %02d:%s:%s", std::stoi(text_of(m[4])), text_of(m[5]).c_str(),
                text_of(m[6]).c_str());
  out += buffer;
  std::string fraction = matched(m[7]) ? text_of(m[7]).substr(0, 6) : "";
  if (fraction.find_first_not_of('0') != std::string::npos)
    out += "." + fraction + std::string(6 - fraction.size(), '0');
  if (matched(m[8])) {
    if (text_of(m[8]) == "Z") {
      out += "+00:00";
    } else {
      std::snprintf(buffer, sizeof buffer, "%s%02d:%s", text_of(m[9]).c_str(), std::stoi(text_of(m[10])),
                    matched(m[11]) ? text_of(m[11]).c_str() : "00");
      out += buffer;
    }
  }
  return out;
}

Json resolve_plain(const std::string& s) {
  if (matches(s, null_pattern())) return nullptr;
  if (matches(s, bool_pattern())) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return c == 'y' || c == 't' || (c == 'o' && (s[1] == 'n' || s[1] == 'N'));
  }
  if (matches(s, int_pattern())) return make_int(s);
  if (matches(s, float_pattern())) return make_float(s);
  TimestampParts m;
  if (is_timestamp(s, &m)) return timestamp_text(m);
  return s;
}

Json scalar_value(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  const std::string& s = node.Scalar();
  if (tag == "?") return resolve_plain(s);
  if (tag == "tag:yaml.org,2002:int" && matches(s, int_pattern())) return make_int(s);
  if (tag == "tag:yaml.org,2002:float" && matches(s, float_pattern())) return make_float(s);
  if (tag == "tag:yaml.org,2002:float" && matches(s, int_pattern())) {
    return Json(make_int(s).get<double>());
  }
  if ((tag == "tag:yaml.org,2002:bool" && matches(s, bool_pattern())) ||
      (tag == "tag:yaml.org,2002:null" && matches(s, null_pattern()))) {
    return resolve_plain(s);
  }
  return s;  // quoted, block and otherwise tagged scalars are text
}

std::string key_text(const Json& key) { return key.is_string() ? key.get<std::string>() : to_line(key); }

void merge_into(Json& target, const Json& defaults) {
  for (const auto& [key, value] : defaults.items()) {
    if (!target.contains(key)) target[key] = value;
  }
}

// Turns the loaded node graph into plain values. An alias shares its anchor's node, so a few
// bytes can stand for an enormous tree ("billion laughs"): every node that is reached a second
// time is an alias expansion, and the nodes such expansions add are counted against
// `max_alias_nodes`.
class Converter {
 public:
  explicit Converter(const std::string& source) : source_(source) {}

  Json convert(const YAML::Node& node, int depth) {
    const bool container = node.IsMap() || node.IsSequence();
    if (container && depth >= max_nesting) {
      throw file_error(source_, "nesting deeper than " + std::to_string(max_nesting), ErrorKind::parse);
    }
    // Only containers are tracked: their marks are unique per type, while every empty scalar
    // shares the null mark.
    const bool again =
        container &&
        !seen_.insert((static_cast<std::uint64_t>(node.Mark().pos) << 3) | static_cast<unsigned>(node.Type()))
             .second;
    if (again) ++expanding_;
    if (expanding_ > 0 && ++alias_nodes_ > max_alias_nodes) {
      throw file_error(source_, "aliases expand past " + std::to_string(max_alias_nodes) + " nodes",
                       ErrorKind::parse);
    }
    Json out;
    switch (node.Type()) {
      case YAML::NodeType::Map:
        out = convert_map(node, depth);
        break;
      case YAML::NodeType::Sequence:
        out = Json::array();
        for (const auto& item : node) out.push_back(convert(item, depth + 1));
        break;
      case YAML::NodeType::Scalar:
        out = scalar_value(node);
        break;
      default:
        out = nullptr;
        break;
    }
    if (again) --expanding_;
    return out;
  }

 private:
  Json convert_map(const YAML::Node& node, int depth) {
    JsonObjectBuilder members;  // a mapping of many keys is read in linear time
    std::vector<Json> merges;
    for (auto it = node.begin(); it != node.end(); ++it) {
      // "<<: *base" (or a list of them) merges mappings in; keys given here take precedence.
      if (it->first.IsScalar() && it->first.Tag() == "?" && it->first.Scalar() == "<<") {
        Json merged = convert(it->second, depth + 1);
        if (merged.is_object()) {
          merges.push_back(std::move(merged));
          continue;
        }
        if (merged.is_array() &&
            std::all_of(merged.begin(), merged.end(), [](const Json& j) { return j.is_object(); })) {
          for (auto& m : merged) merges.push_back(std::move(m));
          continue;
        }
      }
      members.set(key_text(convert(it->first, depth + 1)), convert(it->second, depth + 1));
    }
    Json out = members.take();
    for (const auto& m : merges) merge_into(out, m);
    return out;
  }

  const std::string& source_;
  std::unordered_set<std::uint64_t> seen_;
  int expanding_ = 0;
  std::size_t alias_nodes_ = 0;
};

// ---- Emitter ----

bool starts_with_indicator(const std::string& s) {
  static const std::string indicators = "-?:,[]{}#&*!|>'\"%@` ";
  return indicators.find(s[0]) != std::string::npos;
}

bool needs_double_quotes(const std::string& s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) return true;
  }
  return false;
}

bool needs_single_quotes(const std::string& s) {
  return s.empty() || starts_with_indicator(s) || s.back() == ' ' || s.back() == ':' ||
         s.find(": ") != std::string::npos || s.find(" #") != std::string::npos || s.rfind("...", 0) == 0 ||
         resolves_to_non_text(s);
}

void append_hex_escape(std::string& out, char kind, int digits, char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\%c%0*X", kind, digits, static_cast<unsigned>(cp));
  out += buffer;
}

std::string double_quoted(const std::string& s) {
  std::string out = "\"";
  utf8::append_escaped(out, s, [](std::string& o, char32_t cp) {
    if (cp <= 0xFF) {
      append_hex_escape(o, 'x', 2, cp);
    } else if (cp <= 0xFFFF) {
      append_hex_escape(o, 'u', 4, cp);
    } else {
      append_hex_escape(o, 'U', 8, cp);
    }
  });
  return out + "\"";
}

std::string string_text(const std::string& s) {
  if (needs_double_quotes(s)) return double_quoted(s);
  if (needs_single_quotes(s)) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  return s;
}

std::string number_text(const Json& value) {
  if (!value.is_number_float()) return value.dump();
  const double d = value.get<double>();
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d < 0 ? "-.inf" : ".inf";
  std::string text = value.dump();
  // YAML 1.1 floats need a point: 1e+16 is written 1.0e+16 so it does not read back as text.
  if (text.find('.') == std::string::npos) {
    const auto e = text.find_first_of("eE");
    text.insert(e == std::string::npos ? text.size() : e, ".0");
  }
  return text;
}

std::string scalar_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return string_text(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return number_text(value);
    case Json::value_t::array:
      return "[]";
    case Json::value_t::object:
      return "{}";
    default:
      return "null";
  }
}

constexpr std::size_t max_implicit_key = 1024;

bool is_block(const Json& value) { return (value.is_object() || value.is_array()) && !value.empty(); }

void emit_sequence(std::string& out, const Json& seq, int indent, bool inline_first);

// `inline_first`: the first line continues a "- " already written, so it gets no indentation.
void emit_mapping(std::string& out, const Json& map, int indent, bool inline_first) {
  std::vector<const std::string*> keys;
  for (const auto& [key, _] : map.items()) keys.push_back(&key);
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  bool first = true;
  for (const std::string* key : keys) {
    if (!(first && inline_first)) out.append(static_cast<std::size_t>(indent), ' ');
    first = false;
    const Json& value = map.at(*key);
    const std::string key_text = string_text(*key);
    // Readers take an implicit key of at most 1024 characters; longer ones need the explicit
    // "? key" / ": value" form to read back.
    const bool explicit_key = key_text.size() > max_implicit_key;
    if (explicit_key) {
      out += "? " + key_text + "\n";
      out.append(static_cast<std::size_t>(indent), ' ');
    } else {
      out += key_text;
    }
    out += ':';
    if (value.is_object() && !value.empty()) {
      out += '\n';
      emit_mapping(out, value, indent + 2, false);
    } else if (value.is_array() && !value.empty()) {
      out += '\n';
      // sequences sit at their key's indentation, except under an explicit ":"
      emit_sequence(out, value, explicit_key ? indent + 2 : indent, false);
    } else {
      out += ' ';
      out += scalar_text(value);
      out += '\n';
    }
  }
}

void emit_sequence(std::string& out, const Json& seq, int indent, bool inline_first) {
  bool first = true;
  for (const Json& item : seq) {
    if (!(first && inline_first)) out.append(static_cast<std::size_t>(indent), ' ');
    first = false;
    out += "- ";
    if (item.is_object() && !item.empty()) {
      emit_mapping(out, item, indent + 2, true);
    } else if (item.is_array() && !item.empty()) {
      emit_sequence(out, item, indent + 2, true);
    } else {
      out += scalar_text(item);
      out += '\n';
    }
  }
}

}  // namespace

std::string to_yaml(const Json& value) {
  std::string out;
  if (value.is_object() && is_block(value)) {
    emit_mapping(out, value, 0, false);
  } else if (is_block(value)) {
    emit_sequence(out, value, 0, false);
  } else {
    out = scalar_text(value) + "\n";
  }
  return out;
}

Json parse_yaml(const std::string& text, const std::string& source) {
  // The loader would turn stray bytes into U+FFFD later on and change the content silently.
  if (const auto bad = utf8::first_invalid(text)) {
    throw file_error(source, "not valid UTF-8 at line " + std::to_string(utf8::line_at(text, *bad)),
                     ErrorKind::parse);
  }
  // YAML has no place for control characters other than tab and line ends; the loader would cut
  // the text at a NUL or keep bytes the writer cannot give back.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
      throw file_error(source, "control character at line " + std::to_string(utf8::line_at(text, i)),
                       ErrorKind::parse);
    }
  }
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::DeepRecursion&) {
    throw file_error(source, "nesting deeper than " + std::to_string(max_nesting), ErrorKind::parse);
  } catch (const YAML::ParserException& e) {
    throw file_error(source,
                     "invalid YAML: " + e.msg + " (line " + std::to_string(e.mark.line + 1) + ", column " +
                         std::to_string(e.mark.column + 1) + ")",
                     ErrorKind::parse);
  } catch (const YAML::Exception& e) {
    throw file_error(source, std::string("invalid YAML: ") + e.what(), ErrorKind::parse);
  }
  return Converter(source).convert(root, 0);
}

Json read_yaml_file(const std::filesystem::path& path) {
  return parse_yaml(fs::read_file(path), path.string());
}

void write_yaml_file(const std::filesystem::path& path, const Json& value) {
  fs::write_file(path, to_yaml(value));
}

}  // namespace orvane
