// End-to-end calls against a real moto_server reached through AWS_ENDPOINT_URL.
#include <gtest/gtest.h>

#include <random>

#include "aws/cloudwatch.h"
#include "aws/ec2.h"
#include "aws/guardduty.h"
#include "aws/iam.h"
#include "aws/rds.h"
#include "aws/s3.h"
#include "aws/sts.h"
#include "core/error.h"
#include "ec2_tags.h"
#include "http_fake.h"
#include "moto_server.h"

// EC2 query parameters of the first tag set attached to a new resource.

namespace orvane::aws {
namespace {

using testing::FakeAwsEnvironment;
using testing::MotoServer;

// Names unique per run, since one server serves every test of the run.
std::string unique(const std::string& prefix) {
  // Seeded once per process from std::random_device; the modulus keeps the suffix to at most
  // eleven decimal digits.
  static std::mt19937_64 rng{std::random_device{}()};
  return prefix + std::to_string(rng() % 100000000000ULL);
}

// Fixture for tests that all talk to the one shared MotoServer.
class Moto : public ::testing::Test {
 protected:
  // env_ is declared before session_, so the environment pointing at the server is in place when
  // make_session runs.
  Moto() : env_(MotoServer::shared().url()), session_(make_session()) {}
  FakeAwsEnvironment env_;
  std::shared_ptr<Session> session_;
};

// Runs f and returns the ServiceError it throws; exceptions of other types pass through uncaught.
template <class F>
ServiceError service_error(F f) {
  try {
    f();
  } catch (const ServiceError& e) {
    return e;
  }
  // If f returns normally, the test is marked failed and an empty ServiceError is returned so
  // callers can still read its fields.
  ADD_FAILURE() << "no ServiceError";
  return ServiceError("", "", "");
}

// Creates a bucket and writes three objects. It then reads them back whole, streamed, by head
// request, by listing and through a presigned URL, and finally checks a deleted one is gone.
TEST_F(Moto, S3ObjectsRoundTrip) {
  S3Client s3(session_);
  std::string bucket = unique("orvane-evidence-");
  s3.create_bucket(bucket);
  EXPECT_NO_THROW(s3.head_bucket(bucket));
  bool listed = false;
  // Only the new bucket counts, and it must come back with a creation date.
  for (const Bucket& b : s3.list_buckets()) listed = listed || (b.name == bucket && !b.creation_date.empty());
  EXPECT_TRUE(listed);

  // The space and the '+' in the key make the listing check below depend on correct encoding and
  // decoding.
  std::string key = "soc2/CC6.1/2024-03-01/iam users+1.json";
  std::string etag = s3.put_object({.bucket = bucket,
                                    .key = key,
                                    .body = "{\"users\": 3}",
                                    .content_type = "application/json",
                                    .metadata = {{"control", "CC6.1"}}});
  EXPECT_FALSE(etag.empty());
  s3.put_object({.bucket = bucket, .key = "soc2/CC7.2/2024-03-01/alarms-1.json", .body = "[]"});
  s3.put_object({.bucket = bucket, .key = "other/readme.txt", .body = "x"});

  S3Object object = s3.get_object(bucket, key);
  EXPECT_EQ(object.body, "{\"users\": 3}");
  EXPECT_EQ(object.info.content_type, "application/json");
  EXPECT_EQ(object.info.metadata.at("control"), "CC6.1");
  // 12 is the byte length of {"users": 3}.
  EXPECT_EQ(object.info.content_length, 12);

  std::string streamed;
  int pieces = 0;
  // This overload hands the body to the callback in one or more pieces and returns only the
  // object's metadata.
  ObjectInfo info = s3.get_object(bucket, key, [&](std::string_view piece) {
    streamed += piece;
    ++pieces;
  });
  EXPECT_EQ(streamed, object.body);
  EXPECT_GE(pieces, 1);
  // The ETag of the streamed read must match the one put_object returned.
  EXPECT_EQ(info.etag, etag);
  EXPECT_EQ(s3.head_object(bucket, key).content_length, 12);

  // max_keys 1 over the two soc2/ keys: one object, marked truncated, with a token for the rest.
  ListObjectsPage first = s3.list_objects_v2({.bucket = bucket, .prefix = "soc2/", .max_keys = 1});
  ASSERT_EQ(first.objects.size(), 1u);
  EXPECT_EQ(first.objects[0].key, key);  // decoded from the URL-encoded listing
  EXPECT_TRUE(first.is_truncated);
  EXPECT_FALSE(first.next_continuation_token.empty());
  // Follows continuation tokens to the end; the other/ object falls outside the prefix, which
  // leaves two.
  std::vector<ObjectSummary> all = s3.list_all_objects(bucket, "soc2/");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].key, "soc2/CC7.2/2024-03-01/alarms-1.json");
  // 2 bytes for the "[]" body.
  EXPECT_EQ(all[1].size, 2);
  EXPECT_TRUE(s3.list_objects_v2({.bucket = bucket, .prefix = "soc2/CC9.9/"}).objects.empty());

