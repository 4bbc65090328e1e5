// The test helper that applies Terraform against the AWS emulator: what the generators' deploy
// tests stand on, so it must really create resources and plan to no change afterwards.
#include <gtest/gtest.h>

#include "core/process.h"
#include "moto_server.h"
#include "temp_dir.h"
#include "terraform_cli.h"

namespace orvane::testing {
namespace {

TEST(TerraformOnEmulator, AppliesAliasedProvidersAndThenPlansNoChange) {
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed on this machine";
  const auto mirror = terraform_provider_mirror();
  if (!mirror) GTEST_SKIP() << "no local hashicorp/aws provider mirror found";
  TempDir dir;
  write_text(dir / "stack" / "main.tf",
             "provider \"aws\" {\n  region = \"us-east-1\"\n}\n"
             "provider \"aws\" {\n  alias  = \"eu_west_2\"\n  region = \"eu-west-2\"\n}\n"
             "resource \"aws_vpc\" \"main\" {\n  cidr_block = \"10.9.0.0/16\"\n}\n"
             "resource \"aws_s3_bucket\" \"logs\" {\n  provider = aws.eu_west_2\n"
             "  bucket   = \"emulator-workspace-logs\"\n}\n");
  TerraformWorkspace workspace(dir / "stack", *mirror, dir.path());
  workspace.point_at_emulator(MotoServer::shared().url());

  const auto init = workspace.init();
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  const auto apply = workspace.run({"apply", "-auto-approve"});
  ASSERT_EQ(apply.exit_code, 0) << apply.out << apply.err;
  EXPECT_NE(apply.out.find("2 added, 0 changed, 0 destroyed"), std::string::npos) << apply.out;
  const auto plan = workspace.run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.exit_code, 0) << plan.out << plan.err;
}

}  // namespace
}  // namespace orvane::testing
