/*
 * Table-driven tests for ZelkoraValidator: svc builds a ServiceBoundary with a single component
 * under src/, optional dependency names, tables and a line count, and plan_of wraps such services
 * into a MosaicPlan. validate_mosaic runs the named checks, or all of them when no list is given,
 * and each case pins the exact error, warning, info and passed-check lists together with the
 * health score. Further tests cover a component claimed twice and empty services, chain search in
 * densely cyclic plans, which metrics each check adds, the order of recommendations, and the
 * migration-phase check.
 */
#include "zelkora/engine/validator.h"

#include <gtest/gtest.h>

namespace orvane::zelkora {
namespace {

using Texts = std::vector<std::string>;

// svc("A") gets components {"src/A"}; the default 1000 lines sits between the 500 and 10000 limits
// the size cases show, so size findings appear only when a case sets loc.
ServiceBoundary svc(std::string name, Texts deps = {}, Texts tables = {}, long long loc = 1000) {
  ServiceBoundary s;
  s.name = std::move(name);
  s.components = {"src/" + s.name};
  s.dependencies = std::move(deps);
  s.database_tables = std::move(tables);
  s.estimated_loc = loc;
  return s;
}

// Only zelkorae carries services; pattern is fixed to "domain" because no test varies it.
MosaicPlan plan_of(std::vector<ServiceBoundary> services) {
  MosaicPlan plan;
  plan.zelkorae = std::move(services);
  plan.pattern = "domain";
  return plan;
}

// checks as nullopt runs every check, while an empty list runs none, as the "no checks" case
// shows.
struct Case {
  const char* what;
  std::vector<ServiceBoundary> services;
  std::optional<Texts> checks;
  Texts errors, warnings, info, passed;
  int health;
};

TEST(Validator, FindingsAndHealthScore) {
  // Coupling in these cases is listed dependencies over n·(n−1): A↔B gives 2/2 = 1.00, and
  // A→{C,B}, B→A, C→A gives 4/6 = 0.67; names outside the plan count too, as Hub's 6/6 = 1.00
  // shows.
  const std::vector<Case> cases{
      {"empty plan, all checks",
       {},
       std::nullopt,
       {},
       {"No dedicated authentication/authorization service detected"},
       {"No services have dedicated database tables", "No API gateway service detected"},
       {"No circular dependencies", "No shared database tables", "Security validation completed",
        "Performance validation completed", "Service naming conventions followed"},
       100},
      {"mutual dependency",
       {svc("A", {"B"}), svc("B", {"A"})},
       Texts{"dependencies", "data"},
       {"Circular dependencies detected: A -> B -> A"},
       {"High overall coupling score: 1.00", "Potential distributed transactions detected between: A <-> B"},
       {"No services have dedicated database tables"},
       {"No shared database tables"},
       63},
      {"first cycle follows dependencies in listed order",
       {svc("A", {"C", "B"}), svc("B", {"A"}), svc("C", {"A"})},
       Texts{"dependencies"},
       {"Circular dependencies detected: A -> C -> A"},
       {"High overall coupling score: 0.67"},
       {},
       {},
       70},
      {"isolated services, many dependencies",
       {svc("Hub", {"A", "B", "C", "D", "E", "F"}), svc("Alone"), svc("A")},
       Texts{"dependencies"},
       {},
       {"Service 'Hub' has 6 dependencies (max recommended: 5)", "High overall coupling score: 1.00"},
       {"Service 'Alone' appears to be isolated (no dependencies)"},
       {"No circular dependencies"},
       83},
      {"chain of four",
       {svc("A", {"B"}), svc("B", {"C"}), svc("C", {"D"}), svc("D")},
       Texts{"performance"},
       {},
       {"Long synchronous dependency chain detected: A -> B -> C -> D"},
       {},
       {"Performance validation completed"},
       95},
      {"chain of three, names outside the plan count",
       {svc("A", {"B"}), svc("B", {"Stripe"})},
       Texts{"performance"},
       {},
       {},
       {},
       {"Performance validation completed"},
       100},
      {"chatty service and bottleneck",
       {svc("A", {"X", "Y", "Z", "W"}), svc("B", {"X"}), svc("C", {"X"}), svc("D", {"X"})},
       Texts{"performance"},
       {},
       {"Services with high inter-service communication: A",
        "Potential bottleneck services (many dependents): X"},
       {},
       {"Performance validation completed"},
       85},
      {"shared tables",
       {svc("A", {}, {"orders", "users"}), svc("B", {}, {"orders", "users"}), svc("C", {}, {"orders"}),
        svc("D", {}, {"logs", "logs"})},
       Texts{"data"},
       {"Table 'orders' is shared by 3 services: A, B, C"},
       {"Table 'users' is shared by: A, B", "Table 'logs' is shared by: D, D"},
       {},
       {},
       60},
      {"security",
       {svc("AuthService"), svc("PaymentService", {"A", "B", "C"}), svc("EdgeRouter"),
        svc("Billing", {"A", "B"})},
       Texts{"security"},
       {},
       {"Sensitive service 'PaymentService' has many dependencies, increasing attack surface"},
       {},
       {"Authentication service present", "Security validation completed"},
       100},
      {"sizes with a zero",
       {svc("A", {}, {}, 0), svc("B", {}, {}, 5000)},
       Texts{"size"},
       {},
       {"Large size variance between services (ratio: infx)"},
       {"Service 'A' is very small (0 LOC < 500)"},
       {},
       88},
      {"too large and variance with one decimal",
       {svc("A", {}, {}, 12000), svc("B", {}, {}, 499)},
       Texts{"size"},
       {},
       {"Service 'A' is too large (12000 LOC > 10000)",
        "Large size variance between services (ratio: 24.0x)"},
       {"Service 'B' is very small (499 LOC < 500)"},
       {},
       78},
      {"naming",
       {svc("UserService"), svc("userservice"), svc("DataService1"), svc("Order_Service"), svc("Billing")},
       Texts{"naming"},
       {"Duplicate service name: 'UserService'", "Duplicate service name: 'userservice'"},
       {},
       {"'UserService' uses generic naming", "'userservice' uses generic naming",
        "'userservice' doesn't follow PascalCase convention", "'DataService1' uses generic naming",
        "'DataService1' doesn't follow PascalCase convention", "'Order_Service' uses generic naming",
        "'Order_Service' doesn't follow PascalCase convention"},
       {},
       46},
      {"good names",
       {svc("Billing"), svc("Catalog")},
       Texts{"naming"},
       {},
       {},
       {},
       {"Service naming conventions followed"},
       100},
      {"a service calling itself is a cycle, not a distributed transaction",
       {svc("Loop", {"Loop"}, {"t"})},
       Texts{"dependencies", "data"},
       {"Circular dependencies detected: Loop -> Loop"},
       {},
       {},
       {"No shared database tables"},
       85},
      {"no checks", {svc("x", {"x"})}, Texts{}, {}, {}, {}, {}, 100},
      {"unknown check names are ignored", {svc("x")}, Texts{"speed"}, {}, {}, {}, {}, 100},
  };
  // One validator serves every case, so the exact expected lists also show that findings from one
  // case do not carry into the next.
  ZelkoraValidator validator;
  for (const auto& c : cases) {
    // SCOPED_TRACE prefixes any failure with the case description, since all cases share one loop.
    SCOPED_TRACE(c.what);
    ValidationResult r = validator.validate_mosaic(plan_of(c.services), c.checks);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(r.info, c.info);
    EXPECT_EQ(r.checks_passed, c.passed);
    EXPECT_EQ(r.health_score, c.health);
    // has_errors must agree with the error list being non-empty.
    EXPECT_EQ(r.has_errors(), !c.errors.empty());
  }
}

TEST(Validator, SharedComponentsAndEmptyServicesAreErrors) {
  // Orders and Billing both claim shop/common.py, Ghost has nothing, and Ledger keeps only a
  // table, which the expected errors show is enough not to be empty.
  ServiceBoundary orders = svc("Orders"), billing = svc("Billing"), ghost = svc("Ghost");
  orders.components = {"shop/orders", "shop/common.py"};
  billing.components = {"shop/billing", "shop/common.py"};
  ghost.components.clear();
  ServiceBoundary tables_only = svc("Ledger", {}, {"ledger_entry"});
  tables_only.components.clear();
  const ValidationResult r = ZelkoraValidator().validate_mosaic(
      plan_of({orders, billing, ghost, tables_only}), Texts{"data", "size"});
  // The shared-component error names services in plan order and counts them.
  EXPECT_EQ(r.errors, (Texts{"Component 'shop/common.py' is taken over by 2 services: Orders, Billing",
                             "Service 'Ghost' is empty: it takes over no component, table or endpoint"}));
}

TEST(Validator, DenselyCyclicPlansFinishAndSayTheChainWasNotFullyMeasured) {
  // Services cut from real code import each other in many cycles; every simple path is too many.
  std::vector<ServiceBoundary> services;
  // Each of the 24 services depends on the other 23, so simple paths far outnumber what any search
  // can list; only bounds on the chain and the not-fully-measured message are asserted.
  for (int i = 0; i < 24; ++i) {
    Texts deps;
    for (int j = 0; j < 24; ++j)
      if (j != i) deps.push_back("S" + std::to_string(j));
    services.push_back(svc("S" + std::to_string(i), deps));
  }
  const ValidationResult r = ZelkoraValidator().validate_mosaic(plan_of(services), Texts{"performance"});
  // max_dependency_chain is read as an unsigned count so it can be compared with the bounds and
  // put into the message.
  const auto chain = r.metrics["max_dependency_chain"].get<std::size_t>();
  EXPECT_GE(chain, 2u);
  EXPECT_LE(chain, 24u);
  EXPECT_NE(
      std::find(r.info.begin(), r.info.end(),
                "Longest dependency chain not fully measured: the dependency cycles allow too many paths; " +
                    std::to_string(chain) + " services is the longest chain found"),
      r.info.end());
}

TEST(Validator, MetricsAppearOnlyForTheChecksThatRan) {
  ZelkoraValidator validator;
  // On an empty plan with every check run, only coupling_score and max_dependency_chain appear;
  // the size metrics are absent.
  ValidationResult all = validator.validate_mosaic(plan_of({}));
  EXPECT_EQ(all.metrics, Json::parse(R"({"coupling_score": 0.0, "max_dependency_chain": 0})"));
  EXPECT_EQ(all.health_score, 100);

  MosaicPlan plan = plan_of({svc("A", {"B"}, {}, 1000), svc("B", {}, {}, 2000), svc("C", {}, {}, 4000)});
  ValidationResult sizes = validator.validate_mosaic(plan, Texts{"naming", "size"});
  // The average is (1000 + 2000 + 4000) / 3 = 2333.33…, compared as exact double text.
  EXPECT_EQ(sizes.metrics, Json::parse(R"({"avg_service_size": 2333.3333333333335, "min_service_size": 1000,
      "max_service_size": 4000})"));
  ValidationResult deps = validator.validate_mosaic(plan, Texts{"performance", "dependencies"});
  // One dependency over 3·2 ordered pairs gives 1/6, and the A→B chain has length 2.
  EXPECT_EQ(deps.metrics["coupling_score"].get<double>(), 1.0 / 6.0);
  EXPECT_EQ(deps.metrics["max_dependency_chain"], 2);

  Json map = validator.validate_mosaic(plan_of({svc("A", {"A"})})).to_json();
  std::vector<std::string> keys;
  // Keys are collected in iteration order, so the expected list shows that to_json keeps insertion
  // order rather than sorting.
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Texts{"has_errors", "has_warnings", "errors", "warnings", "info", "checks_passed",
                         "recommendations", "metrics", "health_score"}));
  EXPECT_EQ(map["errors"], Json({"Circular dependencies detected: A -> A"}));
  EXPECT_EQ(map["has_errors"], true);
}

