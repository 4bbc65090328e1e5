/*
 * Exercises ZelkoraDecomposer stage by stage and then whole. The stages cover finding directory
 * components for keywords and tables, proposing services by domain, data, team or hybrid pattern,
 * and merging small, related or coupled services. They also cover splitting large services and
 * ordering migration phases. decompose runs these stages on an analysis JSON and stamps the plan
 * with an injected clock. Most tests are tables of rows checked under SCOPED_TRACE.
 * merged_pair_by_pair is a plain model that reduce_coupling must match on a long chain and on
 * seeded random inputs. A last seeded test checks properties over generated plans.
 */
#include "zelkora/engine/decomposer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/error.h"

namespace orvane::zelkora {
namespace {

using Boundaries = ZelkoraDecomposer::Boundaries;
using Texts = std::vector<std::string>;

class FixedClock : public Clock {
 public:
  // A fixed instant, so the plan's created_at can be compared exactly.
  TimePoint now() const override { return parse_iso("2024-05-06T07:08:09.010203"); }
};

// Defaults give no size, confidence 0.5 and empty lists; ConfidenceLevel wraps the number.
ServiceBoundary svc(std::string name, long long loc = 0, double confidence = 0.5, Texts deps = {},
                    Texts components = {}, Texts tables = {}) {
  ServiceBoundary s;
  s.name = std::move(name);
  s.estimated_loc = loc;
  s.confidence = ConfidenceLevel(confidence);
  s.dependencies = std::move(deps);
  s.components = std::move(components);
  s.database_tables = std::move(tables);
  return s;
}

Texts names(const Boundaries& list) {
  Texts out;
  for (const auto& s : list) out.push_back(s.name);
  return out;
}

// A source structure as the static analyzer writes it: directories with files and subdirs.
Json structure(const char* directories) {
  // file_count sits beside directories, so a key search for "file" reaches it too, while root's
  // value "app" is never searched.
  return Json::parse(std::string(R"({"root": "app", "directories": )") + directories +
                     R"(, "file_count": 3})");
}

// Invoices is capitalized to show that matching ignores case.
const char* kTree = R"({"billing": {"files": [], "subdirs": {"Invoices": {"files": [], "subdirs": {}}}},
                        "user_account": {"files": [], "subdirs": {}}})";

TEST(Decomposer, ComponentMatchingWalksEveryKeyDepthFirst) {
  ZelkoraDecomposer d;
  Json tree = structure(kTree);
  struct Row {
    const char* keyword;
    Texts paths;
  };
  // Matching is a case-insensitive substring test on keys. A matched key is still descended into,
  // so "subdirs" yields every subdirs key at each depth. Paths join the keys with "/".
  const std::vector<Row> rows{
      {"bill", {"directories/billing"}},
      {"BILL", {"directories/billing"}},
      {"invoice", {"directories/billing/subdirs/Invoices"}},
      {"subdirs",
       {"directories/billing/subdirs", "directories/billing/subdirs/Invoices/subdirs",
        "directories/user_account/subdirs"}},
      {"file",
       {"directories/billing/files", "directories/billing/subdirs/Invoices/files",
        "directories/user_account/files", "file_count"}},
      {"app", {}},  // values are not looked into
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keyword);
    EXPECT_EQ(d.find_matching_components(tree, row.keyword), row.paths);
  }
  Json source = {{"structure", tree}};
  // Each table reaches a directory whose key holds part of its name. Every path appears once, in
  // first-found order, so "bill" adds nothing after "tax_bill".
  EXPECT_EQ(
      d.find_components_for_tables(source, {"user_accounts", "tax_bill", "Invoice_Lines", "bill"}),
      (Texts{"directories/user_account", "directories/billing", "directories/billing/subdirs/Invoices"}));
}

