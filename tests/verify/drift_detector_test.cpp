// Drift between Terraform state files and a live account on moto_server.
#include "verify/drift_detector.h"

#include <gtest/gtest.h>

#include <random>

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/s3.h"
#include "aws/xml.h"
#include "core/error.h"
#include "ec2_tags.h"
#include "http_fake.h"
#include "moto_server.h"
#include "temp_dir.h"

namespace orvane::verify {
namespace {

using orvane::testing::FakeAwsEnvironment;
using orvane::testing::MotoServer;
using orvane::testing::TempDir;
using orvane::testing::write_text;

// Creates live resources through the raw EC2 query layer, as a user's other tools would.
class Account {
 public:
  explicit Account(const std::string& region)
      : session_(aws::make_session({.region = region})), ec2_(session_) {}

  std::string vpc(const std::string& cidr, const std::string& name = "") {
    const std::string id = aws::xml::text(
        aws::xml::child(ec2_.raw().call("CreateVpc", {{"CidrBlock", cidr}}).node, "vpc"), "vpcId");
    if (!name.empty()) tag(id, {{"Name", name}});
    return id;
  }
  std::string subnet(const std::string& vpc, const std::string& cidr) {
    return aws::xml::text(
        aws::xml::child(ec2_.raw().call("CreateSubnet", {{"VpcId", vpc}, {"CidrBlock", cidr}}).node,
                        "subnet"),
        "subnetId");
  }
  std::string group(const std::string& vpc, const std::string& name, bool ssh_rule) {
    const std::string id = aws::xml::text(
        ec2_.raw()
            .call("CreateSecurityGroup", {{"GroupName", name}, {"GroupDescription", name}, {"VpcId", vpc}})
            .node,
        "groupId");
    if (ssh_rule) {
      ec2_.raw().call("AuthorizeSecurityGroupIngress", {{"GroupId", id},
                                                        {"IpPermissions.1.IpProtocol", "tcp"},
                                                        {"IpPermissions.1.FromPort", "22"},
                                                        {"IpPermissions.1.ToPort", "22"},
                                                        {"IpPermissions.1.IpRanges.1.CidrIp", "10.0.0.0/8"}});
    }
    return id;
  }
  std::string instance(const std::string& subnet, const std::vector<std::string>& groups,
                       const std::vector<aws::Tag>& tags) {
    aws::QueryParams params = {{"ImageId", "ami-12c6146b"},
                               {"MinCount", "1"},
                               {"MaxCount", "1"},
                               {"InstanceType", "t3.micro"},
                               {"SubnetId", subnet}};
    for (std::size_t i = 0; i < groups.size(); ++i)
      params.emplace_back("SecurityGroupId." + std::to_string(i + 1), groups[i]);
    const auto run = ec2_.raw().call("RunInstances", params);
    const std::string id =
        aws::xml::text(aws::xml::list(run.node, "instancesSet", "item").at(0), "instanceId");
    tag(id, tags);
    return id;
  }
  std::shared_ptr<aws::Session> session() { return session_; }