  // A presigned URL works without any credentials of the downloader's own.
  std::string url = s3.presign_get_object(bucket, key, std::chrono::seconds(604800));
  EXPECT_NE(url.find("X-Amz-Expires=604800"), std::string::npos);
  // The URL carries a signature, never the secret key string itself.
  EXPECT_EQ(url.find("testing-secret"), std::string::npos);
  // Fetched with a plain HttpClient that adds no signing of its own.
  net::HttpResponse download = net::HttpClient().send({.url = url});
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, object.body);
  // One second past seven days is refused with InvalidValueError, not a ServiceError.
  EXPECT_THROW(s3.presign_get_object(bucket, key, std::chrono::seconds(604801)), InvalidValueError);

  s3.delete_object(bucket, "other/readme.txt");
  // After the delete, a head request on that key fails with NoSuchKey.
  ServiceError gone = service_error([&] { s3.head_object(bucket, "other/readme.txt"); });
  EXPECT_EQ(gone.code(), "NoSuchKey");
}

// Sets default KMS encryption through a hand-built request and reads it back through
// get_bucket_encryption. It then checks how calls on a bucket that was never created fail.
TEST_F(Moto, S3BucketEncryptionAndMissingBuckets) {
  S3Client s3(session_);
  std::string bucket = unique("orvane-enc-");
  s3.create_bucket(bucket);
  // raw() exposes the underlying request builder; the empty-valued "encryption" query selects the
  // bucket's encryption subresource.
  ServiceRequest put = s3.raw().request("PUT", bucket);
  put.query.emplace_back("encryption", "");
  put.body =
      "<ServerSideEncryptionConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Rule>"
      "<ApplyServerSideEncryptionByDefault><SSEAlgorithm>aws:kms</SSEAlgorithm>"
      "<KMSMasterKeyID>alias/evidence</KMSMasterKeyID></ApplyServerSideEncryptionByDefault>"
      "<BucketKeyEnabled>true</BucketKeyEnabled></Rule></ServerSideEncryptionConfiguration>";
  s3.raw().call("PutBucketEncryption", put);
  BucketEncryption encryption = s3.get_bucket_encryption(bucket);
  ASSERT_EQ(encryption.rules.size(), 1u);
  EXPECT_EQ(encryption.rules[0].sse_algorithm, "aws:kms");
  EXPECT_EQ(encryption.rules[0].kms_master_key_id, "alias/evidence");
  EXPECT_TRUE(encryption.rules[0].bucket_key_enabled);

  std::string missing = unique("orvane-missing-");
  ServiceError head = service_error([&] { s3.head_bucket(missing); });
  EXPECT_EQ(head.code(), "NoSuchBucket");
  EXPECT_EQ(head.http_status(), 404);
  ServiceError get = service_error([&] { s3.get_object(missing, "k"); });
  EXPECT_EQ(get.code(), "NoSuchBucket");
  // Service errors report ErrorKind::service, and their what() text includes the code.
  EXPECT_EQ(get.kind(), ErrorKind::service);
  EXPECT_NE(std::string(get.what()).find("NoSuchBucket"), std::string::npos);
}

