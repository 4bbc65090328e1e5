/*
 * Checks the HCL parser and TerraformValidator against text written to temporary directories. A
 * table of snippets pins each verdict and error line of parse_hcl, and `terraform fmt -` must
 * agree wherever terraform is on PATH. check_syntax is given a directory mixing parsable, broken,
 * undecodable and non-.tf files. The output of TerraformGenerator is checked for exactly its
 * expected warnings. check_best_practices is checked for the order of its issues and suggestions.
 */
#include "codify/terraform_validator.h"

#include <gtest/gtest.h>

#include <sstream>

#include "codify/hcl_parser.h"
#include "codify/terraform_generator.h"
#include "core/process.h"
#include "temp_dir.h"

namespace orvane::codify {
namespace {

using orvane::testing::TempDir;
using orvane::testing::write_text;

// One snippet and its expected verdict; line is 0 on accepted rows and is compared only when the
// parser reports an error.
struct SyntaxRow {
  std::string text;
  bool ok;
  int line;  // line of the error when !ok
};

// Valid and broken HCL; where terraform is installed, `terraform fmt` must agree on each row.
TEST(HclParser, AcceptsValidAndRejectsBrokenSyntax) {
  const std::vector<SyntaxRow> rows{
      {"resource \"aws_vpc\" \"a\" {\n  cidr_block = \"10.0.0.0/16\"\n}\n", true, 0},
      {"locals {\n  x = { a = [1, 2.5, -3], \"b\" = var.y[0] }\n  s = \"${var.a} $${lit} %{if true}y%{endif}\"\n}\n", true, 0},
      {"locals {\n  h = <<-EOT\n    text } {\n    EOT\n  f = [for k, v in var.m : upper(v) if v != \"\"]\n}\n", true, 0},
      {"# c\n// d\n/* multi\nline */\nlifecycle { ignore_changes = [ami] }\n", true, 0},
      {"resource \"aws_vpc\" \"a\" {\n  cidr_block = \"10.0.0.0/16\"\n", false, 3},
      {"resource \"aws_vpc\" \"a\" {\n  cidr_block = \"10.0\n}\n", false, 2},
      {"variable \"x\" {\n  default = [1, 2\n}\n", false, 3},
      {"}\n", false, 1},
      {"resource \"a\" \"b\" {\n  x = 1\n}}\n", false, 3},
      {"locals {\n  x = \n}\n", false, 2},
  };
  // Looked up once; without terraform each row still checks the parser alone.
  const bool have_terraform = find_executable("terraform").has_value();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto result = parse_hcl(row.text);
    // A missing error means accepted; the message is streamed so a wrongly rejected valid row
    // shows why.
    EXPECT_EQ(!result.error, row.ok) << (result.error ? result.error->message : "");
    if (result.error) {
      EXPECT_EQ(result.error->line, row.line) << result.error->message;
    }
    if (have_terraform) {
      // "-" makes fmt read the snippet from stdin; an exit of 0 must match row.ok, so parser and
      // terraform agree row by row.
      const auto fmt = run_process({"terraform", "fmt", "-"}, {.stdin_text = row.text});
      EXPECT_EQ(fmt.exit_code == 0, row.ok) << fmt.err;
    }
  }
}

// a.tf parses but draws every warning, b.tf leaves a block open, c.tf holds a byte that is not
// valid UTF-8, and notes.txt is not a .tf file, so it is not counted among the 3 files checked.
TEST(TerraformValidator, CheckSyntaxReportsErrorsAndWarnings) {
  TempDir dir;
  write_text(dir / "a.tf",
             "resource \"aws_instance\" \"i-0abc\" {\n  ami = \"ami-0abc123\"\n  cidr = \"10.0.0.0/16\"\n"
             "  arn = \"arn:aws:iam::1:role/x\"\n  name = \"${var.name}\"\n}\n"
             "provider \"aws\" { version = \"~> 2\" }\n");
  write_text(dir / "b.tf", "resource \"aws_vpc\" \"ok\" {\n");
  write_text(dir / "c.tf", "x = \"\xff\"\n");
  write_text(dir / "notes.txt", "{");
  const Json result = TerraformValidator().check_syntax(dir.path());
  EXPECT_FALSE(result["valid"].get<bool>());
  EXPECT_EQ(result["files_checked"].size(), 3u);
  // b.tf and c.tf give one error each; a.tf gives only warnings.
  ASSERT_EQ(result["errors"].size(), 2u);
  Json by_file = Json::object();
  // Errors are indexed by file path because their order across files is not asserted.
  for (const auto& e : result["errors"]) by_file[e["file"].get<std::string>()] = e;
  const Json& syntax = by_file[(dir / "b.tf").string()];
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_EQ(syntax["error"].get<std::string>().rfind("Syntax error: ", 0), 0u);
  EXPECT_EQ(syntax["line"], 2);
  const Json& encoding = by_file[(dir / "c.tf").string()];
  EXPECT_EQ(encoding["error"].get<std::string>().rfind("Failed to parse: ", 0), 0u);
  // An undecodable file is a parse failure with no line field.
  EXPECT_FALSE(encoding.contains("line"));

  std::vector<std::string> warnings;
  for (const auto& w : result["warnings"]) warnings.push_back(w["warning"].get<std::string>());
  EXPECT_EQ(warnings, (std::vector<std::string>{"Resource 'i-0abc' doesn't follow naming convention",
                                                "CIDR blocks should be variables",
                                                "AMI IDs should be variables or data sources",
                                                "ARNs should be variables or data sources",
                                                "Deprecated syntax: Use required_providers block instead",
                                                "Deprecated syntax: Use var. without interpolation syntax"}));
  // Each warning carries the regular expression that matched; entry 1 is the CIDR warning.
  EXPECT_EQ(result["warnings"][1]["pattern"], R"(\d+\.\d+\.\d+\.\d+/\d+)");
  // A directory that does not exist is reported valid.
  EXPECT_TRUE(TerraformValidator().check_syntax(dir / "missing")["valid"].get<bool>());
}

// Generated configuration passes the best-practice checks and has only the expected warnings.
TEST(TerraformValidator, GeneratedFilesAreCompliant) {
  TempDir dir;
  std::ostringstream out;
  // A VPC with a literal CIDR and an unnamed instance; the warning below names the instance by its
  // id "i-1".
  const Json scan = parse_json(R"({"resources": [
    {"id": "vpc-1", "type": "aws_vpc", "name": "main", "attributes": {"cidr_block": "10.0.0.0/16"}},
    {"id": "i-1", "type": "aws_instance", "name": "", "attributes": {"state": "running"}}]})");
  // Progress text goes to out and is not examined.
  TerraformGenerator().generate(scan, dir.path(), out);
  const Json syntax = TerraformValidator().check_syntax(dir.path());
  EXPECT_TRUE(syntax["valid"].get<bool>()) << syntax.dump(2);
  std::vector<std::string> warnings;
  for (const auto& w : syntax["warnings"]) warnings.push_back(w["warning"].get<std::string>());
  EXPECT_EQ(warnings, (std::vector<std::string>{"Resource 'i-1' doesn't follow naming convention",
                                                "CIDR blocks should be variables"}));
  const Json practices = TerraformValidator().check_best_practices(dir.path());
  // The CIDR warning above does not stop the best-practice check from reporting compliant.
  EXPECT_TRUE(practices["compliant"].get<bool>()) << practices.dump(2);
}