TEST(Validator, LongestChainInADenselyConnectedPlan) {
  // Every service calls every other one: the chain search must still finish and pick the
  // chain that follows dependencies in their listed order.
  std::vector<ServiceBoundary> services;
  Texts all, chain;
  // Twelve services each depend on all eleven others, listed in numeric order.
  for (int i = 0; i < 12; ++i) all.push_back("S" + std::to_string(i));
  for (const auto& name : all) {
    Texts deps;
    for (const auto& other : all)
      if (other != name) deps.push_back(other);
    services.push_back(svc(name, deps));
  }
  ValidationResult r = ZelkoraValidator().validate_mosaic(plan_of(services), Texts{"performance"});
  // The longest chain visits all twelve; among many equally long chains the expected one follows
  // each service's dependencies in listed order, S0 → S1 → … → S11.
  EXPECT_EQ(r.metrics["max_dependency_chain"], 12);
  std::string expected = "Long synchronous dependency chain detected: S0";
  for (int i = 1; i < 12; ++i) expected += " -> S" + std::to_string(i);
  // back() is used because coupling warnings come before the chain warning.
  EXPECT_EQ(r.warnings.back(), expected);
}

TEST(Validator, RecommendationsFollowTheirFindings) {
  ZelkoraValidator validator;
  // Recommendations follow the order of the findings: cycle advice first, then
  // distributed-transaction advice for the same A↔B pair.
  ValidationResult r =
      validator.validate_mosaic(plan_of({svc("A", {"B"}), svc("B", {"A"})}), Texts{"dependencies", "data"});
  EXPECT_EQ(
      r.recommendations,
      (Texts{"Break circular dependencies by introducing event-driven communication or a mediator service",
             "Implement saga pattern or event-driven architecture to handle distributed transactions"}));
  // At 100 lines Order_Service is small, which brings the merge advice, and its name brings the
  // naming advice after it.
  r = validator.validate_mosaic(plan_of({svc("Order_Service", {}, {}, 100)}), Texts{"size", "naming"});
  EXPECT_EQ(
      r.recommendations,
      (Texts{
          "Consider merging 'Order_Service' with related services if it's not a distinct bounded context",
          "Use descriptive, domain-specific names for services (e.g., 'OrderService', 'PaymentGateway')"}));
}

