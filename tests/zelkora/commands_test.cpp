// The zelkora group end to end on the bundled shop monolith: analyze, design, validate, craft,
// assemble and report, and the failures that must write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/json.h"
#include "core/text.h"
#include "run_orvane.h"
#include "support/temp_dir.h"
#include "zelkora/generators/pdf_writer.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;
using testing::run_orvane;

// The bundled example is read from the source tree, so tests that edit it work on a copy, as the
// contracts test does.
const stdfs::path kMonolith = stdfs::path(ORVANE_SOURCE_DIR) / "examples/shop-monolith";

// No AI provider reaches the child, so the analysis is rule-based and repeatable.
std::map<std::string, std::string> offline_env() {
  return {{"OPENAI_API_KEY", ""}, {"ANTHROPIC_API_KEY", ""}, {"AWS_REGION", ""}, {"AWS_DEFAULT_REGION", ""}};
}

// `work_` is declared before `analysis_` and `plan_`, whose initializers call work_.path().
// Declaration order is construction order, so moving them above it would read `work_` before it
// exists.
class ZelkoraCommands : public ::testing::Test {
 protected:
  testing::TempHome home_;
  testing::TempDir work_;
  stdfs::path analysis_ = work_.path() / "zelkora-analysis.json";
  stdfs::path plan_ = work_.path() / "mosaic-plan.yaml";

  // An ASSERT inside this void helper returns only from the helper, so a calling test goes on
  // after a failed step.
  void analyze_and_design() {
    auto analyzed =
        run_orvane({"zelkora", "analyze", "-s", kMonolith.string(), "--no-use-ai", "-o", analysis_.string()},
                   offline_env());
    ASSERT_EQ(analyzed.exit_code, 0) << analyzed.out << analyzed.err;
    // The design step runs without `offline_env()` and reads only the analysis file.
    auto designed = run_orvane({"zelkora", "design", "-a", analysis_.string(), "-o", plan_.string()});
    ASSERT_EQ(designed.exit_code, 0) << designed.out << designed.err;
  }
};

TEST_F(ZelkoraCommands, AnalyzeWritesARuleBasedDocumentOfTheMonolith) {
  analyze_and_design();
  const Json doc = Json::parse(testing::read_text(analysis_));
  // --no-use-ai leaves used_ai false and ai_insights an empty object.
  EXPECT_EQ(doc["summary"]["used_ai"], false);
  EXPECT_EQ(doc["ai_insights"], Json::object());
  ASSERT_FALSE(doc["suggested_boundaries"].empty());
  // summary.suggested_services must equal the length of the boundary array.
  EXPECT_EQ(doc["summary"]["suggested_services"], doc["suggested_boundaries"].size());
  // The boundaries come from the shop's own packages and imports: real root-relative paths,
  // never its tests folder.
  for (const auto& boundary : doc["suggested_boundaries"]) {
    EXPECT_NE(boundary["reasoning"].get<std::string>().find("held together by their imports"),
              std::string::npos);
    ASSERT_FALSE(boundary["components"].empty());
    for (const auto& c : boundary["components"]) {
      // Each component is a path relative to the monolith root and must exist there.
      EXPECT_TRUE(stdfs::exists(kMonolith / c.get<std::string>())) << c;
      EXPECT_FALSE(c.get<std::string>().starts_with("tests")) << c;
    }
  }
  EXPECT_GT(doc["source"]["total_loc"].get<int>(), 0);
  EXPECT_TRUE(stdfs::exists(plan_));
}

TEST_F(ZelkoraCommands, DownstreamCommandsWriteTheirOutputs) {
  analyze_and_design();
  auto validated = run_orvane({"zelkora", "validate", "-m", plan_.string()});
  // Validation may fail on this plan. Either exit 0 or a printed "Validation failed" is accepted,
  // and the later commands use the plan either way.
  EXPECT_TRUE(validated.exit_code == 0 || validated.out.find("Validation failed") != std::string::npos)
      << validated.out << validated.err;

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
  // A kubernetes target writes the kubernetes tree and no terraform tree.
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
  // One file is not JSON and the other leaves a YAML flow sequence unclosed. Paths ending in
  // "missing" do not exist at all.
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
    // Each command names its own failure prefix, looked up in stdout and stderr together.
    EXPECT_NE((result.out + result.err).find(c.message), std::string::npos) << result.out << result.err;
    EXPECT_FALSE(stdfs::exists(c.not_written));
  }
}

