// The promise of codify generate, measured on the AWS emulator: scan an account, generate, let
// terraform import every block, and the next plan finds nothing to change.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <set>

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/iam.h"
#include "aws/rds.h"
#include "aws/s3.h"
#include "aws/xml.h"
#include "core/json.h"
#include "ec2_tags.h"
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

// S3 bucket names are global on the emulator, whatever the account.
std::string unique(const std::string& prefix) {
  // One generator per process, seeded once, so calls within a run give different suffixes; the
  // modulo keeps each suffix to at most nine digits.
  static std::mt19937_64 rng{std::random_device{}()};
  return prefix + std::to_string(rng() % 1000000000ULL);
}

// Reads the id the emulator returns for a created resource: the text of `id` inside the `element`
// child of the XML reply, as vpcId under vpc for CreateVpc.
std::string created_id(const aws::XmlResult& response, const char* element, const char* id) {
  return aws::xml::text(aws::xml::child(response.node, element), id);
}

void put_bucket_setting(aws::S3Client& s3, const std::string& bucket, const std::string& setting,
                        const std::string& body) {
  // A bare PUT on the bucket with the setting as a query parameter without a value (versioning,
  // tagging and so on), and the XML configuration as the body.
  aws::ServiceRequest request = s3.raw().request("PUT", bucket);
  request.query.emplace_back(setting, "");
  request.body = body;
  s3.raw().call("Put " + setting, request);
}

