/*
 * Tests TerraformValidator's four checks, each of which returns a JSON report. check_syntax parses
 * every .tf file in a folder and adds rule-based warnings, check_best_practices looks at the
 * folder's files and layout, analyze_plan reads the JSON form of a plan, and validate_state reads
 * a state file. Fixtures go into temporary folders. The tests that compare with the real terraform
 * run it through offline_terraform and skip when it is not installed.
 */
#include "terraform/validator.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "core/error.h"
#include "core/process.h"
#include "temp_dir.h"

namespace orvane::terraform {
namespace {

using orvane::testing::TempDir;
using orvane::testing::write_text;

// Collects each finding's "warning" text in report order, so the tests compare all warnings as one
// ordered list.
std::vector<std::string> warning_texts(const Json& result) {
  std::vector<std::string> texts;
  for (const auto& w : result["warnings"]) texts.push_back(w["warning"].get<std::string>());
  return texts;
}

// With a null key the items are read as strings themselves, as the state issues are; otherwise
// each item's key member is read.
std::vector<std::string> texts_of(const Json& list, const char* key) {
  std::vector<std::string> texts;
  for (const auto& item : list) texts.push_back(key ? item[key].get<std::string>() : item.get<std::string>());
  return texts;
}

// Runs terraform with an empty CLI config, automation-mode output and no version check, within two
// minutes, so results do not depend on the user's settings or on a network call.
ProcessOptions offline_terraform(const std::filesystem::path& dir) {
  return {.timeout = std::chrono::minutes(2),
          .working_dir = dir,
          .extra_env = {
              {"TF_CLI_CONFIG_FILE", "/dev/null"}, {"TF_IN_AUTOMATION", "1"}, {"CHECKPOINT_DISABLE", "1"}}};
}

// Every file of the corpus is judged as its folder says, and `terraform fmt`, which parses with
// the HCL implementation itself, agrees file by file (it exits 2 on a parse error only).
TEST(TerraformValidator, SyntaxCheckAgreesWithTerraformOnTheCorpus) {
  const bool have_terraform = find_executable("terraform").has_value();
  for (const std::string kind : {"valid", "invalid"}) {
    const auto dir = std::filesystem::path(ORVANE_TEST_DATA_DIR) / "hcl_corpus" / kind;
    const Json result = TerraformValidator().check_syntax(dir);
    std::set<std::string> failed;
    for (const auto& e : result["errors"]) failed.insert(e["file"].get<std::string>());
    // At least 20 files per folder, so an empty or misplaced corpus fails instead of passing with
    // nothing checked.
    ASSERT_GE(result["files_checked"].size(), 20u);
    for (const auto& checked : result["files_checked"]) {
      const std::string file = checked.get<std::string>();
      SCOPED_TRACE(file);
      const bool ours = failed.count(file) == 0;
      EXPECT_EQ(ours, kind == "valid") << result["errors"].dump(2);
      if (!have_terraform) continue;
      const auto fmt = run_process({"terraform", "fmt", "-check", "-list=false", "-no-color", file},
                                   offline_terraform(dir));
      // Only a parse failure counts, so a file that is valid but not formatted still agrees with
      // our verdict.
      EXPECT_EQ(fmt.exit_code != 2, ours) << fmt.err;
    }
  }
  // The skip comes after the loop so the label checks still run and count when terraform is
  // absent.
  if (!have_terraform) GTEST_SKIP() << "terraform is not installed; only the corpus labels were checked";
}

// One broken file gets one error with its line; the other files are still checked, and a file
// that is not UTF-8 is an error entry of its own without a line.
TEST(TerraformValidator, CheckSyntaxKeepsGoingPastBrokenFiles) {
  TempDir dir;
  write_text(dir / "a.tf", "resource \"aws_vpc\" \"main\" {\n  cidr_block = var.cidr\n\nlocals {}\n");
  // The single non-UTF-8 byte is reported by byte position: two spaces, "name", " = ", the quote
  // and "caf" take 13 bytes, so it is column 14.
  write_text(dir / "b.tf", "locals {\n  name = \"caf\xe9\"\n}\n");
  write_text(dir / "c.tf", "resource \"aws_instance\" \"Web-1\" {\n  ami = \"ami-0abc123\"\n}\n");
  write_text(dir / "notes.txt", "{");
  // notes.txt is not a .tf file and sub.tf is a folder, so only a.tf, b.tf and c.tf are checked.
  std::filesystem::create_directory(dir / "sub.tf");
  const Json result = TerraformValidator().check_syntax(dir.path());
  EXPECT_FALSE(result["valid"].get<bool>());
  EXPECT_EQ(result["files_checked"].size(), 3u);
  ASSERT_EQ(result["errors"].size(), 2u);
  std::map<std::string, Json> by_file;
  for (const auto& e : result["errors"]) by_file[e["file"].get<std::string>()] = e;
  const Json& syntax = by_file[(dir / "a.tf").string()];
  EXPECT_EQ(syntax["error"], "Syntax error: unclosed block: missing '}' at line 1, column 1");
  EXPECT_EQ(syntax["line"], 1);
  const Json& encoding = by_file[(dir / "b.tf").string()];
  EXPECT_EQ(encoding["error"], "Failed to parse: text is not valid UTF-8 (byte 0xE9 at line 2, column 14)");
  EXPECT_FALSE(encoding.contains("line"));
  // c.tf parses, so its rule checks run: Web-1 fails the naming rule and the literal AMI ID draws
  // a second warning.
  EXPECT_EQ(warning_texts(result),
            (std::vector<std::string>{"Resource 'Web-1' doesn't follow naming convention",
                                      "AMI IDs should be variables or data sources"}));
  EXPECT_EQ(result["warnings"][0]["file"], (dir / "c.tf").string());
}

// One rule-check case: a file's text and the warnings expected from it, in order.
struct WarningRow {
  std::string text;
  std::vector<std::string> warnings;
};

// The rule checks in their order; one warning per pattern however often it occurs, comments
// included, and the deprecated patterns only within one line.
TEST(TerraformValidator, RuleCheckWarnings) {
  const std::vector<WarningRow> rows{
      {"resource \"aws_vpc\" \"main\" {\n  cidr_block = \"10.0.0.0/16\"\n  other = \"10.1.0.0/16\"\n}\n",
       {"CIDR blocks should be variables"}},
      {"resource \"aws_instance\" \"i-0abc\" {\n  ami = \"ami-PLACEHOLDER\"\n}\n"
       "resource \"aws_subnet\" \"subnet-0a1b\" {}\nresource \"aws_subnet\" \"_x\" {}\n",
       {"Resource 'i-0abc' doesn't follow naming convention",
        "Resource 'subnet-0a1b' doesn't follow naming convention",
        "Resource '_x' doesn't follow naming convention"}},
      {"# role arn:aws:iam::123:role/admin and ami-0abc\nlocals {\n  x = \"${var.name}\"\n}\n",
       {"AMI IDs should be variables or data sources", "ARNs should be variables or data sources",
        "Deprecated syntax: Use var. without interpolation syntax"}},
      {"provider \"aws\" { version = \"~> 2.0\" }\nresource \"a\" \"b\" {\n  lifecycle { prevent_destroy = "
       "true }\n}\n",
       {"Deprecated syntax: Use required_providers block instead",
        "Deprecated syntax: Use prevent_destroy under lifecycle block"}},
      {"terraform {\n  required_providers {\n    aws = {\n      version = \"~> 5.0\"\n    }\n  }\n}\n"
       "provider \"aws\" {\n  region = \"us-east-1\"\n}\nresource \"a\" \"b\" {\n  lifecycle {\n    "
       "prevent_destroy = true\n  }\n}\n",
       {}},
      {"resource \"aws_vpc\" \"Main\" {\n", {}},  // a file with a syntax error gets no rule checks
  };
  // Each case gets its own folder holding only main.tf, so warnings cannot carry over between
  // cases.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    TempDir dir;
    write_text(dir / "main.tf", row.text);
    const Json result = TerraformValidator().check_syntax(dir.path());
    EXPECT_EQ(warning_texts(result), row.warnings);
  }
  TempDir dir;
  // A warning entry also carries its file and the regular expression that matched, here the CIDR
  // pattern.
  write_text(dir / "main.tf", "locals {\n  c = \"10.0.0.0/8\"\n}\n");
  const Json result = TerraformValidator().check_syntax(dir.path());
  EXPECT_EQ(
      result["warnings"][0],
      Json::parse(
          R"({"file": ")" + (dir / "main.tf").string() +
          R"(", "warning": "CIDR blocks should be variables", "pattern": "\\d+\\.\\d+\\.\\d+\\.\\d+/\\d+"})"));
  // A folder that does not exist is not an error: it is reported valid with nothing checked.
  EXPECT_TRUE(TerraformValidator().check_syntax(dir / "missing")["valid"].get<bool>());
  TempDir empty;
  // An empty folder gives the full report shape, with valid true and every list empty.
  EXPECT_EQ(TerraformValidator().check_syntax(empty.path()),
            Json::parse(R"({"valid": true, "errors": [], "warnings": [], "files_checked": []})"));
}

