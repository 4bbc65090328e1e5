/*
 * Turns the sections gathered by an analysis run into the JSON analysis document, and reads and
 * prints the date-time texts that the document stores. AnalysisDocument::to_json computes the
 * summary first. It then moves or copies each section into a fixed member order, preferring the
 * AI's boundary list over the rule-based one when the AI section has one. Helpers in the unnamed
 * namespace decide which optional sections count as present. A cursor parser, in which digits and
 * expect advance one shared position, reads dates, times, fractions and zone offsets.
 */
#include "zelkora/models/analysis.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/document_kind.h"
#include "core/error.h"
#include "core/json_fields.h"

namespace orvane::zelkora {

namespace {

// A section counts only when it is present, not null and not an empty object; an empty array or
// empty text still counts.
bool non_empty(const std::optional<Json>& section) {
  return section && !section->is_null() && !(section->is_object() && section->empty());
}

// Empty or missing sections are written as {}.
Json section_or_empty(const std::optional<Json>& section) {
  // Absent, null, or an empty object, array or text all become {}; every other value, numbers
  // included, is written as it is.
  if (!section || section->is_null()) return Json::object();
  if ((section->is_object() || section->is_array() || section->is_string()) && section->empty())
    return Json::object();
  return *section;
}

// Count of the array under key, or 0 when the key is missing or holds anything but an array.
std::size_t list_size(const Json& map, const char* key) {
  auto it = map.find(key);
  return (it != map.end() && it->is_array()) ? it->size() : 0;
}

// True only for a non-empty object section that has the key at all, whatever value that key holds.
bool has_list(const std::optional<Json>& section, const char* key) {
  return non_empty(section) && section->is_object() && section->contains(key);
}

// Reads exactly `min`..`max` digits at `pos`; returns -1 when there are fewer than `min`.
int digits(std::string_view s, std::size_t& pos, int min, int max) {
  int value = 0, count = 0;
  // Stops after max digits even if more follow, so "20245" read with max 4 yields 2024 and leaves
  // pos on the 5.
  while (count < max && pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++count;
  }
  // pos has already moved past the digits read even when -1 is returned; every caller then gives
  // up on the whole text.
  return count >= min ? value : -1;
}

// Consumes one expected character; on a mismatch pos stays where it was.
bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

Json AnalysisDocument::summary() const {
  Json out = Json::object();
  out["total_loc"] = fields::integer_or(source, "total_loc");
  // Tables are counted only when the database section is a non-empty object.
  out["database_tables"] = non_empty(database) && database->is_object() ? list_size(*database, "tables") : 0;
  out["api_endpoints"] = list_size(source, "api_endpoints");
  // The service count comes from the first source that applies: the AI boundaries, the
  // code-derived rule-based list, the database section's own suggested_boundaries, else a fixed 3.
  if (has_list(ai_insights, "suggested_boundaries"))
    out["suggested_services"] = list_size(*ai_insights, "suggested_boundaries");
  else if (boundaries_from_code)
    out["suggested_services"] = rule_based_boundaries.size();
  else if (non_empty(database) && database->is_object())
    out["suggested_services"] = list_size(*database, "suggested_boundaries");
  else
    out["suggested_services"] = 3;
  Json confidence = Json::object();
  // confidence_summary is copied as found, whatever its type; without it the member is {}.
  if (non_empty(ai_insights) && ai_insights->is_object()) {
    auto it = ai_insights->find("confidence_summary");
    if (it != ai_insights->end()) confidence = *it;
  }
  out["confidence"] = std::move(confidence);
  auto language = source.find("language");
  out["primary_language"] = language != source.end() && language->is_string() ? *language : Json("unknown");
  auto frameworks = source.find("frameworks");
  out["frameworks"] = frameworks != source.end() && frameworks->is_array() ? *frameworks : Json::array();
  out["has_heroku_config"] = non_empty(heroku);
  out["has_database"] = non_empty(database);
  // True whenever the AI section exists, even an empty one left by a failed AI run, unlike
  // has_database, which needs content.
  out["used_ai"] = ai_insights.has_value();
  return out;
}

// Copies the whole document and runs the rvalue overload on the copy, so both forms share one code
// path.
Json AnalysisDocument::to_json() const& { return AnalysisDocument(*this).to_json(); }

Json AnalysisDocument::to_json() && {
  // Must run before the moves below, since summary reads source and rule_based_boundaries, which
  // are emptied once moved.
  Json summary_section = summary();
  const bool ai_boundaries = has_list(ai_insights, "suggested_boundaries");
  // The AI list is copied out of ai_insights because ai_insights itself is still written as a
  // section further down.
  Json boundaries = ai_boundaries ? (*ai_insights)["suggested_boundaries"] : std::move(rule_based_boundaries);
  Json out = Json::object();
  out["source"] = std::move(source);
  out["database"] = section_or_empty(database);
  out["heroku"] = section_or_empty(heroku);
  out["ai_insights"] = section_or_empty(ai_insights);
  out["existing_orvane_data"] = section_or_empty(existing_orvane_data);
  out["timestamp"] = timestamp;
  out["zelkora_version"] = kZelkoraVersion;
  out["summary"] = std::move(summary_section);
  out["suggested_boundaries"] = std::move(boundaries);
  return out;
}

double directory_timestamp(const std::filesystem::path& directory) {
  struct stat info {};
  // errno decides the kind: a missing directory gives not_found, and any other stat failure gives
  // an io error.
  if (::stat(directory.c_str(), &info) != 0)
    throw file_error(directory.string(), std::strerror(errno),
                     errno == ENOENT ? ErrorKind::not_found : ErrorKind::io);
  // The same sum a seconds-as-double stat reading gives: whole seconds plus nanoseconds * 1e-9.
  return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
}

std::string DateTimeValue::to_text() const {
  char buffer[64];
  // The date part always comes first; %04d zero-pads, so year 7 prints as 0007.
  int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
  std::string out(buffer, static_cast<std::size_t>(n));
  if (!has_time) return out;
  n = std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", hour, minute, second);
  out.append(buffer, static_cast<std::size_t>(n));
  // The fraction is printed only when it is non-zero, always as six digits; 500000 gives
  // ".500000".
  if (microsecond != 0) {
    n = std::snprintf(buffer, sizeof buffer, ".%06d", microsecond);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  // The offset is split from total minutes: -330 becomes '-', then 330/60 = 5 and 330%60 = 30,
  // giving "-05:30".
  if (utc_offset_minutes) {
    int offset = *utc_offset_minutes;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    n = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", sign, offset / 60, offset % 60);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::optional<DateTimeValue> parse_datetime_value(std::string_view s) {
  DateTimeValue v;
  std::size_t pos = 0;
  // The year needs exactly four digits; month and day accept one or two, so a single-digit month
  // or day parses.
  v.year = digits(s, pos, 4, 4);
  if (v.year < 0 || !expect(s, pos, '-')) return std::nullopt;
  v.month = digits(s, pos, 1, 2);
  if (v.month < 1 || v.month > 12 || !expect(s, pos, '-')) return std::nullopt;
  v.day = digits(s, pos, 1, 2);
  // The day is only checked against 31, not against the month's length.
  if (v.day < 1 || v.day > 31) return std::nullopt;
  // Text that ends right after the day is a bare date.
  if (pos == s.size()) {
    v.has_time = false;
    return v;
  }
  // The separator is a single T or t, or a run of spaces and tabs.
  if (s[pos] == 'T' || s[pos] == 't') {
    ++pos;
  } else {
    if (s[pos] != ' ' && s[pos] != '\t') return std::nullopt;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  }
  // The hour takes one or two digits; the minute and second need exactly two each.
  v.hour = digits(s, pos, 1, 2);
  if (v.hour < 0 || v.hour > 23 || !expect(s, pos, ':')) return std::nullopt;
  v.minute = digits(s, pos, 2, 2);
  if (v.minute < 0 || v.minute > 59 || !expect(s, pos, ':')) return std::nullopt;
  v.second = digits(s, pos, 2, 2);
  // 60 is allowed so that a leap second is accepted.
  if (v.second < 0 || v.second > 60) return std::nullopt;
  if (expect(s, pos, '.')) {
    // Fractions are kept to the microsecond, as the date-time values that hold them are.
    int scale = 100000;
    std::size_t start = pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      // Each digit fills the next decimal place: ".5" adds 5 × 100000 = 500000. After six digits
      // scale is 0, so further digits are consumed but ignored.
      if (scale > 0) v.microsecond += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    // A point with no digits after it is rejected.
    if (pos == start) return std::nullopt;
  }
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  // Whitespace may separate the time from the zone; text that ends here has no zone.
  if (pos == s.size()) return v;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    v.utc_offset_minutes = 0;
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    // Offset hours take one or two digits. "+05:30" and "+0530" both give 330, and "+00" gives 0
    // because the text ends after the hours.
    int hours = digits(s, pos, 1, 2);
    if (hours < 0 || hours > 23) return std::nullopt;
    int minutes = 0;
    if (expect(s, pos, ':')) {
      minutes = digits(s, pos, 2, 2);
    } else if (pos < s.size()) {
      minutes = digits(s, pos, 2, 2);
    }
    if (minutes < 0 || minutes > 59) return std::nullopt;
    v.utc_offset_minutes = sign * (hours * 60 + minutes);
  } else {
    return std::nullopt;
  }
  // Anything left after the zone makes the whole text fail.
  return pos == s.size() ? std::optional<DateTimeValue>(v) : std::nullopt;
}

void write_analysis_document(const std::filesystem::path& path, const Json& document,
                             std::span<const JsonSplice> splices) {
  write_json_file(path, document, splices);
}

Json read_analysis_document(const std::filesystem::path& path) {
  // Built once on the first call; a file is accepted only with a source member that is an object.
  static const DocumentKind analysis{
      "analysis document", {{"source", Json::value_t::object}}, "'orvane zelkora analyze'"};
  return read_json_of_kind(path, analysis);
}

}  // namespace orvane::zelkora