// Two networks, subnets, groups whose rules name each other and themselves (some sources
// described), an instance, three
// buckets (KMS-encrypted and versioned; unversioned with tags and a public-access block; one in
// another region), a database and two users, one tagged.
void create_account(const std::string& kms_bucket, const std::string& plain_bucket,
                    const std::string& away_bucket) {
  // Every client but the away bucket's shares this us-east-1 session, the region the scan below
  // reads.
  auto session = aws::make_session({.region = "us-east-1"});
  aws::Ec2Client ec2_client(session);
  auto& ec2 = ec2_client.raw();
  const std::string app = created_id(ec2.call("CreateVpc", {{"CidrBlock", "10.40.0.0/16"}}), "vpc", "vpcId");
  orvane::testing::tag_ec2_resource(ec2, app, {{"Name", "app"}, {"team", "core"}});
  ec2.call("ModifyVpcAttribute", {{"VpcId", app}, {"EnableDnsHostnames.Value", "true"}});
  const std::string spare =
      created_id(ec2.call("CreateVpc", {{"CidrBlock", "10.41.0.0/16"}}), "vpc", "vpcId");
  // The subnet id is kept for the instance; the spare network's subnet below is neither tagged nor
  // referenced.
  const std::string subnet = created_id(
      ec2.call("CreateSubnet",
               {{"VpcId", app}, {"CidrBlock", "10.40.1.0/24"}, {"AvailabilityZone", "us-east-1a"}}),
      "subnet", "subnetId");
  orvane::testing::tag_ec2_resource(ec2, subnet, {{"Name", "app-a"}});
  ec2.call("CreateSubnet",
           {{"VpcId", spare}, {"CidrBlock", "10.41.1.0/24"}, {"AvailabilityZone", "us-east-1b"}});
  // Creates a group in the app network, described after its name, and reads groupId from the root
  // of the reply.
  const auto group = [&](const std::string& name) {
    return aws::xml::text(
        ec2.call("CreateSecurityGroup",
                 {{"GroupName", name}, {"GroupDescription", name + " tier"}, {"VpcId", app}})
            .node,
        "groupId");
  };
  const std::string web = group("web"), db = group("db");
  // Port 22 from two IPv4 ranges, only the first of them described, and port 443 from any IPv6
  // address.
  ec2.call("AuthorizeSecurityGroupIngress", {{"GroupId", web},
                                             {"IpPermissions.1.IpProtocol", "tcp"},
                                             {"IpPermissions.1.FromPort", "22"},
                                             {"IpPermissions.1.ToPort", "22"},
                                             {"IpPermissions.1.IpRanges.1.CidrIp", "10.0.0.0/8"},
                                             {"IpPermissions.1.IpRanges.1.Description", "office"},
                                             {"IpPermissions.1.IpRanges.2.CidrIp", "0.0.0.0/0"},
                                             {"IpPermissions.2.IpProtocol", "tcp"},
                                             {"IpPermissions.2.FromPort", "443"},
                                             {"IpPermissions.2.ToPort", "443"},
                                             {"IpPermissions.2.Ipv6Ranges.1.CidrIpv6", "::/0"}});
  // db admits 5432 from web, with a description, and from db itself without one.
  ec2.call("AuthorizeSecurityGroupIngress", {{"GroupId", db},
                                             {"IpPermissions.1.IpProtocol", "tcp"},
                                             {"IpPermissions.1.FromPort", "5432"},
                                             {"IpPermissions.1.ToPort", "5432"},
                                             {"IpPermissions.1.Groups.1.GroupId", web},
                                             {"IpPermissions.1.Groups.1.Description", "from web"},
                                             {"IpPermissions.1.Groups.2.GroupId", db}});
  // Launched into the tagged subnet with the web group, so the instance's attributes point at
  // both.
  const auto run = ec2.call("RunInstances", {{"ImageId", "ami-12c6146b"},
                                             {"MinCount", "1"},
                                             {"MaxCount", "1"},
                                             {"InstanceType", "t3.micro"},
                                             {"SubnetId", subnet},
                                             {"SecurityGroupId.1", web}});
  // With MinCount and MaxCount at 1 the reply lists one item under instancesSet; at(0) throws if
  // there is none.
  const std::string instance =
      aws::xml::text(aws::xml::list(run.node, "instancesSet", "item").at(0), "instanceId");
  orvane::testing::tag_ec2_resource(ec2, instance, {{"Name", "web-1"}});

  // Each S3 configuration body carries this namespace on its root element.
  const std::string ns = " xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"";
  aws::S3Client s3(session);
  s3.create_bucket(kms_bucket);
  // moto takes a KMS key id without holding the key; AWS would want it to exist.
  put_bucket_setting(
      s3, kms_bucket, "encryption",
      "<ServerSideEncryptionConfiguration" + ns +
          "><Rule><ApplyServerSideEncryptionByDefault><SSEAlgorithm>aws:kms</SSEAlgorithm>"
          "<KMSMasterKeyID>alias/data</KMSMasterKeyID></ApplyServerSideEncryptionByDefault>"
          "<BucketKeyEnabled>true</BucketKeyEnabled></Rule></ServerSideEncryptionConfiguration>");
  put_bucket_setting(s3, kms_bucket, "versioning",
                     "<VersioningConfiguration" + ns + "><Status>Enabled</Status></VersioningConfiguration>");
  s3.create_bucket(plain_bucket);
  put_bucket_setting(
      s3, plain_bucket, "tagging",
      "<Tagging" + ns + "><TagSet><Tag><Key>env</Key><Value>dev</Value></Tag></TagSet></Tagging>");
  put_bucket_setting(s3, plain_bucket, "publicAccessBlock",
                     "<PublicAccessBlockConfiguration" + ns +
                         "><BlockPublicAcls>true</BlockPublicAcls><IgnorePublicAcls>true</IgnorePublicAcls>"
                         "<BlockPublicPolicy>true</BlockPublicPolicy><RestrictPublicBuckets>false"
                         "</RestrictPublicBuckets></PublicAccessBlockConfiguration>");
  // A second session in eu-west-3 puts this bucket in another region, which provider.tf must reach
  // through an aliased provider, as checked below.
  aws::S3Client away(aws::make_session({.region = "eu-west-3"}));
  away.create_bucket(away_bucket);
  put_bucket_setting(
      away, away_bucket, "versioning",
      "<VersioningConfiguration" + ns + "><Status>Suspended</Status></VersioningConfiguration>");

  // The database joins the db group, so its record refers to a group the scan also finds.
  aws::RdsClient(session).raw().call("CreateDBInstance", {{"DBInstanceIdentifier", "orders"},
                                                          {"DBInstanceClass", "db.t3.small"},
                                                          {"Engine", "postgres"},
                                                          {"AllocatedStorage", "20"},
                                                          {"StorageEncrypted", "true"},
                                                          {"MasterUsername", "app"},
                                                          {"MasterUserPassword", "example-password-1"},
                                                          {"VpcSecurityGroupIds.VpcSecurityGroupId.1", db}});
  aws::IamClient iam(session);
  // Tagged users: their listing carries no tags, so a scan that stops there loses them.
  iam.raw().call("CreateUser", {{"UserName", "deploy"},
                                {"Tags.member.1.Key", "team"},
                                {"Tags.member.1.Value", "platform"},
                                {"Tags.member.2.Key", "cost centre"},
                                {"Tags.member.2.Value", "42"}});
  // The second user differs by its path and carries no tags.
  iam.raw().call("CreateUser", {{"UserName", "ci-bot"}, {"Path", "/system/"}});
}

// Addresses in file order: `to = ADDRESS` of imports.tf, `terraform import ADDRESS` of import.sh.
std::vector<std::string> addresses(const std::string& text, const std::regex& pattern) {
  // Collects capture group 1 of every match, in the order the matches occur in the text.
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    found.push_back((*it)[1]);
  return found;
}

