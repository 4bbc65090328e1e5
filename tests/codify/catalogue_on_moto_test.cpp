// Each family of catalogued resource types, measured end to end on the AWS emulator: terraform
// builds a small account, `codify scan` and `codify generate` codify it, and terraform's plan of
// the generated directory only imports: nothing to add, change or destroy.
#include <gtest/gtest.h>

#include <regex>

#include "core/json.h"
#include "moto_account.h"
#include "moto_server.h"
#include "run_orvane.h"
#include "temp_dir.h"
#include "terraform_cli.h"

namespace orvane::codify {
namespace {

using orvane::testing::MotoServer;
using orvane::testing::read_text;
using orvane::testing::TempDir;

// One test parameter: types lists only what coverage must count, so fixtures also hold uncounted
// resources such as aws_vpc, aws_subnet and aws_secretsmanager_secret_version.
struct Family {
  const char* name;
  const char* fixture;             // Terraform that builds the account
  std::vector<std::string> types;  // catalogued types the fixture holds, each generated
};

// Each fixture is appended after a provider block fixed to us-east-1, so zone names and service
// names in it are written for that region; the secret version's string is there only so the test
// can check it never appears in scan.json.
const Family kFamilies[] = {
    {"networking",
     R"(
resource "aws_vpc" "main" {
  cidr_block = "10.50.0.0/16"
  tags       = { Name = "main" }
}
resource "aws_subnet" "public" {
  vpc_id            = aws_vpc.main.id
  cidr_block        = "10.50.1.0/24"
  availability_zone = "us-east-1a"
  tags              = { Name = "public" }
}
resource "aws_internet_gateway" "gw" {
  vpc_id = aws_vpc.main.id
  tags   = { Name = "main-igw" }
}
resource "aws_eip" "nat" {
  domain = "vpc"
  tags   = { Name = "nat-ip" }
}
resource "aws_nat_gateway" "nat" {
  allocation_id = aws_eip.nat.id
  subnet_id     = aws_subnet.public.id
  tags          = { Name = "nat" }
}
resource "aws_route_table" "public" {
  vpc_id = aws_vpc.main.id
  tags   = { Name = "public" }
}
resource "aws_route" "internet" {
  route_table_id         = aws_route_table.public.id
  destination_cidr_block = "0.0.0.0/0"
  gateway_id             = aws_internet_gateway.gw.id
}
resource "aws_route_table_association" "public" {
  subnet_id      = aws_subnet.public.id
  route_table_id = aws_route_table.public.id
}
resource "aws_network_acl" "app" {
  vpc_id = aws_vpc.main.id
  tags   = { Name = "app" }
}
resource "aws_vpc_endpoint" "s3" {
  vpc_id          = aws_vpc.main.id
  service_name    = "com.amazonaws.us-east-1.s3"
  route_table_ids = [aws_route_table.public.id]
}
)",
     {"aws_internet_gateway", "aws_eip", "aws_nat_gateway", "aws_route_table", "aws_route",
      "aws_route_table_association", "aws_network_acl", "aws_vpc_endpoint"}},
    {"iam",
     R"(
resource "aws_iam_user" "deploy" {
  name = "deploy"
  tags = { team = "platform", "cost centre" = "42" }
}
resource "aws_iam_group" "devs" {
  name = "devs"
  path = "/teams/"
}
resource "aws_iam_user_group_membership" "deploy" {
  user   = aws_iam_user.deploy.name
  groups = [aws_iam_group.devs.name]
}
resource "aws_iam_policy" "read" {
  name        = "read-logs"
  description = "Read logs"
  policy = jsonencode({
    Version   = "2012-10-17"
    Statement = [{ Effect = "Allow", Action = ["logs:GetLogEvents"], Resource = "*" }]
  })
  tags = { owner = "ops" }
}
resource "aws_iam_role" "app" {
  name = "app"
  assume_role_policy = jsonencode({
    Version   = "2012-10-17"
    Statement = [{ Effect = "Allow", Principal = { Service = "ec2.amazonaws.com" }, Action = "sts:AssumeRole" }]
  })
  tags = { tier = "web" }
}
resource "aws_iam_role_policy_attachment" "app_read" {
  role       = aws_iam_role.app.name
  policy_arn = aws_iam_policy.read.arn
}
resource "aws_iam_user_policy_attachment" "deploy_read" {
  user       = aws_iam_user.deploy.name
  policy_arn = aws_iam_policy.read.arn
}
resource "aws_iam_group_policy_attachment" "devs_read" {
  group      = aws_iam_group.devs.name
  policy_arn = aws_iam_policy.read.arn
}
resource "aws_iam_instance_profile" "app" {
  name = "app"
  role = aws_iam_role.app.name
}
)",
     {"aws_iam_user", "aws_iam_group", "aws_iam_user_group_membership", "aws_iam_policy", "aws_iam_role",
      "aws_iam_role_policy_attachment", "aws_iam_user_policy_attachment", "aws_iam_group_policy_attachment",
      "aws_iam_instance_profile"}},
    {"keys-logs-messaging-secrets",
     R"(
resource "aws_kms_key" "data" {
  description = "data key"
  tags        = { purpose = "data" }
}
resource "aws_kms_alias" "data" {
  name          = "alias/data"
  target_key_id = aws_kms_key.data.key_id
}
resource "aws_cloudwatch_log_group" "web" {
  name              = "/app/web"
  retention_in_days = 14
  tags              = { app = "web" }
}
resource "aws_sns_topic" "alerts" {
  name = "alerts"
  tags = { team = "ops" }
}
resource "aws_sqs_queue" "jobs" {
  name                       = "jobs"
  visibility_timeout_seconds = 60
  tags                       = { app = "web" }
}
resource "aws_secretsmanager_secret" "db" {
  name        = "app/db-password"
  description = "database password"
  tags        = { app = "web" }
}
resource "aws_secretsmanager_secret_version" "db" {
  secret_id     = aws_secretsmanager_secret.db.id
  secret_string = "not-read-by-the-scan"
}
)",
     {"aws_kms_key", "aws_kms_alias", "aws_cloudwatch_log_group", "aws_sns_topic",
      "aws_secretsmanager_secret"}},
};

