/*
 * Checks how an analysis document is assembled, summarised, written and read back, along with two
 * helpers it relies on: the directory timestamp and date-time parsing. Each test fills an
 * AnalysisDocument's public sections directly, then inspects to_json(), summary() or the written
 * file text. Optional sections left unset come out as empty objects. The summary and the suggested
 * boundaries are derived from whichever of the database and AI sections are present. The written
 * file is compared byte for byte, so indentation, key order and escaping are all pinned.
 */
#include "zelkora/models/analysis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/error.h"
#include "support/temp_dir.h"

namespace orvane::zelkora {
namespace {

// Lists the object's keys in iteration order. The expected lists below are not alphabetical, so
// this pins the order in which to_json emits its members.
std::vector<std::string> keys(const Json& map) {
  std::vector<std::string> out;
  for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it.key());
  return out;
}

// One endpoint and a total_loc of 1234 let the summary's api_endpoints and total_loc be traced
// back to these fields.
Json source_section() {
  return Json::parse(R"({"source_path": "app", "total_loc": 1234, "api_endpoints": [{"path": "/a"}],
      "language": "python", "frameworks": ["flask"]})");
}

Json rule_based() {
  return Json::parse(R"([{"name": "UserDomain", "components": [], "database_tables": [], "api_endpoints": [],
      "dependencies": [], "estimated_loc": 0, "confidence": 0.5, "reasoning": "r"}])");
}

// With no database and no AI section, the summary reports 3 suggested services even though
// rule_based() holds only one boundary. The suggested_boundaries field is the rule-based list,
// unchanged.
TEST(AnalysisDocument, WithoutOptionalSectionsUsesRuleBasedBoundaries) {
  AnalysisDocument doc;
  doc.source = source_section();
  doc.timestamp = 1718000000.25;
  doc.rule_based_boundaries = rule_based();
  Json out = doc.to_json();
  EXPECT_EQ(keys(out),
            (std::vector<std::string>{"source", "database", "heroku", "ai_insights", "existing_orvane_data",
                                      "timestamp", "zelkora_version", "summary", "suggested_boundaries"}));
  for (const char* key : {"database", "heroku", "ai_insights", "existing_orvane_data"})
    EXPECT_EQ(out[key], Json::object()) << key;
  EXPECT_EQ(out["zelkora_version"], kVersion);
  EXPECT_EQ(out["suggested_boundaries"], rule_based());
  // primary_language and frameworks are copied from the source's language and frameworks.
  // confidence stays an empty object without AI insights.
  EXPECT_EQ(out["summary"], Json::parse(R"({"total_loc": 1234, "database_tables": 0, "api_endpoints": 1,
      "suggested_services": 3, "confidence": {}, "primary_language": "python", "frameworks": ["flask"],
      "has_heroku_config": false, "has_database": false, "used_ai": false})"));
}

// The service count follows the richest section. With a database it is the number of database
// boundary groups (2 here). With AI boundaries it is their count (1), and that takes precedence
// over the database.
TEST(AnalysisDocument, SummaryRulesFollowTheSections) {
  Json database = Json::parse(R"({"tables": ["users", "orders"], "table_count": 2,
      "suggested_boundaries": [["users"], ["orders"]]})");
  Json ai = Json::parse(R"({"suggested_boundaries": [{"name": "A", "confidence": 0.9}],
      "confidence_summary": {"high": 1, "medium": 0, "low": 0}})");

  AnalysisDocument with_db;
  with_db.database = database;
  with_db.heroku = Json::parse(R"({"app_name": "shop"})");
  with_db.ai_insights = Json::object();  // asked for, but no provider
  with_db.rule_based_boundaries = rule_based();
  Json s = with_db.summary();
  EXPECT_EQ(s["database_tables"], 2);
  EXPECT_EQ(s["suggested_services"], 2);
  // No source section was set, so the language falls back to unknown.
  EXPECT_EQ(s["primary_language"], "unknown");
  EXPECT_EQ(s["confidence"], Json::object());
  EXPECT_TRUE(s["has_database"].get<bool>());
  EXPECT_TRUE(s["has_heroku_config"].get<bool>());
  // An empty AI object still marks used_ai as true. It contributes no confidence summary and
  // leaves the rule-based boundaries in place.
  EXPECT_TRUE(s["used_ai"].get<bool>());
  EXPECT_EQ(with_db.to_json()["suggested_boundaries"], rule_based());

  // Copies with_db, so the database and heroku sections stay present and the AI boundaries are
  // shown to win over them.
  AnalysisDocument with_ai = with_db;
  with_ai.ai_insights = ai;
  Json out = with_ai.to_json();
  EXPECT_EQ(out["summary"]["suggested_services"], 1);
  EXPECT_EQ(out["summary"]["confidence"], ai["confidence_summary"]);
  EXPECT_EQ(out["suggested_boundaries"], ai["suggested_boundaries"]);
  EXPECT_EQ(out["ai_insights"], ai);
}