// Builds a VPC, subnet, security group and instance through raw Query calls, then checks each
// Describe call maps them into typed structs.
TEST_F(Moto, Ec2DescribesWhatWasCreated) {
  Ec2Client ec2(session_);
  QueryClient& raw = ec2.raw();
  // The CreateVpc reply nests the id under a vpc element; xml::child and xml::text pull it out.
  std::string vpc_id =
      xml::text(xml::child(raw.call("CreateVpc", {{"CidrBlock", "10.42.0.0/16"}}).node, "vpc"), "vpcId");
  ASSERT_FALSE(vpc_id.empty());
  raw.call("ModifyVpcAttribute", {{"VpcId", vpc_id}, {"EnableDnsHostnames.Value", "true"}});
  std::string subnet_id = xml::text(xml::child(raw.call("CreateSubnet", {{"VpcId", vpc_id},
                                                                         {"CidrBlock", "10.42.1.0/24"},
                                                                         {"AvailabilityZone", "us-east-1a"}})
                                                   .node,
                                               "subnet"),
                                    "subnetId");
  // CreateSecurityGroup's reply holds groupId at its top level, with no wrapper element.
  std::string group_id =
      xml::text(raw.call("CreateSecurityGroup",
                         {{"GroupName", unique("web-")}, {"GroupDescription", "web tier"}, {"VpcId", vpc_id}})
                    .node,
                "groupId");
  // Query parameters flatten nested lists with 1-based indexes: IpPermissions.1.IpRanges.1 is the
  // first range of the first permission.
  raw.call("AuthorizeSecurityGroupIngress", {{"GroupId", group_id},
                                             {"IpPermissions.1.IpProtocol", "tcp"},
                                             {"IpPermissions.1.FromPort", "443"},
                                             {"IpPermissions.1.ToPort", "443"},
                                             {"IpPermissions.1.IpRanges.1.CidrIp", "0.0.0.0/0"}});
  XmlResult run = raw.call("RunInstances", {{"ImageId", "ami-12c6146b"},
                                            {"MinCount", "1"},
                                            {"MaxCount", "1"},
                                            {"InstanceType", "t3.micro"},
                                            {"SubnetId", subnet_id},
                                            {"SecurityGroupId.1", group_id}});
  // at(0) throws if the reply's instancesSet has no items.
  std::string instance_id = xml::text(xml::list(run.node, "instancesSet", "item").at(0), "instanceId");
  orvane::testing::tag_ec2_resource(raw, instance_id, {{"Name", "Web Server-1"}});

  // Results come grouped into reservations; one launch gives one reservation holding one instance.
  Page<Reservation> page = ec2.describe_instances({.ids = {instance_id}});
  ASSERT_EQ(page.items.size(), 1u);
  ASSERT_EQ(page.items[0].instances.size(), 1u);
  const Instance& i = page.items[0].instances[0];
  EXPECT_EQ(i.instance_id, instance_id);
  EXPECT_EQ(i.instance_type, "t3.micro");
  EXPECT_EQ(i.state, "running");
  // subnet_id and vpc_id are optional; value_or("") turns an absent one into a failed comparison
  // instead of a crash.
  EXPECT_EQ(i.subnet_id.value_or(""), subnet_id);
  EXPECT_EQ(i.vpc_id.value_or(""), vpc_id);
  ASSERT_EQ(i.security_groups.size(), 1u);
  EXPECT_EQ(i.security_groups[0].group_id, group_id);
  EXPECT_EQ(find_tag(i.tags, "Name").value_or(""), "Web Server-1");
  bool among_all = false;
  // describe_all_instances follows every page, and the new instance must be among them.
  for (const Instance& each : ec2.describe_all_instances())
    among_all = among_all || each.instance_id == instance_id;
  EXPECT_TRUE(among_all);

  std::vector<Vpc> vpcs = ec2.describe_vpcs({.ids = {vpc_id}}).items;
  ASSERT_EQ(vpcs.size(), 1u);
  EXPECT_EQ(vpcs[0].cidr_block, "10.42.0.0/16");
  EXPECT_FALSE(vpcs[0].is_default);
  // DNS hostnames was switched on above; DNS support is expected true without any call.
  EXPECT_TRUE(ec2.describe_vpc_attribute(vpc_id, VpcAttribute::enable_dns_hostnames));
  EXPECT_TRUE(ec2.describe_vpc_attribute(vpc_id, VpcAttribute::enable_dns_support));

  // Each filter pairs a name with a list of values; here there is one vpc-id value.
  std::vector<Subnet> subnets = ec2.describe_all_subnets({.filters = {{"vpc-id", {vpc_id}}}});
  ASSERT_EQ(subnets.size(), 1u);
  EXPECT_EQ(subnets[0].subnet_id, subnet_id);
  EXPECT_EQ(subnets[0].cidr_block, "10.42.1.0/24");
  EXPECT_EQ(subnets[0].availability_zone, "us-east-1a");

  std::vector<SecurityGroup> groups = ec2.describe_security_groups({.ids = {group_id}}).items;
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].description, "web tier");
  EXPECT_EQ(groups[0].vpc_id, vpc_id);
  ASSERT_EQ(groups[0].ip_permissions.size(), 1u);
  EXPECT_EQ(groups[0].ip_permissions[0].ip_protocol, "tcp");
  EXPECT_EQ(groups[0].ip_permissions[0].from_port, 443);
  ASSERT_EQ(groups[0].ip_permissions[0].ip_ranges.size(), 1u);
  EXPECT_EQ(groups[0].ip_permissions[0].ip_ranges[0].cidr, "0.0.0.0/0");

  bool has_region = false;
  for (const Region& r : ec2.describe_regions()) has_region = has_region || r.region_name == "us-east-1";
  EXPECT_TRUE(has_region);

  // A well-formed but unknown instance id yields InvalidInstanceID.NotFound, and service() names
  // ec2.
  ServiceError missing = service_error([&] { ec2.describe_instances({.ids = {"i-0123456789abcdef0"}}); });
  EXPECT_EQ(missing.code(), "InvalidInstanceID.NotFound");
  EXPECT_EQ(missing.service(), "ec2");
  ServiceError bad_vpc = service_error([&] { ec2.describe_vpcs({.ids = {"vpc-00000000"}}); });
  EXPECT_EQ(bad_vpc.code(), "InvalidVpcID.NotFound");
}

