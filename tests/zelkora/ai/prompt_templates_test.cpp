// Prompt texts: exact system prompt, section order and the optional blocks.
#include "zelkora/ai/prompt_templates.h"

#include <gtest/gtest.h>

#include "zelkora/ai/llm_analyzer.h"

namespace orvane::zelkora {
namespace {

// Asserts that `needles` appear in `text` in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& needles) {
  // Each search starts just after the previous match, so needles must appear in the given order
  // and cannot share text. An ASSERT failure returns from this helper only, not from the calling
  // test.
  std::size_t at = 0;
  for (const auto& needle : needles) {
    std::size_t found = text.find(needle, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << needle << "\n--- in ---\n" << text;
    at = found + needle.size();
  }
}

// The prompt starts and ends with a newline, and the comparison is exact, so any wording change
// must be made here too.
TEST(PromptTemplatesTest, SystemPromptIsExact) {
  EXPECT_EQ(
      PromptTemplates::get_system_prompt(),
      "\nYou are an expert software architect specializing in microservices decomposition.\n"
      "You have deep experience with:\n"
      "- Domain-Driven Design (DDD) and bounded contexts\n"
      "- Database design and data consistency patterns\n"
      "- Distributed systems and their trade-offs\n"
      "- Cloud-native architectures (AWS, GCP, Azure)\n"
      "- Migration strategies from monoliths to microservices\n\n"
      "Your goal is to provide actionable, practical advice for decomposing monolithic \n"
      "applications into microservices. Always consider:\n"
      "1. Business domain boundaries\n2. Data consistency requirements\n"
      "3. Team organization and Conway's Law\n4. Performance implications\n5. Operational complexity\n\n"
      "Provide responses in structured JSON format when requested.\n"
      "Be specific and avoid overly generic advice.\n");
}

TEST(PromptTemplatesTest, BoundaryPromptSectionsAndOptionalBlocks) {
  // Source, database and logs pass through prepare_analysis_context before reaching the template.
  Json source = {{"structure", {{"root", "shop"}}},
                 {"dependencies", {{"imports", {"flask"}}}},
                 {"api_endpoints", Json::array({{{"path", "/a"}}, {{"path", "/b"}}})},
                 {"total_loc", 4200},
                 {"language", "python"},
                 {"frameworks", {"flask", "sqlalchemy"}}};
  Json tables = Json::array();
  // Twelve tables: the count shows 12, but Key Tables lists only the first ten.
  for (int i = 1; i <= 12; ++i) tables.push_back("t" + std::to_string(i));
  Json database = {{"tables", tables},
                   {"relationships", Json::array({{{"from", "t1"}}})},
                   {"access_patterns", {{"t1", "r\u00e9ad"}}}};
  // The logs give no performance hotspots, so that line prints {}.
  Json logs = {{"call_patterns", {{"a", 1}}}, {"errors", {{"e", 2}}}};
  std::string full = PromptTemplates::get_boundary_detection_prompt(
      LLMAnalyzer::prepare_analysis_context(source, database, logs));
  expect_in_order(
      full,
      {
          "\nAnalyze the following monolithic application structure and identify natural service "
          "boundaries.\n\n",
          "Application Context:\n- Total Lines of Code: 4200\n- Primary Language: python\n"
          "- Frameworks: flask, sqlalchemy\n- API Endpoints: 2\n",
          "Code Structure:\n{\n  \"root\": \"shop\"\n}",
          "Dependencies:\n{\n  \"imports\": [\n    \"flask\"\n  ]\n}",
          "Database Structure:\n- Total Tables: 12\n- Key Tables: t1, t2, t3, t4, t5, t6, t7, t8, t9, t10\n"
          "- Foreign Key Relationships: 1\n- Access Patterns: {\n  \"t1\": \"r\\u00e9ad\"\n}",
          "Runtime Patterns (from logs/traces):\n- Call Patterns: {\n  \"a\": 1\n}\n- Performance Hotspots: "
          "{}\n"
          "- Common Errors: {\n  \"e\": 2\n}",
          "Return a JSON array with the following structure for each service:\n{\n    \"name\": "
          "\"ServiceName\",\n"
          "    \"type\": \"core|supporting|generic\",  // Based on DDD\n",
          "    \"estimated_loc\": 1000,  // Rough estimate\n    \"confidence\": 0.8,  // 0.0 to 1.0\n",
          "Focus on:\n1. High cohesion",
          "5. Team autonomy",
          "IMPORTANT: Return ONLY the JSON array, no additional text.\n",
      });
  // The prompt ends with a newline.
  EXPECT_EQ(full.back(), '\n');

  // Without database data or logs, both sections are omitted. The application figures fall back to
  // 0, unknown and an empty framework list.
  std::string bare = PromptTemplates::get_boundary_detection_prompt(
      LLMAnalyzer::prepare_analysis_context(Json::object(), Json::object(), std::nullopt));
  EXPECT_EQ(bare.find("Database Structure:"), std::string::npos);
  EXPECT_EQ(bare.find("Runtime Patterns"), std::string::npos);
  expect_in_order(
      bare, {"- Total Lines of Code: 0\n- Primary Language: unknown\n- Frameworks: \n- API Endpoints: 0\n",
             "Dependencies:\n{}\n\nBased on this analysis"});
}

TEST(PromptTemplatesTest, HerokuValidationAndStrategyPrompts) {
  // Procfile and add-ons are printed as JSON blocks. The source contributes its total LOC and an
  // empty file structure.
  Json heroku = {{"procfile", {{"web", "gunicorn app:app"}}}, {"addons", Json::array({{{"name", "pg"}}})}};
  expect_in_order(
      PromptTemplates::get_heroku_analysis_prompt(heroku, {{"total_loc", 10}}),
      {"Heroku Configuration:\n{", "Source Analysis:\n- Total LOC: 10\n- File structure: {}\n",
       "Procfile indicates the following processes:\n{\n  \"web\": \"gunicorn app:app\"\n}",
       "Add-ons in use:\n[", "\"heroku-redis\": [\"CacheService\", \"SessionService\"]",
       "5. Dyno scaling patterns indicate load characteristics", "Return ONLY the JSON object.\n"});

  std::vector<ServiceBoundary> services = {{.name = "Orders",
                                            .components = {"orders"},
                                            .dependencies = {"Users"},
                                            .estimated_loc = 1200,
                                            .confidence = ConfidenceLevel(0.75)}};
  struct Row {
    Json context;
    std::string counts;
  };
  // Table and endpoint counts come from database.tables and from api_endpoints, found either at
  // the top level or under source. A null database counts as zero tables.
  std::vector<Row> rows = {
      {Json::object(), "- Total tables: 0\n- Total endpoints: 0\n"},
      {{{"database", nullptr}, {"api_endpoints", {"/a", "/b"}}}, "- Total tables: 0\n- Total endpoints: 2\n"},
      {{{"source", {{"api_endpoints", {"/a"}}}}, {"database", {{"tables", {"x", "y", "z"}}}}},
       "- Total tables: 3\n- Total endpoints: 1\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.context.dump());
    expect_in_order(PromptTemplates::get_validation_prompt(services, row.context),
                    {"Proposed Services:\n[\n  {\n    \"name\": \"Orders\",\n    \"components\": [\n",
                     "Application Context:\n" + row.counts, "(>10k LOC) or too small (<500 LOC)?",
                     "    \"is_valid\": true/false,\n",
                     "    \"overall_score\": 0.75  // 0.0 to 1.0, how good is this decomposition\n}",
                     "Return ONLY the JSON object.\n"});
  }
  // The platform is printed in upper case, and each service's size and confidence appear in its
  // JSON.
  expect_in_order(PromptTemplates::get_migration_strategy_prompt(services, "aws"),
                  {"Target Platform: AWS\n", "\"estimated_loc\": 1200", "\"confidence\": 0.75",
                   "\"cost_estimate\": {\n        \"development_hours\": 480,",
                   "5. Plan for data migration and synchronization\n\nReturn ONLY the JSON object.\n"});
}

}  // namespace
}  // namespace orvane::zelkora
