/*
 * Runs the static, dependency and domain analyzers and the SourceCache they can share against
 * small project trees written into a temporary directory. Each test writes files with write_text,
 * runs one or more analyzers on the directory and checks the Json they return: counts, frameworks,
 * route records in order, import classes, dependency graphs and domain boundaries with their
 * confidences. Several tests hand one shared SourceCache to different analyzers and check
 * files_read to see which files were opened and that none was read twice. The SourceCache tests
 * hold its listings and path helpers to walk_files and std::filesystem.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <filesystem>
#include <span>

#include "core/error.h"
#include "support/temp_dir.h"
#include "zelkora/analyzers/dependency_analyzer.h"
#include "zelkora/analyzers/domain_analyzer.h"
#include "zelkora/analyzers/static_analyzer.h"

namespace orvane::zelkora {
namespace {

using testing::TempDir;
using testing::write_text;

TEST(StaticAnalyzer, MeasuresStructureFrameworksRoutesAndLines) {
  TempDir dir;
  // flask appears twice here in different case and django only after a '#', yet the expected
  // framework list is flask alone, so the repeat folds into one entry and the commented line adds
  // nothing.
  write_text(dir / "requirements.txt", "flask==2.3.0\nFlask==2.3.0\n# django\n");
  // Three route forms, one per line: a Flask decorator carrying methods, a router.post decorator
  // and a Django path() call; each yields one record, in this order.
  write_text(
      dir / "app/routes.py",
      "@app.route('/users', methods=['POST'])\n@router.post(\"/items\")\nurls = [path('admin/', x)]\n");
  write_text(dir / "web/server.js", "router.get('/x')\n// note\n/* start\n * middle\n");
  write_text(dir / "main.c", "int x;\n");
  write_text(dir / "notes.txt", "ignored\n");
  // node_modules is kept out of the directory listing, but its one line still counts toward lines
  // of code.
  write_text(dir / "node_modules/lib/index.js", "var a = 1;\n");
  StaticAnalyzer analyzer;
  Json structure = analyzer.analyze_structure(dir.path());
  EXPECT_EQ(structure["file_count"], 2);
  EXPECT_TRUE(structure["directories"].contains("app"));
  EXPECT_FALSE(structure["directories"].contains("node_modules"));
  Json framework = analyzer.detect_framework(dir.path());
  EXPECT_EQ(framework["language"], "python");
  EXPECT_EQ(framework["frameworks"], Json::array({"flask"}));
  Json endpoints = analyzer.find_api_endpoints(dir.path());
  // The four records follow file and line order: the three from routes.py, then the script route.
  ASSERT_EQ(endpoints.size(), 4u);
  EXPECT_EQ(endpoints[0]["path"], "/users");
  // The Flask record has no method key even though the decorator lists methods=['POST'].
  EXPECT_FALSE(endpoints[0].contains("method"));
  EXPECT_EQ(endpoints[1]["method"], "POST");
  EXPECT_EQ(endpoints[2]["framework"], "django");
  EXPECT_EQ(endpoints[3]["method"], "GET");
  EXPECT_EQ(endpoints[3]["file"], "web/server.js");
  // 3 route lines + router.get + main.c + node_modules line
  EXPECT_EQ(analyzer.count_lines_of_code(dir.path()), 6);
}

// A Spring monolith: each controller's class prefix joined to its handlers' mappings, listed after
// the Python and script routes; a Java file that is not UTF-8 gives none.
TEST(StaticAnalyzer, SpringControllerRoutesFollowTheOthers) {
  TempDir dir;
  // Naming the Spring web starter in pom.xml is enough for spring to be detected; the Flask
  // decorator in tools/app.py does not add flask to the list.
  write_text(dir / "pom.xml", "<project><artifactId>spring-boot-starter-web</artifactId></project>\n");
  write_text(dir / "src/main/java/com/shop/orders/OrderController.java",
             "package com.shop.orders;\n"
             "@RestController\n@RequestMapping(\"/api/orders\")\n"
             "public class OrderController {\n"
             "  @GetMapping(\"/{id}\") public Order get(long id) { return null; }\n"
             "  @PostMapping public Order create(Order o) { return o; }\n"
             "}\n");
  // @Controller counts as @RestController does, and the mapping "health", written without a
  // leading slash, is reported as /health.
  write_text(dir / "src/main/java/com/shop/Health.java",
             "@Controller class Health { @GetMapping(\"health\") String ok() { return \"ok\"; } }\n");
  write_text(dir / "src/main/java/com/shop/Latin1.java",
             "@RestController class L { @GetMapping(\"/\xe9\") void x() {} }\n");
  write_text(dir / "tools/app.py", "@app.route('/admin')\ndef admin(): pass\n");
  StaticAnalyzer analyzer;
  EXPECT_EQ(analyzer.detect_framework(dir.path())["frameworks"], Json::array({"spring"}));
  const Json endpoints = analyzer.find_api_endpoints(dir.path());
  std::vector<std::string> seen;
  for (const Json& r : endpoints)
    seen.push_back(r.value("method", "-") + " " + r["path"].get<std::string>() + " " +
                   r["framework"].get<std::string>() + " " + r["file"].get<std::string>());
  // The Flask route comes before the Spring ones; Health.java comes before the orders package, and
  // a bare @PostMapping gives the class prefix alone.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "- /admin flask tools/app.py",
                      "GET /health spring src/main/java/com/shop/Health.java",
                      "GET /api/orders/{id} spring src/main/java/com/shop/orders/OrderController.java",
                      "POST /api/orders spring src/main/java/com/shop/orders/OrderController.java",
                  }));
}

TEST(DependencyAnalyzer, ClassifiesImportsAndRatesModules) {
  TempDir dir;
  write_text(dir / "app/models.py", "import os\n");
  write_text(dir / "app/views.py",
             "from .models import User\nfrom app.models import User\nimport requests\n");
  // Nothing under a test directory is analyzed, so skipped.py gets no entry at all.
  write_text(dir / "test/skipped.py", "import app\n");
  write_text(dir / "web/a.js", "import React from 'react'\nconst b = require('./Button')\n");
  write_text(dir / "requirements.txt", "requests>=2.31  # client\nDjango==4.2\n");
  write_text(dir / "Pipfile", "[packages]\nflask = \"*\"\n[dev-packages]\npytest = \"*\"\n");
  // A Python file that does not parse must not stop the analysis of the others.
  write_text(dir / "broken.py", "def f(:\n");
  DependencyAnalyzer analyzer;
  Json result = analyzer.analyze(dir.path());
  EXPECT_FALSE(result["file_dependencies"].contains("test/skipped.py"));
  const Json& views = result["file_dependencies"]["app/views.py"];
  // Both count as internal because app/models.py exists; the relative module is listed with its
  // leading dot.
  EXPECT_EQ(views["internal"], Json::array({".models", "app.models"}));
  // Each imported name is listed as external under its module, and the relative module loses its
  // dot here, giving models.User.
  EXPECT_EQ(views["external"], Json::array({"models.User", "app.models.User", "requests"}));
  EXPECT_EQ(result["file_dependencies"]["web/a.js"]["internal"], Json::array({"./Button"}));
  // Version specifiers and trailing comments are stripped, and Django keeps its case.
  EXPECT_EQ(result["package_dependencies"]["python_requirements.txt"], Json::array({"requests", "Django"}));
  // Only [packages] is read; pytest under [dev-packages] is left out.
  EXPECT_EQ(result["package_dependencies"]["python_pipfile"], Json::array({"flask"}));
  // The graph resolves ./Button against the importing file's directory and adds no extension.
  EXPECT_EQ(result["dependency_graph"]["web/a.js"], Json::array({"web/Button"}));
  ASSERT_EQ(result["modules"].size(), 2u);
  EXPECT_EQ(result["suggested_boundaries"][0]["suitability"], "low");
  // The two Python internal imports of views.py; the script's ./Button is not counted.
  EXPECT_EQ(result["statistics"]["internal_dependency_count"], 2);
  // resolve_relative_import joins paths without normalizing: "../" stays, while "./" is dropped,
  // and a file at the root adds no directory prefix.
  EXPECT_EQ(analyzer.resolve_relative_import("src/app.js", "../lib/x"), "src/../lib/x");
  EXPECT_EQ(analyzer.resolve_relative_import("index.js", "./a"), "a");
}

TEST(DomainAnalyzer, FindsDomainsFromDirectoriesContentAndAggregates) {
  TempDir dir;
  // The class defined here is expected back as the user domain's aggregate.
  write_text(dir / "accounts/models.py", "class UserModel:\n    pass\n");
  write_text(dir / "accounts/views.py", "def login(request): pass\n");
  write_text(dir / "billing/invoice.py", "x = 1\n");
  write_text(dir / "billing/receipt.py", "y = 2\n");
  std::string misc;
  // 150 lines of plain assignments hold no domain words, and this directory is expected to come
  // out as a generic domain.
  for (int i = 0; i < 150; ++i) misc += "v" + std::to_string(i) + " = 0\n";
  write_text(dir / "misc/data.py", misc);
  // Files in two different directories that both hold payment-like names are expected to end up in
  // one PaymentDomain.
  write_text(dir / "lib/pay1.py", "class Payment: pass\ndef process_payment(): pass\n");
  write_text(dir / "lib2/pay2.py", "class Wallet: pass\n");
  DomainAnalyzer analyzer;
  Json boundaries = analyzer.detect_boundaries(dir.path());
  std::map<std::string, Json> by_name;
  for (const Json& b : boundaries) by_name[b["name"].get<std::string>()] = b;
  ASSERT_TRUE(by_name.count("UserDomain"));
  EXPECT_EQ(by_name["UserDomain"]["components"], Json::array({"accounts"}));
  EXPECT_EQ(by_name["UserDomain"]["aggregates"], Json::array({"UserModel"}));
  ASSERT_TRUE(by_name.count("OrderDomain"));
  EXPECT_EQ(by_name["OrderDomain"]["components"], Json::array({"billing"}));
  ASSERT_TRUE(by_name.count("MiscDomain"));
  EXPECT_EQ(by_name["MiscDomain"]["type"], "generic");
  ASSERT_TRUE(by_name.count("PaymentDomain"));
  // 200 for two files holding three lines in all, so estimated_loc is not the files' line count.
  EXPECT_EQ(by_name["PaymentDomain"]["estimated_loc"], 200);
  // Boundaries come back sorted by confidence, highest first.
  for (std::size_t i = 1; i < boundaries.size(); ++i)
    EXPECT_GE(boundaries[i - 1]["confidence"].get<double>(), boundaries[i]["confidence"].get<double>());
  // A root that does not exist throws Error rather than giving an empty list.
  EXPECT_THROW(analyzer.detect_boundaries(dir / "missing"), Error);
}

TEST(DomainAnalyzer, ScoresAndExplainsBoundaries) {
  DomainAnalyzer analyzer;
  Json input = Json::array();
  // Builds a boundary with every field the scorer reads; only confidence, size and type vary.
  auto boundary = [](double confidence, int loc, const char* type) {
    return Json{{"name", "X"},
                {"type", type},
                {"components", Json::array()},
                {"estimated_loc", loc},
                {"confidence", confidence},
                {"files", Json::array()},
                {"aggregates", Json::array()},
                {"entities", Json::array()},
                {"operations", Json::array()}};
  };
  input.push_back(boundary(0.5, 50, "user"));
  Json big = boundary(0.95, 800, "generic");
  big["aggregates"] = Json::array({"A"});
  input.push_back(big);
  input.push_back(boundary(0.5, 800, "generic"));
  Json scored = analyzer.calculate_confidence_scores(input);
  // A user-type boundary of 50 lines drops from 0.5 to 0.3.
  EXPECT_DOUBLE_EQ(scored[0]["confidence"].get<double>(), 0.3);
  // An aggregate on a large boundary lifts 0.95 to exactly 1.0, and the reasoning names the
  // aggregate count.
  EXPECT_EQ(scored[1]["confidence"], 1.0);
  EXPECT_EQ(scored[1]["reasoning"], "Contains 1 aggregate root(s)");
  // Same size and type but no aggregates and only 0.5 confidence: the fallback reasoning.
  EXPECT_EQ(scored[2]["reasoning"], "Identified based on structure and naming");
  EXPECT_EQ(scored[0]["reasoning"], "Matches user domain pattern");
}

// The text score adds 0.5 for each of a domain's first five keywords anywhere in the lower-cased
// text, at its very start and end too, and for nothing further down the keyword list.
TEST(DomainAnalyzer, TextScoreCountsEachOfTheFirstFiveKeywordsOnce) {
  struct Case {
    const char* text;
    const char* domain;
    double score;
  };
  // Each case writes one module and checks the single best domain with its score; 0.5 is one
  // keyword hit.
  const std::vector<Case> cases = {
      {"# user", "user", 0.5},
      {"x = 1  # USER accounts, a Profile, auth and LOGIN; user again", "user", 2.5},
      {"payment = 1\n# refund", "payment", 1.0},
      {"# wallet balance currency", "", 0},  // keywords past the first five
      {"# checkoutbasket", "order", 1.0},
      {"# sms", "notification", 0.5},
      {"s = '\xc3\x9c"
       "BER dashboard'",
       "analytics", 0.5},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_text(dir / "app/module.py", c.text);
    const Json entry = DomainAnalyzer().analyze_python_file_domain(dir / "app/module.py", "app/module.py");
    if (std::string(c.domain).empty()) {
      // No keyword at all gives a null entry rather than a zero score.
      EXPECT_TRUE(entry.is_null()) << c.text;
      continue;
    }
    ASSERT_FALSE(entry.is_null()) << c.text;
    EXPECT_EQ(entry["domain"], c.domain) << c.text;
    EXPECT_EQ(entry["score"], c.score) << c.text;
  }
}

// A dependency's TypeScript and module builds under node_modules are not read for routes; its
// JavaScript files are, as every JavaScript file is, and so are the project's own scripts.
TEST(StaticAnalyzer, OnlyJavaScriptUnderNodeModulesIsReadForRoutes) {
  TempDir dir;
  write_text(dir / "node_modules/pkg/index.d.ts", "export declare function get(path: string): void;\n");
  write_text(dir / "node_modules/pkg/esm/index.mjs", "export default function f() {}\n");
  write_text(dir / "node_modules/pkg/server.js", "const router = express.Router()\nrouter.get('/dep', h)\n");
  write_text(dir / "src/app.ts", "import users from './users'\n");
  write_text(dir / "src/server.js", "const app = express()\napp.get('/own', h)\n");
  // The cache is shared so that files_read tells which files the route search opened.
  auto cache = std::make_shared<SourceCache>();
  const Json endpoints = StaticAnalyzer(cache).find_api_endpoints(dir.path());
  // The dependency's server.js and the project's app.ts and server.js: the .d.ts and .mjs files
  // are never opened.
  EXPECT_EQ(cache->files_read(), 3u);
  std::vector<std::string> paths;
  for (const Json& e : endpoints) paths.push_back(e["path"].get<std::string>());
  // The dependency's route comes first, ahead of the project's own.
  EXPECT_EQ(paths, (std::vector<std::string>{"/dep", "/own"}));
}

// A directory that an earlier walk went through is served from it: the same files, in the same
// order, as a walk of its own; directories it did not go through are walked afresh.
#ifdef __linux__
TEST(SourceCache, DefaultWorkersAreTheCpusTheProcessMayUse) {
  // The current affinity is saved so it can be put back after pinning.
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // Picks the first CPU the process may use, so the one-CPU mask is always allowed.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned restricted = usable_cpus();
  // The mask is restored before the checks, so a failing expectation cannot leave the process
  // pinned to one CPU.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(restricted, 1u);
  // With the full mask back, usable_cpus counts every CPU in it.
  EXPECT_EQ(usable_cpus(), static_cast<unsigned>(CPU_COUNT(&before)));
}
#endif

TEST(SourceCache, WalksOfInnerDirectoriesAreThoseOfTheirOwn) {
  TempDir dir;
  for (const char* file :
       {"a.py", "pkg/b.py", "pkg/sub/c.py", "pkg/sub/deeper/d.py", "pkg/z.js", "other/e.py"})
    write_text(dir / file, "x = 1\n");
  std::filesystem::create_directory(dir / "empty");
  // A directory symlink to pkg; walk_files follows it and finds pkg's four files.
  std::filesystem::create_directory_symlink(dir / "pkg", dir / "linked");
  SourceCache cache;
  auto listed = [](std::span<const std::filesystem::path> files) {
    return std::vector<std::filesystem::path>(files.begin(), files.end());
  };
  // The cache's listing of the root must equal a fresh walk, file for file and in order.
  EXPECT_EQ(listed(cache.files_under(dir.path())), walk_files(dir.path()));
  // Inner directories, an empty one, the symlink and a path that does not exist are each served as
  // their own walk would list them.
  for (const char* inner : {"pkg", "pkg/sub", "pkg/sub/deeper", "other", "empty", "linked", "missing"})
    EXPECT_EQ(listed(cache.files_under(dir / inner)), walk_files(dir / inner)) << inner;
  EXPECT_EQ(walk_files(dir / "linked").size(), 4u);
  // A cache that lists only some files serves inner directories the same way.
  SourceCache python_only([](const std::filesystem::path& file) { return extension_of(file) == ".py"; });
  auto python_files = [](const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files = walk_files(root);
    // The reference drops everything that is not .py, as the filter does.
    std::erase_if(files, [](const std::filesystem::path& f) { return f.extension() != ".py"; });
    return files;
  };
  EXPECT_EQ(listed(python_only.files_under(dir.path())), python_files(dir.path()));
  for (const char* inner : {"pkg", "pkg/sub", "linked"})
    EXPECT_EQ(listed(python_only.files_under(dir / inner)), python_files(dir / inner)) << inner;
}

// The path helpers answer as std::filesystem does, for plain and odd paths alike.
TEST(SourceCache, PathHelpersAgreeWithTheFilesystemLibrary) {
  // Edge cases include dotfiles, trailing dots and slashes, doubled slashes, "." and ".." parts,
  // the root alone and names with no extension.
  const std::vector<std::string> paths = {"a/b.py",    "/r/a/b.tar.gz", "a/.bashrc",    "a/.eslintrc.js",
                                          "a/b.",      "a/..",          "a/.",          "/",
                                          "a//b.py",   "./x/y.js",      "x/./y.js",     "x/",
                                          "x/../y.py", "noext",         "/r/test/t.py", "r/tests/t"};
  for (const std::string& text : paths) {
    const std::filesystem::path path(text);
    EXPECT_EQ(extension_of(path), path.extension().string()) << text;
    bool component = false;
    // The reference looks through each component for "test" or "..", as has_path_component is
    // expected to.
    for (const auto& part : path) component |= part == "test" || part == "..";
    EXPECT_EQ(has_path_component(path, {"test", ".."}), component) << text;
    for (const char* root : {"a", "/r", "x", ".", "/r/", "x/."})
      EXPECT_EQ(relative_path_text(path, root), path.lexically_relative(root).generic_string())
          << text << " from " << root;
  }
}

// A small Express app read through the syntax tree: imports spread over lines and side-effect
// imports count, calls in comments do not; the router's routes carry the app's mount prefix.
TEST(ScriptSources, ExpressAppImportsStructureAndMountedRoutesComeFromTheTree) {
  TempDir dir;
  write_text(dir / "server.js",
             "import express from 'express';\n"
             "import {\n  json,\n} from 'body-parser';\n"
             "import orders from './routes/orders.js';\n"
             "import './telemetry.js';\n"
             "const app = express();\n"
             "// app.get('/old', legacy) is gone, and so is require('./legacy')\n"
             "app.use('/api/orders', orders);\n"
             "app.get(\n  '/health',\n  (req, res) => res.send('ok'),\n);\n"
             "export default app;\n");
  write_text(dir / "routes/orders.js",
             "const express = require('express');\n"
             "const router = express.Router();\n"
             "const { Cart } = require('../models/cart');\n"
             "router.post('/:id/checkout', (req, res) => res.json(placeOrder(req.params.id)));\n"
             "router.get('/', list);\n"
             "module.exports = router;\n");
  write_text(dir / "models/cart.js",
             "// a class of helpers; class Payment lives elsewhere\n"
             "export class Cart {}\n"
             "export const placeOrder = async (id) => id;\n"
             "let addToCart = item => item;\n");
  auto cache = std::make_shared<SourceCache>();
  const Json deps = DependencyAnalyzer(cache).analyze(dir.path());
  const Json& server = deps["file_dependencies"]["server.js"];
  // Imports in source order, the multi-line and side-effect ones included; the require in the
  // comment is not there.
  EXPECT_EQ(server["all"], Json::array({"express", "body-parser", "./routes/orders.js", "./telemetry.js"}));
  // Only the relative imports are internal.
  EXPECT_EQ(server["internal"], Json::array({"./routes/orders.js", "./telemetry.js"}));
  EXPECT_EQ(deps["file_dependencies"]["routes/orders.js"]["all"], Json::array({"express", "../models/cart"}));
  // Targets are resolved against the importing file and keep their extension, and telemetry.js is
  // listed though no such file exists.
  EXPECT_EQ(deps["dependency_graph"]["server.js"], Json::array({"routes/orders.js", "telemetry.js"}));
  EXPECT_EQ(deps["statistics"]["external_dependency_count"], 0)
      << "script imports stay out of the Python sets";

  std::vector<std::string> routes;
  for (const Json& r : StaticAnalyzer(cache).find_api_endpoints(dir.path()))
    routes.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>() + " " +
                     r["file"].get<std::string>());
  // The app's own route comes first; the router's routes follow under the mount prefix, and its
  // "/" route is plain /api/orders.
  EXPECT_EQ(routes, (std::vector<std::string>{"GET /health server.js",
                                              "POST /api/orders/:id/checkout routes/orders.js",
                                              "GET /api/orders routes/orders.js"}));

  // Cart is an order entity (+3), placeOrder and addToCart hold order keywords (+1 each), the text
  // holds "order" and "cart" (+0.5 each); the words after "class" in the comment are no classes.
  const Json cart =
      DomainAnalyzer(cache).analyze_javascript_file_domain(dir / "models/cart.js", "models/cart.js");
  EXPECT_EQ(cart, (Json{{"domain", "order"}, {"file", "models/cart.js"}, {"score", 6.0}}));
}

// A Spring app with two packages: imports of classes declared in the tree (by name, by package
// wildcard, static members) are internal and point at the files that declare them.
TEST(JavaSources, SpringPackagesAndImportsFeedTheDependencyGraph) {
  TempDir dir;
  const std::string java = "src/main/java/com/shop/";
  write_text(dir / (java + "orders/OrderController.java"),
             "package com.shop.orders;\n"
             "import com.shop.users.UserService;\n"
             "import com.shop.users.*;\n"
             "import static com.shop.users.UserService.lookup;\n"
             "import org.springframework.web.bind.annotation.*;\n"
             "@RestController\n@RequestMapping(\"/api/orders\")\n"
             "public class OrderController {\n"
             "  @GetMapping(\"/{id}\") public String get(long id) { return lookup(id); }\n"
             "}\n");
  write_text(dir / (java + "users/UserService.java"),
             "package com.shop.users;\nimport java.util.Map;\n"
             "public class UserService { public static String lookup(long id) { return \"\"; } }\n");
  write_text(dir / (java + "users/User.java"), "package com.shop.users;\npublic record User(long id) {}\n");
  write_text(dir / "src/test/java/com/shop/OrderControllerTest.java",
             "package com.shop;\nimport com.shop.users.User;\nclass OrderControllerTest {}\n");
  auto cache = std::make_shared<SourceCache>();
  const Json deps = DependencyAnalyzer(cache).analyze(dir.path());
  const Json& files = deps["file_dependencies"];
  EXPECT_FALSE(files.contains("src/test/java/com/shop/OrderControllerTest.java"));
  const Json& controller = files[java + "orders/OrderController.java"];
  // Explicit, wildcard and static imports are kept as written and are internal because their
  // classes are declared in the tree.
  EXPECT_EQ(controller["internal"], Json::array({"com.shop.users.UserService", "com.shop.users.*",
                                                 "com.shop.users.UserService.lookup"}));
  EXPECT_EQ(controller["external"], Json::array({"org.springframework.web.bind.annotation.*"}));
  EXPECT_EQ(controller["language"], "java");
  EXPECT_EQ(files[java + "users/UserService.java"]["external"], Json::array({"java.util.Map"}));
  // The wildcard reaches User.java and the named imports UserService.java; each file appears once,
  // in path order.
  EXPECT_EQ(deps["dependency_graph"][java + "orders/OrderController.java"],
            Json::array({java + "users/User.java", java + "users/UserService.java"}));
  // UserService.java imports only outside classes, so it has no graph entry.
  EXPECT_FALSE(deps["dependency_graph"].contains(java + "users/UserService.java"));
  EXPECT_EQ(deps["statistics"]["total_files_analyzed"], 1);
  EXPECT_EQ(deps["statistics"]["internal_dependency_count"], 0) << "the counts stay Python's";
  const Json endpoints = StaticAnalyzer(cache).find_api_endpoints(dir.path());
  ASSERT_EQ(endpoints.size(), 1u);
  // The class prefix joined to the handler's mapping.
  EXPECT_EQ(endpoints[0]["path"], "/api/orders/{id}");
}

// The compact records the document is written from give the map the tree-built analysis holds,
// and written piece by piece the same text: escapes, text outside ASCII and all three languages.
TEST(DependencyAnalyzer, CompactRecordsWriteAsTheirMap) {
  TempDir dir;
  write_text(dir / "caf\xc3\xa9/__init__.py", "");
  write_text(dir / "app.py",
             "import caf\xc3\xa9\nfrom caf\xc3\xa9 import na\xc3\xafve as n, z\nimport os.path\n");
  write_text(dir / "web/main.js", "import x from './a\\\\b\"c';\nconst y = require('\xc3\xbcn\xc3\xaf');\n");
  write_text(dir / "src/A.java", "package p;\nimport p.B;\nimport java.util.List;\nclass A {}\n");
  write_text(dir / "src/B.java", "package p;\nclass B {}\n");
  FileDependencyRecords records;
  // Passing records fills them in place of the file_dependencies map.
  Json held = DependencyAnalyzer().analyze(dir.path(), records);
  EXPECT_EQ(held["file_dependencies"], Json::object()) << "a placeholder fixes the member's position";
  const Json whole = DependencyAnalyzer().analyze(dir.path());
  const Json& files = whole["file_dependencies"];
  // app.py, the package's __init__.py, main.js and both Java files.
  ASSERT_EQ(records.size(), 5u);  // the package's empty __init__.py too
  // Each name from a from-import is listed under its module; the alias is dropped.
  EXPECT_EQ(files["app.py"]["all"],
            Json::array({"caf\xc3\xa9", "caf\xc3\xa9.na\xc3\xafve", "caf\xc3\xa9.z", "os.path"}));
  // Only the package exists in the tree; os.path is external.
  EXPECT_EQ(files["app.py"]["internal"], Json::array({"caf\xc3\xa9"}));
  EXPECT_EQ(files["caf\xc3\xa9/__init__.py"]["all"], Json::array());
  EXPECT_EQ(files["web/main.js"]["external"], Json::array({"\xc3\xbcn\xc3\xaf"}));
  // The relative import with escaped backslash and quote is internal.
  EXPECT_EQ(files["web/main.js"]["internal"].size(), 1u);
  EXPECT_EQ(files["src/A.java"]["internal"], Json::array({"p.B"}));
  EXPECT_EQ(files["src/A.java"]["external"], Json::array({"java.util.List"}));
  JsonWriter out;
  records.write(out);
  // Written piece by piece, the records must give the same text as the whole map.
  EXPECT_EQ(out.text(), to_document(files));
  // With the records' map put back in its place, the result equals the one-call analysis.
  held["file_dependencies"] = records.to_json();
  EXPECT_EQ(held, whole);
}

TEST(SourceCache, SharedCacheReadsEachFileOnce) {
  TempDir dir;
  write_text(dir / "orders/order.py", "class Order: pass\n");
  auto cache = std::make_shared<SourceCache>();
  StaticAnalyzer(cache).count_lines_of_code(dir.path());
  DependencyAnalyzer(cache).analyze(dir.path());
  // Three analyzers over one tree, yet the one file is read once.
  DomainAnalyzer(cache).detect_boundaries(dir.path());
  EXPECT_EQ(cache->files_read(), 1u);
  // The same file named another way is the same entry.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // "./" and ".." spellings of the path reach the same entry; files_read stays 1.
  EXPECT_EQ(cache->text("orders/./order.py"), "class Order: pass\n");
  EXPECT_EQ(cache->text("orders/order.py"), "class Order: pass\n");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(cache->text(dir / "orders/../orders/order.py"), "class Order: pass\n");
  EXPECT_EQ(cache->files_read(), 1u);
  write_text(dir / "bad.py", std::string("x = '\xff'\n"));
  // Text that is not UTF-8 throws from text, while lenient_text drops the bad byte.
  EXPECT_THROW(cache->text(dir / "bad.py"), Error);
  EXPECT_EQ(cache->lenient_text(dir / "bad.py"), "x = ''\n");
  // A FIFO among the sources is not a file to read: opening it would wait for a writer forever.
  ASSERT_EQ(::mkfifo((dir / "pipe.py").c_str(), 0600), 0);
  EXPECT_THROW(cache->text(dir / "pipe.py"), Error);
  // The FIFO and the bad file do not stop the line count of the rest.
  EXPECT_GE(StaticAnalyzer(cache).count_lines_of_code(dir.path()), 1);
}

}  // namespace
}  // namespace orvane::zelkora