// libharu is opened only when a PDF is written: without it the command names the library and
// writes nothing, with it the report is a PDF.
TEST_F(ZelkoraCommands, PdfReportsOpenLibharuWhenWritten) {
  analyze_and_design();
  const stdfs::path report = work_.path() / "board";
  auto missing =
      run_orvane({"zelkora", "report", "-m", plan_.string(), "--format", "pdf", "-o", report.string()},
                 {{"ORVANE_LIBHARU_SONAME", "libhpdf-missing.so"}});
  EXPECT_EQ(missing.exit_code, 1);
  // The exit code is 1 and no board.pdf is written, whether or not the build has PDF support.
  EXPECT_FALSE(stdfs::exists(work_.path() / "board.pdf"));
  if (!pdf_supported()) return;  // a build without libharu's headers says so instead
  EXPECT_NE((missing.out + missing.err)
                .find("This command needs libharu (libhpdf-missing.so), which could not be loaded"),
            std::string::npos)
      << missing.out << missing.err;

  // This run uses the default environment, so the real libharu is loaded and the file starts with
  // "%PDF-".
  auto written =
      run_orvane({"zelkora", "report", "-m", plan_.string(), "--format", "pdf", "-o", report.string()});
  ASSERT_EQ(written.exit_code, 0) << written.out << written.err;
  EXPECT_EQ(testing::read_text(work_.path() / "board.pdf").rfind("%PDF-", 0), 0u);
}

TEST(ZelkoraAnalyzer, WithoutAProviderTheAnalyzeCommandWarnsAndFallsBack) {
  // The test has its own temporary home, since it runs outside the fixture.
  testing::TempHome home;
  const auto result =
      run_orvane({"zelkora", "analyze", "-s", kMonolith.string(), "-o", (home.path() / "a.json").string()},
                 offline_env());
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  // The doubled period in the expected text is matched literally.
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
  for (const auto& b : doc["suggested_boundaries"])
    EXPECT_NE(b["reasoning"].get<std::string>().find("held together by their imports"), std::string::npos);
}

// The document minus the lines that carry a time stamp.
std::string without_lines_holding(const std::string& text, const std::string& key) {
  std::string out;
  std::istringstream in(text);
  // Every kept line gets a trailing "\n", so a last line without one gains it. Both sides of each
  // comparison pass through here alike.
  for (std::string line; std::getline(in, line);)
    if (line.find(key) == std::string::npos) out += line + "\n";
  return out;
}

