// The analysis orchestrator: rule-based fallback, database table groups, and the AI path
// against a fake OpenAI endpoint.
#include "zelkora/engine/zelkora_analyzer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fake_llm_api.h"
#include "temp_dir.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;
using testing::FakeLLMApi;
using testing::ScopedEnv;

// Built from ORVANE_SOURCE_DIR, so the example tree is found regardless of the test's working
// directory.
const std::string kMonolith = (stdfs::path(ORVANE_SOURCE_DIR) / "examples/shop-monolith").string();

// No provider variable reaches the analyzer.
struct NoProvider {
  // The AWS region variables are cleared along with both API keys, so no provider can be picked
  // from the environment while a NoProvider is alive.
  ScopedEnv openai{"OPENAI_API_KEY", std::nullopt}, anthropic{"ANTHROPIC_API_KEY", std::nullopt},
      region{"AWS_REGION", std::nullopt}, default_region{"AWS_DEFAULT_REGION", std::nullopt};
};

// Domain entries carry confidence 0.9, which the rule-based output replaces with 0.5, as the first
// expectation shows.
Json domain(const std::string& name, long long loc) {
  return {
      {"name", name}, {"components", {"directories/" + name}}, {"estimated_loc", loc}, {"confidence", 0.9}};
}

TEST(ZelkoraAnalyzer, RuleBasedBoundariesAreTheDomainsThenOneServicePerTableGroup) {
  const Json source = {{"domain_boundaries", {domain("users", 1200), domain("orders", 800)}},
                       {"total_loc", 2000}};
  const Json database = {{"tables", {"users", "orders", "order_items", "audit_log"}},
                         {"table_count", 4},
                         {"suggested_boundaries", {{"users"}, {"orders", "order_items"}, {"audit_log"}}}};
  // Five boundaries come back: the two domains in order, then the three table groups named
  // DataService1 to DataService3 with no components, 0 lines and confidence 0.4, so index 3 is the
  // second group.
  const Json boundaries = ZelkoraAnalyzer::generate_rule_based_boundaries(source, database);
  ASSERT_EQ(boundaries.size(), 5u);
  EXPECT_EQ(boundaries[0], (Json{{"name", "users"},
                                 {"components", {"directories/users"}},
                                 {"database_tables", Json::array()},
                                 {"api_endpoints", Json::array()},
                                 {"dependencies", Json::array()},
                                 {"estimated_loc", 1200},
                                 {"confidence", 0.5},
                                 {"reasoning", "Detected using rule-based domain analysis"}}));
  EXPECT_EQ(boundaries[1]["name"], "orders");
  EXPECT_EQ(boundaries[3], (Json{{"name", "DataService2"},
                                 {"components", Json::array()},
                                 {"database_tables", {"orders", "order_items"}},
                                 {"api_endpoints", Json::array()},
                                 {"dependencies", Json::array()},
                                 {"estimated_loc", 0},
                                 {"confidence", 0.4},
                                 {"reasoning", "Detected using database relationship analysis"}}));

  NoProvider none;
  // Passing false turns AI off, so combine_analyses must take the rule-based path and report
  // used_ai false.
  ZelkoraAnalyzer analyzer(false);
  const Json doc = analyzer.combine_analyses(source, database, std::nullopt, std::nullopt, std::nullopt);
  // The combined document carries the same five boundaries, while the summary count below is 3,
  // not 5.
  EXPECT_EQ(doc["suggested_boundaries"], boundaries);
  EXPECT_EQ(doc["summary"]["suggested_services"], 3) << "one per table group";
  EXPECT_EQ(doc["summary"]["used_ai"], false);
  // Without a database the count stays 3 however many domains there are.
  const Json one_domain = {{"domain_boundaries", {domain("users", 1200)}}, {"total_loc", 1200}};
  EXPECT_EQ(analyzer.combine_analyses(one_domain, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt)["summary"]["suggested_services"],
            3);
}

