// The scanner against a real moto_server reached through AWS_ENDPOINT_URL.
#include "scanners/aws_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/iam.h"
#include "aws/rds.h"
#include "aws/s3.h"
#include "aws/xml.h"
#include "core/error.h"
#include "ec2_tags.h"
#include "fault_server.h"
#include "moto_account.h"
#include "moto_server.h"

// EC2 query parameters of the first tag set attached to a new resource.

namespace orvane::scanners {
namespace {

using orvane::testing::FakeAwsEnvironment;
using orvane::testing::MotoServer;

// One server serves every test of the run, so names are unique per run.
std::string unique(const std::string& prefix) {
  // Seeded once and kept static, so each call in the run draws a new suffix below one billion,
  // e.g. "codify-scan-" plus at most nine digits. Names must differ because the shared server
  // keeps what earlier tests created.
  static std::mt19937_64 rng{std::random_device{}()};
  return prefix + std::to_string(rng() % 1000000000ULL);
}

// Linear search on the "id" field that returns the first match, or nullptr when none matches;
// callers ASSERT_NE before dereferencing. The pointer points into `records` and is only valid
// while that vector lives.
const Json* find_record(const std::vector<Json>& records, const std::string& id) {
  for (const auto& r : records) {
    if (r["id"] == id) return &r;
  }
  return nullptr;
}

// Every test builds env_ from the shared server's URL, and env_ stays alive for the whole test
// body, including the scanner runs.
class ScannerOnMoto : public ::testing::Test {
 protected:
  ScannerOnMoto() : env_(MotoServer::shared().url()) {}
  FakeAwsEnvironment env_;
};

// No test creates anything in this region, and s3 is left out because bucket listing is
// account-wide (see the eu-west-3 bucket found from ca-central-1 below). So an empty result with
// no warning shows that an empty region is not an error.
TEST_F(ScannerOnMoto, RegionWithoutResourcesGivesNothing) {
  std::ostringstream warnings;
  AWSScanner scanner(Json{{"region", "ap-northeast-3"}}, &warnings);
  EXPECT_TRUE(scanner.scan({"ec2", "rds", "lambda"}).empty());
  EXPECT_EQ(warnings.str(), "");
}

TEST_F(ScannerOnMoto, RecordsInstancesVpcsSubnetsAndBuckets) {
  const std::string region = "eu-central-1";
  auto session = aws::make_session({.region = region});
  aws::Ec2Client ec2(session);
  auto& raw = ec2.raw();
  // Raw EC2 Query calls answer in XML: the id sits in the "vpcId" text of the "vpc" element.
  const std::string vpc = aws::xml::text(
      aws::xml::child(raw.call("CreateVpc", {{"CidrBlock", "10.9.0.0/16"}}).node, "vpc"), "vpcId");
  // The scanner is expected to take the record's name from this Name tag ("Prod Net" below).
  orvane::testing::tag_ec2_resource(raw, vpc, {{"Name", "Prod Net"}});
  // The availability zone becomes "eu-central-1b", the value later expected in the subnet's
  // availability_zone.
  const std::string subnet = aws::xml::text(
      aws::xml::child(
          raw.call("CreateSubnet",
                   {{"VpcId", vpc}, {"CidrBlock", "10.9.1.0/24"}, {"AvailabilityZone", region + "b"}})
              .node,
          "subnet"),
      "subnetId");
  // MinCount = MaxCount = 1 launches exactly one instance, and .at(0) throws if instancesSet came
  // back empty.
  const auto run = raw.call("RunInstances", {{"ImageId", "ami-12c6146b"},
                                             {"MinCount", "1"},
                                             {"MaxCount", "1"},
                                             {"InstanceType", "t3.micro"},
                                             {"SubnetId", subnet}});
  const std::string instance =
      aws::xml::text(aws::xml::list(run.node, "instancesSet", "item").at(0), "instanceId");
  // An empty Name tag: the record's name is then expected to be exactly "" and not some other
  // value.
  orvane::testing::tag_ec2_resource(raw, instance, {{"Name", ""}});
  const std::string bucket = unique("codify-scan-");
  aws::S3Client(session).create_bucket(bucket);

  std::ostringstream warnings;
  AWSScanner scanner(Json{{"region", region}}, &warnings);
  // The groups are asked for as s3, ec2, vpc, so the first record must be a bucket, though it may
  // be a bucket from another test.
  const auto records = scanner.scan({"s3", "ec2", "vpc"});
  EXPECT_EQ(warnings.str(), "");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front()["type"], "aws_s3_bucket");  // groups in the order asked for

