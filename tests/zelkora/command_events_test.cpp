// What the zelkora commands report: their events (read back from the run's log), closing
// displays and exit statuses, on small plans made to pass, warn or fail validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>

#include "core/json.h"
#include "core/text.h"
#include "core/yaml.h"
#include "fake_llm_api.h"
#include "fault_server.h"
#include "run_orvane.h"
#include "support/temp_dir.h"

namespace orvane::zelkora {
namespace {

namespace stdfs = std::filesystem;
using testing::read_text;
using testing::run_orvane;
using testing::write_text;

// "level category: message" of every event the run of `command` logged under `home` (the
// fixture clears the logs before each run).
std::vector<std::string> logged_events(const stdfs::path& home, const std::string& command) {
  // Logs are matched by the file-name prefix "zelkora-<command>-". Calling rfind with position 0
  // and comparing the result to 0 is a starts-with test.
  std::vector<stdfs::path> logs;
  const stdfs::path dir = home / ".orvane" / "logs";
  if (stdfs::exists(dir))
    for (const auto& entry : stdfs::directory_iterator(dir))
      if (entry.path().filename().string().rfind("zelkora-" + command + "-", 0) == 0)
        logs.push_back(entry.path());
  // No matching log, or more than one, gives an empty list, so the in_order checks fail instead of
  // mixing events from two runs. This is why the fixture clears the logs before each run.
  if (logs.size() != 1) return {};
  std::vector<std::string> events;
  std::istringstream log(read_text(logs.front()));
  // Blank lines are skipped before parsing. Each remaining line is parsed as JSON, and only lines
  // whose "type" is "event" are kept.
  for (std::string text; std::getline(log, text);) {
    if (text.empty()) continue;
    const Json line = parse_json(text);
    if (line.value("type", "") == "event")
      events.push_back(line["level"].get<std::string>() + " " + line["category"].get<std::string>() + ": " +
                       line["message"].get<std::string>());
  }
  return events;
}

// True when `wanted` occur in `events` in this order (others may come between).
bool in_order(const std::vector<std::string>& events, const std::vector<std::string>& wanted) {
  // Each search starts one past the previous match, so one logged event cannot satisfy two wanted
  // entries: wanted {A, A} needs two A's. An empty `wanted` returns true.
  auto at = events.begin();
  for (const auto& w : wanted) {
    at = std::find(at, events.end(), w);
    if (at == events.end()) return false;
    ++at;
  }
  return true;
}

// Builds one YAML flow-mapping list item. `tables` and `dependencies` are pasted between brackets
// as given, so "t1, t2" becomes a two-item list and an empty string gives [].
std::string service_yaml(const std::string& name, const std::string& tables,
                         const std::string& dependencies = "") {
  // Every service gets type core, estimated_loc 2000 and confidence 0.8. The design test's table
  // row "│ Catalog │ core │ 3,000 LOC │" shows the same fields from an analysis document.
  return "- {name: " + name + ", type: core, components: [" + name + "], database_tables: [" + tables +
         "], api_endpoints: [], dependencies: [" + dependencies +
         "], estimated_loc: 2000, confidence: 0.8, reasoning: r}\n";
}

// `services` is appended directly after "zelkorae:", so it must be list items that each end in a
// newline, or "[]\n" for an empty plan.
std::string plan_yaml(const std::string& services) {
  return "pattern: domain\ncreated_at: '2026-12-01T10:00:00'\nmetadata: {}\nmigration_phases: "
         "[]\nzelkorae:\n" +
         services;
}

// Three services sharing four tables: four errors, and the missing auth service as one warning.
const std::string kFourErrors =
    plan_yaml(service_yaml("Catalog", "t1, t2, t3, t4") + service_yaml("Orders", "t1, t2, t3, t4") +
              service_yaml("Billing", "t1, t2, t3, t4"));
// Sound but with no authentication service: one warning.
const std::string kOneWarning =
    plan_yaml(service_yaml("Catalog", "products") + service_yaml("Orders", "orders"));
// Each service has its own table, and one is named IdentityGateway. The "clean" case below expects
// neither errors nor warnings for this plan.
const std::string kClean =
    plan_yaml(service_yaml("Catalog", "products") + service_yaml("IdentityGateway", "users"));

// Events are read from home_/.orvane/logs, so the child processes are expected to log under this
// temporary home.
class ZelkoraCommandEvents : public ::testing::Test {
 protected:
  testing::TempHome home_;
  stdfs::path file(const std::string& name) const { return home_.path() / name; }
  std::vector<std::string> events(const std::string& command) const {
    return logged_events(home_.path(), command);
  }
  ProcessResult run(const std::vector<std::string>& args) {
    // Clearing the logs first leaves exactly one log for the command, which `logged_events` needs.
    // Tests that call run_orvane directly clear the directory themselves.
    stdfs::remove_all(home_.path() / ".orvane" / "logs");
    return run_orvane(args);
  }
};

TEST_F(ZelkoraCommandEvents, ValidateOutcomesEventsAndDisplays) {
  struct Case {
    std::string name, plan;
    std::vector<std::string> extra_args;
    int exit_code;
    std::vector<std::string> events;  // in order
    std::vector<std::string> display;
  };
  // Three services each claiming t1..t4 gives four shared tables, hence four errors. The log lists
  // three table errors and then "... and 1 more errors", while stdout shows all four, t4 included.
  // In "chosen checks" only size and naming run, so the shared tables cause no failure and the
  // exit code is 0. Under --strict the display still reads "passed with warnings", yet the exit
  // code is 1.
  const std::vector<Case> cases = {
      {"four errors",
       kFourErrors,
       {},
       1,
       {"error validate: Table 't1' is shared by 3 services: Catalog, Orders, Billing",
        "error validate: Table 't3' is shared by 3 services: Catalog, Orders, Billing",
        "error validate: ... and 1 more errors",
        "warning validate: No dedicated authentication/authorization service detected",
        "error complete: Validation failed: 4 errors"},
       {"❌ Validation failed with errors:",
        "  • Table 't4' is shared by 3 services: Catalog, Orders, Billing"}},
      {"warnings pass",
       kOneWarning,
       {},
       0,
       {"warning complete: Validation passed with 1 warnings"},
       {"⚠️  Validation passed with warnings:",
        "  • No dedicated authentication/authorization service detected"}},
      {"warnings fail when strict",
       kOneWarning,
       {"--strict"},
       1,
       {"info init: Strict mode enabled", "warning complete: Validation failed (strict): 1 warnings"},
       {"⚠️  Validation passed with warnings:"}},
      {"clean", kClean, {}, 0, {"success complete: Validation passed!"}, {"✅ Validation passed!"}},
      {"chosen checks",
       kFourErrors,
       {"--check", "size", "--check", "naming"},
       0,
       {"info init: Checks: size, naming", "info validate: Running size check...",
        "info validate: Running naming check...", "success complete: Validation passed!"},
       {"✅ Validation passed!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(file("plan.yaml"), c.plan);
    // The extra arguments go after the plan path, for example "--check size --check naming".
    std::vector<std::string> args = {"zelkora", "validate", "-m", file("plan.yaml").string()};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const auto result = run(args);
    // On a mismatch the child's stdout and stderr are printed as well.
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    const auto logged = events("validate");
    EXPECT_TRUE(in_order(logged, c.events)) << ::testing::PrintToString(logged);
    for (const auto& line : c.display)
      EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << line << result.out;
    // Findings and the verdict are results: on stdout with the report, even at error level.
    for (const auto& event : c.events) {
      if (!event.starts_with("error ") && !event.starts_with("warning ")) continue;
      // The message is the text after the first ": ". For example, "error complete: Validation
      // failed: 4 errors" gives "Validation failed: 4 errors", which must be on stdout and absent
      // from stderr.
      const std::string message = event.substr(event.find(": ") + 2);
      EXPECT_NE(result.out.find(message), std::string::npos) << message << "\n" << result.out;
      EXPECT_EQ(result.err.find(message), std::string::npos) << message << "\n" << result.err;
    }
    // Exactly three "error validate: Table" events are logged; the fourth table is folded into the
    // "... and 1 more errors" event.
    if (c.name == "four errors") {
      EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                              [](const std::string& e) { return e.rfind("error validate: Table", 0) == 0; }),
                3);
    }
    // With only size and naming chosen, the data check never announces itself.
    if (c.name == "chosen checks") {
      EXPECT_EQ(std::find(logged.begin(), logged.end(), "info validate: Running data check..."),
                logged.end());
    }
  }
}

// The expected counts come from the written document itself: the number of boundaries, and
// total_loc formatted by text::thousands. The test therefore does not depend on the monolith's
// actual size.
TEST_F(ZelkoraCommandEvents, AnalyzeReportsItsStepsAndTheMeanConfidence) {
  const stdfs::path monolith = stdfs::path(ORVANE_SOURCE_DIR) / "examples/shop-monolith";
  const auto result = run({"zelkora", "analyze", "-s", monolith.string(), "--no-use-ai", "--depth", "quick",
                           "-o", file("a.json").string()});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  const Json doc = parse_json(read_text(file("a.json")));
  const auto services = doc["suggested_boundaries"].size();
  const std::string loc = text::thousands(doc["source"]["total_loc"].get<long long>());
  const auto logged = events("analyze");
  EXPECT_TRUE(in_order(logged, {"info init: Starting monolith analysis",
                                "info init: Source: " + monolith.string() + ", Depth: quick",
                                "info scan: Analyzing source code structure...",
                                "success scan: Source analyzed: " + loc + " lines of code",
                                "info generate: Generating zelkora recommendations...",
                                "success complete: Analysis complete: " + std::to_string(services) +
                                    " potential services identified"}))
      << ::testing::PrintToString(logged);
  // --no-use-ai means the init step never announces AI analysis.
  EXPECT_EQ(std::find(logged.begin(), logged.end(), "info init: AI-powered analysis enabled"), logged.end());
  // The score shown is the boundaries' mean confidence.
  double sum = 0;
  for (const auto& b : doc["suggested_boundaries"]) sum += b["confidence"].get<double>();
  // Worked example: confidences 0.8 and 0.7 sum to 1.5, and 100 * 1.5 / 2 gives "75.0%", to one
  // decimal place.
  const std::string mean = text::fixed(100.0 * sum / static_cast<double>(services), 1) + "%";
  // `mean.c_str()` keeps every element of the braced list a `const char*`, so the list deduces as
  // one type. Each element is then copied into `line`.
  for (const std::string line :
       {"Analysis Summary:", "Confidence Score", mean.c_str(),
        "Suggested Service Boundaries:", "Next step: Run zelkora design to create your mosaic pattern"})
    EXPECT_NE(result.out.find(line), std::string::npos) << line;
}

// On a terminal the files being read show on one live bar that ends with all of them; piped,
// nothing of it is printed; the log holds the same events either way.
TEST_F(ZelkoraCommandEvents, AnalyzeShowsTheFilesReadOnALiveBarOnlyOnATerminal) {
  const stdfs::path monolith = stdfs::path(ORVANE_SOURCE_DIR) / "examples/shop-monolith";
  const std::vector<std::string> args = {
      "zelkora", "analyze", "-s", monolith.string(), "--no-use-ai", "-o", file("a.json").string()};
  // run_orvane_on_terminal bypasses `run()`, so the logs are cleared here by hand.
  stdfs::remove_all(home_.path() / ".orvane" / "logs");
  const ProcessResult terminal = testing::run_orvane_on_terminal(args);
  ASSERT_EQ(terminal.exit_code, 0) << terminal.out;
  const auto terminal_events = events("analyze");
  const std::string bar = testing::last_bar(terminal.out, "Reading source files ");
  std::smatch counts;
  // The last drawing of the bar must read "100% N/N " with both counts equal and N above zero,
  // meaning every file counted was read.
  ASSERT_TRUE(std::regex_search(bar, counts, std::regex(R"(100% (\d+)/(\d+) )"))) << terminal.out;
  EXPECT_EQ(counts[1], counts[2]);
  EXPECT_GT(std::stoi(counts[1]), 0);
  // The bar is wiped before the next line.
  EXPECT_NE(terminal.out.find("\r\x1b[K", terminal.out.rfind("\rReading source files")), std::string::npos);

  // `run()` clears the logs again, so the events read next come from the piped run alone and can
  // be compared with the terminal run's.
  const ProcessResult piped = run(args);
  ASSERT_EQ(piped.exit_code, 0) << piped.out << piped.err;
  EXPECT_EQ((piped.out + piped.err).find("Reading source files"), std::string::npos) << piped.out;
  // The piped output must contain no carriage return anywhere, in stdout or stderr.
  EXPECT_EQ((piped.out + piped.err).find('\r'), std::string::npos);
  EXPECT_EQ(events("analyze"), terminal_events);
}

TEST_F(ZelkoraCommandEvents, DesignWritesThePlanAndExitsOneWhenValidationFindsErrors) {
  // Three suggested services owning one table: the plan fails the data check.
  std::string boundaries;
  // A comma goes before every entry except the first, which keeps the JSON array well formed. All
  // three entries claim the "ledger" table.
  for (const char* name : {"Catalog", "Orders", "Billing"}) {
    if (!boundaries.empty()) boundaries += ",";
    boundaries += std::string("{\"name\": \"") + name + "\", \"components\": [\"" + name +
                  "\"], \"database_tables\": [\"ledger\"], \"api_endpoints\": [], "
                  "\"dependencies\": [], \"estimated_loc\": 3000, \"confidence\": 0.8, \"reasoning\": \"r\"}";
  }
  // The minimal analysis document holds only source.total_loc and suggested_boundaries.
  write_text(file("analysis.json"),
             "{\"source\": {\"total_loc\": 9000}, \"suggested_boundaries\": [" + boundaries + "]}");
  const auto result = run({"zelkora", "design", "-a", file("analysis.json").string(), "-o",
                           file("plan.yaml").string(), "--target-services", "3"});
  // The exit code is 1, yet the plan file is still written, and "Mosaic design complete" is logged
  // after the validation error.
  ASSERT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_TRUE(
      in_order(events("design"),
               {"info init: Designing service mosaic using domain pattern", "info init: Target: 3 services",
                "success generate: Generated 3 services", "error validate: Found 1 errors",
                "success complete: Mosaic design complete: 3 services"}))
      << ::testing::PrintToString(events("design"));
  const Json plan = parse_yaml(read_text(file("plan.yaml")));
  EXPECT_EQ(plan["zelkorae"].size(), 3u);
  // The written plan holds no validation_results.
  EXPECT_TRUE(plan["validation_results"].is_null());
  // The 3000 estimate shows as "3,000 LOC", and the type column reads core, although no boundary
  // gave a type.
  for (const char* line : {"Mosaic Design:", "│ Catalog │ core │ 3,000 LOC │", "❌ Errors:",
                           "  • Table 'ledger' is shared by 3 services: Catalog, Orders, Billing",
                           "⚠️  Warnings:", "Next step: Run zelkora craft to generate service code"})
    EXPECT_NE(result.out.find(line), std::string::npos) << line;
}

TEST_F(ZelkoraCommandEvents, ReportNamesItsFileAndAnnouncesOptionalSections) {
  write_text(file("plan.yaml"), kOneWarning);
  // The -o base has no extension, and the pdf format appends ".pdf" to it; the file must begin
  // with "%PDF-".
  const std::string base = file("q3").string();
  const auto result = run({"zelkora", "report", "-m", file("plan.yaml").string(), "--format", "pdf", "-o",
                           base, "--include-costs", "--include-risks"});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(read_text(file("q3.pdf")).rfind("%PDF-", 0), 0u);
  // --include-costs and --include-risks are what add the "Analyzing costs..." and "Assessing
  // risks..." events.
  EXPECT_TRUE(
      in_order(events("report"),
               {"info init: Generating pdf report", "success analyze: Mosaic plan loaded",
                "info generate: Generating executive summary...", "info generate: Analyzing costs...",
                "info generate: Assessing risks...", "success complete: Report generated: " + base + ".pdf"}))
      << ::testing::PrintToString(events("report"));
  EXPECT_NE(result.out.find("✅ Report generated: " + base + ".pdf"), std::string::npos);
}

TEST_F(ZelkoraCommandEvents, CraftAndAssembleOnAnEmptyPlanCreateTheirDirectories) {
  // The plan is "zelkorae:" followed by "[]", an empty list of services.
  write_text(file("plan.yaml"), plan_yaml("[]\n"));
  const auto crafted =
      run({"zelkora", "craft", "-m", file("plan.yaml").string(), "-o", file("a/services").string()});
  ASSERT_EQ(crafted.exit_code, 0) << crafted.out << crafted.err;
  EXPECT_TRUE(stdfs::is_directory(file("a/services")));
  EXPECT_TRUE(in_order(events("craft"), {"success analyze: Loaded plan with 0 services",
                                         "info generate: Generating Dockerfiles...",
                                         "success complete: Generated 0 service scaffolds"}));
  EXPECT_NE(crafted.out.find("✅ Services generated in " + file("a/services").string()), std::string::npos);

  const auto assembled = run({"zelkora", "assemble", "-m", file("plan.yaml").string(), "--target", "gcp",
                              "-o", file("infra").string()});
  ASSERT_EQ(assembled.exit_code, 0) << assembled.out << assembled.err;
  // The target is given as gcp on the command line, while the init event names it GCP.
  EXPECT_TRUE(in_order(events("assemble"), {"info init: Assembling infrastructure for GCP",
                                            "info generate: Generating gcp infrastructure...",
                                            "info generate: Creating Terraform modules...",
                                            "success complete: Infrastructure assembly complete"}));
}

TEST_F(ZelkoraCommandEvents, QuietRunsShowOnlyTheFindingsAndStillLog) {
  write_text(file("plan.yaml"), kFourErrors);
  // -q sits before the subcommand, as an option of the zelkora group.
  const auto result = run({"zelkora", "-q", "validate", "-m", file("plan.yaml").string()});
  EXPECT_EQ(result.exit_code, 1);
  // Quiet keeps the findings and the verdict, on stdout as results, and drops the rest.
  EXPECT_NE(result.out.find("✗ Validation failed: 4 errors\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Validation failed with errors:"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Validating service mosaic"), std::string::npos) << result.out;
  // Nothing is written to stderr, not even the error-level findings.
  EXPECT_EQ(result.err, "");
  // The log still ends its run with the failure event, whatever the display omitted.
  EXPECT_TRUE(in_order(events("validate"), {"error complete: Validation failed: 4 errors"}));
}

TEST_F(ZelkoraCommandEvents, ValidateReportsAnUnreadablePlanAsItsFailure) {
  // A numeric name and an unknown type keep the plan from loading.
  write_text(file("plan.yaml"), plan_yaml("- {name: 12, type: nonsense}\n"));
  const auto result = run({"zelkora", "validate", "-m", file("plan.yaml").string()});
  EXPECT_EQ(result.exit_code, 1);
  const auto logged = events("validate");
  ASSERT_FALSE(logged.empty());
  // The last logged event carries the load failure after the "Validation failed: " prefix, and the
  // exit code is 1.
  EXPECT_EQ(logged.back().rfind("error validate: Validation failed: ", 0), 0u) << logged.back();
}

TEST_F(ZelkoraCommandEvents, AnalyzeMessagesSayWhatHappenedToTheAiStep) {
  const stdfs::path monolith = stdfs::path(ORVANE_SOURCE_DIR) / "examples/shop-monolith";
  // --no-use-ai is absent, so both blocks ask for AI.
  const std::vector<std::string> args = {"zelkora",         "analyze", "-s",
                                         monolith.string(), "-o",      file("a.json").string()};
  {
    // AI asked for, no provider: the run falls back and says so instead of claiming an AI result.
    stdfs::remove_all(home_.path() / ".orvane" / "logs");
    // Every provider variable is emptied, both AWS region names included.
    const auto result = run_orvane(
        args,
        {{"OPENAI_API_KEY", ""}, {"ANTHROPIC_API_KEY", ""}, {"AWS_REGION", ""}, {"AWS_DEFAULT_REGION", ""}});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const auto logged = events("analyze");
    EXPECT_EQ(std::find(logged.begin(), logged.end(), "success analyze: AI analysis complete"), logged.end());
    EXPECT_TRUE(in_order(logged, {"warning analyze: AI analysis not run (no AI provider configured): using "
                                  "rule-based boundaries"}))
        << ::testing::PrintToString(logged);
    // No --heroku-app is given, so no Heroku warning may appear.
    EXPECT_EQ(result.err.find("Heroku CLI not found"), std::string::npos) << result.err;
  }
  {
    // With a provider, the user hears once, before anything is sent, where the description goes.
    testing::FakeLLMApi api;
    // The fake provider answers with text that holds no JSON, and the run still logs "AI analysis
    // complete".
    api.set_default_reply("no JSON here");
    stdfs::remove_all(home_.path() / ".orvane" / "logs");
    const auto result = run_orvane(args, {{"OPENAI_API_KEY", api.openai_key()},
                                          {"OPENAI_BASE_URL", api.openai_base_url()},
                                          {"ANTHROPIC_API_KEY", ""}});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const auto logged = events("analyze");
    // The notice is matched by its prefix, the " to openai (model " infix and its suffix, so
    // whatever stands between them, such as the model name, is not pinned.
    const auto notices = std::count_if(logged.begin(), logged.end(), [](const std::string& e) {
      return e.rfind("warning analyze: Sending a description of the source", 0) == 0 &&
             e.find(" to openai (model ") != std::string::npos &&
             e.ends_with("); run with --no-use-ai to keep everything local");
    });
    EXPECT_EQ(notices, 1) << ::testing::PrintToString(logged);
    EXPECT_TRUE(in_order(logged, {"info analyze: Running AI-powered boundary detection...",
                                  "success analyze: AI analysis complete"}));
  }
}

// An AI provider that never answers holds the analysis only until the command's deadline,
// which names what was left unfinished; nothing is written.
TEST_F(ZelkoraCommandEvents, AnalyzeStopsAtItsDeadlineWhenTheAiProviderHangs) {
  // The server is built with Fault::hang, and the reply given in the handler is not what the test
  // relies on.
  testing::FaultServer hanging(
      [](const testing::RecordedRequest&) { return testing::PlainReply{.status = 200, .body = "{}"}; },
      testing::Fault::hang);
  const stdfs::path monolith = stdfs::path(ORVANE_SOURCE_DIR) / "examples/shop-monolith";
  // The 30 s bound sits far above the 2 s --timeout, so a run that waits on the hung server fails
  // this check.
  const auto start = std::chrono::steady_clock::now();
  const auto result = run_orvane(
      {"zelkora", "analyze", "-s", monolith.string(), "-o", file("a.json").string(), "--timeout", "2"},
      {{"OPENAI_API_KEY", "sk-test"}, {"OPENAI_BASE_URL", hanging.url() + "/v1"}, {"ANTHROPIC_API_KEY", ""}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.err.find("Analysis stopped at the deadline of 2 s; not finished: AI-powered boundary "
                            "detection, " +
                            file("a.json").string() + " (not written)"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(stdfs::exists(file("a.json")));
  // Exactly one request reached the server before the deadline.
  EXPECT_EQ(hanging.requests().size(), 1u);

  // A --timeout that is not a number is rejected with exit code 1 and a message naming the value.
  const auto bad = run_orvane({"zelkora", "analyze", "-s", monolith.string(), "--timeout", "soon"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("Invalid --timeout 'soon'"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace orvane::zelkora