TEST(Validator, MigrationOrder) {
  ZelkoraValidator validator;
  // Only A depends on anything, so B must come no later than A's phase.
  MosaicPlan plan = plan_of({svc("A", {"B"}), svc("B"), svc("C")});
  struct Row {
    const char* what;
    const char* phases;
    bool valid;
    Texts issues;
    Texts recommendations;
  };
  // Phases are JSON objects with a services list; Ghost, which is not in the plan, draws no issue,
  // and sets are printed with single quotes.
  const std::vector<Row> rows{
      {"A twice, B and C never",
       R"([{"services": ["A"]}, {"services": ["A", "Ghost"]}])",
       false,
       {"Services {'A'} appear in multiple phases", "Services not included in migration: {'B', 'C'}"},
       {}},
      {"dependency placed later",
       R"([{"services": ["A", "C"]}, {"services": ["B"]}])",
       true,
       {"Service 'A' in phase 1 depends on 'B' in phase 2"},
       {"Consider moving 'B' to phase 1 or earlier"}},
      {"good order", R"([{"services": ["B"]}, {"services": ["A", "C"]}])", true, {}, {}},
      {"phases without services",
       R"([{"name": "x"}])",
       false,
       {"Services not included in migration: {'A', 'B', 'C'}"},
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    MigrationPlanCheck check = validator.validate_migration_plan(plan, Json::parse(row.phases));
    EXPECT_EQ(check.valid, row.valid);
    EXPECT_EQ(check.issues, row.issues);
    EXPECT_EQ(check.recommendations, row.recommendations);
  }
  // A name holding a single quote is printed in double quotes inside the set.
  MosaicPlan quoted = plan_of({svc("O'Neil")});
  EXPECT_EQ(validator.validate_migration_plan(quoted, Json::array()).issues,
            Texts{"Services not included in migration: {\"O'Neil\"}"});
}

}  // namespace
}  // namespace orvane::zelkora
