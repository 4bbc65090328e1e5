/*
 * Tests the parts of a service boundary: the range-checked confidence value with its text forms,
 * the service type enum with its text names, and the map form that ServiceBoundary reads and
 * writes. Each test builds values directly and compares them against exact strings, so message
 * wording, band names, rounding and key order are all fixed here. A single entry is read through
 * from_dict and a list through read_services. read_services adds the list name and a one-based
 * entry number to the entry's own error.
 */
#include "zelkora/models/service_boundary.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace orvane::zelkora {
namespace {

TEST(ConfidenceLevel, AcceptsTheClosedRangeAndRefusesOutside) {
  EXPECT_EQ(ConfidenceLevel(0.0).value(), 0.0);
  EXPECT_EQ(ConfidenceLevel(1.0).value(), 1.0);
  // NaN fails every comparison, so it is rejected along with values just outside either end of the
  // closed range.
  for (double bad : {1.01, -0.01, std::nan("")}) {
    SCOPED_TRACE(bad);
    try {
      ConfidenceLevel c(bad);
      FAIL() << "accepted " << c.value();
    } catch (const InvalidValueError& e) {
      EXPECT_STREQ(e.what(), "Confidence must be between 0.0 and 1.0");
    }
  }
}

TEST(ConfidenceLevel, TextAndDebuggingForms) {
  struct Row {
    double value;
    const char* text;
    const char* debug;
  };
  // Bands run as follows: 0.8 and above is High, 0.6 up to below 0.8 is Medium, and below 0.6 is
  // Low. The debug form prints the shortest decimal that reads back, keeping a .0 on whole
  // numbers.
  const std::vector<Row> rows{
      {0.8, "High (80%)", "ConfidenceLevel(0.8)"},
      {0.6, "Medium (60%)", "ConfidenceLevel(0.6)"},
      {0.75, "Medium (75%)", "ConfidenceLevel(0.75)"},
      {0.5, "Low (50%)", "ConfidenceLevel(0.5)"},
      // The band follows the value, the percentage is rounded.
      {0.5999, "Low (60%)", "ConfidenceLevel(0.5999)"},
      {0.7999, "Medium (80%)", "ConfidenceLevel(0.7999)"},
      // Exact ties round to even; 0.015 lies just below 1.5%.
      {0.125, "Low (12%)", "ConfidenceLevel(0.125)"},
      {0.015, "Low (1%)", "ConfidenceLevel(0.015)"},
      {1.0, "High (100%)", "ConfidenceLevel(1.0)"},
      {0.0, "Low (0%)", "ConfidenceLevel(0.0)"},
      {0.6500000000000001, "Medium (65%)", "ConfidenceLevel(0.6500000000000001)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    ConfidenceLevel c(row.value);
    EXPECT_EQ(c.to_string(), row.text);
    EXPECT_EQ(c.debug_string(), row.debug);
  }
}

TEST(ServiceType, TextValuesRoundTripAndUnknownTextFails) {
  // Every enumerator must survive to_string followed by parse_service_type.
  for (auto type : {ServiceType::CORE, ServiceType::SUPPORTING, ServiceType::GENERIC, ServiceType::GATEWAY,
                    ServiceType::INTEGRATION})
    EXPECT_EQ(parse_service_type(to_string(type)), type);
  EXPECT_EQ(to_string(ServiceType::GATEWAY), "gateway");
  // Parsing is case-sensitive, so only the lowercase names are accepted.
  EXPECT_THROW(parse_service_type("CORE"), InvalidValueError);
}

TEST(ServiceBoundary, MapFormHasTheTenKeysInOrder) {
  ServiceBoundary s;
  s.name = "BillingService";
  s.type = ServiceType::INTEGRATION;
  s.components = {"b", "a", "b"};
  s.database_tables = {"invoices"};
  s.dependencies = {"UserService"};
  s.estimated_loc = 2500;
  s.confidence = ConfidenceLevel(0.6500000000000001);
  s.reasoning = "why";
  Json m = s.to_dict();
  std::vector<std::string> keys;
  for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
  // All ten keys are present even when a list is empty or team_ownership is unset, and an unset
  // team_ownership is written as null.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "components", "database_tables", "api_endpoints",
                                            "dependencies", "estimated_loc", "confidence", "reasoning",
                                            "team_ownership"}));
  EXPECT_EQ(m["type"], "integration");
  EXPECT_EQ(m["components"], Json({"b", "a", "b"}));  // as held: no sorting, no deduplication
  EXPECT_EQ(m["confidence"].get<double>(), 0.6500000000000001);
  EXPECT_TRUE(m["team_ownership"].is_null());

  s.team_ownership = "payments";
  // With team_ownership set, reading the map back yields an equal boundary, so every written field
  // is also read.
  EXPECT_EQ(ServiceBoundary::from_dict(s.to_dict()), s);
}