// Creates users, an MFA device, a password policy, a role and a policy under a path unique to this
// run, then reads each back through IamClient.
TEST_F(Moto, IamUsersRolesPoliciesAndPasswordPolicy) {
  IamClient iam(session_);
  QueryClient& raw = iam.raw();
  // For example "/orvane123/": path.substr(1, size - 2) strips both slashes to give "orvane123",
  // which prefixes every name so runs never clash.
  std::string path = "/" + unique("orvane") + "/";
  for (const char* name : {"alice", "bob", "carol"}) {
    raw.call("CreateUser", {{"UserName", path.substr(1, path.size() - 2) + name}, {"Path", path}});
  }
  std::string alice = path.substr(1, path.size() - 2) + "alice";
  // Filtering by the path keeps only the three users made here.
  std::vector<IamUser> users = iam.list_all_users(path);
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].user_name, alice);
  EXPECT_NE(users[0].arn.find(":user" + path + alice), std::string::npos);
  EXPECT_FALSE(users[0].create_date.empty());

  // The serial number of the new virtual device comes back nested under VirtualMFADevice.
  std::string serial =
      xml::text(xml::child(raw.call("CreateVirtualMFADevice", {{"VirtualMFADeviceName", alice}}).node,
                           "VirtualMFADevice"),
                "SerialNumber");
  raw.call("EnableMFADevice", {{"UserName", alice},
                               {"SerialNumber", serial},
                               {"AuthenticationCode1", "123456"},
                               {"AuthenticationCode2", "654321"}});
  IamPage<MfaDevice> devices = iam.list_mfa_devices(alice);
  ASSERT_EQ(devices.items.size(), 1u);
  EXPECT_EQ(devices.items[0].serial_number, serial);
  // bob has no device, so his page is empty rather than an error.
  EXPECT_TRUE(iam.list_mfa_devices(path.substr(1, path.size() - 2) + "bob").items.empty());

  raw.call("UpdateAccountPasswordPolicy",
           {{"MinimumPasswordLength", "14"}, {"RequireSymbols", "true"}, {"MaxPasswordAge", "90"}});
  // A set policy comes back as a value; after DeleteAccountPasswordPolicy the same call returns
  // std::nullopt instead of throwing.
  std::optional<PasswordPolicy> policy = iam.get_account_password_policy();
  ASSERT_TRUE(policy.has_value());
  EXPECT_EQ(policy->minimum_password_length, 14);
  EXPECT_TRUE(policy->require_symbols);
  EXPECT_EQ(policy->max_password_age, 90);
  raw.call("DeleteAccountPasswordPolicy");
  EXPECT_FALSE(iam.get_account_password_policy().has_value());

  std::string trust =
      R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Principal":{"Service":"ec2.amazonaws.com"},"Action":"sts:AssumeRole"}]})";
  raw.call("CreateRole",
           {{"RoleName", alice + "-role"}, {"Path", path}, {"AssumeRolePolicyDocument", trust}});
  std::vector<IamRole> roles = iam.list_all_roles(path);
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].role_name, alice + "-role");
  // The trust document comes back as text that still names the EC2 principal.
  EXPECT_NE(roles[0].assume_role_policy_document.find("ec2.amazonaws.com"), std::string::npos);

  raw.call(
      "CreatePolicy",
      {{"PolicyName", alice + "-policy"},
       {"Path", path},
       {"PolicyDocument",
        R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Action":"s3:GetObject","Resource":"*"}]})"}});
  bool found = false;
  // PolicyScope::local lists only account-created policies; the new one must appear with its path
  // and default version v1.
  for (const IamPolicy& p : iam.list_all_policies(PolicyScope::local)) {
    found = found || (p.policy_name == alice + "-policy" && p.path == path && p.default_version_id == "v1");
  }
  EXPECT_TRUE(found);

  // An unknown user name yields NoSuchEntity.
  ServiceError missing = service_error([&] { iam.list_mfa_devices("no-such-user-" + alice); });
  EXPECT_EQ(missing.code(), "NoSuchEntity");
}