TEST(ZelkoraAnalyzer, SourceDepthIsOnlyRecordedAndAMissingTreeFails) {
  NoProvider none;
  ZelkoraAnalyzer analyzer(false);
  // The same tree is analysed at two depths; once analysis_depth is erased the results must match,
  // so depth changes nothing else.
  Json quick = analyzer.analyze_source(kMonolith, "quick");
  Json deep = analyzer.analyze_source(kMonolith, "comprehensive");
  EXPECT_EQ(quick["analysis_depth"], "quick");
  EXPECT_EQ(deep["analysis_depth"], "comprehensive");
  EXPECT_GT(quick["total_loc"].get<long long>(), 0);
  EXPECT_EQ(quick["language"], "python");
  quick.erase("analysis_depth");
  deep.erase("analysis_depth");
  EXPECT_EQ(quick, deep);
  testing::TempDir dir;
  // The path under a fresh temporary folder does not exist, and analyze_source must throw Error
  // rather than return an empty result.
  EXPECT_THROW(analyzer.analyze_source((dir / "missing").string()), Error);
}

// The source section read on many workers is the one-worker section, warnings included, and each
// part equals what its analyzer finds when run alone over the tree.
TEST(ZelkoraAnalyzer, SourceSectionDoesNotDependOnTheNumberOfWorkers) {
  NoProvider none;
  testing::TempDir dir;
  // Forty order files each import one of five user modules and declare a Flask blueprint with a
  // /checkout route, forty user files hold plain functions, and forty JavaScript pages import one
  // another in a ring (page i imports page (i + 1) mod 40) and each add one Express route.
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    testing::write_text(dir / ("shop/orders/order" + n + ".py"),
                        "from shop.users import user" + std::to_string(i % 5) +
                            "\nfrom flask import Blueprint\nbp = Blueprint('o" + n +
                            "', __name__, url_prefix='/o" + n + "')\n\nclass OrderRepository" + n +
                            ":\n    id: int\n    items: List[OrderItem]\n"
                            "@bp.route('/checkout')\ndef place_order(cart):\n    return cart  # total\n");
    testing::write_text(dir / ("shop/users/user" + n + ".py"),
                        "import os\n\ndef login(user, password):\n    pass\n");
    testing::write_text(dir / ("web/page" + n + ".js"),
                        "import x from './page" + std::to_string((i + 1) % 40) +
                            "'\nconst router = require('express').Router()\nrouter.get('/p" + n +
                            "', (req, res) => res.send())\nmodule.exports = router\n");
  }
  // app.py mounts order3's blueprint under /api, so the route's final path depends on another
  // file.
  testing::write_text(dir / "shop/app.py",
                      "from flask import Flask\nfrom shop.orders.order3 import bp\napp = Flask(__name__)\n"
                      "app.register_blueprint(bp, url_prefix='/api')\n");
  // A syntax error and a non-UTF-8 byte each produce a warning on stderr, which must match across
  // worker counts.
  testing::write_text(dir / "shop/broken.py", "def broken(:\n");
  testing::write_text(dir / "shop/latin1.py", "name = '\xe9'\n");
  testing::write_text(dir / "web/server.js", "const app = express()\napp.use('/web', require('./page7'))\n");
  testing::write_text(dir / "requirements.txt", "flask==2.3.0\n");

  // Stderr is captured per run so the warning text from one worker and from four can be compared.
  auto run = [&](unsigned threads) {
    ZelkoraAnalyzerOptions options;
    options.threads = threads;
    ZelkoraAnalyzer analyzer(false, options);
    ::testing::internal::CaptureStderr();
    Json source = analyzer.analyze_source(dir.path().string());
    return std::pair{source, ::testing::internal::GetCapturedStderr()};
  };
  const auto [one, one_warnings] = run(1);
  const auto [many, many_warnings] = run(4);
  // Comparing dump(2) text also checks key order, not only contents.
  EXPECT_EQ(many.dump(2), one.dump(2));
  EXPECT_EQ(many_warnings, one_warnings);
  EXPECT_NE(one_warnings.find("Failed to analyze " + (dir / "shop/broken.py").string()), std::string::npos);
  EXPECT_NE(one_warnings.find("latin1.py"), std::string::npos);

  ::testing::internal::CaptureStderr();
  // The standalone analyzers also warn, so their stderr is captured and discarded to keep the
  // output quiet.
  EXPECT_EQ(one["dependencies"], DependencyAnalyzer().analyze(dir.path()));
  EXPECT_EQ(one["domain_boundaries"], DomainAnalyzer().detect_boundaries(dir.path()));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(one["api_endpoints"], StaticAnalyzer().find_api_endpoints(dir.path()));
  EXPECT_EQ(one["total_loc"], StaticAnalyzer().count_lines_of_code(dir.path()));
  std::vector<std::string> order3;  // the blueprint mounted from another file
  for (const Json& r : one["api_endpoints"])
    if (r["file"] == "shop/orders/order3.py") order3.push_back(r["path"].get<std::string>());
  // The /api prefix from register_blueprint replaces the blueprint's own /o3 prefix, giving
  // /api/checkout.
  EXPECT_EQ(order3, std::vector<std::string>{"/api/checkout"});
  // Forty Flask and forty Express routes give at least 80 endpoints.
  EXPECT_GE(one["api_endpoints"].size(), 80u);
}

