// The combined pipeline: which children run, in which order, and how a failing child ends it.
#include "cli/migrate_and_transform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cli/child_report.h"
#include "cli/tool_config.h"
#include "core/json.h"
#include "core/text.h"
#include "core/yaml.h"
#include "fake_heroku_api.h"
#include "run_orvane.h"
#include "temp_dir.h"
#include "term/style.h"

namespace orvane::cli {
namespace {

// Records each child invocation in order and decides its outcome, so the pipeline can be driven
// without starting processes.
struct FakeChildren {
  std::vector<std::vector<std::string>> calls;
  // Keys are the first two arguments joined by one space, e.g. "zelkora analyze"; a command absent
  // from the map succeeds with exit code 0.
  std::map<std::string, int> failing;  // "group command" -> exit code

  // The lambda captures this, so the FakeChildren must outlive every call of the runner; each call
  // is appended to calls before its result is decided.
  ChildRunner runner() {
    return [this](const std::vector<std::string>& args) {
      calls.push_back(args);
      ProcessResult result;
      // Every call must carry at least two arguments, since args[0] and args[1] are read without a
      // size check.
      auto it = failing.find(args[0] + " " + args[1]);
      result.exit_code = it == failing.end() ? 0 : it->second;
      // Only failing children get stderr text, which the failure tests expect at the end of the
      // pipeline's message, e.g. "Error scanning Heroku app: child said no".
      if (result.exit_code != 0) result.err = "child said no\n";
      return result;
    };
  }
  // Reduces each recorded call to its "group command" key, so tests can compare the order of steps
  // without their flags.
  std::vector<std::string> commands() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call[0] + " " + call[1]);
    return names;
  }
};

class MigrateAndTransformTest : public ::testing::Test {
 protected:
  // Colour is turned off so the expected strings carry no terminal escape codes.
  void SetUp() override { term::set_colour_enabled(false); }
  // Writes one Python file into the app tree on every call so the transform path finds something
  // to analyse; output and source both live under the per-test directory.
  MigrateAndTransformOptions options_for(bool transform) {
    MigrateAndTransformOptions options;
    options.heroku_app = "shop";
    options.transform = transform;
    options.output = (dir_ / "out").string();
    options.source = (dir_ / "app").string();
    testing::write_text(dir_ / "app/main.py", "print('hi')\n");
    return options;
  }
  testing::TempDir dir_;
  FakeChildren children_;
  std::ostringstream out_;
};

// Without transform exactly three migrate children run, each taking the previous step's file as
// its input.
TEST_F(MigrateAndTransformTest, PlainPathRunsScanMapGenerate) {
  auto options = options_for(false);
  EXPECT_EQ(run_migrate_and_transform(options, children_.runner(), out_), 0);
  EXPECT_EQ(children_.commands(),
            (std::vector<std::string>{"migrate scan", "migrate map", "migrate generate"}));
  // Child paths are the output directory as given plus a suffix, so the expectations build them
  // from the same string.
  const std::string out = options.output;
  EXPECT_EQ(children_.calls[0], (std::vector<std::string>{"migrate", "scan", "heroku", "--app-name", "shop",
                                                          "--output", out + "/scan.json"}));
  // No fake child writes scan.json and no environment is given, so map gets "development", plus
  // --yes.
  EXPECT_EQ(children_.calls[1],
            (std::vector<std::string>{"migrate", "map", out + "/scan.json", "aws", "--environment",
                                      "development", "--yes", "--output", out + "/migration-plan.json"}));
  EXPECT_EQ(children_.calls[2], (std::vector<std::string>{"migrate", "generate", out + "/migration-plan.json",
                                                          "terraform", "--output", out + "/infrastructure"}));
  // No fake child creates the output directory, so the pipeline must create it itself.
  EXPECT_TRUE(std::filesystem::is_directory(out));
  // Steps 3, 4 and 6 belong to the transform path, so the plain path prints only Steps 1, 2 and 5.
  EXPECT_EQ(out_.str(),
            "🚀 Starting combined migration and transformation\n"
            "Step 1: Scanning Heroku application...\n"
            "Environment: development (from the app's tier)\n"
            "Step 2: Generating migration plan...\n"
            "Step 5: Generating infrastructure code...\n"
            "\n✅ Migration and transformation complete!\n"
            "\nGenerated assets in " +
                out +
                "/:\n"
                "  📊 scan.json - Heroku app scan\n"
                "  📋 migration-plan.json - Migration plan\n"
                "  🏗️  infrastructure/ - Terraform/Kubernetes configs\n"
                "\nNext steps:\n"
                "  1. Review the migration plan\n"
                "  2. Customize service boundaries if needed\n"
                "  3. Run terraform plan in infrastructure/\n");
}