TEST_F(Moto, StsCloudWatchAndGuardDuty) {
  CallerIdentity me = StsClient(session_).get_caller_identity();
  EXPECT_EQ(me.account, "123456789012");
  EXPECT_FALSE(me.arn.empty());

  CloudWatchClient cloudwatch(session_);
  std::string prefix = unique("orvane-alarm-");
  // One alarm per metric, each named prefix plus the metric, so the prefix selects exactly these
  // two.
  for (const char* metric : {"RootAccountUsage", "UnauthorizedAPICalls"}) {
    cloudwatch.raw().call("PutMetricAlarm", {{"AlarmName", prefix + metric},
                                             {"MetricName", metric},
                                             {"Namespace", "CloudTrailMetrics"},
                                             {"Statistic", "Sum"},
                                             {"Period", "300"},
                                             {"EvaluationPeriods", "1"},
                                             {"Threshold", "5"},
                                             {"ComparisonOperator", "GreaterThanThreshold"},
                                             {"ActionsEnabled", "true"}});
  }
  // A page of up to 10 alarms whose names start with prefix.
  AlarmsPage page = cloudwatch.describe_alarms({.max_records = 10, .alarm_name_prefix = prefix});
  ASSERT_EQ(page.metric_alarms.size(), 2u);
  const MetricAlarm& root = page.metric_alarms[0];
  EXPECT_EQ(root.alarm_name, prefix + "RootAccountUsage");
  EXPECT_EQ(root.metric_namespace, "CloudTrailMetrics");
  EXPECT_EQ(root.comparison_operator, "GreaterThanThreshold");
  EXPECT_EQ(root.threshold, 5.0);
  EXPECT_EQ(root.period, 300);
  // The variant that follows every page must find the same two.
  EXPECT_EQ(cloudwatch.describe_all_metric_alarms({.alarm_name_prefix = prefix}).size(), 2u);

  GuardDutyClient guardduty(session_);
  // create_detector returns the new detector's id, which the full listing must then include.
  std::string detector = guardduty.create_detector();
  ASSERT_FALSE(detector.empty());
  std::vector<std::string> detectors = guardduty.list_all_detectors();
  EXPECT_NE(std::find(detectors.begin(), detectors.end(), detector), detectors.end());
}