TEST(Decomposer, DomainPatternMatchesComponentsTablesAndEndpoints) {
  ZelkoraDecomposer d;
  Json analysis = {
      {"source",
       {{"structure",
         structure(
             R"({"user_account": {"files": [], "subdirs": {}}, "orders": {"files": [], "subdirs": {}}})")},
        {"api_endpoints",
         Json::parse(R"([{"path": "/api/Users", "method": "GET"}, {"path": "/checkout"}])")}}},
      {"database", {{"tables", {"users", "order_items", "misc"}}}}};
  Boundaries out = d.domain_driven_decomposition(analysis, {});
  // Services appear in keyword-group order; ProductService is kept although it found only a table
  // and no directory.
  ASSERT_EQ(names(out), (Texts{"UserService", "OrderService", "ProductService"}));
  // user_account is matched by both "user" and "account": stored once, counted twice.
  EXPECT_EQ(out[0].components, Texts{"directories/user_account"});
  // Each keyword match adds 500 lines, so the two matches give 1000.
  EXPECT_EQ(out[0].estimated_loc, 1000);
  EXPECT_EQ(out[0].database_tables, Texts{"users"});
  // "/api/Users" lands with user, so endpoint matching also ignores case.
  EXPECT_EQ(out[0].api_endpoints, Texts{"/api/Users"});
  EXPECT_EQ(out[0].reasoning, "Identified based on domain pattern matching for user");
  EXPECT_EQ(out[0].confidence.value(), 0.6);
  // "/checkout" has no method and is still accepted; only a missing path throws, as below.
  EXPECT_EQ(out[1].api_endpoints, Texts{"/checkout"});
  EXPECT_EQ(out[2].database_tables, Texts{"order_items"});  // "item" is a product keyword
  // With no components, ProductService has no lines.
  EXPECT_EQ(out[2].estimated_loc, 0);

  Boundaries start{svc("Mine", 10)};
  // A non-empty starting set comes back unchanged.
  EXPECT_EQ(d.domain_driven_decomposition(analysis, start), start);

  Json no_path = {{"source", {{"api_endpoints", Json::parse(R"([{"method": "GET"}])")}}}};
  // An endpoint without "path" raises InvalidValueError.
  EXPECT_THROW(d.domain_driven_decomposition(no_path, {}), InvalidValueError);
}

TEST(Decomposer, DataPatternBuildsOneServicePerTableGroup) {
  ZelkoraDecomposer d;
  Json analysis = {{"source", {{"structure", structure(R"({"users": {}, "orders": {}})")}}},
                   {"database",
                    {{"tables", {"users", "user_roles", "orders"}},
                     {"suggested_boundaries", Json::parse(R"([["users", "user_roles"], ["orders"]])")}}}};
  Boundaries start{svc("Dropped")};
  // When groups exist, the starting set is dropped rather than kept.
  Boundaries out = d.data_driven_decomposition(analysis, start);
  // Services are numbered by group, starting from 1.
  ASSERT_EQ(names(out), (Texts{"DataService1", "DataService2"}));
  EXPECT_EQ(out[0].components, Texts{"directories/users"});
  EXPECT_EQ(out[0].database_tables, (Texts{"users", "user_roles"}));
  // The group reaches only the users directory, stored once, so it counts 500 lines.
  EXPECT_EQ(out[0].estimated_loc, 500);
  EXPECT_EQ(out[0].confidence.value(), 0.7);
  EXPECT_EQ(out[0].reasoning, "Grouped by database relationships and foreign keys");

  // Missing tables, missing groups or an empty group list all hand back the starting set.
  for (const char* database : {R"({})", R"({"tables": ["users"]})", R"({"suggested_boundaries": []})"}) {
    SCOPED_TRACE(database);
    Json a = {{"database", Json::parse(database)}};
    EXPECT_EQ(d.data_driven_decomposition(a, start), start);
  }
}

TEST(Decomposer, TeamPatternAddsMissingTeamsOnly) {
  ZelkoraDecomposer d;
  Json analysis = {{"source", {{"structure", structure(R"({"web_ui": {}, "api": {}})")}}}};
  // BackendService already exists, so only FrontendService is added and the size 42 is kept.
  Boundaries out = d.team_oriented_decomposition(analysis, {svc("BackendService", 42)});
  ASSERT_EQ(names(out), (Texts{"BackendService", "FrontendService"}));
  EXPECT_EQ(out[0].estimated_loc, 42);
  const ServiceBoundary& front = out[1];
  EXPECT_EQ(front.type, ServiceType::SUPPORTING);
  EXPECT_EQ(front.components, Texts{"directories/web_ui"});
  EXPECT_EQ(front.estimated_loc, 1000);  // "ui" and "web" both match
  EXPECT_EQ(front.team_ownership, "frontend");
  EXPECT_EQ(front.reasoning, "Aligned with typical frontend team responsibilities");
}

