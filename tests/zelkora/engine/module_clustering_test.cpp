/*
 * Builds small import graphs from fixture file lists with ModuleGraphBuilder, then checks how
 * cluster_modules groups folders into clusters and how decompose_module_graph turns those clusters
 * into named services with components, routes, tables, dependencies and line estimates. Most tests
 * share the three_packages fixture, where orders and billing import each other many times and
 * catalog imports orders once, so the expected grouping follows import weight. Other tests check
 * that file arrival order does not change the plan, that a service target is met exactly or
 * rejected, which paths never join a service, and how import strings resolve to files.
 */
#include "zelkora/engine/module_clustering.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/error.h"
#include "zelkora/engine/graph_decomposition.h"
#include "zelkora/engine/module_graph.h"

namespace orvane::zelkora {
namespace {

struct FixtureFile {
  std::string path;
  std::vector<std::string> imports;
};

// Every fixture file is added as Python, so dotted and leading-dot imports are resolved by Python
// rules; build is called on the moved builder, so the builder is not used again.
ModuleGraph python_graph(const std::vector<FixtureFile>& files) {
  ModuleGraphBuilder builder;
  for (const auto& f : files) builder.add_file(f.path, "python", f.imports);
  return std::move(builder).build();
}

// n imports of `module`'s members, as the dependency analysis records `from module import a, b`.
std::vector<std::string> imports_of(const std::string& module, int n) {
  // The bare module comes first, then n member names, so imports_of("m", 2) gives three strings:
  // m, m.name0, m.name1; the ModuleGraph test below shows each resolving string adding one to an
  // edge's count.
  std::vector<std::string> out{module};
  for (int i = 0; i < n; ++i) out.push_back(module + ".name" + std::to_string(i));
  return out;
}

// a is taken by value so the caller's vector is left unchanged; b's strings follow a's in their
// own order.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Three packages with their own modules; orders and billing import each other heavily, catalog
// imports orders once.
std::vector<FixtureFile> three_packages() {
  // Counting strings, cross-package weight between orders and billing is 9 (orders/views to
  // billing/models) + 9 (billing/models to orders/models) + 7 (billing/views to orders/views) =
  // 25, against a single string from catalog/views to orders/models.
  return {
      {"shop/orders/__init__.py", {}},
      {"shop/orders/models.py", {}},
      {"shop/orders/views.py",
       concat(imports_of("shop.orders.models", 3), imports_of("shop.billing.models", 8))},
      {"shop/billing/__init__.py", {}},
      {"shop/billing/models.py", imports_of("shop.orders.models", 8)},
      {"shop/billing/views.py", concat(imports_of(".models", 3), imports_of("shop.orders.views", 6))},
      {"shop/catalog/__init__.py", {}},
      {"shop/catalog/models.py", {}},
      {"shop/catalog/views.py", concat(imports_of(".models", 4), {"shop.orders.models"})},
      {"shop/catalog/search.py", imports_of("shop.catalog.models", 4)},
  };
}

// Folders come out in the cluster's own unit order, so the comparisons below check ordering as
// well as membership.
std::vector<std::string> folders_of(const ModuleGraph& g, const ModuleCluster& c) {
  std::vector<std::string> out;
  for (std::size_t u : c.units) out.push_back(g.units[u].folder);
  return out;
}

// With no target the heavy 25-string link merges billing and orders, listed billing first, and
// that merged cluster comes before catalog.
TEST(ModuleClustering, TwoPackagesImportingEachOtherHeavilyMerge) {
  const ModuleGraph graph = python_graph(three_packages());
  const auto clusters = cluster_modules(graph);
  ASSERT_EQ(clusters.size(), 2u);
  EXPECT_EQ(folders_of(graph, clusters[0]), (std::vector<std::string>{"shop/billing", "shop/orders"}));
  EXPECT_EQ(folders_of(graph, clusters[1]), (std::vector<std::string>{"shop/catalog"}));
}

TEST(ModuleClustering, SamePlanWhateverTheOrderFilesArrive) {
  std::vector<FixtureFile> files = three_packages();
  const ModuleGraph graph = python_graph(files);
  // Reversing the list changes the order in which files reach the builder, which is the only
  // difference between the two graphs.
  std::reverse(files.begin(), files.end());
  const ModuleGraph reversed = python_graph(files);
  // An empty optional asks for no target; 1, 3 and 5 force merging or splitting, so every path
  // through the clustering is compared.
  for (std::optional<int> target :
       {std::optional<int>(), std::optional<int>(1), std::optional<int>(3), std::optional<int>(5)}) {
    // The last argument is the line total spread over services, as the final test's estimated_loc
    // sum shows.
    const auto a = decompose_module_graph(graph, target, Json::object(), 1000);
    const auto b = decompose_module_graph(reversed, target, Json::object(), 1000);
    ASSERT_EQ(a.services.size(), b.services.size());
    for (std::size_t i = 0; i < a.services.size(); ++i) EXPECT_EQ(a.services[i], b.services[i]);
  }
}

TEST(ModuleClustering, TargetGivesExactlyThatManyNonEmptyServices) {
  const ModuleGraph graph = python_graph(three_packages());
  // The fixture has ten files, so 10 is the largest target that can be met; 4 and 10 need folders
  // to be split.
  for (int target : {1, 2, 3, 4, 10}) {
    const auto clusters = cluster_modules(graph, target);
    ASSERT_EQ(clusters.size(), static_cast<std::size_t>(target)) << target;
    std::size_t files = 0;
    for (const auto& c : clusters) {
      EXPECT_FALSE(c.files.empty()) << target;
      files += c.files.size();
    }
    // Summing file counts across clusters catches a file that lands in two services or in none.
    EXPECT_EQ(files, graph.file_count()) << target;  // every file in exactly one service
  }
  // Three folders asked for three services: the packages themselves.
  const auto three = cluster_modules(graph, 3);
  EXPECT_EQ(folders_of(graph, three[0]), std::vector<std::string>{"shop/billing"});
  // Eleven exceeds the ten files, so cluster_modules must throw Error; FAIL is reached only when
  // nothing is thrown.
  try {
    cluster_modules(graph, 11);
    FAIL() << "eleven services from ten files";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot make 11 services: the source tree has only 10 source file(s) that can belong to a "
                 "service");
  }
}

TEST(ModuleClustering, TestsMigrationsAndGeneratedCodeNeverBecomeServices) {
  struct Case {
    const char* path;
    bool never;
  };
  // Test folders, test and spec file names, migrations, templates, static assets, dot-folders,
  // vendored and generated code and fixtures are excluded, while contest and latest show that a
  // folder merely containing "test" still counts.
  const Case cases[] = {
      {"tests/test_orders.py", true},
      {"app/tests/helpers.py", true},
      {"orders/test_views.py", true},
      {"orders/views_test.py", true},
      {"web/src/cart.spec.ts", true},
      {"web/src/cart.test.js", true},
      {"src/test/java/a/OrderTest.java", true},
      {"orders/migrations/0001_initial.py", true},
      {"orders/templates/orders/x.py", true},
      {"static/js/app.js", true},
      {".github/scripts/release.py", true},
      {".semgrep/rules/x.py", true},
      {"node_modules/left-pad/index.js", true},
      {"prisma/client/index.js", true},
      {"lint/fixtures/bad.py", true},
      {"orders/views.py", false},
      {"src/main/java/a/Order.java", false},
      {"contest/entry.py", false},
      {"latest/views.py", false},
      {"manage.py", false},
  };
  for (const Case& c : cases) EXPECT_EQ(never_a_service(c.path), c.never) << c.path;

  // A test folder importing everything stays out of every service.
  std::vector<FixtureFile> files = three_packages();
  // Forty-two strings into orders and catalog would pull this file into a cluster if it were not
  // excluded.
  files.push_back({"tests/test_everything.py",
                   concat(imports_of("shop.orders.models", 20), imports_of("shop.catalog.models", 20))});
  files.push_back({"tests/conftest.py", {}});
  // A line total of 0 is passed because only the component lists are inspected here.
  const auto cut = decompose_module_graph(python_graph(files), 3, Json::object(), 0);
  for (const auto& s : cut.services)
    for (const auto& c : s.components) EXPECT_FALSE(c.starts_with("tests")) << s.name << ": " << c;
}

// Cases cover leading-dot Python imports, a package imported by its own name from below the
// analysed root, JavaScript paths that reach a folder's index file or swap .js for .ts, a Java
// import naming a nested member, and external libraries that match no file.
TEST(ModuleGraph, ImportsResolveToTheFilesTheyName) {
  ModuleGraphBuilder builder;
  builder.add_file("suite/alpha/__init__.py", "python", {});
  builder.add_file("suite/alpha/models.py", "python", {});
  builder.add_file("suite/alpha/views/list.py", "python", {"..models", "..models.Thing"});
  // Imported by its package name although the package sits below the analysed root.
  builder.add_file("suite/beta/views.py", "python", {"alpha.models", "alpha.models.Thing", "django.db"});
  builder.add_file("web/routes/index.ts", "javascript", {"../services/mail", "express"});
  builder.add_file("web/services/mail/index.ts", "javascript", {"../../lib/util.js"});
  builder.add_file("web/lib/util.ts", "javascript", {});
  builder.add_file("src/com/acme/orders/Order.java", "java", {"com.acme.billing.Invoice.Line"});
  builder.add_file("src/com/acme/billing/Invoice.java", "java", {"java.util.List"});
  const ModuleGraph g = std::move(builder).build();
  // Edges are keyed by the ordered pair (importing unit, imported unit); a missing pair counts as
  // 0.0.
  auto count = [&](const char* from, const char* to) {
    const auto it = g.directed.find({g.unit_of(from), g.unit_of(to)});
    return it == g.directed.end() ? 0.0 : it->second;
  };
  EXPECT_EQ(count("suite/alpha/views/list.py", "suite/alpha/models.py"), 2.0);
  EXPECT_EQ(count("suite/beta/views.py", "suite/alpha/models.py"), 2.0);
  EXPECT_EQ(count("web/routes/index.ts", "web/services/mail/index.ts"), 1.0);
  EXPECT_EQ(count("web/services/mail/index.ts", "web/lib/util.ts"), 1.0);
  EXPECT_EQ(count("src/com/acme/orders/Order.java", "src/com/acme/billing/Invoice.java"), 1.0);
  double total = 0;
  for (const auto& [pair, n] : g.directed) total += n;
  // 2 + 2 + 1 + 1 + 1 = 7, so the external imports added no edge anywhere.
  EXPECT_EQ(total, 7.0);  // nothing for django, express or java.util
  EXPECT_EQ(g.units[g.unit_of("suite/alpha/views/list.py")].parent, g.unit_of("suite/alpha/models.py"));
}

TEST(GraphDecomposition, ServicesCarryComponentsEndpointsTablesAndImportCounts) {
  ModuleGraphBuilder builder;
  for (const auto& f : three_packages()) builder.add_file(f.path, "python", f.imports);
  // A kernel every package imports, importing nothing back.
  builder.add_file("shop/kernel/__init__.py", "python", {});
  builder.add_file("shop/kernel/money.py", "python", {});
  // Replacing the trailing ".py" turns shop/orders/models.py into shop/orders/models_money.py, so
  // one kernel user lands in each of orders, billing and catalog, each with three import strings.
  for (const char* user : {"shop/orders/models.py", "shop/billing/views.py", "shop/catalog/search.py"})
    builder.add_file(std::string(user).replace(std::string(user).size() - 3, 3, "_money.py"), "python",
                     imports_of("shop.kernel.money", 2));
  builder.add_route("shop/catalog/views.py", "/catalog/");
  builder.add_route("shop/orders/views.py", "/orders/<int:id>/");
  // The test expects catalog_product on the catalog service, orders_order and billing_invoice on
  // the merged service, and audit_log on none.
  const Json database = {{"tables", {"catalog_product", "orders_order", "billing_invoice", "audit_log"}}};
  const auto cut = decompose_module_graph(std::move(builder).build(), 3, database, 1500);
  ASSERT_EQ(cut.services.size(), 3u);
  // Services are indexed as the merged orders-billing cluster, then catalog, then kernel.
  const ServiceBoundary& sales = cut.services[0];
  const ServiceBoundary& catalog = cut.services[1];
  const ServiceBoundary& kernel = cut.services[2];
  EXPECT_EQ(catalog.name, "CatalogService");
  EXPECT_EQ(catalog.components, std::vector<std::string>{"shop/catalog"});
  EXPECT_EQ(catalog.api_endpoints, std::vector<std::string>{"/catalog/"});
  EXPECT_EQ(catalog.database_tables, std::vector<std::string>{"catalog_product"});
  EXPECT_EQ(catalog.type, ServiceType::CORE);
  EXPECT_EQ(kernel.name, "KernelLibrary");
  EXPECT_EQ(kernel.type, ServiceType::GENERIC);
  EXPECT_EQ(kernel.components, std::vector<std::string>{"shop/kernel"});
  // The kernel imports nothing back and is imported by both other services, which makes it a
  // GENERIC library rather than a CORE service.
  EXPECT_NE(kernel.reasoning.find("Shared library: imported by 2 of the other 2 services"),
            std::string::npos);
  EXPECT_EQ(sales.components, (std::vector<std::string>{"shop/billing", "shop/orders"}));
  EXPECT_EQ(sales.database_tables, (std::vector<std::string>{"orders_order", "billing_invoice"}));
  EXPECT_EQ(sales.dependencies, std::vector<std::string>{"KernelLibrary"});
  // The 6 is the three strings from orders/models_money.py plus three from billing/views_money.py.
  EXPECT_NE(sales.reasoning.find("imports from KernelLibrary (6)"), std::string::npos) << sales.reasoning;
  // Catalog's dependencies list KernelLibrary before the merged service, whose generated name is
  // read rather than fixed.
  EXPECT_EQ(catalog.dependencies, (std::vector<std::string>{"KernelLibrary", sales.name}));
  long long loc = 0;
  for (const auto& s : cut.services) loc += s.estimated_loc;
  // A tolerance of 2 allows for rounding when the 1500 lines are divided among three services.
  EXPECT_NEAR(static_cast<double>(loc), 1500.0, 2.0);
}

}  // namespace
}  // namespace orvane::zelkora
