// The zelkora group end to end on the bundled shop monolith: analyze, design, validate, craft,
// assemble and report, and the failures that must write nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json.h"
#include "run_orvane.h"
#include "support/temp_dir.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;
using testing::run_orvane;

const stdfs::path kMonolith = stdfs::path(ORVANE_SOURCE_DIR) / "examples/shop-monolith";

// No AI provider reaches the child, so the analysis is rule-based and repeatable.
std::map<std::string, std::string> offline_env() {
  return {{"OPENAI_API_KEY", ""}, {"ANTHROPIC_API_KEY", ""}, {"AWS_REGION", ""}, {"AWS_DEFAULT_REGION", ""}};
}

class ZelkoraCommands : public ::testing::Test {
 protected:
  testing::TempHome home_;
  testing::TempDir work_;
  stdfs::path analysis_ = work_.path() / "zelkora-analysis.json";
  stdfs::path plan_ = work_.path() / "mosaic-plan.yaml";

  void analyze_and_design() {
    auto analyzed =
        run_orvane({"zelkora", "analyze", "-s", kMonolith.string(), "--no-use-ai", "-o", analysis_.string()},
                   offline_env());
    ASSERT_EQ(analyzed.exit_code, 0) << analyzed.out << analyzed.err;
    auto designed = run_orvane({"zelkora", "design", "-a", analysis_.string(), "-o", plan_.string()});
    ASSERT_EQ(designed.exit_code, 0) << designed.out << designed.err;
  }
};

TEST_F(ZelkoraCommands, AnalyzeWritesARuleBasedDocumentOfTheMonolith) {
  analyze_and_design();
  const Json doc = Json::parse(testing::read_text(analysis_));
  EXPECT_EQ(doc["summary"]["used_ai"], false);
  EXPECT_EQ(doc["ai_insights"], Json::object());
  ASSERT_FALSE(doc["suggested_boundaries"].empty());
  for (const auto& boundary : doc["suggested_boundaries"]) {
    EXPECT_EQ(boundary["confidence"], 0.5);
    EXPECT_EQ(boundary["reasoning"], "Detected using rule-based domain analysis");
  }
  EXPECT_GT(doc["source"]["total_loc"].get<int>(), 0);
  EXPECT_TRUE(stdfs::exists(plan_));
}

TEST_F(ZelkoraCommands, DownstreamCommandsWriteTheirOutputs) {
  analyze_and_design();
  auto validated = run_orvane({"zelkora", "validate", "-m", plan_.string()});
  EXPECT_TRUE(validated.exit_code == 0 || validated.out.find("Validation failed") != std::string::npos)
      << validated.out;

  const stdfs::path services = work_.path() / "services";
  auto crafted =
      run_orvane({"zelkora", "craft", "-m", plan_.string(), "-o", services.string(), "--no-include-docker"});
  ASSERT_EQ(crafted.exit_code, 0) << crafted.out << crafted.err;
  ASSERT_FALSE(stdfs::is_empty(services));
  for (const auto& service : stdfs::directory_iterator(services)) {
    SCOPED_TRACE(service.path().string());
    EXPECT_FALSE(stdfs::exists(service.path() / "Dockerfile"));
    EXPECT_TRUE(stdfs::exists(service.path() / "README.md"));
  }

  const stdfs::path infra = work_.path() / "infra";
  auto assembled = run_orvane(
      {"zelkora", "assemble", "-m", plan_.string(), "--target", "kubernetes", "-o", infra.string()});
  ASSERT_EQ(assembled.exit_code, 0) << assembled.out << assembled.err;
  EXPECT_TRUE(stdfs::exists(infra / "kubernetes"));
  EXPECT_FALSE(stdfs::exists(infra / "terraform"));

  const stdfs::path report = work_.path() / "q3";
  auto reported =
      run_orvane({"zelkora", "report", "-m", plan_.string(), "--format", "markdown", "-o", report.string()});
  ASSERT_EQ(reported.exit_code, 0) << reported.out << reported.err;
  EXPECT_NE(testing::read_text(work_.path() / "q3.md").find("## Executive Summary"), std::string::npos);
}

TEST_F(ZelkoraCommands, BadInputFailsWithExitOneAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    stdfs::path not_written;
  };
  testing::write_text(work_.path() / "broken.json", "{not json");
  testing::write_text(work_.path() / "broken.yaml", "services: [unclosed");
  const std::string out = (work_.path() / "out").string();
  const std::vector<Case> cases = {
      {{"analyze", "-s", (work_.path() / "missing").string(), "--no-use-ai", "-o", out},
       "Analysis failed: ",
       out},
      {{"design", "-a", (work_.path() / "broken.json").string(), "-o", out}, "Design failed: ", out},
      {{"craft", "-m", (work_.path() / "broken.yaml").string(), "-o", out}, "Craft failed: ", out},
      {{"assemble", "-m", (work_.path() / "missing.yaml").string(), "-o", out}, "Assembly failed: ", out},
      {{"report", "-m", (work_.path() / "broken.yaml").string(), "-o", out},
       "Report generation failed: ",
       out + ".html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {"zelkora"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = run_orvane(args, offline_env());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE((result.out + result.err).find(c.message), std::string::npos) << result.out << result.err;
    EXPECT_FALSE(stdfs::exists(c.not_written));
  }
}

TEST(ZelkoraAnalyzer, WithoutAProviderTheAnalyzeCommandWarnsAndFallsBack) {
  testing::TempHome home;
  const auto result =
      run_orvane({"zelkora", "analyze", "-s", kMonolith.string(), "-o", (home.path() / "a.json").string()},
                 offline_env());
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(
      result.err.find("LLM not available: No LLM provider configured. Set OPENAI_API_KEY, ANTHROPIC_API_KEY, "
                      "or configure AWS Bedrock.. Falling back to rule-based analysis."),
      std::string::npos)
      << result.err;
  const Json doc = parse_json(testing::read_text(home.path() / "a.json"));
  // AI was asked for, so the summary says so, but the boundaries are the rule-based ones.
  EXPECT_EQ(doc["summary"]["used_ai"], true);
  EXPECT_EQ(doc["ai_insights"], Json::object());
  ASSERT_FALSE(doc["suggested_boundaries"].empty());
  for (const auto& b : doc["suggested_boundaries"]) EXPECT_EQ(b["confidence"], 0.5);
}

}  // namespace
}  // namespace orvane::zelkora