 private:
  void tag(const std::string& id, const std::vector<aws::Tag>& tags) {
    if (tags.empty()) return;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& t : tags) pairs.emplace_back(t.key, t.value);
    orvane::testing::tag_ec2_resource(ec2_.raw(), id, pairs);
  }
  std::shared_ptr<aws::Session> session_;
  aws::Ec2Client ec2_;
};

Json resource(const std::string& type, const std::string& name, std::vector<Json> attributes) {
  Json instances = Json::array();
  for (auto& a : attributes) instances.push_back(Json{{"attributes", std::move(a)}});
  return Json{{"mode", "managed"}, {"type", type}, {"name", name}, {"instances", std::move(instances)}};
}

std::string unique(const std::string& prefix) {
  static std::mt19937_64 rng{std::random_device{}()};
  return prefix + std::to_string(rng() % 1000000000ULL);
}

class DriftOnMoto : public ::testing::Test {
 protected:
  DriftOnMoto() : env_(MotoServer::shared().url()) {}
  std::filesystem::path state(const Json& resources) {
    const auto path = dir_ / "terraform.tfstate";
    write_text(path, Json{{"version", 4}, {"resources", resources}}.dump());
    return path;
  }
  FakeAwsEnvironment env_;
  TempDir dir_;
};

TEST_F(DriftOnMoto, ReportsDriftedAndMissingResourcesOnly) {
  const std::string region = "eu-west-3";
  Account account(region);
  const std::string vpc = account.vpc("10.1.0.0/16", "app-net");
  const std::string other_vpc = account.vpc("10.3.0.0/16");
  const std::string subnet = account.subnet(vpc, "10.1.1.0/24");
  const std::string ssh = account.group(vpc, unique("ssh-"), true);
  const std::string web = account.group(vpc, unique("web-"), false);
  const std::string drifted = account.instance(subnet, {ssh}, {{"Name", "Web Server-1"}, {"env", "prod"}});
  const std::string same = account.instance(subnet, {ssh, web}, {{"env", "prod"}});
  const std::string bucket = unique("verify-drift-");
  aws::S3Client(account.session()).create_bucket(bucket);
  const bool bucket_encrypted = [&] {
    try {
      aws::S3Client(account.session()).get_bucket_encryption(bucket);
      return true;
    } catch (const ServiceError&) {
      return false;
    }
  }();

  const auto path = state(Json::array({
      resource("aws_instance", "web",
               {Json{{"id", drifted},
                     {"instance_type", "t3.small"},
                     {"vpc_security_group_ids", {ssh}},
                     {"tags", {{"Name", "Web Server-1"}, {"env", "prod"}}}},
                // Same groups in another order, same tags: not drifted.
                Json{{"id", same},
                     {"instance_type", "t3.micro"},
                     {"vpc_security_group_ids", {web, ssh}},
                     {"tags", {{"env", "prod"}}}}}),
      resource("aws_instance", "gone",
               {Json{{"id", "i-0123456789abcdef0"}, {"instance_type", "t3.micro"}, {"tags", nullptr}}}),
      resource("aws_security_group", "ssh", {Json{{"id", ssh}, {"ingress", Json::array({Json::object()})}}}),
      resource("aws_security_group", "web",
               {Json{{"id", web}, {"ingress", Json::array({Json::object(), Json::object()})}}}),
      resource("aws_vpc", "main",
               {Json{{"id", vpc},
                     {"cidr_block", "10.1.0.0/16"},
                     {"enable_dns_hostnames", false},
                     {"tags", {{"Name", "app-net"}}}},
                Json{{"id", other_vpc}, {"cidr_block", "10.2.0.0/16"}, {"enable_dns_hostnames", true}}}),
      resource("aws_s3_bucket", "assets",
               {Json{{"id", bucket}, {"server_side_encryption_configuration", Json::array()}},
                Json{{"id", unique("verify-no-such-")}}}),
      resource("aws_subnet", "ignored", {Json{{"id", "subnet-000"}}}),
  }));

  const Json r = DriftDetector().detect_drift(path, "aws", region);
  EXPECT_TRUE(r["has_drift"].get<bool>());
  Json expected_drift = Json::array({
      Json{{"type", "aws_instance"},
           {"id", drifted},
           {"name", "Web Server-1"},
           {"changes", {"Instance type: t3.small → t3.micro"}}},
      Json{{"type", "aws_security_group"}, {"id", web}, {"name", web}, {"changes", {"Ingress rules: 2 → 0"}}},
      Json{{"type", "aws_vpc"},
           {"id", other_vpc},
           {"name", other_vpc},
           {"changes", {"CIDR: 10.2.0.0/16 → 10.3.0.0/16", "DNS hostnames setting changed"}}},
  });
  if (bucket_encrypted) {
    expected_drift.push_back(Json{{"type", "aws_s3_bucket"},
                                  {"id", bucket},
                                  {"name", bucket},
                                  {"changes", {"Encryption: False → True"}}});
  }
  EXPECT_EQ(r["drifted_resources"], expected_drift) << r.dump(2);
  ASSERT_EQ(r["missing_resources"].size(), 2u) << r.dump(2);
  EXPECT_EQ(r["missing_resources"][0], (Json{{"type", "aws_instance"}, {"id", "i-0123456789abcdef0"}}));
  EXPECT_EQ(r["missing_resources"][1]["type"], "aws_s3_bucket");
  EXPECT_FALSE(r["missing_resources"][1]["error"].get<std::string>().empty());
  EXPECT_EQ(r["summary"], (Json{{"total_resources", 7},
                                {"drifted", expected_drift.size()},
                                {"missing", 2},
                                {"unmanaged", 0},
                                {"not_checked", 0}}));
}

TEST_F(DriftOnMoto, FindsUnmanagedInstancesAndVpcsButNeverTheDefaultVpc) {
  const std::string region = "ap-south-1";
  Account account(region);
  const std::string vpc = account.vpc("10.4.0.0/16", "Shared Net");
  const std::string managed_vpc = account.vpc("10.5.0.0/16");
  const std::string subnet = account.subnet(vpc, "10.4.1.0/24");
  const std::string loose = account.instance(subnet, {}, {{"Name", "Web Server-1"}});
  const std::string managed = account.instance(subnet, {}, {});
  // Terminated (and shutting-down) instances are nobody's to manage.
  const std::string ended = account.instance(subnet, {}, {{"Name", "old"}});
  aws::Ec2Client(account.session()).raw().call("TerminateInstances", {{"InstanceId.1", ended}});
  const auto path = state(Json::array({resource("aws_instance", "m", {Json{{"id", managed}}}),
                                       resource("aws_vpc", "m", {Json{{"id", managed_vpc}}})}));
  DriftDetector detector;
  const Json unmanaged = detector.find_unmanaged_resources("aws", region, path);
  std::vector<std::string> ids;
  for (const auto& item : unmanaged) ids.push_back(item["id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{loose, vpc})) << unmanaged.dump(2);  // default VPC left out
  EXPECT_EQ(unmanaged[0], (Json{{"type", "aws_instance"},
                                {"id", loose},
                                {"state", "running"},
                                {"tags", {{"Name", "Web Server-1"}}}}));
  EXPECT_EQ(
      unmanaged[1],
      (Json{{"type", "aws_vpc"}, {"id", vpc}, {"cidr", "10.4.0.0/16"}, {"tags", {{"Name", "Shared Net"}}}}));

  EXPECT_EQ(detector.generate_import_commands(unmanaged),
            "#!/bin/bash\n# Import commands for unmanaged resources\n# Generated by Lumeth\n\nset -e\n\n"
            "terraform import 'aws_instance.web_server-1' '" +
                loose +
                "'\n"
                "terraform import 'aws_vpc.shared_net' '" +
                vpc + "'");
  EXPECT_TRUE(detector.find_unmanaged_resources("gcp", region, path).empty());
}

// Credentials that may not read a resource leave it unchecked: not missing, not drifted.
TEST(DriftDetector, AccessDeniedIsNotCheckedRatherThanMissing) {
  orvane::testing::HttpFake denying;
  const std::string ec2_denied =
      "<Response><Errors><Error><Code>UnauthorizedOperation</Code><Message>You are not authorized to perform "
      "this operation.</Message></Error></Errors></Response>";
  denying.respond("POST", "/", 403, ec2_denied, "text/xml");
  denying.on("HEAD", ".*", [](const httplib::Request&, httplib::Response& res) { res.status = 403; });
  FakeAwsEnvironment env(denying.url());
  TempDir dir;
  const auto path = dir / "terraform.tfstate";
  write_text(path, Json{{"version", 4},
                        {"resources",
                         {resource("aws_instance", "web", {Json{{"id", "i-0123456789abcdef0"}}}),
                          resource("aws_vpc", "main", {Json{{"id", "vpc-0123"}}}),
                          resource("aws_security_group", "web", {Json{{"id", "sg-0123"}}}),
                          resource("aws_s3_bucket", "logs", {Json{{"id", "team-logs"}}})}}}
                       .dump());
  const Json r = DriftDetector().detect_drift(path);
  EXPECT_FALSE(r["has_drift"].get<bool>()) << r.dump(2);
  EXPECT_TRUE(r["missing_resources"].empty()) << r.dump(2);
  std::vector<std::string> unchecked;
  for (const auto& item : r["not_checked"]) {
    EXPECT_EQ(item["reason"], "not checked (no access)");
    unchecked.push_back(item["id"]);
  }
  EXPECT_EQ(unchecked, (std::vector<std::string>{"i-0123456789abcdef0", "vpc-0123", "sg-0123", "team-logs"}));
  EXPECT_EQ(r["summary"]["not_checked"], 4);
}

// An endpoint that never answers says nothing about the account: every resource is reported as
// not checked with the reason, none as missing or drifted.
TEST(DriftDetector, UnreachableEndpointIsNotCheckedRatherThanDrift) {
  FakeAwsEnvironment env("http://127.0.0.1:" + std::to_string(orvane::testing::free_port()));
  orvane::testing::ScopedEnv one_attempt("AWS_MAX_ATTEMPTS", "1");
  TempDir dir;
  const auto path = dir / "terraform.tfstate";
  write_text(path,
             Json{{"version", 4},
                  {"resources",
                   {resource("aws_instance", "web", {Json{{"id", "i-0123456789abcdef0"}}}),
                    resource("aws_vpc", "main", {Json{{"id", "vpc-0123"}, {"enable_dns_hostnames", true}}}),
                    resource("aws_s3_bucket", "logs", {Json{{"id", "team-logs"}}})}}}
                 .dump());
  const Json r = DriftDetector().detect_drift(path);
  EXPECT_FALSE(r["has_drift"].get<bool>()) << r.dump(2);
  EXPECT_TRUE(r["missing_resources"].empty()) << r.dump(2);
  ASSERT_EQ(r["not_checked"].size(), 3u) << r.dump(2);
  for (const auto& item : r["not_checked"])
    EXPECT_EQ(item["reason"].get<std::string>().rfind("not checked (Could not connect to 127.0.0.1", 0), 0u)
        << item.dump();
}

TEST(DriftDetector, OtherProvidersCheckNothingAndBadStateFilesFail) {
  TempDir dir;
  const auto path = dir / "state.json";
  write_text(path,
             Json{{"resources", {resource("aws_instance", "a", {Json{{"id", "i-1"}}, Json{{"id", "i-2"}}})}}}
                 .dump());
  const Json r = DriftDetector().detect_drift(path, "gcp");
  EXPECT_EQ(
      r.dump(),
      Json({{"has_drift", false},
            {"drifted_resources", Json::array()},
            {"missing_resources", Json::array()},
            {"unmanaged_resources", Json::array()},
            {"not_checked", Json::array()},
            {"summary",
             {{"total_resources", 1}, {"drifted", 0}, {"missing", 0}, {"unmanaged", 0}, {"not_checked", 0}}}})
          .dump());
  write_text(dir / "broken.json", "{\"resources\": [");
  for (const auto& bad : {dir / "absent.json", dir / "broken.json"}) {
    SCOPED_TRACE(bad.string());
    try {
      DriftDetector().detect_drift(bad);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
}

TEST(DriftDetector, ImportCommandsQuoteEveryWordAndSkipOtherTypes) {
  const Json resources = Json::array({
      Json{{"type", "aws_security_group"}, {"id", "sg-1'; touch x; '"}, {"tags", Json::object()}},
      Json{{"type", "aws_s3_bucket"}, {"id", "logs"}},
      Json{{"type", "aws_vpc"}, {"id", "vpc-1"}, {"tags", {{"Name", ""}}}},
      // The labels are codify's: a "#" can never end up in an address.
      Json{{"type", "aws_instance"}, {"id", "i-1"}, {"tags", {{"Name", "Web #1"}}}},
  });
  EXPECT_EQ(DriftDetector().generate_import_commands(resources),
            "#!/bin/bash\n# Import commands for unmanaged resources\n# Generated by Lumeth\n\nset -e\n\n"
            "terraform import 'aws_security_group.sg-1_touch_x_' 'sg-1'\\''; touch x; '\\'''\n"
            "terraform import 'aws_vpc.vpc-1' 'vpc-1'\n"
            "terraform import 'aws_instance.web_1' 'i-1'");
}

}  // namespace
}  // namespace orvane::verify