TEST(TerraformValidator, BestPracticeFindings) {
  TempDir dir;
  // Only provider.tf of the expected files exists, which gives the two missing_file issues, the
  // first being for variables.tf; no backend or version constraint is declared anywhere.
  write_text(dir / "provider.tf", "provider \"aws\" {}\n");
  std::string big;
  // A file of 1001 lines draws the split suggestion, whose message reports the count.
  for (int i = 0; i < 1001; ++i) big += "# line\n";
  write_text(dir / "big.tf", big);
  // Ten empty files bring the folder to 12 .tf files, which draws the modules suggestion; creating
  // a modules folder below removes it and leaves only the split suggestion.
  for (int i = 0; i < 10; ++i) write_text(dir / ("f" + std::to_string(i) + ".tf"), "");
  const Json result = TerraformValidator().check_best_practices(dir.path());
  EXPECT_FALSE(result["compliant"].get<bool>());
  EXPECT_EQ(texts_of(result["issues"], "type"),
            (std::vector<std::string>{"missing_file", "missing_file", "missing_backend", "missing_version"}));
  EXPECT_EQ(result["issues"][0]["message"], "Best practice: variables.tf should exist");
  ASSERT_EQ(result["suggestions"].size(), 2u);
  EXPECT_EQ(result["suggestions"][0]["message"], "Consider splitting file (has 1001 lines)");
  EXPECT_EQ(result["suggestions"][1]["message"], "Consider using modules for better organization");
  std::filesystem::create_directory(dir / "modules");
  EXPECT_EQ(TerraformValidator().check_best_practices(dir.path())["suggestions"].size(), 1u);
}