// With transform on, zelkora analyze and design run between scan and map, and zelkora craft runs
// last.
TEST_F(MigrateAndTransformTest, TransformPathHandsTheMosaicToTheMapper) {
  auto options = options_for(true);
  options.target = "gcp";
  EXPECT_EQ(run_migrate_and_transform(options, children_.runner(), out_), 0);
  EXPECT_EQ(children_.commands(),
            (std::vector<std::string>{"migrate scan", "zelkora analyze", "zelkora design", "migrate map",
                                      "migrate generate", "zelkora craft"}));
  const std::string out = options.output;
  // The analyse step gets both the source tree and the scan output.
  EXPECT_EQ(children_.calls[1],
            (std::vector<std::string>{"zelkora", "analyze", "--source", options.source, "--scan-data",
                                      out + "/scan.json", "--heroku-app", "shop", "--output",
                                      out + "/zelkora-analysis.json"}));
  // The given target replaces aws, and the mosaic plan from the design step goes to map ahead of
  // the environment flags.
  EXPECT_EQ(children_.calls[3],
            (std::vector<std::string>{"migrate", "map", out + "/scan.json", "gcp", "--zelkora-mosaic",
                                      out + "/mosaic-plan.yaml", "--environment", "development", "--yes",
                                      "--output", out + "/migration-plan.json"}));
  // Only the last argument of the craft call is checked.
  EXPECT_EQ(children_.calls[5].back(), "--include-ci");
  EXPECT_NE(out_.str().find("  🎭 mosaic-plan.yaml - Service architecture\n"), std::string::npos);
  EXPECT_NE(out_.str().find("Step 6: Crafting service scaffolds...\n"), std::string::npos);
}

