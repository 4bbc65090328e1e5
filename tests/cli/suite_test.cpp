// The command tree: version, help, and bad input rejected before anything runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::cli {
namespace {

TEST(Suite, VersionLine) {
  ProcessResult result = testing::run_orvane({"--version"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "Orvane Suite, version 0.3.0\n");
}

// Each name is searched after 'Subcommands:' as a line of two spaces, the name and a space, so
// 'migrate' cannot match 'migrate-and-transform'. Each position must lie beyond the previous one.
TEST(Suite, HelpListsCommandsInTreeOrder) {
  ProcessResult result = testing::run_orvane({"--help"});
  ASSERT_EQ(result.exit_code, 0);
  const std::string& help = result.out;
  EXPECT_NE(help.find("Orvane Suite - Complete Infrastructure Management Platform"), std::string::npos);
  EXPECT_NE(help.find("• zelkora   - Monolith to microservices transformation (Zelkora) [NEW]"),
            std::string::npos);
  std::size_t last = 0;
  for (const char* name : {"doctor", "sync", "verify", "codify", "migrate", "comply", "data", "secrets",
                           "zelkora", "migrate-and-transform", "info"}) {
    SCOPED_TRACE(name);
    std::size_t at = help.find("\n  " + std::string(name) + " ", help.find("Subcommands:"));
    ASSERT_NE(at, std::string::npos) << help;
    EXPECT_GT(at, last);
    last = at;
  }
}

// `orvane help [command]` and `orvane version` say what the flags say.
TEST(Suite, HelpAndVersionSpelledOut) {
  struct Row {
    std::vector<std::string> words, same_as;
  };
  for (const Row& row :
       std::vector<Row>{{{"version"}, {"--version"}},
                        {{"help"}, {"--help"}},
                        {{"help", "verify", "security"}, {"verify", "security", "--help"}}}) {
    SCOPED_TRACE(row.words.back());
    ProcessResult spelled = testing::run_orvane(row.words);
    ProcessResult flag = testing::run_orvane(row.same_as);
    EXPECT_EQ(spelled.exit_code, 0) << spelled.err;
    EXPECT_FALSE(spelled.out.empty());
    // Only stdout is compared. The spelled form must also exit 0 and print something.
    EXPECT_EQ(spelled.out, flag.out);
  }
}

// A choice is one word however it is typed: any case, "-" or "_"; a near miss is named.
TEST(Suite, ChoiceValuesFoldCaseAndSeparatorsAndSuggest) {
  testing::TempHome home;
  const std::string scan = (home.path() / "scan.json").string();
  testing::write_text(scan, R"({"provider": "aws", "resources": []})");
  // Underscore, hyphen, upper case and an upper-case name all resolve to an accepted framework, so
  // each run exits 0. -q keeps the output short.
  for (const char* framework : {"pci_dss", "pci-dss", "PCI-DSS", "SOC2"}) {
    SCOPED_TRACE(framework);
    ProcessResult result = testing::run_orvane({"verify", "security", scan, "--framework", framework, "-q"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  // 'socc2' is one letter off, so the error lists the accepted values and suggests soc2.
  ProcessResult typo = testing::run_orvane({"verify", "security", scan, "--framework", "socc2"});
  EXPECT_EQ(typo.exit_code, 1);
  EXPECT_NE(typo.err.find("'socc2' is not one of soc2, hipaa, pci_dss. Did you mean 'soc2'?"),
            std::string::npos)
      << typo.err;
  // 'nist' is too far from any value, so the list is shown with no suggestion.
  ProcessResult far = testing::run_orvane({"verify", "security", scan, "--framework", "nist"});
  EXPECT_EQ(far.exit_code, 1);
  EXPECT_NE(far.err.find("'nist' is not one of soc2, hipaa, pci_dss"), std::string::npos) << far.err;
  EXPECT_EQ(far.err.find("Did you mean"), std::string::npos) << far.err;
}

// With no words at all, the top-level help is printed and the run succeeds.
TEST(Suite, NoCommandShowsHelp) {
  ProcessResult result = testing::run_orvane({});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("Available tools:"), std::string::npos);
}

TEST(Suite, BadInputToMigrateAndTransformIsRejected) {
  testing::TempHome home;
  struct Row {
    std::vector<std::string> args;
    std::string error;
  };
  // The rows are a missing required option, a target outside the accepted set, and an unknown
  // command. Each error names the offending text.
  for (const Row& row : std::vector<Row>{
           {{"migrate-and-transform"}, "--heroku-app is required"},
           {{"migrate-and-transform", "--heroku-app", "a", "--target", "mars", "-o",
             (home.path() / "out").string()},
            "mars"},
           {{"no-such-command"}, "no-such-command"},
       }) {
    SCOPED_TRACE(row.args.front() + " " + row.error);
    ProcessResult result = testing::run_orvane(row.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(row.error), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // The parser rejected the bad target before the pipeline made its output directory.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "out"));
}

}  // namespace
}  // namespace orvane::cli

namespace orvane::cli {
namespace {

// A healthy build passes its own diagnostics: it checks the entry points this build has.
TEST(Suite, DoctorPassesOnThisBuild) {
  testing::TempHome home;
  // HOME points at a fresh temporary directory while the verbose diagnostics run.
  ProcessResult doctor = testing::run_orvane({"doctor", "-v"}, {{"HOME", home.path().string()}});
  EXPECT_EQ(doctor.exit_code, 0) << doctor.out << doctor.err;
  EXPECT_NE(doctor.out.find("All systems operational."), std::string::npos) << doctor.out;
  EXPECT_NE(doctor.out.find("✓ CLI entry points: All commands configured"), std::string::npos) << doctor.out;
}

TEST(Suite, DoctorRunnerStandsOnItsOwn) {
  // orvane-doctor is looked for in the same directory as the main executable.
  auto runner = std::filesystem::path(ORVANE_BINARY).parent_path() / "orvane-doctor";
  ProcessResult help = run_process({runner.string(), "--help"});
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_NE(help.out.find("Orvane Doctor - System diagnostics"), std::string::npos) << help.out;
  // An unknown switch makes it exit 1.
  ProcessResult bad = run_process({runner.string(), "--no-such-switch"});
  EXPECT_EQ(bad.exit_code, 1);
}

}  // namespace
}  // namespace orvane::cli