// Builds one resource_changes entry in the shape that terraform show -json writes. The name is the
// part of the address after its last dot, and actions is inserted as raw JSON text.
Json plan_entry(const std::string& address, const std::string& type, const std::string& actions) {
  const auto dot = address.rfind('.');
  return Json::parse(R"({"address": ")" + address + R"(", "mode": "managed", "type": ")" + type +
                     R"(", "name": ")" + address.substr(dot + 1) +
                     R"(", "provider_name": "registry.terraform.io/hashicorp/aws", "change": {"actions": )" +
                     actions + R"(, "before": null, "after": {}}})");
}

// Counts, risks in their two passes, and every changed entry listed whatever its actions.
TEST(TerraformValidator, AnalyzePlanCountsAndRisks) {
  TempDir dir;
  Json plan = {
      {"format_version", "1.2"}, {"terraform_version", "1.11.4"}, {"resource_changes", Json::array()}};
  auto& changes = plan["resource_changes"];
  changes.push_back(plan_entry("aws_vpc.main", "aws_vpc", R"(["delete"])"));
  // Each entry counts once in the summary: ["delete", "create"] counts as a create, giving create
  // 2 and delete 1, and draws no plain deletion risk. Its delete still yields a critical_deletion
  // in the second pass, after the VPC's.
  changes.push_back(plan_entry("aws_subnet.a", "aws_subnet", R"(["delete", "create"])"));
  changes.push_back(plan_entry("aws_instance.web", "aws_instance", R"(["update"])"));
  changes.push_back(plan_entry("aws_s3_bucket.logs", "aws_s3_bucket", R"(["create"])"));
  changes.push_back(plan_entry("aws_iam_role.r", "aws_iam_role", R"(["replace"])"));
  changes.push_back(plan_entry("aws_instance.same", "aws_instance", R"(["no-op"])"));
  changes.push_back(plan_entry("data.aws_ami.a", "aws_ami", R"(["read"])"));
  // Entries without change.actions are skipped before any other member is read, so their missing
  // provider_name raises nothing and they are not listed in resources.
  changes.push_back({{"address", "aws_vpc.nochange"}, {"type", "aws_vpc"}, {"change", Json::object()}});
  changes.push_back({{"address", "aws_vpc.absent"}});
  write_json_file(dir / "plan.json", plan);

  const Json result = TerraformValidator().analyze_plan(dir / "plan.json");
  EXPECT_EQ(result["summary"], Json::parse(R"({"create": 2, "update": 1, "delete": 1, "replace": 1})"));
  EXPECT_EQ(texts_of(result["risks"], "type"),
            (std::vector<std::string>{"deletion", "replacement", "critical_deletion", "critical_deletion"}));
  EXPECT_EQ(result["risks"][0],
            Json::parse(R"({"type": "deletion", "resource": "aws_vpc.main", "severity": "high",
                                               "message": "Resource will be deleted: aws_vpc.main"})"));
  EXPECT_EQ(result["risks"][1]["message"], "Resource will be replaced (possible downtime): aws_iam_role.r");
  EXPECT_EQ(result["risks"][3], Json::parse(R"({"type": "critical_deletion", "resource": "aws_subnet.a",
                 "severity": "critical", "message": "Critical infrastructure will be deleted: aws_subnet.a"})"));
  EXPECT_EQ(
      texts_of(result["resources"], "address"),
      (std::vector<std::string>{"aws_vpc.main", "aws_subnet.a", "aws_instance.web", "aws_s3_bucket.logs",
                                "aws_iam_role.r", "aws_instance.same", "data.aws_ami.a"}));
  EXPECT_EQ(result["resources"][1],
            Json::parse(R"({"address": "aws_subnet.a", "type": "aws_subnet", "name": "a",
                 "actions": ["delete", "create"], "provider": "registry.terraform.io/hashicorp/aws"})"));
  // cost_impact is an empty object here and in the empty plan below.
  EXPECT_EQ(result["cost_impact"], Json::object());
}