// gtest prints a parameter in test output through PrintTo; printing only the name keeps the long
// fixture text out of failure messages.
void PrintTo(const Family& family, std::ostream* os) { *os << family.name; }

class CatalogueOnMoto : public ::testing::TestWithParam<Family> {};

TEST_P(CatalogueOnMoto, FamilyImportsWithNothingToAddChangeOrDestroy) {
  // Both skips come before any emulator state is made, so a machine lacking terraform or a
  // provider mirror reports the test as skipped, not failed.
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed on this machine";
  const auto mirror = orvane::testing::terraform_provider_mirror();
  if (!mirror) GTEST_SKIP() << "no local hashicorp/aws provider mirror found";
  const Family& family = GetParam();
  orvane::testing::FakeAwsEnvironment env(MotoServer::shared().url());
  orvane::testing::MotoAccount account(MotoServer::shared().url());

  TempDir dir;
  std::filesystem::create_directories(dir / "fixture");
  orvane::testing::write_text(
      dir / "fixture/main.tf",
      std::string("provider \"aws\" {\n  region = \"us-east-1\"\n}\n") + family.fixture);
  // The fixture gets its own workspace and scratch directory, separate from the generated
  // directory's, and is pointed at the emulator before init and apply.
  orvane::testing::TerraformWorkspace fixture(dir / "fixture", *mirror, dir / "fixture-scratch");
  fixture.point_at_emulator(MotoServer::shared().url());
  const auto built = fixture.init();
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  const auto applied = fixture.run({"apply", "-auto-approve"});
  ASSERT_EQ(applied.exit_code, 0) << applied.out << applied.err;

  const std::string scan = (dir / "scan.json").string(), out = (dir / "infra").string();
  // -q is passed, so the output is searched for "Error scanning": a failing group is only warned
  // about and the command still exits 0, so the exit code alone would not catch it.
  const auto scanned =
      orvane::testing::run_orvane({"codify", "scan", "--region", "us-east-1", "-o", scan, "-q"});
  ASSERT_EQ(scanned.exit_code, 0) << scanned.out << scanned.err;
  EXPECT_EQ(scanned.out.find("Error scanning"), std::string::npos) << scanned.out;
  // Secrets are recorded by name; their values never reach the scan.
  EXPECT_EQ(read_text(dir / "scan.json").find("not-read-by-the-scan"), std::string::npos);
  const auto generated = orvane::testing::run_orvane({"codify", "generate", scan, "-o", out, "-q"});
  ASSERT_EQ(generated.exit_code, 0) << generated.out << generated.err;

  // value(type, 0) yields 0 for a type missing from "generated", so the check fails with the whole
  // coverage printed instead of throwing.
  const Json coverage = read_json_file(dir / "infra/coverage.json");
  for (const auto& type : family.types)
    EXPECT_GE(coverage["generated"].value(type, 0), 1) << type << "\n" << coverage.dump(2);

  orvane::testing::TerraformWorkspace workspace(dir / "infra", *mirror, dir / "infra-scratch");
  workspace.point_at_emulator(MotoServer::shared().url());
  const auto init = workspace.init();
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  const auto plan = workspace.run({"plan"});
  ASSERT_EQ(plan.exit_code, 0) << plan.out << plan.err;
  std::smatch summary;
  // Capture 1 is the import count, 2 add, 3 change, 4 destroy; summary[0] is the whole matched
  // line.
  ASSERT_TRUE(std::regex_search(
      plan.out, summary,
      std::regex(R"(Plan: (\d+) to import, (\d+) to add, (\d+) to change, (\d+) to destroy)")))
      << plan.out;
  // The import count is not asserted, so the summary is printed to show it in the log.
  std::cout << "[ family " << family.name << " ] " << summary[0] << "\n";
  EXPECT_EQ(summary[2], "0") << plan.out;
  EXPECT_EQ(summary[3], "0") << plan.out;
  EXPECT_EQ(summary[4], "0") << plan.out;
}

// gtest parameter names may hold only letters, digits and underscores, so
// "keys-logs-messaging-secrets" becomes "keys_logs_messaging_secrets".
INSTANTIATE_TEST_SUITE_P(Families, CatalogueOnMoto, ::testing::ValuesIn(kFamilies),
                         [](const auto& param_info) {
                           std::string name = param_info.param.name;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace orvane::codify