// The fake answers OpenAI-style requests, the environment points the client at it with Anthropic
// cleared, out_ collects client output, and a no-op sleep lets retries run without waiting.
class ZelkoraAnalyzerWithAI : public ::testing::Test {
 protected:
  FakeLLMApi fake_;
  ScopedEnv key_{"OPENAI_API_KEY", fake_.openai_key()}, base_{"OPENAI_BASE_URL", fake_.openai_base_url()},
      anthropic_{"ANTHROPIC_API_KEY", std::nullopt};
  std::ostringstream out_;
  ZelkoraAnalyzerOptions options() {
    ZelkoraAnalyzerOptions o;
    o.llm = {.out = &out_, .sleep = [](std::chrono::milliseconds) {}};
    return o;
  }
  void answer_validation_and_strategy() {
    // Replies are chosen by a substring of the prompt, so each step of the insights flow gets its
    // own answer.
    fake_.reply_when(
        "Validate the following proposed microservices architecture",
        R"({"is_valid": true, "issues": [], "warnings": ["mind the shared cart"], "suggestions": []})");
    fake_.reply_when("Create a detailed migration strategy",
                     R"({"phases": [{"phase": 1, "name": "Strangle orders"}]})");
  }
};

TEST_F(ZelkoraAnalyzerWithAI, InsightsComeFromTheModelAndTheirConfidenceIsRescored) {
  answer_validation_and_strategy();
  // Re-scored from their facts: 0.9 (high), 0.7 (medium), 0.5 (low), whatever the model said.
  fake_.reply_when(
      "identify natural service boundaries",
      R"([{"name": "OrderService", "components": ["orders"], "database_tables": ["orders"], "api_endpoints": ["/orders"],
  "dependencies": ["UserService", "PaymentService"], "estimated_loc": 5000, "confidence": 0.1, "reasoning": "orders"},
 {"name": "UserService", "components": ["users"], "estimated_loc": 800, "confidence": 0.99},
 {"name": "TinyService"}])");
  ZelkoraAnalyzer analyzer(true, options());
  ASSERT_TRUE(analyzer.use_ai());
  const Json source = analyzer.analyze_source(kMonolith);
  const Json insights = analyzer.get_ai_insights(source, std::nullopt, std::nullopt, std::nullopt);

  const auto calls = fake_.calls();
  // Three calls in order: boundaries, validation (whose prompt contains the boundary names) and
  // strategy.
  ASSERT_EQ(calls.size(), 3u)
      << "boundaries, validation and strategy; no Heroku call without a Heroku analysis";
  EXPECT_NE(calls[0].prompt.find("identify natural service boundaries"), std::string::npos);
  EXPECT_NE(calls[1].prompt.find("OrderService"), std::string::npos) << "validation sees the boundaries";
  EXPECT_NE(calls[2].prompt.find("Create a detailed migration strategy"), std::string::npos);
  EXPECT_EQ(calls[0].model, "gpt-4-turbo-preview");

  ASSERT_EQ(insights["suggested_boundaries"].size(), 3u);
  EXPECT_EQ(insights["suggested_boundaries"][0]["name"], "OrderService");
  // The first boundary has ten fields, all eight rule-based fields plus two more.
  EXPECT_EQ(insights["suggested_boundaries"][0].size(), 10u);
  EXPECT_EQ(insights["confidence_summary"], (Json{{"high", 1}, {"medium", 1}, {"low", 1}}));
  EXPECT_EQ(insights["validation"]["warnings"][0], "mind the shared cart");
  EXPECT_EQ(insights["migration_strategy"]["phases"][0]["name"], "Strangle orders");
  // With no Heroku analysis passed in, heroku_insights is an empty object and no Heroku prompt is
  // sent.
  EXPECT_EQ(insights["heroku_insights"], Json::object());

  const Json doc = analyzer.combine_analyses(source, std::nullopt, std::nullopt, insights, std::nullopt);
  EXPECT_EQ(doc["summary"]["used_ai"], true);
  ASSERT_EQ(doc["suggested_boundaries"].size(), 3u);
  EXPECT_EQ(doc["suggested_boundaries"][1]["name"], "UserService");
  // The mean of the re-scored values is (0.9 + 0.7 + 0.5) / 3 = 0.7.
  EXPECT_NEAR(mean_boundary_confidence(doc), (0.9 + 0.7 + 0.5) / 3, 1e-9);
}

