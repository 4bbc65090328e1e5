/*
 * Tests the two texts StateGenerator writes from a resource list: a bash import script and a
 * migration guide in Markdown. A golden comparison pins both texts for a mixed list. Other tests
 * check the guide's per-type row cap and an empty script, and run the script under bash with a
 * stub terraform. The rest match import addresses to TerraformGenerator's block labels and require
 * that records lacking an id throw Error.
 */
#include "codify/state_generator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "codify/terraform_generator.h"
#include "codify_test_support.h"
#include "core/error.h"
#include "core/process.h"
#include "support/golden.h"
#include "temp_dir.h"

namespace orvane::codify {
namespace {

using orvane::testing::read_text;
using orvane::testing::TempDir;
using orvane::testing::write_text;

// Shared list: two VPCs whose names differ only by case, instances in terminated and Failed
// states, an id with a space, a non-AWS type, and an unnamed subnet pointing at an absent VPC.
const char* const kResources = R"([
  {"id": "vpc-1", "type": "aws_vpc", "name": "Main", "attributes": {}},
  {"id": "vpc-2", "type": "aws_vpc", "name": "main", "attributes": {}},
  {"id": "i-1", "type": "aws_instance", "name": "gone", "attributes": {"state": "terminated"}},
  {"id": "i-2", "type": "aws_instance", "name": "", "attributes": {"state": "Failed"}},
  {"id": "db 1", "type": "aws_rds_instance", "name": "db", "attributes": {}},
  {"id": "p", "type": "aws_iam_policy", "name": "pol", "attributes": {"arn": "arn:aws:iam::1:policy/p"}},
  {"id": "vm", "type": "google_compute_instance", "attributes": {}},
  {"id": "fn", "type": "aws_lambda_function", "name": "f", "attributes": {}},
  {"id": "subnet-1", "type": "aws_subnet", "name": "", "attributes": {"vpc_id": "vpc-elsewhere"}}
])";

// The script and guide text for a mixed list, byte for byte.
TEST(StateGenerator, GoldenScriptAndGuide) {
  const Json resources = parse_json(kResources);
  const StateGenerator generator;
  orvane::testing::expect_golden(testing::data_path("state/import.sh"), generator.import_script(resources));
  orvane::testing::expect_golden(testing::data_path("state/migration_plan.md"),
                                 generator.migration_plan(resources));
}

TEST(StateGenerator, GroupsOfMoreThanTenAndEmptyLists) {
  Json resources = Json::array();
  // Twelve VPCs with only an id and a type, numbered vpc-0 to vpc-11.
  for (int i = 0; i < 12; ++i) resources.push_back({{"id", "vpc-" + std::to_string(i)}, {"type", "aws_vpc"}});
  const std::string guide = StateGenerator().migration_plan(resources);
  EXPECT_NE(guide.find("### aws_vpc (12 resources)\n"), std::string::npos);
  // The guide shows ten rows per type, vpc-0 to vpc-9, then one row for the other 2, so vpc-10
  // never appears.
  EXPECT_NE(guide.find("| N/A | vpc-9 | ✅ Ready |\n| ... and 2 more | | |\n"), std::string::npos);
  EXPECT_EQ(guide.find("vpc-10 "), std::string::npos);
  const std::string script = StateGenerator().import_script(Json::array());
  EXPECT_EQ(script.find("terraform import"), std::string::npos);
  // Even with no resources the script runs no import and still ends with its closing fi.
  EXPECT_EQ(script.substr(script.size() - 2), "fi");
}

// Runs the script under bash with a stub terraform that records its arguments and fails for one
// resource: the failure is counted and the script goes on; hostile ids stay single arguments.
TEST(StateGenerator, ImportScriptRunsUnderBash) {
  TempDir dir;
  const Json resources = parse_json(R"([
    {"id": "vpc-ok", "type": "aws_vpc", "name": "a", "attributes": {}},
    {"id": "vpc-fail", "type": "aws_vpc", "name": "b", "attributes": {}},
    {"id": "it's $(touch pwned) `touch pwned2` \"q\" a b", "type": "aws_s3_bucket", "name": "c", "attributes": {}}
  ])");
  std::ostringstream out;
  // Writing to a path reports that path on the stream, and the stat below requires mode 0755.
  StateGenerator().generate_import_script(resources, dir / "import.sh", out);
  EXPECT_EQ(out.str(), "✅ Generated import script: " + (dir / "import.sh").string() + "\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "import.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // The stub logs each argument followed by a bar, then a newline. Its exit status comes from the
  // last test, which fails only when the third argument, the id after import and the address, is
  // vpc-fail.
  write_text(dir / "bin/terraform",
             "#!/bin/bash\n"
             "printf '%s|' \"$@\" >> \"$STUB_LOG\"; echo >> \"$STUB_LOG\"\n"
             "[ \"$3\" != vpc-fail ]\n");
  std::filesystem::permissions(dir / "bin/terraform", std::filesystem::perms(0755));
  const char* path = std::getenv("PATH");
  // The stub's folder comes first on PATH so bash finds it before any installed terraform.
  ProcessOptions options{
      .working_dir = dir.path(),
      .extra_env = {{"PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
                    {"STUB_LOG", (dir / "calls.log").string()}}};
  const auto run = run_process({"bash", (dir / "import.sh").string()}, options);
  // The script exits 0 although one import failed, and reports the tally instead.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("  Total resources: 3\n  ✅ Successful: 2\n  ❌ Failed: 1\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    ❌ Failed to import b\n"), std::string::npos);
  EXPECT_NE(run.out.find("Some imports failed"), std::string::npos);
  // Each id reaches terraform as one argument, neither split nor expanded, and the missing pwned
  // files show that no substitution ran.
  EXPECT_EQ(read_text(dir / "calls.log"),
            "import|aws_vpc.a|vpc-ok|\n"
            "import|aws_vpc.b|vpc-fail|\n"
            "import|aws_s3_bucket.c|it's $(touch pwned) `touch pwned2` \"q\" a b|\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned2"));
}

// Import addresses are the labels of the generated blocks, colliding names included.
TEST(StateGenerator, AddressesMatchGeneratedBlocks) {
  const Json resources = parse_json(kResources);
  // The text of the third rendered file is taken as main.tf.
  const std::string main_tf = TerraformGenerator().render(Json{{"resources", resources}})[2].second;
  const std::string script = StateGenerator().import_script(resources);
  // Main and main give the same label, so the second becomes main_2, and the script must import
  // under the same two addresses.
  for (const std::string label : {"main", "main_2"}) {
    SCOPED_TRACE(label);
    EXPECT_NE(main_tf.find("resource \"aws_vpc\" \"" + label + "\" {"), std::string::npos);
    EXPECT_NE(script.find("terraform import aws_vpc." + label + " "), std::string::npos);
  }
}

TEST(StateGenerator, RecordWithoutIdFails) {
  EXPECT_THROW(StateGenerator().import_script(parse_json(R"([{"type": "aws_vpc"}])")), Error);
  EXPECT_THROW(StateGenerator().migration_plan(parse_json(R"([{"type": "aws_vpc"}])")), Error);
}

}  // namespace
}  // namespace orvane::codify