  const Json* i = find_record(records, instance);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ((*i)["name"], "");
  // Comparing dump() strings also checks key order. security_groups and public_ip are copied from
  // the record itself, so only their presence and position are pinned, not their values.
  EXPECT_EQ((*i)["attributes"].dump(), Json({{"instance_type", "t3.micro"},
                                             {"subnet_id", subnet},
                                             {"vpc_id", vpc},
                                             {"security_groups", (*i)["attributes"]["security_groups"]},
                                             {"state", "running"},
                                             {"ami_id", "ami-12c6146b"},
                                             {"public_ip", (*i)["attributes"]["public_ip"]}})
                                           .dump());
  const Json* v = find_record(records, vpc);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["name"], "Prod Net");
  // The DNS settings come from DescribeVpcAttribute: moto's defaults for a new VPC.
  EXPECT_EQ((*v)["attributes"].dump(),
            R"({"cidr_block":"10.9.0.0/16","enable_dns_support":true,"enable_dns_hostnames":false})");
  EXPECT_EQ((*v)["properties"]["tags"], Json({{"Name", "Prod Net"}}));
  const Json* s = find_record(records, subnet);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ((*s)["attributes"].dump(), Json({{"vpc_id", vpc},
                                             {"cidr_block", "10.9.1.0/24"},
                                             {"availability_zone", region + "b"},
                                             {"map_public_ip_on_launch", false}})
                                           .dump());
  const Json* b = find_record(records, bucket);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((*b)["name"], bucket);
  // 25 characters: a 19-character "YYYY-MM-DDTHH:MM:SS" followed by the "+00:00" offset.
  const std::string created = (*b)["attributes"]["creation_date"].get<std::string>();
  EXPECT_EQ(created.size(), 25u) << created;
  EXPECT_EQ(created.substr(19), "+00:00");

  // Tag filters keep only records carrying every key with its value.
  AWSScanner filtered(Json{{"region", region}, {"tag_filters", {{"Name", "Prod Net"}}}}, &warnings);
  const auto kept = filtered.scan({"vpc", "s3"});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["id"], vpc);
}