TEST_F(ZelkoraAnalyzerWithAI, AReplyThatIsNotAListGivesNoBoundaries) {
  answer_validation_and_strategy();
  // An object instead of a list yields no boundaries at all; unlike the rule-based path, nothing
  // fills in a default count, so suggested_services is 0.
  fake_.reply_when("identify natural service boundaries", R"({"services": ["OrderService"]})");
  ZelkoraAnalyzer analyzer(true, options());
  const Json source = analyzer.analyze_source(kMonolith);
  const Json insights = analyzer.get_ai_insights(source, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(insights["suggested_boundaries"], Json::array());
  EXPECT_EQ(insights["confidence_summary"], (Json{{"high", 0}, {"medium", 0}, {"low", 0}}));
  const Json doc = analyzer.combine_analyses(source, std::nullopt, std::nullopt, insights, std::nullopt);
  EXPECT_EQ(doc["suggested_boundaries"], Json::array());
  EXPECT_EQ(doc["summary"]["suggested_services"], 0);
}

TEST_F(ZelkoraAnalyzerWithAI, AModelThatKeepsFailingEndsTheInsightsStep) {
  // Three queued 500 replies use up every attempt, so get_ai_insights throws after the third call.
  for (int i = 0; i < 3; ++i) fake_.push_failure(500);
  ZelkoraAnalyzer analyzer(true, options());
  const Json source = analyzer.analyze_source(kMonolith);
  EXPECT_THROW(analyzer.get_ai_insights(source, std::nullopt, std::nullopt, std::nullopt), Error);
  EXPECT_EQ(fake_.calls().size(), 3u) << "three attempts, then the failure";
  // The key must not appear in anything written to out_, including retry messages.
  EXPECT_EQ(out_.str().find(fake_.openai_key()), std::string::npos);
}

}  // namespace
}  // namespace orvane::zelkora