// Every listing the emulator pages is read to its end when the page is smaller than the list.
TEST_F(Moto, ListingsFollowEveryPage) {  // IAM users and bucket lists: see PagedByAStandIn below
  S3Client s3(session_);
  const std::string bucket = unique("orvane-paged-");
  s3.create_bucket(bucket);
  for (int i = 0; i < 5; ++i) s3.put_object({.bucket = bucket, .key = "k/" + std::to_string(i), .body = "x"});
  // No prefix and max_keys 2 over five keys must report truncation.
  ListObjectsPage page = s3.list_objects_v2({.bucket = bucket, .max_keys = 2});
  EXPECT_TRUE(page.is_truncated);
  // Five keys read two per page come back as 2, 2 and 1, three requests in all.
  EXPECT_EQ(s3.list_all_objects(bucket, "k/", 2).size(), 5u);

  // EC2 pages reservations: six launches, five per page.
  auto regional = make_session({.region = "ap-southeast-2"});
  Ec2Client ec2(regional);
  const std::string run_tag = unique("run-");
  // Each RunInstances call with MinCount and MaxCount of 1 makes one reservation, six in all, each
  // tagged with run_tag.
  for (int i = 0; i < 6; ++i) {
    XmlResult run = ec2.raw().call(
        "RunInstances",
        {{"ImageId", "ami-12c6146b"}, {"MinCount", "1"}, {"MaxCount", "1"}, {"InstanceType", "t3.micro"}});
    orvane::testing::tag_ec2_resource(
        ec2.raw(), xml::text(xml::list(run.node, "instancesSet", "item").at(0), "instanceId"),
        {{"run", run_tag}});
  }
  const std::vector<Filter> mine = {{"tag:run", {run_tag}}};
  // With the tag filter and 5 per page, the first page holds five reservations and a next_token.
  Page<Reservation> reservations = ec2.describe_instances({.filters = mine, .max_results = 5});
  EXPECT_EQ(reservations.items.size(), 5u);
  EXPECT_FALSE(reservations.next_token.empty());
  // Following next_token yields all six instances.
  EXPECT_EQ(ec2.describe_all_instances({.filters = mine, .max_results = 5}).size(), 6u);

  RdsClient rds(regional);
  const std::string db = unique("paged-db-");
  // Three DB instances sharing the db prefix, suffixed -0 to -2.
  for (int i = 0; i < 3; ++i) {
    rds.raw().call("CreateDBInstance", {{"DBInstanceIdentifier", db + "-" + std::to_string(i)},
                                        {"DBInstanceClass", "db.t3.micro"},
                                        {"Engine", "postgres"},
                                        {"AllocatedStorage", "20"},
                                        {"MasterUsername", "admin"},
                                        {"MasterUserPassword", "example-password-1"}});
  }
  // max_records 2 over at least three instances leaves a marker.
  DbInstancesPage db_page = rds.describe_db_instances({.max_records = 2});
  EXPECT_EQ(db_page.items.size(), 2u);
  EXPECT_FALSE(db_page.marker.empty());
  std::size_t ours = 0;
  for (const DbInstance& d : rds.describe_all_db_instances({.max_records = 2})) {
    // rfind(db, 0) == 0 is a prefix test; instances that other tests created are skipped.
    if (d.db_instance_identifier.rfind(db, 0) != 0) continue;
    ++ours;
    EXPECT_EQ(d.db_instance_class, "db.t3.micro");
    EXPECT_EQ(d.engine, "postgres");
    EXPECT_EQ(d.allocated_storage, 20);
  }
  EXPECT_EQ(ours, 3u);
}