// Runs on all cores (twice), on one worker and on three give the same documents.
TEST_F(ZelkoraCommands, TheShopGivesTheSameDocumentsOnEveryRun) {
  std::vector<std::string> analyses, plans;
  // Four runs: two with the default job count, one with --jobs 1 and one with -j 3.
  const std::vector<std::vector<std::string>> workers = {{}, {}, {"--jobs", "1"}, {"-j", "3"}};
  for (std::size_t run = 0; run < workers.size(); ++run) {
    // Each run writes to its own files, named by the run index, so no run reads another's output.
    const stdfs::path analysis = work_.path() / ("analysis-" + std::to_string(run) + ".json");
    const stdfs::path plan = work_.path() / ("plan-" + std::to_string(run) + ".yaml");
    std::vector<std::string> args = {"zelkora", "analyze",        "-s", kMonolith.string(), "--no-use-ai",
                                     "-o",      analysis.string()};
    args.insert(args.end(), workers[run].begin(), workers[run].end());
    auto analyzed = run_orvane(args, offline_env());
    ASSERT_EQ(analyzed.exit_code, 0) << analyzed.out << analyzed.err;
    auto designed = run_orvane(
        {"zelkora", "design", "-a", analysis.string(), "--pattern", "hybrid", "-o", plan.string()});
    ASSERT_EQ(designed.exit_code, 0) << designed.out << designed.err;
    // Lines holding "\"timestamp\": " in the JSON, or "created_at: " in the YAML, are dropped
    // before comparing.
    analyses.push_back(without_lines_holding(testing::read_text(analysis), "\"timestamp\": "));
    plans.push_back(without_lines_holding(testing::read_text(plan), "created_at: "));
  }
  // Run 0 is the reference, and the failure message names the run that differs.
  for (std::size_t run = 1; run < workers.size(); ++run) {
    EXPECT_EQ(analyses[0], analyses[run]) << "run " << run;
    EXPECT_EQ(plans[0], plans[run]) << "run " << run;
  }
  // This keeps the comparisons from passing on two empty documents.
  EXPECT_FALSE(plans[0].empty());

  EXPECT_NE(run_orvane({"zelkora", "analyze", "--help"}).out.find("-j,--jobs"), std::string::npos);
  const stdfs::path none = work_.path() / "none.json";
  // --jobs 0 is rejected with a nonzero exit, and no analysis file is written.
  auto zero = run_orvane(
      {"zelkora", "analyze", "-s", kMonolith.string(), "--no-use-ai", "-o", none.string(), "--jobs", "0"},
      offline_env());
  EXPECT_NE(zero.exit_code, 0);
  EXPECT_FALSE(stdfs::exists(none));
}

TEST_F(ZelkoraCommands, TheShopsBlueprintRoutesCarryTheirFullPaths) {
  analyze_and_design();
  const Json doc = Json::parse(testing::read_text(analysis_));
  std::vector<std::string> paths;
  for (const auto& endpoint : doc["source"]["api_endpoints"]) {
    // Every endpoint in the shop comes from flask.
    EXPECT_EQ(endpoint["framework"], "flask");
    paths.push_back(endpoint["path"].get<std::string>());
  }
  // Ten blueprint routes and the health check; payments is registered under "/api".
  EXPECT_EQ(paths.size(), 11u);
  EXPECT_EQ(doc["summary"]["api_endpoints"], 11);
  // Paths are looked up with std::find, so their order is not pinned.
  for (const char* path : {"/health", "/api/users/<int:user_id>", "/api/payments/<int:payment_id>/refund",
                           "/api/invoices/<int:invoice_id>", "/api/cart/checkout"})
    EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
}

TEST_F(ZelkoraCommands, EstimatesAreNamedAsEstimatesBesideTheMeasuredSize) {
  analyze_and_design();
  const Json doc = Json::parse(testing::read_text(analysis_));
  // The measured size is formatted with text::thousands, the same way the report and design output
  // print it.
  const std::string measured = text::thousands(doc["source"]["total_loc"].get<long long>());
  const stdfs::path report = work_.path() / "report";
  // Without --format, this report is written as report.md.
  auto reported = run_orvane({"zelkora", "report", "-m", plan_.string(), "-o", report.string()});
  ASSERT_EQ(reported.exit_code, 0) << reported.out << reported.err;
  const std::string text = testing::read_text(work_.path() / "report.md");
  EXPECT_NE(text.find("Estimated size (sum of service estimates)"), std::string::npos) << text;
  EXPECT_NE(text.find("Measured size of the monolith | " + measured + " LOC"), std::string::npos) << text;
  // The report never calls the summed estimates a "Total size".
  EXPECT_EQ(text.find("Total size"), std::string::npos);
  // Rerunning design overwrites `plan_` and prints the measured size beside the estimates.
  auto designed = run_orvane({"zelkora", "design", "-a", analysis_.string(), "-o", plan_.string()});
  EXPECT_NE(designed.out.find("measured in the source: " + measured + " LOC"), std::string::npos)
      << designed.out;
}

