// The plain-line codify group, end to end through a driver whose command tree holds only that
// group, so every build tests it whichever group the suite registers.
#include "codify/alt_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/version.h"
#include "moto_server.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::codify {
namespace {

namespace fs = std::filesystem;
using orvane::testing::read_text;
using orvane::testing::TempDir;
using orvane::testing::TempHome;
using orvane::testing::write_text;

// Runs the codify-only driver ORVANE_CODIFY_ALT_DRIVER with the given arguments, extra environment
// and stdin text, and returns its exit code and captured streams.
ProcessResult run_codify(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                         const std::string& stdin_text = "") {
  return orvane::testing::run_driver(ORVANE_CODIFY_ALT_DRIVER, args, std::move(env), stdin_text);
}

// Six resources. subnet-1 and sg-1 refer to vpc-1, i-1 to subnet-1 and sg-1, i-2 to subnet-1, and
// logs-bucket to nothing. The analyze tests derive 5 edges and a depth of 2 (i-1 to subnet-1 to
// vpc-1) from this.
const char* kScan = R"({
  "provider": "aws",
  "tool": "codify",
  "region": "us-east-1",
  "resources": [
    {"type": "aws_vpc", "id": "vpc-1", "name": "main", "attributes": {"cidr_block": "10.0.0.0/16"}},
    {"type": "aws_subnet", "id": "subnet-1", "name": "a",
     "attributes": {"vpc_id": "vpc-1", "cidr_block": "10.0.1.0/24"}},
    {"type": "aws_security_group", "id": "sg-1", "name": "web", "attributes": {"vpc_id": "vpc-1"}},
    {"type": "aws_instance", "id": "i-1", "name": "app",
     "attributes": {"subnet_id": "subnet-1", "vpc_security_group_ids": ["sg-1"], "instance_type": "t3.micro",
                    "state": "running"}},
    {"type": "aws_instance", "id": "i-2", "name": "worker", "attributes": {"subnet_id": "subnet-1", "state": "running"}},
    {"type": "aws_s3_bucket", "id": "logs-bucket", "name": "logs-bucket", "attributes": {}}
  ]
})";

// Each test gets a fresh temporary home and a scratch directory holding scan.json. at() turns a
// file name into a path in that directory.
class CodifyAlt : public ::testing::Test {
 protected:
  void SetUp() override { write_text(dir_ / "scan.json", kScan); }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  TempHome home_;
  TempDir dir_;
};

// --dry-run prints what would be generated for each format and must leave the output directory
// uncreated.
TEST_F(CodifyAlt, DryRunListsFilesAndModulesAndWritesNothing) {
  const std::string out = at("infra");
  // '{f}' marks the two places where the format name goes.
  const std::string head =
      "⚙️ Generating {f} configuration...\n📝 DRY RUN - No files will be created\n"
      "Would generate {f} files in " +
      out + "/\n\n📁 Files that would be generated:\n";
  // The nine terraform files, in the order the tool lists them.
  const std::string files =
      "  - provider.tf\n  - variables.tf\n  - main.tf\n  - outputs.tf\n  - terraform.tfvars.template\n"
      "  - imports.tf\n  - import.sh\n  - migration_plan.md\n  - coverage.json\n";
  // Replaces every '{f}', searching again from the start each time. The format names contain no
  // '{f}', so the loop ends.
  const auto with = [&](const std::string& format) {
    std::string text = head;
    for (auto at = text.find("{f}"); at != std::string::npos; at = text.find("{f}"))
      text.replace(at, 3, format);
    return text;
  };
  struct Row {
    std::vector<std::string> extra;
    std::string expected;
  };
  // Plain terraform lists the files. --module-structure adds one directory per resource type,
  // sorted by name with the aws_ prefix dropped. cdk and pulumi print only the header, even with
  // --module-structure.
  const std::vector<Row> rows = {
      {{}, with("terraform") + files},
      {{"--module-structure"},
       with("terraform") + files +
           "\n  📂 Modules:\n    - modules/instance/\n    - modules/s3_bucket/\n"
           "    - modules/security_group/\n    - modules/subnet/\n    - modules/vpc/\n"},
      {{"--format", "cdk", "--module-structure"}, with("cdk")},
      {{"-f", "pulumi"}, with("pulumi")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.extra));
    // Base arguments; each row appends its options after -o.
    std::vector<std::string> args = {"codify", "generate", at("scan.json"), "--dry-run", "-o", out};
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    const auto result = run_codify(args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, row.expected);
    // The output directory must not exist after any dry run.
    EXPECT_FALSE(fs::exists(out));
  }
}

