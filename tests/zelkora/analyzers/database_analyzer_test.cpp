/*
 * Checks DatabaseAnalyzer, which turns schema metadata (table names, relationships between columns
 * and table dependencies) into table groups, suggested service boundaries and metrics, and reads
 * access logs for table pairs often used together. One test runs analyze_schema end to end; the
 * rest call its steps alone: grouping, cohesion, confidence, domain inference, reasoning and
 * metrics. After analyze_schema the analyzer keeps the groups and relationships it found, read
 * back through table_groups() and relationships().
 */
#include "zelkora/analyzers/database_analyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane::zelkora {
namespace {

using Group = DatabaseAnalyzer::TableGroup;

// Every relationship joins id columns; only the table names vary.
Json relationship(const std::string& from, const std::string& to) {
  return Json{{"from_table", from}, {"from_column", "id"}, {"to_table", to}, {"to_column", "id"}};
}

TEST(DatabaseAnalyzer, EmptyMetadataGivesTheShortResult) {
  DatabaseAnalyzer analyzer;
  // Null and an empty object both give the same three-key result.
  for (const Json& input : {Json(nullptr), Json::object()}) {
    EXPECT_EQ(analyzer.analyze_schema(input).dump(),
              R"({"table_count":0,"relationships":[],"suggested_boundaries":[]})");
  }
}

TEST(DatabaseAnalyzer, AnalysesTheShopSchema) {
  const Json metadata = {
      {"tables", {"orders", "customers", "products"}},
      {"relationships", Json::array({relationship("orders", "customers")})},
      {"table_dependencies", {{"orders", Json::array({"customers"})}}},
  };
  DatabaseAnalyzer analyzer;
  const Json result = analyzer.analyze_schema(metadata);
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  // The result keeps its keys in this order, not sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"table_count", "relationship_count", "table_groups",
                                            "suggested_boundaries", "metrics", "relationships"}));
  // orders depends on customers, so they form one group; products stands alone; each group is
  // sorted.
  EXPECT_EQ(result["table_groups"], Json::parse(R"([["customers","orders"],["products"]])"));
  EXPECT_EQ(analyzer.table_groups(), (std::vector<Group>{{"customers", "orders"}, {"products"}}));
  // orders points to customers, and the map lists orders under customers.
  EXPECT_EQ(analyzer.relationships().at("customers"), Group{"orders"});
  // Two tables joined by their one key: cohesion 1.0, confidence 0.5 + 0.3; the lone table
  // scores 0.6, so the pair comes first.
  EXPECT_EQ(result["suggested_boundaries"], Json::parse(R"([
    {"name":"OrderService","tables":["customers","orders"],"table_count":2,"domain_type":"order",
     "cohesion_score":1.0,"confidence":0.8,
     "reasoning":"Tables match order domain pattern; High cohesion - tables are tightly related"},
    {"name":"ProductService","tables":["products"],"table_count":1,"domain_type":"product",
     "cohesion_score":1.0,"confidence":0.6,
     "reasoning":"Tables match product domain pattern; High cohesion - tables are tightly related; Single table - might be too granular"}
  ])"));
  // avg_tables_per_group is 3 tables over 2 groups; the lone products table is the one isolated
  // table.
  EXPECT_EQ(result["metrics"], Json::parse(R"({"total_tables":3,"total_relationships":1,"identified_groups":2,
    "avg_tables_per_group":1.5,"largest_group_size":2,"smallest_group_size":1,"isolated_tables":1})"));
}

TEST(DatabaseAnalyzer, ScoresCohesionConfidenceAndReasoning) {
  DatabaseAnalyzer analyzer;
  const Group five = {"a", "b", "c", "d", "e"};
  const Json rels = {relationship("a", "b"), relationship("b", "c"),       relationship("c", "d"),
                     relationship("d", "e"), relationship("e", "outside"), relationship("x", "y")};
  // Five relationships touch the group and four lie inside it: 4 / 5 = 0.8; x to y touches nothing
  // in it.
  const double cohesion = analyzer.calculate_cohesion(five, rels);
  EXPECT_DOUBLE_EQ(cohesion, 0.8);
  // A five-table group scores higher than the pair rows below at the same or higher cohesion.
  EXPECT_DOUBLE_EQ(analyzer.calculate_confidence(five, cohesion), 0.94);
  EXPECT_EQ(analyzer.generate_reasoning(five, analyzer.infer_domain_from_tables(five), cohesion),
            "High cohesion - tables are tightly related; Good size (5 tables)");

  struct Row {
    Group tables;
    Json relationships;
    double cohesion, confidence;
    std::string reasoning_end;
  };
  Group eleven, nine;
  for (int i = 0; i < 11; ++i) eleven.insert("t" + std::to_string(i));
  for (int i = 0; i < 9; ++i) nine.insert("t" + std::to_string(i));
  // Each row gives a group, its relationships and the expected cohesion, confidence and last
  // reasoning phrase.
  const std::vector<Row> rows = {
      {{"solo"}, Json::array(), 1.0, 0.6, "Single table - might be too granular"},
      {{"p", "q"}, Json::array(), 0.5, 0.65, "Low cohesion - consider splitting further"},
      {{"p", "q"},
       {relationship("p", "q"), relationship("p", "r"), relationship("s", "q")},
       0.33,
       0.6,
       "Low cohesion - consider splitting further"},
      {{"p", "q"},
       {relationship("p", "q"), relationship("q", "r")},
       0.5,
       0.65,
       "Low cohesion - consider splitting further"},
      {{"p", "q"},
       {relationship("p", "q"), relationship("p", "q"), relationship("q", "r")},
       0.67,
       0.7,
       "Moderate cohesion - tables share some relationships"},
      {nine, Json::array(), 0.5, 0.65, "Low cohesion - consider splitting further"},
      {eleven, Json::array(), 0.5, 0.55, "Large group (11 tables) - consider splitting"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reasoning_end + " / " + std::to_string(row.tables.size()));
    const double c = analyzer.calculate_cohesion(row.tables, row.relationships);
    EXPECT_DOUBLE_EQ(c, row.cohesion);
    EXPECT_DOUBLE_EQ(analyzer.calculate_confidence(row.tables, c), row.confidence);
    EXPECT_THAT(analyzer.generate_reasoning(row.tables, analyzer.infer_domain_from_tables(row.tables), c),
                ::testing::EndsWith(row.reasoning_end));
  }
}