TEST_F(ZelkoraCommands, ContractsAndCheckEnforceThePlansBoundariesOnTheShop) {
  const stdfs::path tree = work_.path() / "shop";
  // The shop is copied so that editing views.py leaves the bundled example untouched.
  stdfs::copy(kMonolith, tree, stdfs::copy_options::recursive);
  testing::write_text(
      work_.path() / "plan.yaml",
      "pattern: domain\ncreated_at: '2026-12-01T10:00:00'\nmetadata: {}\nmigration_phases: []\n"
      "zelkorae:\n"
      "- {name: UserService, components: [directories/shop/subdirs/users]}\n"
      "- {name: ProductService, components: [directories/shop/subdirs/products], "
      "dependencies: [UserService]}\n"
      "- {name: PaymentService, components: [directories/shop/subdirs/payments], "
      "dependencies: [UserService]}\n"
      "- {name: OrderService, components: [directories/shop/subdirs/orders], "
      "dependencies: [UserService, PaymentService]}\n");
  const std::string plan = (work_.path() / "plan.yaml").string();
  auto written = run_orvane({"zelkora", "contracts", "-m", plan, "-o", (work_.path() / "ci").string()});
  ASSERT_EQ(written.exit_code, 0) << written.out << written.err;
  const std::string linter = testing::read_text(work_.path() / "ci/.importlinter");
  // ProductService depends only on UserService, so the linter contract forbids shop.products from
  // importing shop.payments and shop.orders.
  EXPECT_NE(
      linter.find(
          "source_modules =\n    shop.products\nforbidden_modules =\n    shop.payments\n    shop.orders\n"),
      std::string::npos)
      << linter;
  EXPECT_NE(testing::read_text(work_.path() / "ci/.dependency-cruiser.js").find("module.exports = {"),
            std::string::npos);

  // On the unchanged copy, check exits 0.
  auto clean = run_orvane({"zelkora", "check", "-m", plan, "-s", tree.string()});
  EXPECT_EQ(clean.exit_code, 0) << clean.out << clean.err;
  EXPECT_NE(clean.out.find("✅ No forbidden imports"), std::string::npos) << clean.out;

  // The catalogue reaching into orders crosses a boundary the plan does not allow.
  const stdfs::path views = tree / "shop/products/views.py";
  std::string text = testing::read_text(views);
  const auto line = std::count(text.begin(), text.end(), '\n') + 1;
  testing::write_text(views, text + "from shop.orders.models import Order\n");
  auto crossed = run_orvane({"zelkora", "check", "-m", plan, "-s", tree.string()});
  // A forbidden import gives exit code 2, distinct from the exit code 1 of a failed check.
  EXPECT_EQ(crossed.exit_code, 2) << crossed.out << crossed.err;
  EXPECT_NE(crossed.out.find("shop/products/views.py:" + std::to_string(line) +
                             ": ProductService must not import OrderService (shop.orders.models.Order)"),
            std::string::npos)
      << crossed.out;

  // A source tree that does not exist gives exit code 1 and "Check failed: ".
  auto missing = run_orvane({"zelkora", "check", "-m", plan, "-s", (work_.path() / "nowhere").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE((missing.out + missing.err).find("Check failed: "), std::string::npos);
}

TEST_F(ZelkoraCommands, HerokuHintsComeFromTheSourceTreeWithOneWarning) {
  auto env = offline_env();
  env["PATH"] = "/usr/bin:/bin";  // no heroku program
  auto analyzed = run_orvane({"zelkora", "analyze", "-s", kMonolith.string(), "--no-use-ai", "--heroku-app",
                              "shop", "-o", analysis_.string()},
                             env);
  ASSERT_EQ(analyzed.exit_code, 0) << analyzed.out << analyzed.err;
  const Json doc = Json::parse(testing::read_text(analysis_));
  // The Procfile is read from the source tree even without the Heroku program, and it holds a web
  // process.
  EXPECT_TRUE(doc["heroku"]["procfile"].contains("web")) << doc["heroku"]["procfile"].dump();
  const std::string& err = analyzed.err;
  const std::string warning = "Heroku CLI not found";
  const auto first = err.find(warning);
  ASSERT_NE(first, std::string::npos) << err;
  // Searching again from just past the first hit proves the warning is printed exactly once.
  EXPECT_EQ(err.find(warning, first + 1), std::string::npos) << err;
}

}  // namespace
}  // namespace orvane::zelkora