// A real run with --module-structure writes the nine files but no modules directory. Its output
// starts with the generating line and ends with the file list and next steps.
TEST_F(CodifyAlt, GenerateWritesConfigurationImportScriptAndGuide) {
  const std::string out = at("infra");
  const auto result =
      run_codify({"codify", "generate", at("scan.json"), "--output", out, "--module-structure"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  for (const char* file :
       {"provider.tf", "variables.tf", "main.tf", "outputs.tf", "terraform.tfvars.template", "imports.tf",
        "import.sh", "migration_plan.md", "coverage.json"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(out) / file)) << file;
  }
  EXPECT_FALSE(fs::exists(fs::path(out) / "modules"));
  EXPECT_NE(read_text(fs::path(out) / "main.tf").find("resource \"aws_instance\""), std::string::npos);
  // i-2 has no instance_type but is still in the import script, single-quoted.
  EXPECT_NE(read_text(fs::path(out) / "import.sh").find("'i-2'"), std::string::npos);
  const std::string tail =
      "✅ Generated Terraform configuration in " + out +
      "/\n\n📁 Files created:\n"
      "  - provider.tf       (Provider configuration)\n  - variables.tf      (Variable definitions)\n"
      "  - main.tf          (Resource definitions)\n  - outputs.tf       (Output values)\n"
      "  - terraform.tfvars.template (Variables template)\n  - imports.tf       (Import blocks)\n"
      "  - import.sh        (Import script)\n  - migration_plan.md (Migration guide)\n"
      "  - coverage.json    (What was generated and skipped)\n\n🚀 Next steps:\n  1. cd " +
      out +
      "\n"
      "  2. Review and update terraform.tfvars.template\n  3. terraform init\n"
      "  4. ./import.sh  # Import existing resources\n  5. terraform plan  # Verify imported state\n";
  // Guards the substr below. With a shorter output, size() - tail.size() would wrap around and
  // substr would throw.
  ASSERT_GE(result.out.size(), tail.size());
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
  // rfind with position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(result.out.rfind("⚙️ Generating terraform configuration...\n", 0), 0u);
  EXPECT_NE(result.out.find("✅ Generated import script: "), std::string::npos);
  EXPECT_NE(result.out.find("📋 Generated migration plan: "), std::string::npos);
}

// pulumi and cdk are accepted and exit 0, but they only print a not-yet-implemented notice and
// create no directory.
TEST_F(CodifyAlt, NotYetImplementedFormatsWriteNothing) {
  for (const std::string format : {"pulumi", "cdk"}) {
    SCOPED_TRACE(format);
    const auto result = run_codify({"codify", "generate", at("scan.json"), "-f", format, "-o", at("infra")});
    EXPECT_EQ(result.exit_code, 0);
    const std::string label = format == "pulumi" ? "Pulumi" : "CDK";
    EXPECT_EQ(result.out, "⚙️ Generating " + format + " configuration...\n❌ " + label +
                              " format not yet implemented\n💡 Coming soon! For now, use Terraform format\n");
    EXPECT_FALSE(fs::exists(at("infra")));
  }
}

// Each malformed document makes generate exit 1 with stderr starting with the error prefix, and
// nothing is written.
TEST_F(CodifyAlt, BadScanDocumentsAbortWithOneErrorLine) {
  struct Row {
    std::string content;
    std::string expected_in_message;
  };
  // The first row expects an empty string, and find of an empty string returns 0, so invalid JSON
  // checks only the prefix. The last row is a resource without an id.
  const std::vector<Row> rows = {
      {"not json {", ""},
      {"[1, 2]", "not a JSON object"},
      {R"({"resources": {"a": 1}})", "resources is not a list"},
      {R"({"resources": [{"type": "aws_vpc", "name": "x"}]})", "id"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.content);
    write_text(dir_ / "bad.json", row.content);
    const auto gen = run_codify({"codify", "generate", at("bad.json"), "-o", at("infra")});
    EXPECT_EQ(gen.exit_code, 1);
    EXPECT_EQ(gen.err.rfind("❌ Error during generation: ", 0), 0u) << gen.err;
    EXPECT_NE(gen.err.find(row.expected_in_message), std::string::npos) << gen.err;
    EXPECT_FALSE(fs::exists(at("infra")));
  }
  // analyze on a non-object document prints its announcement, then fails with its own prefix and
  // writes no analysis file.
  write_text(dir_ / "bad.json", "[1]");
  const auto analyze = run_codify({"codify", "analyze", at("bad.json"), "-o", at("analysis.json")});
  EXPECT_EQ(analyze.exit_code, 1);
  EXPECT_EQ(analyze.out, "🔬 Analyzing dependencies in " + at("bad.json") + "...\n");
  EXPECT_EQ(analyze.err.rfind("❌ Error during analysis: ", 0), 0u) << analyze.err;
  EXPECT_FALSE(fs::exists(at("analysis.json")));
  // -v adds a trace after the error line.
  const auto verbose = run_codify({"codify", "analyze", at("bad.json"), "-v", "-o", at("analysis.json")});
  EXPECT_NE(verbose.err.find("\nTrace: "), std::string::npos) << verbose.err;
}

// JSON output goes to the -o file. --sync without a configured key only prints a skip notice, and
// the run still exits 0.
TEST_F(CodifyAlt, AnalyzeJsonWritesTheAnalysisDocumentAndSyncsIt) {
  const auto result = run_codify({"codify", "analyze", at("scan.json"), "-o", at("analysis.json"), "--sync"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const Json doc = read_json_file(at("analysis.json"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  // The keys are compared as an ordered list, not as a set.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"graph", "sorted_order", "statistics", "tool", "provider", "summary"}));
  // Keys in the order their first dependency was found; only resources that depend on something.
  EXPECT_EQ(doc.at("graph"), (Json{{"subnet-1", {"vpc-1"}},
                                   {"sg-1", {"vpc-1"}},
                                   {"i-1", {"subnet-1", "sg-1"}},
                                   {"i-2", {"subnet-1"}}}));
  // The five are the four graph keys plus vpc-1; logs-bucket has no edge and is left out.
  EXPECT_EQ(doc.at("sorted_order").size(), 5u);
  EXPECT_EQ(doc["tool"], "codify");
  EXPECT_EQ(doc["provider"], "aws");
  // resources_scanned is 4, matching the graph keys rather than the six entries in kScan.
  EXPECT_EQ(doc["summary"], (Json{{"resources_scanned", 4},
                                  {"issues_found", 0},
                                  {"critical", 0},
                                  {"high", 0},
                                  {"medium", 0},
                                  {"low", 0}}));
  // 5 edges come from two vpc dependants, two from i-1 and one from i-2. Depth 2 runs along i-1,
  // subnet-1, vpc-1.
  EXPECT_EQ(doc.at("statistics"),
            (Json{{"total_resources", 4}, {"total_dependencies", 5}, {"max_depth", 2}}));
  EXPECT_EQ(result.out, "🔬 Analyzing dependencies in " + at("scan.json") +
                            "...\n✅ Analysis complete! Results saved to " + at("analysis.json") +
                            "\n\n📈 Summary:\n  - Total resources: 4\n  - Total dependencies: 5\n"
                            "  - Dependency depth: 2\n⚠️  Sync skipped: API key not configured\n"
                            "   Run: orvane sync configure --api-key YOUR_KEY\n");
}

// The text and graph formats only print. -o writes nothing, and --sync prints no sync line.
TEST_F(CodifyAlt, AnalyzeTextAndGraphWriteNoFileAndPushNothing) {
  const auto text = run_codify(
      {"codify", "analyze", at("scan.json"), "--format", "text", "--sync", "-v", "-o", at("analysis.json")});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_FALSE(fs::exists(at("analysis.json")));
  const std::string head = "🔬 Analyzing dependencies in " + at("scan.json") +
                           "...\n\n📊 Dependency Analysis Results:\n"
                           "  Total resources: 4\n  Total dependencies: 5\n  Max dependency depth: 2\n";
  EXPECT_EQ(text.out.rfind(head, 0), 0u) << text.out;
  EXPECT_NE(text.out.find("\n🔗 Dependency Graph:\n"), std::string::npos);
  EXPECT_NE(text.out.find("  i-1 → subnet-1, sg-1\n"), std::string::npos) << text.out;
  // Graph lines follow the order in which the dependencies were found, as in the JSON graph.
  EXPECT_NE(text.out.find("\n🔗 Dependency Graph:\n  subnet-1 → vpc-1\n  sg-1 → vpc-1\n"), std::string::npos);
  EXPECT_EQ(text.out.find("Sync"), std::string::npos);
  EXPECT_NE(text.out.find("\n📈 Summary:\n  - Total resources: 4\n"), std::string::npos);

  // Without -v, the text format omits the graph section.
  const auto quiet = run_codify({"codify", "analyze", at("scan.json"), "--format", "text"});
  EXPECT_EQ(quiet.out.find("Dependency Graph"), std::string::npos);

  // The graph format prints a placeholder instead of a picture, then the summary.
  const auto graph =
      run_codify({"codify", "analyze", at("scan.json"), "--format", "graph", "-o", at("analysis.json")});
  EXPECT_EQ(graph.exit_code, 0);
  EXPECT_NE(graph.out.find("\n📊 Graph visualization not yet implemented\n\n📈 Summary:\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(at("analysis.json")));
}

TEST_F(CodifyAlt, InfoPrintsVersionAloneOrTheToolCheck) {
  // --version prints only the version line, even with --check-tools.
  const auto version = run_codify({"codify", "info", "--version", "--check-tools"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("Pellory version ") + kVersion + "\n");

  // Only terraform answers; aws exists but fails, gcloud and jq are missing.
  TempDir bin;
  write_text(bin / "terraform", "#!/bin/sh\nexit 0\n");
  write_text(bin / "aws", "#!/bin/sh\nexit 2\n");
  // The scripts need execute permission to run. owner_all sets read, write and execute for the
  // owner.
  for (const char* tool : {"terraform", "aws"}) fs::permissions(bin / tool, fs::perms::owner_all);
  // A tool that runs but fails is reported 'Not found', the same as a missing one.
  const auto check = run_codify({"codify", "info", "--check-tools"}, {{"PATH", bin.path().string()}});
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_NE(check.out.find("\n\n🔍 Checking required tools...\n  ✅ terraform: Installed\n  ❌ aws: Not found\n"
                           "  ❌ gcloud: Not found\n  ❌ jq: Not found\n\n📚 Documentation:\n"),
            std::string::npos)
      << check.out;
  // The report starts with the title and a rule of 50 '=' characters.
  EXPECT_EQ(
      check.out.rfind("🔧 Pellory - Infrastructure Codification Tool\n" + std::string(50, '=') + "\n", 0), 0u);
  const std::string end =
      "\n💡 Quick start:\n  codify scan aws --region us-east-1 --sync\n"
      "  codify generate scan.json --output ./terraform\n";
  EXPECT_EQ(check.out.substr(check.out.size() - end.size()), end);
}

// A terraform stand-in that logs its arguments and fails `validate` when asked to.
class CodifyAltValidate : public CodifyAlt {
 protected:
  // Creates infra and a terraform script in bin_. The script appends its first argument to
  // bin_/calls, fails validate with 'Error: bad block' when a file named broken is in its working
  // directory, and otherwise echoes 'terraform <arg> output'.
  void SetUp() override {
    CodifyAlt::SetUp();
    fs::create_directories(dir_ / "infra");
    write_text(bin_ / "terraform", "#!/bin/sh\necho \"$1\" >> \"" + (bin_ / "calls").string() +
                                       "\"\n"
                                       "if [ \"$1\" = validate ] && [ -f \"$PWD/broken\" ]; then echo "
                                       "'Error: bad block' >&2; exit 1; fi\n"
                                       "echo \"terraform $1 output\"\n");
    fs::permissions(bin_ / "terraform", fs::perms::owner_all);
  }
  // Puts the script's directory first on PATH, ahead of /usr/bin and /bin.
  std::map<std::string, std::string> env() const {
    return {{"PATH", bin_.path().string() + ":/usr/bin:/bin"}};
  }
  // Empty until the terraform script has run at least once.
  std::string calls() const { return fs::exists(bin_ / "calls") ? read_text(bin_ / "calls") : ""; }
  TempDir bin_;
};

// --auto-approve skips the plan question, so the log shows version, init and validate with no
// plan.
TEST_F(CodifyAltValidate, AutoApproveNeverPlans) {
  const auto result = run_codify({"codify", "validate", at("infra"), "--auto-approve"}, env());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "🔍 Validating Terraform configuration in " + at("infra") +
                            "...\n📦 Initializing Terraform...\n✓ Running validation...\n"
                            "✅ Terraform configuration is valid!\n");
  EXPECT_EQ(calls(), "version\ninit\nvalidate\n");
}

TEST_F(CodifyAltValidate, PlanRunsOnlyOnYes) {
  // An empty answer counts as no.
  const auto no = run_codify({"codify", "validate", at("infra")}, env(), "\n");
  EXPECT_EQ(no.exit_code, 0) << no.err;
  EXPECT_NE(no.out.find("\n📋 Would you like to run terraform plan? [y/N]: "), std::string::npos) << no.out;
  EXPECT_EQ(calls(), "version\ninit\nvalidate\n");

  // -v also echoes terraform's own output.
  const auto yes = run_codify({"codify", "validate", at("infra"), "-v"}, env(), "y\n");
  EXPECT_EQ(yes.exit_code, 0) << yes.err;
  EXPECT_NE(yes.out.find("terraform init output\n"), std::string::npos);
  EXPECT_NE(yes.out.find("📊 Running terraform plan...\nterraform plan output\n"), std::string::npos)
      << yes.out;
  // Both runs share the log file, so it holds the first run's three calls followed by the second
  // run's four.
  EXPECT_EQ(calls(), "version\ninit\nvalidate\nversion\ninit\nvalidate\nplan\n");
}

TEST_F(CodifyAltValidate, FailuresAbortWithTheirMessage) {
  // The script fails validate only when this file is in its working directory, so the failure
  // shows validate runs inside infra.
  write_text(dir_ / "infra" / "broken", "");
  const auto failed = run_codify({"codify", "validate", at("infra"), "--verbose", "--auto-approve"}, env());
  EXPECT_EQ(failed.exit_code, 1);
  // The error text appears twice: in the failure line and, with --verbose, under 'Full error
  // output'.
  EXPECT_NE(
      failed.out.find("❌ Validation failed: Error: bad block\n\n\nFull error output:\nError: bad block\n"),
      std::string::npos)
      << failed.out;

  // An empty PATH directory means no terraform at all, and the run stops after the announcement.
  TempDir empty_bin;
  const auto missing = run_codify({"codify", "validate", at("infra")}, {{"PATH", empty_bin.path().string()}});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out,
            "🔍 Validating Terraform configuration in " + at("infra") +
                "...\n❌ Terraform is not installed or not in PATH\n"
                "💡 Install Terraform from https://developer.hashicorp.com/terraform/downloads\n");

  // A missing directory fails without calling terraform. The log still holds only the first run's
  // three calls, since the run without terraform on PATH had nothing to call.
  const auto no_dir = run_codify({"codify", "validate", at("nowhere")}, env());
  EXPECT_NE(no_dir.exit_code, 0);
  EXPECT_EQ(calls(), "version\ninit\nvalidate\n");
}

// gcp is announced with the default region us-east-1 before being rejected, and no output file is
// written.
TEST_F(CodifyAlt, ScanRejectsUnsupportedProvider) {
  const auto result = run_codify({"codify", "scan", "gcp", "-o", at("out.json")});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "🔍 Scanning gcp infrastructure in us-east-1...\n");
  EXPECT_EQ(result.err, "❌ Error during scan: Unsupported provider: gcp\n");
  EXPECT_FALSE(fs::exists(at("out.json")));
}

// parse_tag_filters splits each text at its first '='.
TEST(CodifyAltTags, LaterKeysWinAndTextsWithoutEqualsAreIgnored) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // 'team' has no '=' and is dropped.
  EXPECT_EQ(parse_tag_filters({"env=prod", "team"}), (Pairs{{"env", "prod"}}));
  // env keeps its first position but takes the later value dev. 'a=b=c' keeps everything after the
  // first '=' as the value, and '=x' gives an empty key.
  EXPECT_EQ(parse_tag_filters({"env=prod", "a=b=c", "env=dev", "=x"}),
            (Pairs{{"env", "dev"}, {"a", "b=c"}, {"", "x"}}));
  EXPECT_TRUE(parse_tag_filters({}).empty());
}

TEST_F(CodifyAlt, ScanOnMotoWritesTheScanDocument) {
  // FakeAwsEnvironment points the AWS calls at the shared moto server. The rds scan of
  // ap-northeast-3 finds 0 resources there.
  orvane::testing::FakeAwsEnvironment aws(orvane::testing::MotoServer::shared().url());
  const auto result = run_codify({"codify", "scan", "aws", "--region", "ap-northeast-3", "-r", "rds", "-o",
                                  at("out.json"), "--tags", "env=prod", "--sync"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const Json doc = read_json_file(at("out.json"));
  // The document must hold all six top-level keys, but only region and the scan count are checked
  // by value.
  for (const char* key : {"provider", "resources", "metadata", "tool", "region", "summary"}) {
    EXPECT_TRUE(doc.contains(key)) << key;
  }
  EXPECT_EQ(doc["region"], "ap-northeast-3");
  EXPECT_EQ(doc["summary"]["resources_scanned"], 0);
  const std::string tail = "✅ Scan complete! Results saved to " + at("out.json") +
                           "\n📊 Found 0 resources\n⚠️  Sync skipped: API key not configured\n"
                           "   Run: orvane sync configure --api-key YOUR_KEY\n\n🚀 Next steps:\n"
                           "  1. Review scan results: cat " +
                           at("out.json") +
                           " | jq .\n"
                           "  2. Analyze dependencies: codify analyze " +
                           at("out.json") +
                           "\n"
                           "  3. Generate Terraform: codify generate " +
                           at("out.json") + "\n";
  // Same guard against a short output as in the generate test.
  ASSERT_GE(result.out.size(), tail.size());
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
  EXPECT_EQ(result.out.rfind("🔍 Scanning aws infrastructure in ap-northeast-3...\n", 0), 0u);
}

}  // namespace
}  // namespace orvane::codify