// A plan without changes is an empty analysis; a missing file, text that is not JSON and an
// entry without a member the rules need fail with the file named.
TEST(TerraformValidator, AnalyzePlanEmptyAndBadInput) {
  TempDir dir;
  // A plan without resource_changes counts as no changes rather than as an error.
  write_text(dir / "empty.json", R"({"format_version": "1.2", "planned_values": {}})");
  EXPECT_EQ(TerraformValidator().analyze_plan(dir / "empty.json"),
            Json::parse(R"({"summary": {"create": 0, "update": 0, "delete": 0, "replace": 0}, "risks": [],
                            "cost_impact": {}, "resources": []})"));
  Json entry = plan_entry("aws_vpc.main", "aws_vpc", R"(["create"])");
  // Without provider_name the entry lacks a member the resource listing needs, so the analysis
  // fails.
  entry.erase("provider_name");
  write_json_file(dir / "incomplete.json", Json{{"resource_changes", Json::array({entry})}});
  write_text(dir / "broken.json", "{\"resource_changes\": [");
  for (const std::string name : {"missing.json", "broken.json", "incomplete.json"}) {
    SCOPED_TRACE(name);
    try {
      TerraformValidator().analyze_plan(dir / name);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // Whatever the cause, the message must name the file it was reading.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

// A saved plan and the state written by the real terraform: terraform_data needs no provider,
// so this runs offline.
TEST(TerraformValidator, RealPlanAndState) {
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed on this machine";
  TempDir dir;
  const auto options = offline_terraform(dir.path());
  // Runs terraform with the given arguments plus -no-color, expects success and returns standard
  // output, which for show -json is the plan JSON saved below.
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "terraform");
    args.push_back("-no-color");
    const auto r = run_process(args, options);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r.out;
  };
  write_text(dir / "main.tf",
             "resource \"terraform_data\" \"keep\" {\n  input = \"a\"\n}\n"
             "resource \"terraform_data\" \"gone\" {\n  input = \"b\"\n}\n");
  run({"init", "-input=false"});
  run({"apply", "-auto-approve", "-input=false"});
  // Changing keep's input updates it in place, dropping gone deletes it and adding new creates it,
  // one of each in the summary.
  write_text(dir / "main.tf",
             "resource \"terraform_data\" \"keep\" {\n  input = \"a2\"\n}\n"
             "resource \"terraform_data\" \"new\" {\n  input = \"n\"\n}\n");
  run({"plan", "-out=plan.bin", "-input=false"});
  write_text(dir / "plan.json", run({"show", "-json", "plan.bin"}));
  const Json plan = TerraformValidator().analyze_plan(dir / "plan.json");
  EXPECT_EQ(plan["summary"], Json::parse(R"({"create": 1, "update": 1, "delete": 1, "replace": 0})"));
  EXPECT_EQ(texts_of(plan["risks"], "message"),
            std::vector<std::string>{"Resource will be deleted: terraform_data.gone"});
  // terraform_data resources report the built-in provider, not the AWS registry one.
  EXPECT_EQ(plan["resources"][0]["provider"], "terraform.io/builtin/terraform");

  // A tainted resource is reported as an issue, but the state still counts as valid.
  run({"taint", "terraform_data.keep"});
  const Json state = TerraformValidator().validate_state(dir.path());
  EXPECT_TRUE(state["valid"].get<bool>());
  EXPECT_EQ(texts_of(state["issues"], nullptr),
            std::vector<std::string>{"Tainted resource: terraform_data.keep"});
  // The plan was saved but never applied, so the state still holds keep and gone.
  EXPECT_EQ(state["stats"]["version"], 4);
  EXPECT_EQ(state["stats"]["resources_count"], 2);
  EXPECT_TRUE(state["stats"]["lineage"].is_string());
}

TEST(TerraformValidator, ValidateStateFindings) {
  TempDir dir;
  // With no state file the report is invalid, with a single issue and empty stats.
  EXPECT_EQ(TerraformValidator().validate_state(dir.path()),
            Json::parse(R"({"valid": false, "issues": ["No state file found"], "stats": {}})"));
  write_text(dir / ".terraform/terraform.tfstate", R"({"version": 3, "serial": 7, "lineage": "abc",
    "resources": [{"type": "aws_vpc", "name": "main", "instances": [{"status": "tainted"}, {}]},
                  {"type": "aws_subnet", "name": "a", "instances": [{}]}]})");
  // Version 3 draws a compatibility issue, and a resource counts once however many instances it
  // has. One tainted instance reports the whole resource as aws_vpc.main, and a missing
  // terraform_version shows as null.
  EXPECT_EQ(TerraformValidator().validate_state(dir.path()), Json::parse(R"({"valid": true,
    "issues": ["State version 3 may not be compatible", "Tainted resource: aws_vpc.main"],
    "stats": {"version": 3, "terraform_version": null, "serial": 7, "lineage": "abc", "resources_count": 2}})"));
  // The folder's own state file wins over the one under .terraform.
  write_text(dir / "terraform.tfstate", R"({"resources": []})");
  const Json own = TerraformValidator().validate_state(dir.path());
  EXPECT_EQ(texts_of(own["issues"], nullptr),
            std::vector<std::string>{"State version null may not be compatible"});
  EXPECT_EQ(own["stats"]["resources_count"], 0);
  write_text(dir / "terraform.tfstate", "not json");
  // A state file that is not JSON throws Error instead of returning a report.
  EXPECT_THROW(TerraformValidator().validate_state(dir.path()), Error);
}

}  // namespace
}  // namespace orvane::terraform
