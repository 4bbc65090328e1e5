// The scanner against a real moto_server reached through AWS_ENDPOINT_URL.
#include "codify/aws_scanner.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/s3.h"
#include "aws/xml.h"
#include "codify/infrastructure_discoverer.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/time.h"
#include "ec2_tags.h"
#include "moto_server.h"
#include "run_orvane.h"

// EC2 query parameters of the first tag set attached to a new resource.

namespace orvane::codify {
namespace {

using orvane::testing::FakeAwsEnvironment;
using orvane::testing::MotoServer;

// One server serves every test of the run, so names are unique per run.
std::string unique(const std::string& prefix) {
  // The generator is static, so it is seeded once from std::random_device and each call draws the
  // next value; the modulo keeps the suffix to at most nine digits, so unique("codify-scan-")
  // gives a name such as "codify-scan-" followed by up to nine digits.
  static std::mt19937_64 rng{std::random_device{}()};
  return prefix + std::to_string(rng() % 1000000000ULL);
}

// Linear search on each record's "id"; the returned pointer points into the vector, so it is valid
// only while records is unchanged, and nullptr lets callers ASSERT_NE before dereferencing.
const Json* find_record(const std::vector<Json>& records, const std::string& id) {
  for (const auto& r : records) {
    if (r["id"] == id) return &r;
  }
  return nullptr;
}

// The constructor aims a FakeAwsEnvironment at the shared MotoServer's URL; env_ lives as long as
// the test, so every call the test body makes goes to the emulator.
class ScannerOnMoto : public ::testing::Test {
 protected:
  ScannerOnMoto() : env_(MotoServer::shared().url()) {}
  FakeAwsEnvironment env_;
};

// No test here creates anything in ap-northeast-3, so all four groups must come back empty and
// none may write a warning.
TEST_F(ScannerOnMoto, RegionWithoutResourcesGivesNothing) {
  std::ostringstream warnings;
  AWSScanner scanner(Json{{"region", "ap-northeast-3"}}, &warnings);
  EXPECT_TRUE(scanner.scan({"ec2", "rds", "iam", "lambda"}).empty());
  EXPECT_EQ(warnings.str(), "");
}

TEST_F(ScannerOnMoto, RecordsInstancesVpcsSubnetsAndBuckets) {
  const std::string region = "eu-central-1";
  auto session = aws::make_session({.region = region});
  aws::Ec2Client ec2(session);
  auto& raw = ec2.raw();
  // The VPC id is read from the vpc element of the CreateVpc reply; the subnet (zone "b" of the
  // region) and the instance placed in it reuse these ids, so the scanner's vpc_id and subnet_id
  // attributes can be compared exactly.
  const std::string vpc = aws::xml::text(
      aws::xml::child(raw.call("CreateVpc", {{"CidrBlock", "10.9.0.0/16"}}).node, "vpc"), "vpcId");
  orvane::testing::tag_ec2_resource(raw, vpc, {{"Name", "Prod Net"}});
  const std::string subnet = aws::xml::text(
      aws::xml::child(
          raw.call("CreateSubnet",
                   {{"VpcId", vpc}, {"CidrBlock", "10.9.1.0/24"}, {"AvailabilityZone", region + "b"}})
              .node,
          "subnet"),
      "subnetId");
  const auto run = raw.call("RunInstances", {{"ImageId", "ami-12c6146b"},
                                             {"MinCount", "1"},
                                             {"MaxCount", "1"},
                                             {"InstanceType", "t3.micro"},
                                             {"SubnetId", subnet}});
  const std::string instance =
      aws::xml::text(aws::xml::list(run.node, "instancesSet", "item").at(0), "instanceId");
  // The Name tag is present but empty, which is why the expected instance record below has name
  // "".
  orvane::testing::tag_ec2_resource(raw, instance, {{"Name", ""}});
  const std::string bucket = unique("codify-scan-");
  aws::S3Client(session).create_bucket(bucket);

  std::ostringstream warnings;
  AWSScanner scanner(Json{{"region", region}}, &warnings);
  const auto records = scanner.scan({"s3", "ec2", "vpc"});
  EXPECT_EQ(warnings.str(), "");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front()["type"], "aws_s3_bucket");  // groups in the order asked for

  const Json* i = find_record(records, instance);
  ASSERT_NE(i, nullptr);
  // Comparing dump() strings makes key order and any extra key count too; security_groups is
  // copied from the record itself because its value is not what this check is about.
  EXPECT_EQ(i->dump(), Json({{"id", instance},
                             {"type", "aws_instance"},
                             {"name", ""},
                             {"attributes",
                              {{"instance_type", "t3.micro"},
                               {"subnet_id", subnet},
                               {"vpc_id", vpc},
                               {"security_groups", (*i)["attributes"]["security_groups"]},
                               {"state", "running"}}}})
                           .dump());
  const Json* v = find_record(records, vpc);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["name"], "Prod Net");
  // The two DNS settings must be present as null, not left out, and after cidr_block in this
  // order.
  EXPECT_EQ((*v)["attributes"].dump(),
            R"({"cidr_block":"10.9.0.0/16","enable_dns_support":null,"enable_dns_hostnames":null})");
  const Json* s = find_record(records, subnet);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(
      (*s)["attributes"].dump(),
      Json({{"vpc_id", vpc}, {"cidr_block", "10.9.1.0/24"}, {"availability_zone", region + "b"}}).dump());
  const Json* b = find_record(records, bucket);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((*b)["name"], bucket);
  // 25 characters means a YYYY-MM-DDTHH:MM:SS part of 19 characters followed by a six-character
  // offset, which must be "+00:00".
  const std::string created = (*b)["attributes"]["creation_date"].get<std::string>();
  EXPECT_EQ(created.size(), 25u) << created;
  EXPECT_EQ(created.substr(19), "+00:00");

