// The codify commands end to end through the built orvane executable.
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/output_set.h"
#include "core/version.h"
#include "moto_server.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::codify {
namespace {

using orvane::testing::FakeAwsEnvironment;
using orvane::testing::MotoServer;
using orvane::testing::read_text;
using orvane::testing::run_orvane;
using orvane::testing::TempDir;
using orvane::testing::TempHome;
using orvane::testing::write_text;

// The counts asserted below, 10 resources and the file totals, follow from the contents of this
// example document.
const std::string kExample = std::string(ORVANE_SOURCE_DIR) + "/examples/codify/scan.json";

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Of the nine files checked, five end in .tf (provider, variables, main, outputs, imports), which
// is why validate then reports 5 Terraform files.
TEST(CodifyCommands, GenerateThenValidateTheExample) {
  TempHome home;
  TempDir dir;
  const auto out_dir = (dir / "infra").string();
  const auto gen = run_orvane({"codify", "generate", kExample, "--output-dir", out_dir});
  ASSERT_EQ(gen.exit_code, 0) << gen.out << gen.err;
  EXPECT_TRUE(contains(gen.out, "Loaded 10 resources")) << gen.out;
  EXPECT_TRUE(contains(gen.out, "Generated 6 Terraform files"));
  EXPECT_TRUE(contains(gen.out, "✅ Generated Terraform configuration in " + out_dir + "/"));
  for (const char* f : {"provider.tf", "variables.tf", "main.tf", "outputs.tf", "terraform.tfvars.template",
                        "imports.tf", "import.sh", "migration_plan.md", "coverage.json"})
    EXPECT_TRUE(std::filesystem::exists(dir / "infra" / f)) << f;

  const auto val = run_orvane({"codify", "validate", out_dir});
  ASSERT_EQ(val.exit_code, 0) << val.out << val.err;
  EXPECT_TRUE(contains(val.out, "Found 5 Terraform files")) << val.out;
  EXPECT_TRUE(contains(val.out, "Syntax valid"));
  EXPECT_TRUE(contains(val.out, "Best practices check complete"));
  EXPECT_TRUE(contains(val.out, "Validation complete"));
}

// A second generation replaces the folder as a whole: its files are new, a file of the user's
// stays, nothing temporary is left beside it, and a run holding the folder's lock keeps it out.
TEST(CodifyCommands, GenerateReplacesTheFolderWholeUnderItsLock) {
  TempHome home;
  TempDir dir;
  const auto out_dir = (dir / "infra").string();
  // The first run creates the folder; notes.md and a stale main.tf are then placed in it before
  // the second run.
  ASSERT_EQ(run_orvane({"codify", "generate", kExample, "-o", out_dir}).exit_code, 0);
  write_text(dir / "infra" / "notes.md", "mine");
  write_text(dir / "infra" / "main.tf", "stale");
  const auto again = run_orvane({"codify", "generate", kExample, "-o", out_dir});
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(read_text(dir / "infra" / "main.tf"), "stale");
  EXPECT_EQ(read_text(dir / "infra" / "notes.md"), "mine");
  // dir must hold only "infra", so no temporary or backup folder remains beside it after the
  // replacement.
  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    beside.push_back(entry.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"infra"});

  // holding stays alive to the end of the test, so the run started while it exists must exit 1
  // with the lock message.
  OutputSet holding(out_dir);
  const auto locked = run_orvane({"codify", "generate", kExample, "-o", out_dir});
  EXPECT_EQ(locked.exit_code, 1);
  EXPECT_TRUE(contains(locked.out + locked.err, "is being written by another run")) << locked.err;
}