TEST(CodifyImportOnMoto, GeneratedTerraformImportsEverythingWithNoChange) {
  // Skips rather than fails when terraform or the provider mirror is absent, since the workspace
  // below is built on that mirror.
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed on this machine";
  const auto mirror = orvane::testing::terraform_provider_mirror();
  if (!mirror) GTEST_SKIP() << "no local hashicorp/aws provider mirror found";
  // Both fixtures take the shared emulator's URL and live until the test ends.
  orvane::testing::FakeAwsEnvironment env(MotoServer::shared().url());
  orvane::testing::MotoAccount account(MotoServer::shared().url());
  // Random suffixes keep these names apart from the buckets of other tests and runs.
  const std::string kms = unique("codify-kms-"), plain = unique("codify-plain-"),
                    away = unique("codify-away-");
  create_account(kms, plain, away);

  TempDir dir;
  const std::string scan = (dir / "scan.json").string(), out = (dir / "infra").string();
  // The scan writes scan.json for us-east-1. Generate reads it and writes the infra folder, whose
  // coverage.json, provider.tf, imports.tf and import.sh are read below.
  const auto scanned =
      orvane::testing::run_orvane({"codify", "scan", "--region", "us-east-1", "-o", scan, "-q"});
  ASSERT_EQ(scanned.exit_code, 0) << scanned.out << scanned.err;
  const auto generated = orvane::testing::run_orvane({"codify", "generate", scan, "-o", out, "-q"});
  ASSERT_EQ(generated.exit_code, 0) << generated.out << generated.err;

  // Everything scanned got a block but AWS's own defaults: moto adds a default network with its
  // subnets and group, every VPC has a default group, main route table and network ACL, and the
  // aliases of AWS-managed keys exist from the start. They are left out so that no destroy can
  // reach them.
  const Json coverage = read_json_file(dir / "infra/coverage.json");
  // Counts skipped records per type, and every one but the password policy must give the reason
  // that no destroy can reach it.
  std::map<std::string, int> defaults;
  for (const auto& skipped : coverage["skipped"]) {
    // The account's password policy is recorded for the security checks; codify has no block
    // for it yet and says so.
    if (skipped.value("type", "") == "aws_iam_account_password_policy") {
      EXPECT_EQ(skipped.value("reason", ""), "no Terraform block is generated for this type");
      continue;
    }
    ++defaults[skipped.value("type", "")];
    EXPECT_NE(skipped.value("reason", "").find("no destroy can reach it"), std::string::npos) << skipped;
  }
  // One default VPC, moto's. Three default groups, one for each of the app, spare and default
  // networks.
  EXPECT_EQ(defaults["aws_vpc"], 1) << coverage.dump(2);
  EXPECT_EQ(defaults["aws_security_group"], 3) << coverage.dump(2);
  // For each type, generated plus skipped defaults must equal scanned. The -1 fallback makes a
  // type missing from scanned fail instead of matching a zero count.
  for (const char* type :
       {"aws_vpc", "aws_subnet", "aws_security_group", "aws_instance", "aws_db_instance", "aws_s3_bucket",
        "aws_iam_user", "aws_route_table", "aws_network_acl", "aws_kms_alias"})
    EXPECT_EQ(coverage["generated"].value(type, 0) + defaults[type], coverage["scanned"].value(type, -1))
        << type;
  // Two versioning blocks, for the enabled bucket and the suspended away bucket. One encryption
  // block and one public-access block, as only one bucket set each.
  EXPECT_EQ(coverage["generated"]["aws_s3_bucket_versioning"], 2);
  EXPECT_EQ(coverage["generated"]["aws_s3_bucket_server_side_encryption_configuration"], 1);
  EXPECT_EQ(coverage["generated"]["aws_s3_bucket_public_access_block"], 1);
  const std::string provider_tf = read_text(dir / "infra/provider.tf");
  // The away bucket's region becomes a provider alias, with underscores in place of dashes.
  EXPECT_NE(provider_tf.find("alias  = \"eu_west_3\""), std::string::npos) << provider_tf;

  // The script imports exactly the blocks of imports.tf, in the same order.
  const auto blocks = addresses(read_text(dir / "infra/imports.tf"), std::regex(R"(\n  to\s+= (\S+)\n)"));
  const auto script =
      addresses(read_text(dir / "infra/import.sh"), std::regex(R"(\nif terraform import (\S+) )"));
  EXPECT_EQ(script, blocks);
  // count sums every generated type, the per-bucket setting blocks included, so each generated
  // block must have exactly one import.
  const auto total = coverage["generated"].items();
  std::size_t count = 0;
  for (const auto& [type, n] : total) count += n.get<std::size_t>();
  EXPECT_EQ(blocks.size(), count);

  // The workspace runs in infra with the mirror, and point_at_emulator sends the provider's calls
  // to the shared emulator.
  orvane::testing::TerraformWorkspace workspace(dir / "infra", *mirror, dir.path());
  workspace.point_at_emulator(MotoServer::shared().url());
  const auto init = workspace.init();
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  const auto apply = workspace.run({"apply", "-auto-approve"});
  ASSERT_EQ(apply.exit_code, 0) << apply.out << apply.err;
  // apply performs the imports. Its summary must count every block as imported and report nothing
  // added, changed or destroyed.
  EXPECT_NE(apply.out.find(std::to_string(count) + " imported, 0 added, 0 changed, 0 destroyed"),
            std::string::npos)
      << apply.out;
  // With -detailed-exitcode, plan exits 2 when changes are pending, so 0 means the imported state
  // matches the configuration.
  const auto plan = workspace.run({"plan", "-detailed-exitcode"});
  EXPECT_EQ(plan.exit_code, 0) << plan.out << plan.err;
}

}  // namespace
}  // namespace orvane::codify