TEST(AnalysisDocument, WrittenTextIsExactAndNumbersReadBack) {
  testing::TempDir dir;
  AnalysisDocument doc;
  doc.source = Json::parse(R"({"source_path": "caf\u00e9", "total_loc": 3})");
  doc.existing_orvane_data = Json::parse(R"({"resources": []})");
  doc.timestamp = 1718000000.123456;
  doc.rule_based_boundaries = Json::array();
  auto path = dir / "zelkora-analysis.json";
  write_analysis_document(path, doc.to_json());
  const std::string expected =
      "{\n"
      "  \"source\": {\n"
      "    \"source_path\": \"caf\\u00e9\",\n"
      "    \"total_loc\": 3\n"
      "  },\n"
      "  \"database\": {},\n"
      "  \"heroku\": {},\n"
      "  \"ai_insights\": {},\n"
      "  \"existing_orvane_data\": {\n"
      "    \"resources\": []\n"
      "  },\n"
      "  \"timestamp\": 1718000000.123456,\n"
      "  \"zelkora_version\": \"" +
      std::string(kVersion) +
      "\",\n"
      "  \"summary\": {\n"
      "    \"total_loc\": 3,\n"
      "    \"database_tables\": 0,\n"
      "    \"api_endpoints\": 0,\n"
      "    \"suggested_services\": 3,\n"
      "    \"confidence\": {},\n"
      "    \"primary_language\": \"unknown\",\n"
      "    \"frameworks\": [],\n"
      "    \"has_heroku_config\": false,\n"
      "    \"has_database\": false,\n"
      "    \"used_ai\": false\n"
      "  },\n"
      "  \"suggested_boundaries\": []\n"
      "}\n";
  EXPECT_EQ(testing::read_text(path), expected);
  // Reading back restores the exact double and decodes the escape to the original character.
  Json back = read_analysis_document(path);
  EXPECT_EQ(back["timestamp"].get<double>(), 1718000000.123456);
  EXPECT_EQ(back["source"]["source_path"], "caf\u00e9");
  // A missing file raises Error rather than yielding an empty document.
  EXPECT_THROW(read_analysis_document(dir / "missing.json"), Error);
}

TEST(AnalysisDocument, TimestampIsTheDirectoryModificationTime) {
  testing::TempDir dir;
  // utimensat takes the access time first and the modification time second. Only the second pair,
  // 1718000000 s plus 123456789 ns, must show up in the result, as seconds with the nanoseconds as
  // a fraction.
  timespec times[2] = {{1700000000, 0}, {1718000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
  EXPECT_EQ(directory_timestamp(dir.path()), 1718000000.0 + 123456789 * 1e-9);
  EXPECT_THROW(directory_timestamp(dir / "missing"), Error);
}

TEST(DateTimeValue, TextFormOfCatalogueAndYamlDateTimes) {
  struct Row {
    const char* input;
    const char* text;  // nullptr: not a date-time
  };
  // The rows cover normalisation. Fractions are padded or cut to six digits, and Z or compact
  // offsets are rewritten as +HH:MM. A zero fraction is dropped, a lowercase t or a space before
  // the offset is accepted, and single-digit fields are zero-padded. A bare date stays a date,
  // while an impossible month, missing seconds or a named zone yields no value.
  const std::vector<Row> rows{
      {"2024-01-02 03:04:05", "2024-01-02 03:04:05"},
      {"2024-01-02 03:04:05.5+00", "2024-01-02 03:04:05.500000+00:00"},
      {"2024-01-02 03:04:05.123456789+05:30", "2024-01-02 03:04:05.123456+05:30"},
      {"2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.100000-05:00"},
      {"2001-12-14T21:59:43Z", "2001-12-14 21:59:43+00:00"},
      {"2001-12-14 21:59:43.000 -0330", "2001-12-14 21:59:43-03:30"},
      {"2002-12-14", "2002-12-14"},
      {"2002-1-4 1:02:03", "2002-01-04 01:02:03"},
      {"hello", nullptr},
      {"2024-13-01", nullptr},
      {"2024-01-02 03:04", nullptr},
      {"2024-01-02 03:04:05 UTC", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    auto value = parse_datetime_value(row.input);
    if (!row.text) {
      EXPECT_FALSE(value.has_value());
      continue;
    }
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->to_text(), row.text);
  }
}

}  // namespace
}  // namespace orvane::zelkora