TEST(CodifyCommands, ValidateReportsSyntaxErrorsButSucceeds) {
  TempHome home;
  TempDir dir;
  write_text(dir / "ok.tf", "variable \"a\" {}\n");
  write_text(dir / "bad.tf", "resource \"aws_vpc\" \"x\" {\n");
  const auto run = run_orvane({"codify", "validate", dir.path().string()});
  // Without --fail-on, syntax errors are reported but the status stays 0.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Findings are the report's: on stdout with it (`> report.txt` keeps them), not on stderr.
  EXPECT_TRUE(contains(run.out, "Syntax errors: 1")) << run.out;
  EXPECT_TRUE(contains(run.out, "Syntax error: unclosed block: missing '}' at line 1"));
  EXPECT_TRUE(contains(run.out, "Best practice: provider.tf should exist"));
  EXPECT_FALSE(contains(run.err, "Best practice")) << run.err;
  // The check's closing line does not call itself a success over findings a gate counts.
  EXPECT_TRUE(contains(run.out, "⚠ Best practices check complete: ")) << run.out;
  EXPECT_FALSE(contains(run.out, "✓ Best practices check complete")) << run.out;
  EXPECT_TRUE(contains(run.out, "Validation complete"));

  // The same errors trip a gate; a gate above them does not.
  const auto gated = run_orvane({"codify", "validate", dir.path().string(), "--fail-on", "high"});
  // Under --fail-on high the syntax error counts as high and the status is 2, with each finding
  // listed as severity, path:line, then the message.
  EXPECT_EQ(gated.exit_code, 2) << gated.err;
  EXPECT_TRUE(contains(gated.out, "at or above the gate")) << gated.out;
  EXPECT_TRUE(contains(gated.out, "high " + (dir / "bad.tf").string() + ":1: Syntax error: unclosed block"))
      << gated.out;
  // critical lies above the error's severity, so it passes; a missing directory exits 1 even under
  // a gate, which keeps it apart from a tripped gate's 2.
  EXPECT_EQ(run_orvane({"codify", "validate", dir.path().string(), "--fail-on", "critical"}).exit_code, 0);
  EXPECT_EQ(run_orvane({"codify", "validate", (dir / "absent").string(), "--fail-on", "low"}).exit_code, 1);

  TempDir empty;
  // An empty directory is not a failure: the notice goes to stderr and the status is 0.
  const auto none = run_orvane({"codify", "validate", empty.path().string()});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_TRUE(contains(none.err, "No Terraform files found"));
  EXPECT_TRUE(contains(none.out, "Validation complete"));
}

// Bad documents fail with "Generation failed: ..." and status 1, and leave no Terraform file.
TEST(CodifyCommands, GenerateRejectsBadDocuments) {
  TempHome home;
  struct Row {
    std::string text, message;
  };
  // The rows cover text that is not JSON, JSON that is not an object, and a record without "id",
  // which is counted from 1; each row gets a fresh TempDir.
  const std::vector<Row> rows{{"not json", "Generation failed: "},
                              {"[1, 2]", "Generation failed: '"},
                              {R"({"resources": [{"type": "aws_vpc", "name": "x"}]})",
                               "Generation failed: resource record 1 has no 'id'"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    TempDir dir;
    write_text(dir / "scan.json", row.text);
    const auto run =
        run_orvane({"codify", "generate", (dir / "scan.json").string(), "-o", (dir / "out").string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(contains(run.out + run.err, row.message)) << run.out << run.err;
    // A failed generation must leave no main.tf in the output directory.
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "main.tf"));
  }
}

TEST(CodifyCommands, OtherFormatsAndProvidersAndInfo) {
  TempHome home;
  TempDir dir;
  // cdk exits 0 with a notice but writes nothing: the output directory exists and is empty.
  const auto cdk = run_orvane({"codify", "generate", kExample, "-f", "cdk", "-o", (dir / "cdk").string()});
  EXPECT_EQ(cdk.exit_code, 0);
  EXPECT_TRUE(contains(cdk.out + cdk.err, "CDK generation not yet implemented"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "cdk"));

  // An unsupported provider exits 1 before any scan document is written.
  const auto gcp = run_orvane({"codify", "scan", "--provider", "gcp", "-o", (dir / "s.json").string()});
  EXPECT_EQ(gcp.exit_code, 1);
  EXPECT_TRUE(contains(gcp.out + gcp.err, "Provider gcp not yet supported"));
  EXPECT_FALSE(std::filesystem::exists(dir / "s.json"));

  const auto info = run_orvane({"codify", "info"});
  EXPECT_EQ(info.exit_code, 0);
  // Everything before the first blank line must be the title followed by a rule of 50 '='
  // characters.
  EXPECT_EQ(info.out.substr(0, info.out.find("\n\n")),
            "📝 Pellory - Infrastructure as Code Tool\n" + std::string(50, '='));
  EXPECT_TRUE(contains(info.out, "  Add -q or --quiet to suppress progress output\n"));
  const auto version = run_orvane({"codify", "--version"});
  EXPECT_EQ(version.out, std::string("Pellory ") + kVersion + "\n");
}

// The same check as the scanner fixture's test, with the emulator environment set up in the test
// body instead of a fixture.
TEST(CodifyScanOnMoto, ScanCommandWritesTheDocument) {
  FakeAwsEnvironment env(MotoServer::shared().url());
  orvane::testing::TempDir dir;
  const auto out = (dir / "scan.json").string();
  const auto run = run_orvane({"codify", "scan", "--region", "eu-west-2", "-o", out});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json document = read_json_file(out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : document.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"provider", "region", "tool", "resources"}));
  EXPECT_EQ(document["region"], "eu-west-2");
  EXPECT_NE(run.out.find("Scan complete: " + std::to_string(document["resources"].size()) + " resources"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace orvane::codify