TEST(Decomposer, MergingListsJoinsOnSharedComponentsOrTables) {
  ZelkoraDecomposer d;
  // A repeats x, C shares y with A, D has table t and E shares t with D.
  Boundaries first{svc("A", 1000, 0.6, {}, {"x", "y", "x"}), svc("B", 10, 0.5, {}, {"z"})};
  ServiceBoundary c = svc("C", 3000, 0.8, {"Q"}, {"y", "w"});
  c.api_endpoints = {"/e"};
  Boundaries second{c, svc("D", 5, 0.5, {}, {}, {"t"}), svc("E", 50, 0.9, {}, {"q"}, {"t"})};
  Boundaries out = d.merge_boundaries(first, second);
  // C joins A over y, D overlaps nothing in the first list and is appended, and B stays untouched.
  ASSERT_EQ(names(out), (Texts{"A", "B", "D"}));
  // The union drops A's repeated x and adds C's w after A's own entries.
  EXPECT_EQ(out[0].components, (Texts{"x", "y", "w"}));
  EXPECT_EQ(out[0].api_endpoints, Texts{"/e"});
  // Size takes the larger value, 3000, and confidence the mean, (0.6 + 0.8) / 2 = 0.7.
  EXPECT_EQ(out[0].estimated_loc, 3000);
  EXPECT_DOUBLE_EQ(out[0].confidence.value(), 0.7);
  EXPECT_TRUE(out[0].dependencies.empty());  // the receiving service keeps its own
  EXPECT_EQ(out[2].components, Texts{"q"});  // E joined D, appended earlier from the same list
  EXPECT_EQ(out[2].estimated_loc, 50);

  // Hybrid: the data service joins the domain service over the shared table; the team service is added.
  Json analysis = {
      {"source", {{"structure", structure(R"({"users": {}, "web": {}})")}}},
      {"database", {{"tables", {"users"}}, {"suggested_boundaries", Json::parse(R"([["users"]])")}}}};
  Boundaries hybrid = d.hybrid_decomposition(analysis, {});
  ASSERT_EQ(names(hybrid), (Texts{"UserService", "FrontendService"}));
  // The domain UserService (0.6) and DataService1 (0.7) both hold table users, so they merge at
  // the mean 0.65; FrontendService comes from the web directory.
  EXPECT_DOUBLE_EQ(hybrid[0].confidence.value(), 0.65);
}

TEST(Decomposer, SmallServicesMoveBehindOrJoinWhatTheyDependOn) {
  ZelkoraDecomposer d;
  // Without dependencies, small services are moved behind the large ones in their own order: A
  // (500) and C (100) follow B and D.
  EXPECT_EQ(
      names(d.merge_small_services({svc("A", 500), svc("B", 2000), svc("C", 100), svc("D", 1500)}, 1000)),
      (Texts{"B", "D", "A", "C"}));

  // S depends on L2 first and then L1, and it shares component l1 with L1.
  Boundaries out = d.merge_small_services(
      {svc("L1", 2000, 0.9, {}, {"l1"}), svc("L2", 3000), svc("S", 100, 0.1, {"L2", "L1"}, {"s", "l1"})},
      1000);
  ASSERT_EQ(names(out), (Texts{"L1", "L2"}));
  // S joins L1, not its first-listed dependency, giving 2000 + 100 = 2100 lines. Its components
  // are appended with duplicates kept, and L1 keeps its 0.9.
  EXPECT_EQ(out[0].estimated_loc, 2100);
  EXPECT_EQ(out[0].components, (Texts{"l1", "s", "l1"}));
  EXPECT_EQ(out[0].confidence.value(), 0.9);

  // A small service may join one appended earlier in the same step.
  EXPECT_EQ(names(d.merge_small_services({svc("S1", 10), svc("S2", 10, 0.5, {"S1"})}, 1000)), Texts{"S1"});
}

