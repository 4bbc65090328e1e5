#pragma once
/// The analysis document that `zelkora analyze` writes and `zelkora design` reads.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/json_writer.h"
#include "core/version.h"

namespace orvane::zelkora {

/// Default file name of the analysis document.
inline constexpr const char* kAnalysisFile = "zelkora-analysis.json";
/// Version recorded in every analysis document.
inline constexpr const char* kZelkoraVersion = kVersion;

/// The sections gathered by one analysis run. An absent section was not analysed; `ai_insights`
/// present but empty means AI analysis was asked for and could not run.
struct AnalysisDocument {
  Json source = Json::object();                ///< the source section
  std::optional<Json> database;                ///< the database section
  std::optional<Json> heroku;                  ///< the Heroku section
  std::optional<Json> ai_insights;             ///< the AI section
  std::optional<Json> existing_orvane_data;    ///< a scan document of another tool, stored as read
  double timestamp = 0.0;                      ///< seconds since the epoch, with fraction
  Json rule_based_boundaries = Json::array();  ///< used when the AI section has no boundaries
  /// The rule-based boundaries were cut from the module graph: the summary counts them.
  bool boundaries_from_code = false;

  /// The `summary` member, computed from the sections.
  Json summary() const;

  /// The whole document, members in document order: source, database, heroku, ai_insights,
  /// existing_orvane_data (empty sections as {}), timestamp, zelkora_version, summary,
  /// suggested_boundaries (the AI's list when the AI section has one, else the rule-based list).
  Json to_json() const&;
  /// The same document, its sections moved into it rather than copied.
  Json to_json() &&;
};

/// Last-modification time of `directory` in seconds since the Unix epoch, with fraction; the
/// analysis document's `timestamp`. Throws Error naming the directory when it cannot be read.
double directory_timestamp(const std::filesystem::path& directory);

/// A calendar date-time from a database catalogue or a YAML file. JSON has no form for it, so
/// the analysis document holds its text (`to_text`).
struct DateTimeValue {
  int year = 1970, month = 1, day = 1;
  bool has_time = true;  ///< false for a bare date
  int hour = 0, minute = 0, second = 0, microsecond = 0;
  std::optional<int> utc_offset_minutes;  ///< absent for a value without zone

  /// "YYYY-MM-DD HH:MM:SS", then ".ffffff" when the microseconds are not zero, then the offset
  /// "+HH:MM" when there is one; a bare date is "YYYY-MM-DD".
  std::string to_text() const;
};

/// Recognises date-time texts as PostgreSQL and YAML write them ("2024-01-02 03:04:05.5+00",
/// "2001-12-14t21:59:43.10-05:00", "2001-12-14T21:59:43Z", "2002-12-14"); nullopt for any
/// other text.
std::optional<DateTimeValue> parse_datetime_value(std::string_view text);

/// Writes the document (two-space indentation, ASCII escapes), creating missing parent
/// directories, with the members at the splices' paths written by them; throws Error naming the
/// file.
void write_analysis_document(const std::filesystem::path& path, const Json& document,
                             std::span<const JsonSplice> splices = {});

/// Reads an analysis document; throws Error naming the file when it is missing or not JSON.
Json read_analysis_document(const std::filesystem::path& path);

}  // namespace orvane::zelkora