// EC2 refused with a service error: only that group is dropped.
TEST_F(ScannerOnMoto, FailingGroupIsDroppedWithOneWarning) {
  // The bucket is created through the normal endpoint before AWS_ENDPOINT_URL is redirected, so S3
  // still holds it when the scan runs.
  const std::string bucket = unique("codify-fail-");
  aws::S3Client(aws::make_session({.region = "us-east-1"})).create_bucket(bucket);
  // The proxy forwards to the shared server but refuses EC2 calls with a service error, and
  // `endpoint` points the scanner at the proxy while it lives.
  orvane::testing::FaultServer denying(orvane::testing::FaultServer::denying_ec2(MotoServer::shared().url()));
  orvane::testing::ScopedEnv endpoint("AWS_ENDPOINT_URL", denying.url());
  std::ostringstream warnings;
  AWSScanner scanner(Json{{"region", "us-east-1"}}, &warnings);
  const auto records = scanner.scan({"vpc", "s3"});
  const std::string text = warnings.str();
  // rfind(prefix, 0) == 0 is a starts-with check. The vpc group goes through EC2, and a single
  // newline means exactly one warning line for the whole scan.
  EXPECT_EQ(text.rfind("⚠️ Error scanning vpc: ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // Every surviving record is a bucket, and the one created above is among them.
  for (const auto& r : records) EXPECT_EQ(r["type"], "aws_s3_bucket");
  EXPECT_NE(find_record(records, bucket), nullptr);
}

TEST_F(ScannerOnMoto, MissingCredentialsReachTheCaller) {
  // Unsetting both keys makes scan() throw Error to the caller, unlike the service error above,
  // which only drops a group.
  orvane::testing::ScopedEnv key("AWS_ACCESS_KEY_ID", std::nullopt),
      secret("AWS_SECRET_ACCESS_KEY", std::nullopt);
  std::ostringstream warnings;
  AWSScanner scanner(Json{{"region", "us-east-1"}}, &warnings);
  EXPECT_THROW(scanner.scan({"ec2"}), Error);
}

// What the account says about each resource, as the validators and the generator need it.
TEST_F(ScannerOnMoto, RecordsGroupsRulesBucketFactsDatabasesAndUsers) {
  orvane::testing::MotoAccount account(MotoServer::shared().url());
  const std::string region = "ca-central-1";
  auto session = aws::make_session({.region = region});
  aws::Ec2Client ec2(session);
  auto& raw = ec2.raw();
  const std::string vpc = aws::xml::text(
      aws::xml::child(raw.call("CreateVpc", {{"CidrBlock", "10.7.0.0/16"}}).node, "vpc"), "vpcId");
  // This turns DNS hostnames on, so enable_dns_hostnames is expected true here, against the false
  // default seen in the eu-central-1 test.
  raw.call("ModifyVpcAttribute", {{"VpcId", vpc}, {"EnableDnsHostnames.Value", "true"}});
  const std::string group =
      aws::xml::text(raw.call("CreateSecurityGroup",
                              {{"GroupName", "web"}, {"GroupDescription", "web tier"}, {"VpcId", vpc}})
                         .node,
                     "groupId");
  raw.call("AuthorizeSecurityGroupIngress", {{"GroupId", group},
                                             {"IpPermissions.1.IpProtocol", "tcp"},
                                             {"IpPermissions.1.FromPort", "22"},
                                             {"IpPermissions.1.ToPort", "22"},
                                             {"IpPermissions.1.IpRanges.1.CidrIp", "10.0.0.0/8"},
                                             {"IpPermissions.1.IpRanges.1.Description", "office"},
                                             {"IpPermissions.1.IpRanges.2.CidrIp", "0.0.0.0/0"},
                                             {"IpPermissions.1.IpRanges.3.CidrIp", "10.1.0.0/16"}});

  aws::S3Client s3(session);
  const std::string kms = unique("facts-kms-"), away = unique("facts-away-");
  s3.create_bucket(kms);
  // PutBucketEncryption is built by hand: a PUT on the bucket with an empty "encryption" query
  // parameter and an XML body naming aws:kms and a key alias, which are read back as algorithm and
  // kms_key_id.
  aws::ServiceRequest put = s3.raw().request("PUT", kms);
  put.query.emplace_back("encryption", "");
  put.body =
      "<ServerSideEncryptionConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Rule>"
      "<ApplyServerSideEncryptionByDefault><SSEAlgorithm>aws:kms</SSEAlgorithm><KMSMasterKeyID>alias/data"
      "</KMSMasterKeyID></ApplyServerSideEncryptionByDefault></Rule></ServerSideEncryptionConfiguration>";
  s3.raw().call("PutBucketEncryption", put);
  // This bucket lives in eu-west-3, yet it still appears in the ca-central-1 scan, with its own
  // region in properties.region.
  aws::S3Client remote(aws::make_session({.region = "eu-west-3"}));
  remote.create_bucket(away);
  // Only this bucket gets versioning, so the kms bucket's versioning is expected null and this
  // one's "Enabled".
  aws::ServiceRequest versioning = remote.raw().request("PUT", away);
  versioning.query.emplace_back("versioning", "");
  versioning.body =
      "<VersioningConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Status>Enabled</Status>"
      "</VersioningConfiguration>";
  remote.raw().call("PutBucketVersioning", versioning);

  // StorageEncrypted is set and PubliclyAccessible is not, which gives storage_encrypted true and
  // publicly_accessible false in the record.
  aws::RdsClient(session).raw().call("CreateDBInstance", {{"DBInstanceIdentifier", "orders"},
                                                          {"DBInstanceClass", "db.t3.small"},
                                                          {"Engine", "postgres"},
                                                          {"AllocatedStorage", "20"},
                                                          {"StorageEncrypted", "true"},
                                                          {"MasterUsername", "app"},
                                                          {"MasterUserPassword", "example-password-1"}});
  aws::IamClient iam(session);
  // One user with one access key and no MFA device, checked as one Active key and mfa_enabled
  // false.
  iam.raw().call("CreateUser", {{"UserName", "deploy"}});
  iam.raw().call("CreateAccessKey", {{"UserName", "deploy"}});

  std::ostringstream warnings;
  AWSScanner scanner(Json{{"region", region}}, &warnings);
  // With no group list, the scan covers every record type checked below: VPC, security group,
  // buckets, DB instance and IAM user.
  const auto records = scanner.scan();
  EXPECT_EQ(warnings.str(), "");

  const Json* v = find_record(records, vpc);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["attributes"]["enable_dns_hostnames"], true);
  const Json* g = find_record(records, group);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ((*g)["type"], "aws_security_group");
  EXPECT_EQ((*g)["attributes"]["description"], "web tier");
  EXPECT_EQ((*g)["attributes"]["vpc_id"], vpc);
  EXPECT_EQ((*g)["attributes"]["ingress_rules"],
            // One rule per description of the sources, as Terraform reads them back.
            Json::parse(R"([{"protocol": "tcp", "from_port": 22, "to_port": 22,
                             "cidr_blocks": ["10.0.0.0/8"], "ipv6_cidr_blocks": [],
                             "security_groups": [], "prefix_list_ids": [], "description": "office"},
                            {"protocol": "tcp", "from_port": 22, "to_port": 22,
                             "cidr_blocks": ["0.0.0.0/0", "10.1.0.0/16"], "ipv6_cidr_blocks": [],
                             "security_groups": [], "prefix_list_ids": []}])"));
  EXPECT_EQ((*g)["properties"]["group_name"], "web");

  const Json* k = find_record(records, kms);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ((*k)["properties"]["region"], region);
  EXPECT_EQ((*k)["properties"]["encryption"]["algorithm"], "aws:kms");
  EXPECT_EQ((*k)["properties"]["encryption"]["kms_key_id"], "alias/data");
  EXPECT_TRUE((*k)["properties"]["versioning"].is_null());
  const Json* a = find_record(records, away);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ((*a)["properties"]["region"], "eu-west-3");
  EXPECT_EQ((*a)["properties"]["versioning"], "Enabled");
  // The bucket never got a public access block or policy, so both read as null, while its
  // untouched ACL still lists one grant.
  EXPECT_TRUE((*a)["properties"]["public_access_block"].is_null());
  EXPECT_TRUE((*a)["properties"]["policy_is_public"].is_null());
  EXPECT_EQ((*a)["properties"]["acl_grants"].size(), 1u);

  const Json* db = find_record(records, "orders");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ((*db)["type"], "aws_db_instance");
  EXPECT_EQ((*db)["attributes"]["instance_class"], "db.t3.small");
  EXPECT_EQ((*db)["attributes"]["storage_encrypted"], true);
  EXPECT_EQ((*db)["attributes"]["publicly_accessible"], false);

  const Json* user = find_record(records, "deploy");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ((*user)["type"], "aws_iam_user");
  EXPECT_EQ((*user)["properties"]["mfa_enabled"], false);
  ASSERT_EQ((*user)["properties"]["access_keys"].size(), 1u);
  EXPECT_EQ((*user)["properties"]["access_keys"][0]["status"], "Active");
}

}  // namespace
}  // namespace orvane::scanners