TEST(TerraformValidator, BestPracticeFindings) {
  TempDir dir;
  // Only provider.tf exists beside big.tf and ten empty files, so neither a backend nor a version
  // is declared.
  write_text(dir / "provider.tf", "provider \"aws\" {}\n");
  std::string big;
  // 1001 comment lines; the first suggestion reports that count.
  for (int i = 0; i < 1001; ++i) big += "# line\n";
  write_text(dir / "big.tf", big);
  // Twelve .tf files in all, which draws the modules suggestion.
  for (int i = 0; i < 10; ++i) write_text(dir / ("f" + std::to_string(i) + ".tf"), "");
  const Json result = TerraformValidator().check_best_practices(dir.path());
  EXPECT_FALSE(result["compliant"].get<bool>());
  std::vector<std::string> types;
  for (const auto& issue : result["issues"]) types.push_back(issue["type"].get<std::string>());
  // Issues come in this order; the first missing_file names variables.tf.
  EXPECT_EQ(types, (std::vector<std::string>{"missing_file", "missing_file", "missing_backend", "missing_version"}));
  EXPECT_EQ(result["issues"][0]["message"], "Best practice: variables.tf should exist");
  ASSERT_EQ(result["suggestions"].size(), 2u);
  EXPECT_EQ(result["suggestions"][0]["message"], "Consider splitting file (has 1001 lines)");
  EXPECT_EQ(result["suggestions"][1]["message"], "Consider using modules for better organization");
}

}  // namespace
}  // namespace orvane::codify