TEST(Decomposer, SplittingTowardsATarget) {
  ZelkoraDecomposer d;
  struct Row {
    int target;
    Boundaries input;
    Texts names;
    std::vector<long long> locs;
  };
  const std::vector<Row> rows{
      {4,
       {svc("A", 6000), svc("B", 1500)},
       {"B", "A_Support", "A_Core_Core", "A_Core_Support"},
       {1500, 3000, 1500, 1500}},
      {3, {svc("A", 6000), svc("B", 1500)}, {"B", "A_Core", "A_Support"}, {1500, 3000, 3000}},
      {3, {svc("A", 1999)}, {"A"}, {1999}},
      {2, {svc("A", 2001)}, {"A_Core", "A_Support"}, {1000, 1000}},
      {2, {}, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    Boundaries out = d.split_large_services(row.input, row.target);
    EXPECT_EQ(names(out), row.names);
    std::vector<long long> locs;
    for (const auto& s : out) locs.push_back(s.estimated_loc);
    EXPECT_EQ(locs, row.locs);
  }

  ServiceBoundary big = svc("Api", 4001, 0.5, {"Other"}, {"a", "b", "c"}, {"t1", "t2"});
  big.type = ServiceType::GATEWAY;
  big.team_ownership = "team";
  // Core takes the first half of each list by integer division (1 of 3 components, 1 of 2 tables),
  // and support takes the rest.
  auto [core, support] = d.split_service(big);
  EXPECT_EQ(core.type, ServiceType::GATEWAY);
  EXPECT_EQ(support.type, ServiceType::SUPPORTING);
  EXPECT_EQ(core.components, Texts{"a"});
  EXPECT_EQ(support.components, (Texts{"b", "c"}));
  EXPECT_EQ(core.database_tables, Texts{"t1"});
  EXPECT_EQ(support.database_tables, Texts{"t2"});
  // 4001 / 2 = 2000 lines.
  EXPECT_EQ(core.estimated_loc, 2000);
  // Support confidence drops by 0.1, from 0.5 to 0.4.
  EXPECT_DOUBLE_EQ(support.confidence.value(), 0.4);
  EXPECT_EQ(support.reasoning, "Split from Api for optimization");
  // Core inherits neither the dependencies nor the team ownership.
  EXPECT_TRUE(core.dependencies.empty());
  EXPECT_FALSE(core.team_ownership.has_value());
}

TEST(Decomposer, CouplingMergesPairsAboveTheLimit) {
  ZelkoraDecomposer d;
  struct Row {
    const char* what;
    Boundaries input;
    Texts names;
  };
  const std::vector<Row> rows{
      {"dependency", {svc("A", 0, 0.5, {"B"}), svc("B")}, {"A_B"}},
      {"one shared table", {svc("A", 0, 0.5, {}, {}, {"t"}), svc("B", 0, 0.5, {}, {}, {"t"})}, {"A", "B"}},
      {"two shared components",
       {svc("A", 0, 0.5, {}, {"x", "y"}), svc("B", 0, 0.5, {}, {"y", "x"})},
       {"A_B"}},
      {"merged pairs go last", {svc("A", 0, 0.5, {"C"}), svc("B"), svc("C")}, {"B", "A_C"}},
      // A second partner joins the service that absorbed the first.
      {"two partners",
       {svc("A", 0, 0.5, {"B", "C"}, {"a"}), svc("B", 0, 0.5, {}, {"b"}), svc("C", 0, 0.5, {}, {"c"}),
        svc("D")},
       {"D", "A_B_C"}},
      {"absorbed partner", {svc("X", 0, 0.5, {"Z"}), svc("Y", 0, 0.5, {"Z"}), svc("Z")}, {"Y_X_Z"}},
      {"already together", {svc("A", 0, 0.5, {"B", "C"}), svc("B", 0, 0.5, {"C"}), svc("C")}, {"A_B_C"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Boundaries out = d.reduce_coupling(row.input, 0.3);
    EXPECT_EQ(names(out), row.names);
    // Merging never drops or duplicates a component, so the counts must add up.
    std::size_t components = 0, expected = 0;
    for (const auto& s : out) components += s.components.size();
    for (const auto& s : row.input) expected += s.components.size();
    EXPECT_EQ(components, expected);
  }

  // A and B depend on each other and share all three components.
  auto matrix = d.calculate_coupling_matrix({svc("A", 0, 0.5, {"B"}, {"a", "b", "c"}),
                                             svc("B", 0, 0.5, {"A"}, {"a", "b", "c"}),
                                             svc("C", 0, 0.5, {}, {}, {"t"})});
  // The pair scores 1.0 in both orders.
  EXPECT_EQ((matrix[{"A", "B"}]), 1.0);
  EXPECT_EQ((matrix[{"B", "A"}]), 1.0);
  // A pair with nothing in common has an explicit 0.0 entry; a service has no entry with itself.
  EXPECT_EQ((matrix[{"A", "C"}]), 0.0);
  EXPECT_FALSE(matrix.count({"A", "A"}));
}

// The plain form of one coupling pass: every qualifying pair merged through merge_two_services,
// the result appended, both partners dropped.
Boundaries merged_pair_by_pair(const ZelkoraDecomposer& d, const Boundaries& input, double limit) {
  auto matrix = d.calculate_coupling_matrix(input);
  // pool grows as merged services are appended, and alive marks which entries still count.
  Boundaries pool = input;
  std::vector<bool> alive(pool.size(), true);
  // holder maps each input index to the pool entry that now contains it, so a later pair with an
  // absorbed partner reaches the merged service.
  std::vector<std::size_t> holder(input.size());
  for (std::size_t i = 0; i < holder.size(); ++i) holder[i] = i;
  for (std::size_t i = 0; i < input.size(); ++i) {
    for (std::size_t j = i + 1; j < input.size(); ++j) {
      // Lookup is by name, so duplicate names share one entry, and a missing pair counts as 0.0.
      auto it = matrix.find({input[i].name, input[j].name});
      // Only coupling strictly above the limit merges a pair.
      if ((it == matrix.end() ? 0.0 : it->second) <= limit) continue;
      std::size_t a = holder[i], b = holder[j];
      // Both partners already sit in one service.
      if (a == b) continue;
      pool.push_back(d.merge_two_services(pool[a], pool[b]));
      alive.push_back(true);
      alive[a] = alive[b] = false;
      // Every input held by either partner is redirected, not just i and j.
      for (auto& h : holder)
        if (h == a || h == b) h = pool.size() - 1;
    }
  }
  // Survivors come out in pool order: untouched inputs first, then merged services in the order
  // they were made.
  Boundaries out;
  for (std::size_t k = 0; k < pool.size(); ++k)
    if (alive[k]) out.push_back(pool[k]);
  return out;
}

TEST(Decomposer, CouplingPassEqualsMergingPairByPair) {
  ZelkoraDecomposer d;
  // A long chain, each service calling the next, with repeated list entries and an owner.
  Boundaries chain;
  // Each service depends on the next one and on an outside name, and shares "shared" and "common"
  // with all others. Confidences run from 0.0 to 0.9.
  for (int i = 0; i < 60; ++i) {
    std::string n = std::to_string(i);
    ServiceBoundary s = svc("S" + n, 1000 + i, (i % 10) / 10.0, {"S" + std::to_string(i + 1), "Ext"},
                            {"c" + n, "shared"}, {"t" + n, "t" + n, "common"});
    s.api_endpoints = {"/e" + std::to_string(i % 7)};
    s.team_ownership = "team";
    chain.push_back(std::move(s));
  }
  EXPECT_EQ(d.reduce_coupling(chain, 0.3), merged_pair_by_pair(d, chain, 0.3));
  // The chain collapses into one service.
  ASSERT_EQ(d.reduce_coupling(chain, 0.3).size(), 1u);
  // S0 and S1 merge first, so the final name begins with S0_S1.
  EXPECT_EQ(d.reduce_coupling(chain, 0.3)[0].reasoning.substr(0, 17), "Merged from S0_S1");

  // A fixed seed keeps the rounds reproducible.
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Boundaries input;
    int count = 2 + pick(12);
    for (int i = 0; i < count; ++i) {
      Texts deps, components, tables;
      for (int k = pick(3); k > 0; --k) deps.push_back("S" + std::to_string(pick(count)));
      for (int k = pick(3); k > 0; --k) components.push_back("c" + std::to_string(pick(6)));
      for (int k = pick(3); k > 0; --k) tables.push_back("t" + std::to_string(pick(5)));
      // About one name in four reuses another index, so duplicate names occur.
      input.push_back(svc("S" + std::to_string(pick(4) == 0 ? pick(count) : i), pick(5000), pick(11) / 10.0,
                          deps, components, tables));
    }
    // At -1.0 every pair, even one at 0.0, exceeds the limit, so everything merges.
    for (double limit : {0.3, 0.05, -1.0})
      EXPECT_EQ(d.reduce_coupling(input, limit), merged_pair_by_pair(d, input, limit));
  }
}

TEST(Decomposer, RelationScoreAndMergingRelatedServices) {
  ZelkoraDecomposer d;
  struct Row {
    ServiceBoundary a, b;
    double score;
  };
  // A piece of the first name, split on underscores, found in the second scores 0.3; a dependency
  // in either direction scores 0.4.
  const std::vector<Row> rows{
      {svc("Order"), svc("OrderItems"), 0.3},
      {svc("OrderItems"), svc("Order"), 0.0},  // only the earlier service's pieces are looked for
      {svc("User_Service"), svc("AccountService"), 0.3},
      {svc("Bad__Name"), svc("Anything"), 0.3},  // the empty piece occurs everywhere
      {svc("_Lead"), svc("Other"), 0.3},
      {svc("A", 0, 0.5, {"B"}), svc("B"), 0.4},
      {svc("A"), svc("B", 0, 0.5, {"A"}), 0.4},
      {svc("A", 0, 0.5, {}, {"Users", "x", "x"}), svc("B", 0, 0.5, {}, {"users", "X"}), 0.2},
      {svc("Shop", 0, 0.5, {"ShopItems"}, {"a", "b", "c", "d"}),
       svc("ShopItems", 0, 0.5, {}, {"a", "b", "c", "d"}), 1.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.a.name + " / " + row.b.name);
    EXPECT_DOUBLE_EQ(d.calculate_relation_score(row.a, row.b), row.score);
  }

  // Users and Billing score 0.4 through the dependency, the only pair above zero. They merge, and
  // the result is appended after Orders to reach 2.
  EXPECT_EQ(
      names(d.merge_related_services({svc("Orders"), svc("Users", 0, 0.5, {"Billing"}), svc("Billing")}, 2)),
      (Texts{"Orders", "Users_Billing"}));
  // Alpha occurs in both other names, scoring 0.3 with each, while AlphaOne and AlphaTwo score 0.
  EXPECT_EQ(names(d.merge_related_services({svc("Alpha"), svc("AlphaOne"), svc("AlphaTwo")}, 2)),
            (Texts{"AlphaTwo", "Alpha_AlphaOne"}));  // the first pair wins a tie
  // X and Y score 0.0, so nothing merges even with target 1.
  EXPECT_EQ(names(d.merge_related_services({svc("X"), svc("Y")}, 1)), (Texts{"X", "Y"}));
}

TEST(Decomposer, MergingTwoServices) {
  ZelkoraDecomposer d;
  ServiceBoundary a = svc("A", 100, 0.4, {"B", "Z"}, {"a", "b"}, {"t", "u"});
  a.type = ServiceType::GATEWAY;
  a.api_endpoints = {"/e"};
  a.team_ownership = "x";
  ServiceBoundary b = svc("B", 50, 0.8, {"A", "Z"}, {"b", "c"}, {"u"});
  b.api_endpoints = {"/e", "/f"};
  ServiceBoundary m = d.merge_two_services(a, b);
  EXPECT_EQ(m.name, "A_B");
  // The name order and the type follow the first service.
  EXPECT_EQ(m.type, ServiceType::GATEWAY);
  // Components are concatenated, so the shared b appears twice. Tables and endpoints are unions in
  // first-seen order.
  EXPECT_EQ(m.components, (Texts{"a", "b", "b", "c"}));
  EXPECT_EQ(m.database_tables, (Texts{"t", "u"}));
  EXPECT_EQ(m.api_endpoints, (Texts{"/e", "/f"}));
  // Dependencies form a union too, so the merged parts' own names A and B remain.
  EXPECT_EQ(m.dependencies, (Texts{"B", "Z", "A"}));
  // Sizes add, 100 + 50, and confidence is the mean, (0.4 + 0.8) / 2.
  EXPECT_EQ(m.estimated_loc, 150);
  EXPECT_DOUBLE_EQ(m.confidence.value(), 0.6);
  EXPECT_EQ(m.reasoning, "Merged from A and B");
  EXPECT_FALSE(m.team_ownership.has_value());
}

TEST(Decomposer, MigrationPhases) {
  ZelkoraDecomposer d;
  const std::string initial3 =
      "Initial extraction of 3 service(s) with clear boundaries and minimal dependencies. This phase "
      "establishes the "
      "pattern for subsequent extractions.";
  const std::string lower1 =
      "Extract 1 service(s) with lower confidence boundaries. Additional validation and testing recommended.";
  const std::string core1 =
      "Extract 1 core service(s). Ensure backward compatibility and implement service communication "
      "patterns.";

  auto phases =
      d.generate_migration_phases({svc("A", 0, 0.9), svc("B", 0, 0.5), svc("C", 0, 0.7), svc("D", 0, 0.8)});
  ASSERT_EQ(phases.size(), 2u);
  // Phase 1 takes A, D and C in falling confidence; B, lowest at 0.5, waits for phase 2.
  EXPECT_EQ(phases[0], (MigrationPhase{1, "Phase 1: Extract A, D, C", {"A", "D", "C"}, 2, "low", initial3}));
  EXPECT_EQ(phases[1], (MigrationPhase{2, "Phase 2: Extract B", {"B"}, 2, "medium", lower1}));
  phases =
      d.generate_migration_phases({svc("A", 0, 0.9), svc("B", 0, 0.65), svc("C", 0, 0.7), svc("D", 0, 0.8)});
  // At 0.65 instead of 0.5, B's phase gets the core-service description.
  EXPECT_EQ(phases[1].description, core1);

  struct Row {
    const char* what;
    Boundaries input;
    std::vector<Texts> services;
    std::vector<long long> weeks;
    std::vector<std::string> risks;
  };
  const std::vector<Row> rows{
      {"ties: fewer dependencies, then larger size, then list order",
       {svc("P", 10, 0.5, {"X"}), svc("Q", 10), svc("R", 20), svc("S", 10)},
       {{"R", "Q", "S"}, {"P"}},
       {2, 2},
       {"low", "medium"}},
      {"dependencies first; a later service may use one taken earlier in the walk",
       {svc("B", 0, 0.9, {"A"}), svc("A", 0, 0.5), svc("C", 0, 0.4, {"A"})},
       {{"A", "C"}, {"B"}},
       {2, 2},
       {"low", "medium"}},
      {"self dependency is forced",
       {svc("S", 20000, 0.9, {"S"}), svc("T", 0, 0.5)},
       {{"T"}, {"S"}},
       {2, 4},
       {"low", "high"}},
      {"mutual dependency forces the first",
       {svc("A", 0, 0.9, {"B"}), svc("B", 0, 0.8, {"A"})},
       {{"A"}, {"B"}},
       {3, 2},
       {"high", "medium"}},
      {"three of 4999 lines",
       {svc("A", 4999), svc("B", 4999), svc("C", 4999)},
       {{"A", "B", "C"}},
       {2},
       {"low"}},
      {"12000 lines normal", {svc("A", 12000)}, {{"A"}}, {2}, {"low"}},
      {"12000 lines forced", {svc("A", 12000, 0.5, {"A"})}, {{"A"}}, {3}, {"high"}},
      {"outside names qualify", {svc("A", 25000, 0.5, {"Stripe"})}, {{"A"}}, {5}, {"low"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto got = d.generate_migration_phases(row.input);
    std::vector<Texts> services;
    std::vector<long long> weeks;
    std::vector<std::string> risks;
    for (const auto& p : got) {
      services.push_back(p.services);
      weeks.push_back(p.duration_weeks);
      risks.push_back(p.risk_level);
    }
    EXPECT_EQ(services, row.services);
    EXPECT_EQ(weeks, row.weeks);
    EXPECT_EQ(risks, row.risks);
  }

  auto forced = d.generate_migration_phases({svc("S", 0, 0.5, {"S"})});
  EXPECT_EQ(forced[0].name, "Phase 1: Force extract S");
  EXPECT_EQ(forced[0].description, "Force extraction of S (circular dependencies detected)");
  // The record's keys come out in the same order as the phase's fields.
  Json record = forced[0].to_dict();
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Texts{"phase_number", "name", "services", "duration_weeks", "risk_level", "description"}));
}

TEST(Decomposer, DecomposeBuildsTheWholePlan) {
  FixedClock clock;
  ZelkoraDecomposer d(clock);
  Json empty = Json::parse(R"({"suggested_boundaries": [], "source": {"structure": {}, "api_endpoints": []},
      "database": {}})");
  MosaicPlan none = d.decompose(empty);
  EXPECT_TRUE(none.zelkorae.empty());
  EXPECT_TRUE(none.migration_phases.empty());
  EXPECT_EQ(none.pattern, "domain");
  // The defaults are recorded: minimum 1000 lines, coupling 0.3 and no target.
  EXPECT_EQ(none.metadata,
            Json::parse(R"({"min_service_size": 1000, "max_coupling": 0.3, "target_services": null})"));
  EXPECT_EQ(none.created_at, clock.now());

  Json analysis = Json::parse(R"({"suggested_boundaries": [
      {"name": "UserService", "estimated_loc": 6000, "confidence": 0.8, "components": ["users", "auth"]},
      {"name": "OrderService", "estimated_loc": 3000, "components": ["orders"], "dependencies": ["Stripe"]},
      {"name": "Mailer", "estimated_loc": 200, "components": ["mail"], "dependencies": ["UserService"]}],
      "source": {"structure": {"directories": {"web": {}}}}})");
  MosaicPlan plan = d.decompose(analysis, "domain", 3, 1000, 0.3);
  // Mailer (200 lines) joins UserService, which grows to 6200. With only two services against
  // target 3, the largest splits and its halves go last.
  EXPECT_EQ(names(plan.zelkorae), (Texts{"OrderService", "UserService_Core", "UserService_Support"}));
  // Core takes 1 of 3 components; support takes auth and mail with 6200 / 2 = 3100 lines.
  EXPECT_EQ(plan.zelkorae[1].components, Texts{"users"});
  EXPECT_EQ(plan.zelkorae[2].components, (Texts{"auth", "mail"}));  // Mailer joined UserService first
  EXPECT_EQ(plan.zelkorae[2].estimated_loc, 3100);
  EXPECT_EQ(plan.metadata["target_services"], 3);
  ASSERT_EQ(plan.migration_phases.size(), 1u);
  // One phase holds all three services, the split halves first.
  EXPECT_EQ(plan.migration_phases[0]["services"],
            Json({"UserService_Core", "UserService_Support", "OrderService"}));
  // Leaving out the minimum and coupling gives the same plan as passing 1000 and 0.3.
  EXPECT_EQ(d.decompose(analysis, "domain", 3).to_dict(), plan.to_dict());

  // Target 0 means none; an unknown pattern keeps the starting set.
  MosaicPlan untargeted = d.decompose(analysis, "other", 0);
  // Mailer still joins UserService, but without a target nothing splits.
  EXPECT_EQ(names(untargeted.zelkorae), (Texts{"UserService", "OrderService"}));
  EXPECT_EQ(untargeted.metadata["target_services"], 0);

  Json bad = Json::parse(R"({"suggested_boundaries": [{"name": "Broken", "confidence": 2}]})");
  try {
    d.decompose(bad);
    FAIL();
  } catch (const InvalidValueError& e) {
    // The error names the service before the confidence rule.
    EXPECT_EQ(std::string(e.what()), "Service 'Broken': Confidence must be between 0.0 and 1.0");
  }
}