TEST(DatabaseAnalyzer, InfersTheDomainFromTableNames) {
  DatabaseAnalyzer analyzer;
  struct Row {
    Group tables;
    std::string service, type;
    int score;
  };
  const std::vector<Row> rows = {
      {{"orders", "order_items"}, "OrderService", "order", 2},
      {{"audit_log", "user_log"}, "AuditService", "audit", 3},
      {{"Customer_Preferences"}, "CustomerService", "customer", 2},  // preference counts for customer first
      {{"widgets"}, "UnknownService", "generic", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.service);
    const auto domain = analyzer.infer_domain_from_tables(row.tables);
    EXPECT_EQ(domain.service_name, row.service);
    EXPECT_EQ(domain.domain_type, row.type);
    EXPECT_EQ(domain.score, row.score);
  }
}

TEST(DatabaseAnalyzer, GroupsKeepBareAndQualifiedNamesApart) {
  DatabaseAnalyzer analyzer;
  // Bare names from the table list and schema-qualified names from the dependencies are never
  // merged.
  const auto groups = analyzer.identify_table_groups(
      {"orders", "customers"},
      Json{{"public.orders", Json::array({"public.customers"})}, {"public.lonely", Json::array()}});
  // Bare tables come first in their given order; public.lonely, with no dependencies, forms no
  // group.
  EXPECT_EQ(groups, (std::vector<Group>{{"orders"}, {"customers"}, {"public.customers", "public.orders"}}));
  const Json metrics = analyzer.calculate_metrics({"orders", "customers"}, Json::array(), groups);
  // 2 tables over 3 groups is 0.67, shown as 0.7.
  EXPECT_EQ(metrics["avg_tables_per_group"], 0.7);
  // The two bare tables are each alone in a group.
  EXPECT_EQ(metrics["isolated_tables"], 2);
  // With no groups at all the smallest size is 0.
  EXPECT_EQ(analyzer.calculate_metrics({}, Json::array(), {})["smallest_group_size"], 0);
}

TEST(DatabaseAnalyzer, AccessPatternsRecommendMergingSeparatedPairs) {
  DatabaseAnalyzer analyzer;
  const std::vector<Group> groups = {{"orders"}, {"customers"}, {"products", "stock"}};
  // 11 joint uses mark a strong pair and 10 do not.
  for (int times : {11, 10}) {
    SCOPED_TRACE(times);
    Json logs = Json::array();
    for (int i = 0; i < times; ++i) logs.push_back(Json{{"tables", Json::array({"orders", "customers"})}});
    logs.push_back(Json{{"tables", Json::array({"products", "stock", "orders"})}});
    const Json result = analyzer.analyze_access_patterns(logs, groups);
    // Counts are kept for each ordered pair of tables in a log entry.
    EXPECT_EQ(result["access_patterns"]["orders"]["customers"], times);
    // A three-table entry counts each pair in it once.
    EXPECT_EQ(result["access_patterns"]["stock"]["orders"], 1);
    if (times == 11) {
      EXPECT_EQ(result["strong_relationships"],
                Json::parse(R"([["orders","customers",11],["customers","orders",11]])"));
      EXPECT_EQ(result["recommendation"], Json::parse(R"json([
        "Consider merging groups containing 'orders' and 'customers' (accessed together 11 times)",
        "Consider merging groups containing 'customers' and 'orders' (accessed together 11 times)"])json"));
    } else {
      EXPECT_TRUE(result["strong_relationships"].empty());
      EXPECT_TRUE(result["recommendation"].empty());
    }
  }
  Json same_group = Json::array();
  for (int i = 0; i < 12; ++i) same_group.push_back(Json{{"tables", Json::array({"products", "stock"})}});
  // Pairs already in one group bring no recommendation, even at 12 uses.
  EXPECT_TRUE(analyzer.analyze_access_patterns(same_group, groups)["recommendation"].empty());
}

}  // namespace
}  // namespace orvane::zelkora