  // Tag filters keep only records carrying every key with its value.
  AWSScanner filtered(Json{{"region", region}, {"tag_filters", {{"Name", "Prod Net"}}}}, &warnings);
  // Only the VPC carries Name=Prod Net, so of the vpc and s3 groups exactly one record may pass,
  // and it must be that VPC.
  const auto kept = filtered.scan({"vpc", "s3"});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["id"], vpc);
}

// moto answers EC2 calls for an unknown region with a server error: only that group is dropped.
TEST_F(ScannerOnMoto, FailingGroupIsDroppedWithOneWarning) {
  // The bucket is made in us-east-1 while the scanner is aimed at the unknown region xx-fake-1, so
  // the s3 group must still list it even though the vpc group fails.
  const std::string bucket = unique("codify-fail-");
  aws::S3Client(aws::make_session({.region = "us-east-1"})).create_bucket(bucket);
  std::ostringstream warnings;
  AWSScanner scanner(Json{{"region", "xx-fake-1"}}, &warnings);
  const auto records = scanner.scan({"vpc", "s3"});
  const std::string text = warnings.str();
  // rfind from position 0 matches only at the start, so the text must begin with the warning; one
  // newline means exactly one warning line for the one failing group.
  EXPECT_EQ(text.rfind("⚠️ Error scanning vpc: ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // Every record left must be a bucket, since the whole vpc group was dropped.
  for (const auto& r : records) EXPECT_EQ(r["type"], "aws_s3_bucket");
  EXPECT_NE(find_record(records, bucket), nullptr);
}

TEST_F(ScannerOnMoto, MissingCredentialsReachTheCaller) {
  // Both credential variables are set to std::nullopt for this scope; the scan must then throw
  // Error to the caller instead of turning it into a per-group warning.
  orvane::testing::ScopedEnv key("AWS_ACCESS_KEY_ID", std::nullopt),
      secret("AWS_SECRET_ACCESS_KEY", std::nullopt);
  std::ostringstream warnings;
  AWSScanner scanner(Json{{"region", "us-east-1"}}, &warnings);
  EXPECT_THROW(scanner.scan({"ec2"}), Error);
}

// The keys must come out in this exact order, and the printed count must equal the length of the
// resources array.
TEST_F(ScannerOnMoto, ScanCommandWritesTheDocument) {
  orvane::testing::TempDir dir;
  const auto out = (dir / "scan.json").string();
  const auto run = orvane::testing::run_orvane({"codify", "scan", "--region", "eu-west-2", "-o", out});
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

// The region is resolved as the aws CLI does: --region, AWS_REGION, AWS_DEFAULT_REGION, the profile.
TEST_F(ScannerOnMoto, ScanCommandResolvesTheRegionLikeTheAwsCli) {
  orvane::testing::TempDir dir;
  const auto config = (dir / "config").string();
  // Profile ci in this config file gives the region used when only the profile is named.
  fs::write_file(config, "[profile ci]\nregion = ca-central-1\n");
  struct Row {
    std::vector<std::string> region_option;
    std::map<std::string, std::string> env;
    std::string region;
  };
  // Rows go down the precedence order, each with the higher sources absent or empty; an empty
  // AWS_REGION counts as unset, so ap-south-1 wins in the third row.
  const std::vector<Row> rows = {
      {{"--region", "eu-west-2"}, {{"AWS_REGION", "eu-west-3"}}, "eu-west-2"},
      {{}, {{"AWS_REGION", "eu-west-3"}, {"AWS_DEFAULT_REGION", "ap-south-1"}}, "eu-west-3"},
      {{}, {{"AWS_REGION", ""}, {"AWS_DEFAULT_REGION", "ap-south-1"}}, "ap-south-1"},
      {{}, {{"AWS_REGION", ""}, {"AWS_CONFIG_FILE", config}, {"AWS_PROFILE", "ci"}}, "ca-central-1"},
      {{"--profile", "ci"}, {{"AWS_REGION", ""}, {"AWS_CONFIG_FILE", config}}, "ca-central-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.region);
    // Each row writes its own file named after the expected region, so one row's output cannot
    // pass for another's.
    const auto out = (dir / ("scan-" + row.region + ".json")).string();
    std::vector<std::string> args = {"codify", "scan", "-o", out};
    args.insert(args.end(), row.region_option.begin(), row.region_option.end());
    const auto run = orvane::testing::run_orvane(args, row.env);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(read_json_file(out)["region"], row.region);
  }
}

TEST_F(ScannerOnMoto, DiscovererWrapsRecords) {
  std::ostringstream out;
  // Any provider other than "aws" fails at construction with UsageError, before anything is
  // written to out.
  EXPECT_THROW(InfrastructureDiscoverer("gcp", Json::object(), out), UsageError);
  InfrastructureDiscoverer discoverer("aws", Json{{"region", "ap-northeast-3"}}, out);
  const Json result = discoverer.discover({"ec2"});
  // With ap-northeast-3 empty, the progress text on the given stream is exactly these two lines
  // with a count of 0.
  EXPECT_EQ(out.str(), "🔍 Starting discovery for aws...\n✅ Discovered 0 resources\n");
  EXPECT_EQ(result["provider"], "aws");
  EXPECT_TRUE(result["resources"].empty());
  EXPECT_EQ(result["metadata"]["version"], "0.1.0");
  // Only that the timestamp parses with parse_iso is checked; its value is not compared.
  EXPECT_NO_THROW(parse_iso(result["metadata"]["scan_timestamp"].get<std::string>()));
}

}  // namespace
}  // namespace orvane::codify