TEST(ServiceBoundary, RuleBasedEntryReadsWithDefaults) {
  Json entry = Json::parse(R"({"name": "UserDomain", "components": ["users"], "database_tables": [],
      "api_endpoints": [], "dependencies": [], "estimated_loc": 800, "confidence": 0.5,
      "reasoning": "Detected using rule-based domain analysis", "extra": 1})");
  // Unknown keys such as extra are ignored, and a missing type reads as core.
  ServiceBoundary s = ServiceBoundary::from_dict(entry);
  EXPECT_EQ(s.type, ServiceType::CORE);
  EXPECT_FALSE(s.team_ownership.has_value());
  EXPECT_EQ(s.components, std::vector<std::string>{"users"});
  EXPECT_EQ(s.estimated_loc, 800);

  // Only name is required. confidence defaults to 0.5, estimated_loc to 0 and reasoning to empty,
  // and an explicit null team_ownership counts as unset.
  ServiceBoundary bare = ServiceBoundary::from_dict(Json::parse(R"({"name": "X", "team_ownership": null})"));
  EXPECT_EQ(bare.confidence.value(), 0.5);
  EXPECT_EQ(bare.estimated_loc, 0);
  EXPECT_EQ(bare.reasoning, "");
  EXPECT_FALSE(bare.team_ownership.has_value());
}

TEST(ServiceBoundary, ReadingFailuresNameTheServiceAndTheProblem) {
  struct Row {
    const char* entry;
    const char* message;
  };
  // Once the name is known, messages are prefixed with Service 'name':. The type message lists all
  // five accepted names. A fractional size, a non-numeric confidence or a non-list components
  // field is rejected, not coerced.
  const std::vector<Row> rows{
      {R"({"type": "core"})", "Service entry is missing the required key 'name'"},
      {R"({"name": "A", "type": "api"})",
       "Service 'A': 'api' is not a valid service type (expected core, supporting, generic, gateway or "
       "integration)"},
      {R"({"name": "A", "confidence": 1.5})", "Service 'A': Confidence must be between 0.0 and 1.0"},
      {R"({"name": "A", "confidence": -0.01})", "Service 'A': Confidence must be between 0.0 and 1.0"},
      {R"({"name": "A", "confidence": "high"})", "Service 'A': 'confidence' must be a number"},
      {R"({"name": "A", "components": "api"})", "Service 'A': 'components' must be a list of texts"},
      {R"({"name": "A", "estimated_loc": 10.5})", "Service 'A': 'estimated_loc' must be a whole number"},
      {R"(["A"])", "Service entry is not a mapping"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entry);
    try {
      ServiceBoundary::from_dict(Json::parse(row.entry));
      FAIL() << "read without error";
    } catch (const InvalidValueError& e) {
      // The whole message is compared, not just a substring.
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

TEST(ServiceBoundary, ReadServicesSaysWhichEntryHasNoName) {
  Json list = Json::parse(R"([{"name": "A"}, {"type": "core"}])");
  try {
    read_services(list, "zelkorae");
    FAIL();
  } catch (const InvalidValueError& e) {
    // The failing second entry is numbered 2.
    EXPECT_EQ(std::string(e.what()), "'zelkorae' entry 2: Service entry is missing the required key 'name'");
  }
  // 1200.0 has no fraction, so it is accepted as the whole number 1200, unlike 10.5 above.
  EXPECT_EQ(
      read_services(Json::parse(R"([{"name": "A", "estimated_loc": 1200.0}])"), "x").at(0).estimated_loc,
      1200);
  // A null list reads as no services rather than as an error.
  EXPECT_TRUE(read_services(Json(nullptr), "x").empty());
}

}  // namespace
}  // namespace orvane::zelkora