// Generated plans: whatever the parameters, every input component ends in exactly one output
// service, confidences stay in range and the phases place every output service once.
TEST(Decomposer, PropertiesHoldOverGeneratedPlans) {
  FixedClock clock;
  ZelkoraDecomposer d(clock);
  std::mt19937 rng(20240506);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const Texts patterns{"domain", "data", "team", "hybrid"};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    int count = 1 + pick(8);
    Json services = Json::array();
    std::map<std::string, int> expected;
    for (int i = 0; i < count; ++i) {
      Json deps = Json::array();
      for (int k = pick(4); k > 0; --k)
        deps.push_back(pick(5) == 0 ? "External" : "S" + std::to_string(pick(count)));
      Json components = Json::array();
      for (int k = pick(4); k > 0; --k) {
        // Component names are unique by construction, so each expected count is 1.
        std::string c = "c" + std::to_string(i) + "_" + std::to_string(k);
        components.push_back(c);
        ++expected[c];
      }
      Json tables = Json::array();
      for (int k = pick(3); k > 0; --k) tables.push_back("t" + std::to_string(pick(4)));
      // A third of the names reuse another index.
      services.push_back({{"name", "S" + std::to_string(pick(3) == 0 ? pick(count) : i)},
                          {"estimated_loc", pick(9000)},
                          {"confidence", pick(101) / 100.0},
                          {"dependencies", deps},
                          {"components", components},
                          {"database_tables", tables}});
    }
    Json analysis = {{"suggested_boundaries", services}};
    std::optional<int> target;
    // The target is absent in a third of rounds and otherwise 0 to 9; the minimum size runs 0 to
    // 2999 and the coupling 0.0 to 0.5.
    if (pick(3) != 0) target = pick(10);
    MosaicPlan plan = d.decompose(analysis, patterns[static_cast<std::size_t>(pick(4))], target, pick(3000),
                                  pick(6) / 10.0);

    std::map<std::string, int> seen;
    for (const auto& s : plan.zelkorae) {
      for (const auto& c : s.components) ++seen[c];
      EXPECT_GE(s.confidence.value(), 0.0);
      EXPECT_LE(s.confidence.value(), 1.0);
    }
    EXPECT_EQ(seen, expected);

    // Multisets are used, so a service placed twice or a repeated name would show.
    std::multiset<std::string> placed, planned;
    for (const auto& phase : plan.migration_phases)
      for (const auto& n : phase["services"]) placed.insert(n.get<std::string>());
    for (const auto& s : plan.zelkorae) planned.insert(s.name);
    EXPECT_EQ(placed, planned);

    // Rerunning with the plan's recorded pattern and parameters must give the same plan, so the
    // metadata records exactly what was used.
    EXPECT_EQ(d.decompose(analysis, plan.pattern, target, plan.metadata["min_service_size"].get<long long>(),
                          plan.metadata["max_coupling"].get<double>())
                  .to_dict(),
              plan.to_dict());
  }
}

}  // namespace
}  // namespace orvane::zelkora