// moto answers ListUsers and ListBuckets in one page whatever the page size, so a stand-in
// answers them the way AWS does, in pages joined by Marker and ContinuationToken.
TEST(PagedByAStandIn, IamUsersAndBucketsFollowTheirTokens) {
  // Serves IAM ListUsers and S3 ListBuckets in two pages each.
  testing::HttpFake fake;
  fake.on("POST", "/", [](const httplib::Request& req, httplib::Response& res) {
    // IAM Query requests arrive form-encoded in the POST body, so the marker is found by searching
    // the body text.
    const bool second = req.body.find("Marker=m1") != std::string::npos;
    std::string users =
        second ? "<member><UserName>carol</UserName></member>"
               : "<member><UserName>alice</UserName></member><member><UserName>bob</UserName></member>";
    const std::string more =
        second ? "<IsTruncated>false</IsTruncated>" : "<IsTruncated>true</IsTruncated><Marker>m1</Marker>";
    res.set_content("<ListUsersResponse><ListUsersResult><Users>" + users + "</Users>" + more +
                        "</ListUsersResult></ListUsersResponse>",
                    "text/xml");
  });
  // ListBuckets is a GET on "/"; the second page is recognised by continuation-token=t1.
  fake.on("GET", "/", [](const httplib::Request& req, httplib::Response& res) {
    const bool second =
        req.has_param("continuation-token") && req.get_param_value("continuation-token") == "t1";
    res.set_content(std::string("<ListAllMyBucketsResult><Buckets>") +
                        (second ? "<Bucket><Name>b3</Name></Bucket>"
                                : "<Bucket><Name>b1</Name><BucketRegion>eu-west-1</BucketRegion></Bucket>"
                                  "<Bucket><Name>b2</Name></Bucket>") +
                        "</Buckets>" + (second ? "" : "<ContinuationToken>t1</ContinuationToken>") +
                        "</ListAllMyBucketsResult>",
                    "application/xml");
  });
  // Points every service at this HttpFake, so both clients reach it.
  FakeAwsEnvironment env(fake.url());
  auto session = make_session();
  std::vector<std::string> names;
  // With a page size of 2, the first reply gives alice and bob with Marker m1, and the second
  // gives carol with IsTruncated false.
  for (const IamUser& u : IamClient(session).list_all_users("", 2)) names.push_back(u.user_name);
  EXPECT_EQ(names, (std::vector<std::string>{"alice", "bob", "carol"}));
  std::vector<std::string> buckets;
  const std::vector<Bucket> listed = S3Client(session).list_buckets();
  for (const Bucket& b : listed) buckets.push_back(b.name);
  EXPECT_EQ(buckets, (std::vector<std::string>{"b1", "b2", "b3"}));
  // BucketRegion is read where present; b1 is the only bucket that has it.
  EXPECT_EQ(listed[0].bucket_region, "eu-west-1");
  std::size_t user_calls = 0;
  // Adds 1 for each request whose body names ListUsers; a total of two means paging stopped once
  // IsTruncated was false.
  for (const auto& r : fake.requests()) user_calls += r.body.find("Action=ListUsers") != std::string::npos;
  EXPECT_EQ(user_calls, 2u);
}

// Reads location, versioning, public-access block, tagging, ACL and policy, first of a bare bucket
// and then of one configured through raw PUTs.
TEST_F(Moto, S3BucketFacts) {
  S3Client s3(session_);
  const std::string plain = unique("orvane-plain-");
  s3.create_bucket(plain);
  // A bucket made through the default session reports us-east-1.
  EXPECT_EQ(s3.get_bucket_location(plain), "us-east-1");
  // A never-versioned bucket reports an empty status; an absent public-access block is
  // std::nullopt, and absent tags give an empty list.
  EXPECT_EQ(s3.get_bucket_versioning(plain).status, "");
  EXPECT_FALSE(s3.get_public_access_block(plain).has_value());
  EXPECT_TRUE(s3.get_bucket_tagging(plain).empty());
  // A new bucket's ACL holds one grant: FULL_CONTROL to the owner.
  BucketAcl acl = s3.get_bucket_acl(plain);
  ASSERT_EQ(acl.grants.size(), 1u);
  EXPECT_EQ(acl.grants[0].permission, "FULL_CONTROL");
  EXPECT_EQ(acl.grants[0].grantee_id, acl.owner_id);

  const std::string away = unique("orvane-away-");
  // Created through an eu-west-2 session, then queried below through the us-east-1 client s3.
  S3Client(make_session({.region = "eu-west-2"})).create_bucket(away);
  EXPECT_EQ(s3.get_bucket_location(away), "eu-west-2");
  // Builds a PUT on the bucket with the flag as an empty-valued query, such as ?versioning,
  // attaches the body, and calls it under the name "Put " plus the flag.
  auto put = [&](const std::string& flag, const std::string& body) {
    ServiceRequest r = s3.raw().request("PUT", away);
    r.query.emplace_back(flag, "");
    r.body = body;
    s3.raw().call("Put " + flag, r);
  };
  const std::string ns = " xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"";
  put("versioning", "<VersioningConfiguration" + ns + "><Status>Enabled</Status></VersioningConfiguration>");
  put("publicAccessBlock",
      "<PublicAccessBlockConfiguration" + ns +
          "><BlockPublicAcls>true</BlockPublicAcls><IgnorePublicAcls>false</IgnorePublicAcls>"
          "<BlockPublicPolicy>true</BlockPublicPolicy><RestrictPublicBuckets>false</RestrictPublicBuckets>"
          "</PublicAccessBlockConfiguration>");
  put("tagging",
      "<Tagging" + ns + "><TagSet><Tag><Key>team</Key><Value>data</Value></Tag></TagSet></Tagging>");
  // The bucket policy body is JSON, not XML; it allows public GetObject on the bucket's objects.
  put("policy",
      R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Principal":"*","Action":"s3:GetObject","Resource":"arn:aws:s3:::)" +
          away + R"(/*"}]})");
  EXPECT_EQ(s3.get_bucket_versioning(away).status, "Enabled");
  std::optional<PublicAccessBlock> block = s3.get_public_access_block(away);
  ASSERT_TRUE(block.has_value());
  EXPECT_TRUE(block->block_public_acls);
  EXPECT_FALSE(block->ignore_public_acls);
  EXPECT_TRUE(block->block_public_policy);
  EXPECT_FALSE(block->restrict_public_buckets);
  EXPECT_EQ(s3.get_bucket_tagging(away),
            (std::vector<std::pair<std::string, std::string>>{{"team", "data"}}));
  ASSERT_TRUE(s3.get_bucket_policy(away).has_value());
  EXPECT_NE(s3.get_bucket_policy(away)->find("s3:GetObject"), std::string::npos);
  // A bucket without a policy gives std::nullopt.
  EXPECT_FALSE(s3.get_bucket_policy(plain).has_value());
  // moto answers GetBucketPolicyStatus with an object listing: that must be an error, never "not public".
  EXPECT_THROW(s3.get_bucket_policy_status(away), Error);
}