// An app on production dynos (or in a production pipeline stage) gets a production stack unless
// the user says otherwise.
TEST_F(MigrateAndTransformTest, EnvironmentFollowsTheAppsTierUnlessGiven) {
  // Each case is one scan resource, an optional environment from the user and the environment the
  // map step must receive.
  struct Case {
    const char* name;
    Json resource;
    std::optional<std::string> given;
    const char* expected;
  };
  // Eco dynos give development, Standard-2X and a production pipeline stage give production, and a
  // given value wins even over Performance-L dynos.
  const std::vector<Case> cases{
      {"eco dynos", Json{{"configuration", {{"dyno_size", "Eco"}}}}, std::nullopt, "development"},
      {"standard dynos", Json{{"configuration", {{"dyno_size", "Standard-2X"}}}}, std::nullopt, "production"},
      {"production stage", Json{{"metadata", {{"pipeline_stage", "production"}}}}, std::nullopt,
       "production"},
      {"given", Json{{"configuration", {{"dyno_size", "Performance-L"}}}}, "staging", "staging"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = options_for(false);
    options.environment = c.given;
    // The fake scan child writes nothing, so the test writes scan.json itself where the pipeline
    // reads it after step 1.
    testing::write_text(std::filesystem::path(options.output) / "scan.json",
                        to_document(Json{{"resources", Json::array({c.resource})}}));
    // children_ belongs to the fixture and is shared across cases, so it is cleared to keep index
    // 1 on this case's map call.
    children_.calls.clear();
    std::ostringstream out;
    EXPECT_EQ(run_migrate_and_transform(options, children_.runner(), out), 0);
    const auto& map = children_.calls.at(1);
    // Elements 4 to 6 are the environment flag, its value and --yes, which follow "migrate map
    // <scan> <target>" on the plain path.
    EXPECT_EQ(std::vector<std::string>(map.begin() + 4, map.begin() + 7),
              (std::vector<std::string>{"--environment", c.expected, "--yes"}));
  }
}

TEST_F(MigrateAndTransformTest, TransformWithNothingToAnalyseFailsBeforeAnyStep) {
  // A missing tree, an empty tree and a tree with files only under node_modules all count as
  // having no source.
  for (const std::string tree : {"missing", "empty", "only-dependencies"}) {
    SCOPED_TRACE(tree);
    auto options = options_for(true);
    options.source = (dir_ / tree).string();
    // "missing" is never created; "only-dependencies" gets its directories from write_text.
    if (tree == "empty") std::filesystem::create_directories(options.source);
    if (tree == "only-dependencies") testing::write_text(dir_ / tree / "node_modules/x/index.js", "x\n");
    children_.calls.clear();
    std::ostringstream out;
    // The check runs before step 1, so the status is 1 and no child was started.
    EXPECT_EQ(run_migrate_and_transform(options, children_.runner(), out), 1);
    EXPECT_TRUE(children_.calls.empty());
    EXPECT_NE(out.str().find("Error: nothing to analyse: no source files in '" + options.source + "'"),
              std::string::npos)
        << out.str();
    // No completion banner follows the error.
    EXPECT_EQ(out.str().find("complete"), std::string::npos);
  }
}

// A failing analyse step is not fatal: design and craft are skipped, map gets no mosaic flag, and
// the status stays 0.
TEST_F(MigrateAndTransformTest, FailedAnalysisFallsBackToThePlainPath) {
  children_.failing["zelkora analyze"] = 1;
  EXPECT_EQ(run_migrate_and_transform(options_for(true), children_.runner(), out_), 0);
  EXPECT_EQ(children_.commands(),
            (std::vector<std::string>{"migrate scan", "zelkora analyze", "migrate map", "migrate generate"}));
  std::string text = out_.str();
  EXPECT_NE(text.find("Warning: Zelkora analysis failed, continuing with standard migration\n"
                      "Step 2: Generating migration plan...\n"),
            std::string::npos);
  // With no mosaic, the asset list leaves out the mosaic plan.
  EXPECT_EQ(text.find("mosaic-plan.yaml"), std::string::npos);
}

TEST_F(MigrateAndTransformTest, FailingChildEndsWithStatusOne) {
  // Each row names the failing child, the path, the text the output must end with and how many
  // children ran, the failing one included.
  struct Row {
    std::string failing;
    bool transform;
    std::string message;
    std::size_t children_run;
  };
  // For example zelkora craft is the sixth child of the transform path, so six calls are recorded;
  // migrate map is the second of the plain path.
  for (const Row& row : std::vector<Row>{
           {"migrate scan", false, "Error scanning Heroku app: child said no\n", 1},
           {"zelkora design", true, "Error designing service mosaic: child said no\n", 3},
           {"migrate map", false, "Error generating migration plan: child said no\n", 2},
           {"migrate generate", false, "Error generating infrastructure code: child said no\n", 3},
           {"zelkora craft", true, "Error crafting service scaffolds: child said no\n", 6},
       }) {
    SCOPED_TRACE(row.failing);
    // A fresh FakeChildren per row so earlier failures and calls don't carry over.
    FakeChildren children;
    // Exit code 2 shows the pipeline returns 1 whatever nonzero code the child had.
    children.failing[row.failing] = 2;
    std::ostringstream out;
    EXPECT_EQ(run_migrate_and_transform(options_for(row.transform), children.runner(), out), 1);
    EXPECT_EQ(children.calls.size(), row.children_run);
    // The output must end with the child's stderr text, so nothing is printed after the failure.
    EXPECT_TRUE(out.str().ends_with(row.message)) << out.str();
    EXPECT_EQ(out.str().find("complete!"), std::string::npos);
  }
}

// The expected text keeps the child's ✗-marked problem lines, drops the progress, header and
// "Failed in" summary lines, adds the closing message after the summary, then stderr, with no
// trailing newline.
TEST(ChildErrorText, ReadsTheErrorEventsAndClosingMessageFromTheProgressOutput) {
  ProcessResult result;
  result.exit_code = 1;
  result.out =
      "\nMIGRATE v0.3.0\nProvider: HEROKU\n━━━━\n"
      "12:00:01 → Validating credentials...\n"
      "12:00:01 ✗ No credentials found for heroku\n"
      "━━━━\n"
      "✗ Failed in 0.0s (1 errors)\n"
      "\n"
      "Configure credentials in config file or environment\n\n";
  result.err = "Warning: Could not load config file x: bad\n";
  EXPECT_EQ(child_error_text(result),
            "No credentials found for heroku\n"
            "Configure credentials in config file or environment\n"
            "Warning: Could not load config file x: bad");

  // Problems may reach stderr instead, with the same mark; the order stays the same.
  ProcessResult split = result;
  split.out = "12:00:01 → Validating credentials...\n✗ Failed in 0.0s (1 errors)\n\nConfigure credentials\n";
  // The marked line from stderr still comes before the closing message, and the unmarked stderr
  // warning still comes last.
  split.err = "✗ No credentials found for heroku\nWarning: Could not load config file x: bad\n";
  EXPECT_EQ(child_error_text(split),
            "No credentials found for heroku\n"
            "Configure credentials\n"
            "Warning: Could not load config file x: bad");
  // A default ProcessResult with no output yields an empty string.
  EXPECT_EQ(child_error_text(ProcessResult{}), "");
}

// Runs the built executable against a fake Heroku API with a wrong key, so the real scan child
// fails.
TEST(MigrateAndTransformEndToEnd, AFailedScanShowsTheChildsErrorAndItsLog) {
  if (!ORVANE_HAVE_MIGRATE) GTEST_SKIP() << "needs the migrate tool";
  testing::FakeHerokuApi api;
  testing::TempDir dir;
  // HOME is the temp directory so logs land under dir/.orvane/logs, and the built executable's
  // directory leads PATH so its children are found.
  const auto result = testing::run_orvane(
      {"migrate-and-transform", "--heroku-app", "shop", "-o", (dir / "migration").string()},
      {{"HOME", dir.path().string()},
       {"PATH", std::filesystem::path(ORVANE_BINARY).parent_path().string() + ":" + std::getenv("PATH")},
       {"HEROKU_API_URL", api.base_url()},
       {"HEROKU_API_KEY", "wrong-key"}});
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  // The pipeline's prefix is followed by the child's own error text.
  EXPECT_NE(result.out.find("Error scanning Heroku app: Error during scan: Invalid Heroku credentials"),
            std::string::npos)
      << result.out;
  // Only the log path's prefix up to migrate-scan- is checked; the rest of the file name is not.
  const auto log_line = result.out.find("Log: " + (dir / ".orvane" / "logs" / "migrate-scan-").string());
  ASSERT_NE(log_line, std::string::npos) << result.out;
  // No later step starts once the scan fails.
  EXPECT_EQ(result.out.find("Step 2"), std::string::npos);
}

// Runs in `dir` for as long as it lives: the pipeline analyses the tree it is started in.
class ScopedWorkingDirectory {
 public:
  // Keeps the current directory before switching, so the destructor can restore it when the scope
  // ends, including on an early return from a failed ASSERT.
  explicit ScopedWorkingDirectory(const std::filesystem::path& dir)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // The working directory is process-wide, so anything else relying on current_path sees the
  // switched directory while this object lives.
  ~ScopedWorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Runs every real child on a copy of an example monolith and a fake app with two web dynos and one
// Postgres add-on.
TEST(MigrateAndTransformEndToEnd, TransformRunsEveryStepOnARealAppAndTree) {
  if (!ORVANE_HAVE_MIGRATE || !ORVANE_HAVE_ZELKORA) GTEST_SKIP() << "needs the migrate and zelkora tools";
  testing::FakeHerokuApi api;
  testing::FakeHerokuApp shop;
  shop.app = testing::fake_heroku_app_record("shop");
  shop.formation = Json::array({{{"type", "web"}, {"quantity", 2}, {"size", "standard-1x"}}});
  shop.addons = Json::array({{{"id", "pg-1"},
                              {"name", "postgresql-1"},
                              {"addon_service", {{"name", "heroku-postgresql"}}},
                              {"plan", {{"name", "standard-0"}}}}});
  // This value is searched for in every output file at the end of the test.
  shop.config_vars = Json{{"DATABASE_URL", "postgres://u:hunter2@h/db"}};
  api.add_app(shop);

  testing::TempDir dir;
  const auto tree = dir / "shop";
  // The example is copied so the run works in a scratch tree and not in the source checkout.
  std::filesystem::copy(std::filesystem::path(ORVANE_SOURCE_DIR) / "examples/shop-monolith", tree,
                        std::filesystem::copy_options::recursive);
  const auto out = dir / "migration";
  // Children are found on the search path: the built executable comes first.
  const std::string path_env =
      std::filesystem::path(ORVANE_BINARY).parent_path().string() + ":" + std::string(std::getenv("PATH"));
  ProcessResult result;
  {
    // The switch lasts only for the run, since the pipeline analyses the tree it starts in;
    // leaving the block restores the directory before the file checks.
    ScopedWorkingDirectory in_tree(tree);
    // The AI keys and AWS region variables are set empty so values from the caller's environment
    // don't reach the children.
    result = testing::run_orvane(
        {"migrate-and-transform", "--heroku-app", "shop", "--transform", "-o", out.string()},
        {{"HOME", dir.path().string()},
         {"PATH", path_env},
         {"HEROKU_API_URL", api.base_url()},
         {"HEROKU_API_KEY", api.api_key()},
         {"OPENAI_API_KEY", ""},
         {"ANTHROPIC_API_KEY", ""},
         {"AWS_REGION", ""},
         {"AWS_DEFAULT_REGION", ""}});
  }
  // ASSERT because every later check reads files this run writes.
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  // The analysis must have succeeded and not fallen back to the plain path.
  EXPECT_EQ(result.out.find("Warning: Zelkora analysis failed"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Step 6: Crafting service scaffolds..."), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("✅ Migration and transformation complete!"), std::string::npos);

  // The analysis carries the scan it was given and the tree it was started in.
  const Json analysis = read_json_file(out / "zelkora-analysis.json");
  // The analysis embeds the scan file unchanged.
  EXPECT_EQ(analysis["existing_orvane_data"], read_json_file(out / "scan.json"));
  // The copied example must be read as Python with a nonzero line count.
  EXPECT_GT(analysis["source"]["total_loc"].get<long long>(), 0);
  EXPECT_EQ(analysis["source"]["language"], "python");

  const Json mosaic = parse_yaml(testing::read_text(out / "mosaic-plan.yaml"));
  EXPECT_EQ(mosaic["pattern"], "hybrid");
  // ASSERT so the loops below cannot pass vacuously over an empty service list.
  ASSERT_FALSE(mosaic["zelkorae"].empty());

  // Every service of the mosaic is a target of the migration plan and gets a scaffold.
  const Json plan = read_json_file(out / "migration-plan.json");
  const std::string plan_text = to_document(plan);
  for (const auto& service : mosaic["zelkorae"]) {
    const std::string name = service["name"].get<std::string>();
    SCOPED_TRACE(name);
    // Each service must appear in the plan as a quoted name with the zelkora- prefix.
    EXPECT_NE(plan_text.find("\"zelkora-" + name + "\""), std::string::npos);
  }
  std::size_t scaffolds = 0;
  // Each entry directly under services counts as one scaffold and must hold a Dockerfile and a
  // workflows directory.
  for (const auto& entry : std::filesystem::directory_iterator(out / "services")) {
    SCOPED_TRACE(entry.path().string());
    ++scaffolds;
    EXPECT_TRUE(std::filesystem::exists(entry.path() / "Dockerfile"));
    EXPECT_TRUE(std::filesystem::exists(entry.path() / ".github/workflows"));
  }
  // Exactly one scaffold per mosaic service.
  EXPECT_EQ(scaffolds, mosaic["zelkorae"].size());
  EXPECT_FALSE(std::filesystem::is_empty(out / "infrastructure"));
  // The scan never keeps config values, and nothing downstream brings them back.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testing::read_text(entry.path()).find("hunter2"), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
}  // namespace orvane::cli
