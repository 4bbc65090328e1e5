/*
 * Tests the mosaic plan: its derived totals, its YAML text form, reading that text back, and the
 * file helpers around it. Plans are built field by field with a local service() helper and
 * small_plan(). They are then passed through to_mosaic_document and parse_mosaic_document, or
 * through to_dict and from_dict. The summary block is computed when writing and discarded when
 * reading, so only the services, pattern, metadata, phases, created_at and validation_results
 * travel through the text. Reading errors are checked to carry the source name, the specific
 * problem and the parse error kind.
 */
#include "zelkora/models/mosaic.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/yaml.h"
#include "support/temp_dir.h"

namespace orvane::zelkora {
namespace {

// Sets only the fields the derived-value tests need. Everything else keeps ServiceBoundary's
// defaults, which the expected text shows as type core and null team_ownership.
ServiceBoundary service(std::string name, long long loc, double confidence,
                        std::vector<std::string> deps = {}) {
  ServiceBoundary s;
  s.name = std::move(name);
  s.estimated_loc = loc;
  s.confidence = ConfidenceLevel(confidence);
  s.dependencies = std::move(deps);
  return s;
}

// The document sorts keys, so maps read back hold the same members in another order.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

MosaicPlan small_plan() {
  MosaicPlan plan;
  // 0.6500000000000001 is a different double from 0.65. The text form must therefore keep every
  // digit for the value to read back equal.
  ServiceBoundary s = service("UserService", 1500, 0.6500000000000001);
  s.components = {"directories/users"};
  s.database_tables = {"users"};
  s.api_endpoints = {"/api/users"};
  s.reasoning = "Matched user";
  plan.zelkorae = {s};
  plan.pattern = "domain";
  plan.metadata = Json::parse(R"({"min_service_size": 1000, "max_coupling": 0.3, "target_services": null})");
  // Microseconds are kept so the written created_at carries a fraction. A later test drops them.
  plan.created_at = parse_iso("2024-03-05T14:30:15.123456");
  plan.migration_phases =
      Json::array({Json::parse(R"({"phase_number": 1, "name": "Phase 1: Extract UserService",
      "services": ["UserService"], "duration_weeks": 2, "risk_level": "low", "description": "First"})")});
  return plan;
}

TEST(MosaicPlan, DerivedValues) {
  // An empty plan yields zero for all three values, so average_confidence must not divide by the
  // zero count.
  MosaicPlan empty;
  EXPECT_EQ(empty.service_count(), 0u);
  EXPECT_EQ(empty.total_loc(), 0);
  EXPECT_EQ(empty.average_confidence(), 0.0);

  MosaicPlan plan;
  plan.zelkorae = {service("A", 1000, 0.6, {"B", "C", "B"}), service("B", 500, 0.7),
                   service("A", 10, 0.8, {"D"})};
  // The total is 1000 + 500 + 10. Entries with a duplicated name are still summed separately, and
  // the average also counts all three entries.
  EXPECT_EQ(plan.total_loc(), 1510);
  EXPECT_DOUBLE_EQ(plan.average_confidence(), (0.6 + 0.7 + 0.8) / 3);
  auto graph = plan.get_dependency_graph();
  // Only A and B remain as keys because the two A entries collapse into one.
  EXPECT_EQ(graph.size(), 2u);
  EXPECT_EQ(graph["A"], std::vector<std::string>{"D"});  // the later "A" replaces the earlier one
  EXPECT_TRUE(graph["B"].empty());
}

TEST(MosaicDocument, ExactTextOfASmallPlan) {
  // Keys at every level come out in alphabetical order. Strings that look like dates or contain ':
  // ' are single-quoted, and empty lists are written as []. The summary holds 1 service, 1500
  // lines and that service's confidence as the average.
  const std::string expected =
      "created_at: '2024-03-05T14:30:15.123456'\n"
      "metadata:\n"
      "  max_coupling: 0.3\n"
      "  min_service_size: 1000\n"
      "  target_services: null\n"
      "migration_phases:\n"
      "- description: First\n"
      "  duration_weeks: 2\n"
      "  name: 'Phase 1: Extract UserService'\n"
      "  phase_number: 1\n"
      "  risk_level: low\n"
      "  services:\n"
      "  - UserService\n"
      "pattern: domain\n"
      "summary:\n"
      "  average_confidence: 0.6500000000000001\n"
      "  service_count: 1\n"
      "  total_loc: 1500\n"
      "validation_results: null\n"
      "zelkorae:\n"
      "- api_endpoints:\n"
      "  - /api/users\n"
      "  components:\n"
      "  - directories/users\n"
      "  confidence: 0.6500000000000001\n"
      "  database_tables:\n"
      "  - users\n"
      "  dependencies: []\n"
      "  estimated_loc: 1500\n"
      "  name: UserService\n"
      "  reasoning: Matched user\n"
      "  team_ownership: null\n"
      "  type: core\n";
  EXPECT_EQ(to_mosaic_document(small_plan()), expected);
}

TEST(MosaicDocument, RoundTripKeepsEverythingAndRecomputesTheSummary) {
  MosaicPlan plan = small_plan();
  // A size of 0 and a confidence of 1.0 here, and 0.0 below, probe the ends of the numeric ranges.
  ServiceBoundary team = service("FrontendService", 0, 1.0, {"UserService"});
  team.type = ServiceType::SUPPORTING;
  team.team_ownership = "frontend";
  team.reasoning = "2024-01-01";  // text that would read back as a date unless quoted
  ServiceBoundary odd = service("true", 7, 0.0);
  // Written bare, each of these would read back as a number, null, a boolean, a mapping or an
  // empty value. The same holds for the service name "true". Round-trip equality therefore shows
  // the writer quotes them.
  odd.components = {"123", "null", "yes", "a: b", ""};
  odd.type = ServiceType::GATEWAY;
  plan.zelkorae.push_back(team);
  plan.zelkorae.push_back(odd);
  plan.metadata["target_services"] = 4;
  plan.metadata["nested"] = Json::parse(R"({"list": [1, 2.5, "x"], "empty": {}})");

  std::string text = to_mosaic_document(plan);
  MosaicPlan back = parse_mosaic_document(text, "plan.yaml");
  EXPECT_EQ(back.zelkorae, plan.zelkorae);
  EXPECT_EQ(back.pattern, plan.pattern);
  EXPECT_EQ(unordered(back.metadata), unordered(plan.metadata));
  EXPECT_EQ(unordered(back.migration_phases), unordered(plan.migration_phases));
  // Writing the reread plan reproduces the text exactly, so the output is stable across a
  // read-write cycle.
  EXPECT_EQ(to_mosaic_document(back), text);
  EXPECT_EQ(back.created_at, plan.created_at);
  // A null validation_results reads back as an empty optional.
  EXPECT_FALSE(back.validation_results.has_value());
  EXPECT_EQ(back.zelkorae[0].confidence.value(), 0.6500000000000001);

  // A stale summary in the file is ignored and written afresh.
  Json map = parse_yaml(text);
  map["summary"]["service_count"] = 99;
  MosaicPlan reread = MosaicPlan::from_dict(map);
  // The count is 3: one service from small_plan plus the two appended ones, not the 99 stored in
  // the file.
  EXPECT_EQ(reread.to_dict()["summary"]["service_count"], 3);
}

TEST(MosaicDocument, CreatedAtWithoutMicrosecondsAndMissing) {
  MosaicPlan plan = small_plan();
  plan.created_at = parse_iso("2024-03-05T14:30:15");
  // Without microseconds the text has no fraction at all.
  EXPECT_EQ(plan.to_dict()["created_at"], "2024-03-05T14:30:15");

  TimePoint before = now();
  // Only zelkorae and pattern are required. created_at defaults to the time of reading, which is
  // checked by bracketing it between two now() calls.
  MosaicPlan read = MosaicPlan::from_dict(Json::parse(R"({"zelkorae": [], "pattern": "team"})"));
  EXPECT_GE(read.created_at, before);
  EXPECT_LE(read.created_at, now());
  // Missing metadata reads as an empty object and missing phases as an empty array.
  EXPECT_TRUE(read.metadata.is_object() && read.metadata.empty());
  EXPECT_TRUE(read.migration_phases.is_array() && read.migration_phases.empty());
}

TEST(MosaicDocument, ReadingFailuresNameTheSourceAndTheProblem) {
  struct Row {
    const char* text;
    const char* message;
  };
  // Entries are numbered from one. The reason after the service prefix is the same text the type
  // parser and ConfidenceLevel raise.
  const std::vector<Row> rows{
      {"- just\n- a list\n", "the plan is not a mapping"},
      {"pattern: domain\n", "the plan is missing the required key 'zelkorae'"},
      {"zelkorae: []\n", "the plan is missing the required key 'pattern'"},
      {"zelkorae: []\npattern: domain\ncreated_at: yesterday\n",
       "'created_at' is not an ISO 8601 date-time: 'yesterday'"},
      {"zelkorae:\n- name: A\n  type: api\npattern: domain\n",
       "Service 'A': 'api' is not a valid service type"},
      {"zelkorae:\n- name: A\n  confidence: 1.2\npattern: domain\n",
       "Service 'A': Confidence must be between 0.0 and 1.0"},
      {"zelkorae:\n- type: core\npattern: domain\n",
       "'zelkorae' entry 1: Service entry is missing the required key 'name'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    try {
      parse_mosaic_document(row.text, "mosaic-plan.yaml");
      FAIL() << "read without error";
    } catch (const Error& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("mosaic-plan.yaml"), std::string::npos) << what;
      EXPECT_NE(what.find(row.message), std::string::npos) << what;
      EXPECT_EQ(e.kind(), ErrorKind::parse);
    }
  }
  // Malformed YAML also fails, though its message is not pinned.
  EXPECT_THROW(parse_mosaic_document("zelkorae: [unclosed\n", "mosaic-plan.yaml"), Error);
}

TEST(MosaicDocument, FileRoundTripAndMissingFile) {
  testing::TempDir dir;
  // The out directory does not exist in the fresh temp directory, so the writer is expected to
  // create missing parent directories.
  auto path = dir / "out/mosaic-plan.yaml";
  write_mosaic_plan(path, small_plan());
  EXPECT_EQ(read_mosaic_plan(path).zelkorae, small_plan().zelkorae);
  EXPECT_THROW(read_mosaic_plan(dir / "absent.yaml"), Error);
}

}  // namespace
}  // namespace orvane::zelkora