// failure_reason must condense each error into one line, such as "s3 HeadBucket: NoSuchBucket".
TEST_F(Moto, FailureReasonsAreOneCleanLine) {
  // Returns the reason for whatever the call throws, or "no error" when it returns normally.
  auto reason = [](auto call) {
    try {
      call();
    } catch (const std::exception& e) {
      return failure_reason(e);
    }
    return std::string("no error");
  };
  EXPECT_EQ(reason([&] { IamClient(session_).list_mfa_devices("no-such-user-" + unique("x")); }),
            "iam ListMFADevices: NoSuchEntity");
  EXPECT_EQ(reason([&] { S3Client(session_).head_bucket(unique("orvane-missing-")); }),
            "s3 HeadBucket: NoSuchBucket");
  // A newline followed by indentation collapses to a single space.
  EXPECT_EQ(failure_reason(std::runtime_error("Could not connect\n  to host")), "Could not connect to host");
}

// A refused connection and missing credentials must surface as Error with their own kinds, never
// as ServiceError.
TEST(AwsErrors, TransportFailuresAndMissingCredentialsAreNotServiceErrors) {
  // The call is expected to fail to connect on the port from free_port.
  FakeAwsEnvironment env("http://127.0.0.1:" + std::to_string(testing::free_port()));
  try {
    StsClient(make_session()).get_caller_identity();
    FAIL() << "no error";
  } catch (const ServiceError&) {
    FAIL() << "a transport failure must not look like a service error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::network);
    EXPECT_NE(std::string(e.what()).find("Could not connect to 127.0.0.1"), std::string::npos);
  }
  // Both keys stay unset for the rest of this test.
  testing::ScopedEnv no_key("AWS_ACCESS_KEY_ID", std::nullopt);
  testing::ScopedEnv no_secret("AWS_SECRET_ACCESS_KEY", std::nullopt);
  auto session = make_session();  // nothing is resolved before the first call
  try {
    S3Client(session).list_buckets();
    FAIL() << "no error";
  } catch (const ServiceError&) {
    FAIL() << "missing credentials must not look like a service error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::no_credentials);
    // The message names the configure command and the environment variables that would supply
    // credentials.
    EXPECT_EQ(
        std::string(e.what()),
        "Unable to locate credentials. You can configure credentials by running \"aws configure\", or set "
        "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY (or AWS_PROFILE)");
  }
}

}  // namespace
}  // namespace orvane::aws
