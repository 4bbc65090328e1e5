// The `verify` commands end to end through the built executable: events, documents and exit
// statuses, against moto_server and a fake Heroku API.
#include <gtest/gtest.h>

#include <map>

#include "aws/client.h"
#include "aws/cloudtrail.h"
#include "aws/ec2.h"
#include "aws/iam.h"
#include "aws/rds.h"
#include "aws/s3.h"
#include "aws/xml.h"
#include "core/json.h"
#include "fake_heroku_api.h"
#include "moto_account.h"
#include "moto_server.h"
#include "run_orvane.h"
#include "s3_setup.h"
#include "scanners/resource_catalogue.h"
#include "temp_dir.h"

namespace orvane::verify {
namespace {

using orvane::testing::read_text;
using orvane::testing::run_orvane;
using orvane::testing::TempHome;
using orvane::testing::write_text;

// Substring check used by every assertion on command output. It only tests containment, so neither
// line boundaries nor order are checked unless the needle itself carries newlines.
bool has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Path of the bundled example scan, built from the ORVANE_SOURCE_DIR macro supplied at compile
// time. Several tests pass it only as an input path to security and cost.
const std::string kExample = std::string(ORVANE_SOURCE_DIR) + "/examples/verify/aws-scan.json";

// Fixture that gives each test a fresh temporary home. at() names files inside it, and run()
// invokes the built executable with "verify" prefixed, so rows list only the subcommand and its
// flags.
class VerifyCommands : public ::testing::Test {
 protected:
  // Joins a name onto the temporary home, e.g. at("report.json") gives "<home>/report.json". Names
  // with subdirectories such as "tf/main.tf" work too, but the tests create those directories
  // first.
  std::string at(const std::string& name) const { return (home_.path() / name).string(); }
  // Takes args by value so "verify" can be prepended without touching the caller's vector. env
  // holds extra variables for this one run only, such as AWS_MAX_ATTEMPTS in the drift test.
  ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), "verify");
    return run_orvane(args, std::move(env));
  }
  // Owns the temporary directory for the fixture's lifetime. The status test expects the
  // executable's logs in this home's ".orvane/logs" directory.
  TempHome home_;
};

// With no provider, the scan exits 0 with guidance and writes no report. azure and gcp each exit 1
// with their own message and also write nothing. status prints its completion event unless -q is
// given, and logs it either way.
TEST_F(VerifyCommands, ScanWithoutOrWithUnsupportedProviders) {
  const auto none = run({"scan", "-o", at("report.json")});
  EXPECT_EQ(none.exit_code, 0) << none.out << none.err;
  EXPECT_TRUE(has(none.err, "Multi-provider scan not yet implemented")) << none.err;
  EXPECT_TRUE(has(none.out, "Specify --provider to scan")) << none.out;
  EXPECT_FALSE(std::filesystem::exists(at("report.json")));
  // Each row pairs a provider with the start of the error it must print. The gcp message stops at
  // ": ", so any reason the executable appends does not matter.
  struct Row {
    std::string provider, message;
  };
  for (const auto& row : std::vector<Row>{{"azure", "Provider azure not yet implemented"},
                                          {"gcp", "GCP scanner not available: "}}) {
    SCOPED_TRACE(row.provider);
    const auto r = run({"scan", "--provider", row.provider, "-o", at("report.json")});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.err, row.message)) << r.err;
    // The same report path is reused for every row, so this also shows that no earlier row left a
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(at("report.json")));
  }
  const auto status = run({"status"});
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_TRUE(has(status.out, "Status check complete")) << status.out;
  // Quiet runs print no events but still log them.
  const auto quiet = run({"status", "-q"});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_FALSE(has(quiet.out, "Status check complete")) << quiet.out;
  // Any file in the logs directory may hold the event, so every entry is read and the flag stays
  // true once one matches. If the directory is absent, directory_iterator throws and the test
  // fails.
  bool logged = false;
  for (const auto& entry : std::filesystem::directory_iterator(home_.path() / ".orvane" / "logs"))
    logged = logged || has(read_text(entry.path()), "Status check complete");
  EXPECT_TRUE(logged);
}

TEST_F(VerifyCommands, AwsScanWritesTheReport) {
  // Built from the shared moto server's URL and kept alive for the whole test. The executable's
  // scan must see the instance that the in-process client launches below.
  orvane::testing::FakeAwsEnvironment env(orvane::testing::MotoServer::shared().url());
  const std::string region = "sa-east-1";
  aws::Ec2Client ec2(aws::make_session({.region = region}));
  // RunInstances replies in XML. The id is taken from the first item of instancesSet so the report
  // can be searched for it; .at(0) throws if the list is empty.
  const auto run_result = ec2.raw().call(
      "RunInstances",
      {{"ImageId", "ami-12c6146b"}, {"MinCount", "1"}, {"MaxCount", "1"}, {"InstanceType", "t2.micro"}});
  const std::string instance =
      aws::xml::text(aws::xml::list(run_result.node, "instancesSet", "item").at(0), "instanceId");

  // This run's output goes through a pipe, which the terminal run further down is contrasted with.
  const auto r = run({"scan", "--provider", "aws", "--region", region, "-o", at("report.json")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "Connected to AWS")) << r.out;
  EXPECT_TRUE(has(r.out, "aws_subnet: ")) << r.out;
  const Json report = read_json_file(at("report.json"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  // Comparing vectors checks order as well as membership, so the report's top-level keys must come
  // out in exactly this sequence.
  EXPECT_EQ(keys, (std::vector<std::string>{"provider", "region", "tool", "resources", "summary"}));
  EXPECT_EQ(report["region"], region);
  // summary holds resources_scanned and nothing else, equal to the length of the resources array.
  // For example, 40 records must give {"resources_scanned": 40}.
  EXPECT_EQ(report["summary"], (Json{{"resources_scanned", report["resources"].size()}}));
  bool found = false;
  // The report also holds resources the test did not create, such as the subnets the output names,
  // so it only requires the instance id to be among them.
  for (const auto& record : report["resources"]) found = found || record["id"] == instance;
  EXPECT_TRUE(found);
  // The count printed on stdout must equal the number of records written to the file.
  EXPECT_TRUE(has(r.out, "Found " + std::to_string(report["resources"].size()) + " resources")) << r.out;

  // On a terminal the groups being read show on a live bar; the piped run above printed none of it.
  const auto live = orvane::testing::run_orvane_on_terminal(
      {"verify", "scan", "--provider", "aws", "--region", region, "-o", at("live.json")});
  ASSERT_EQ(live.exit_code, 0) << live.out;
  // A carriage return before "Scanning ec2 " shows the bar redrawing one line in place rather than
  // printing new lines.
  EXPECT_TRUE(has(live.out, "\rScanning ec2 ")) << live.out;
  // The scanner's six groups and the catalogue's further ones.
  const std::string groups = std::to_string(6 + scanners::catalogue_groups().size());
  // last_bar takes the final redraw that starts with "Scanned ", so only the finished state is
  // checked. With, say, 10 catalogue groups, it must contain "100% 16/16 ".
  EXPECT_TRUE(has(orvane::testing::last_bar(live.out, "Scanned "), "100% " + groups + "/" + groups + " "))
      << live.out;
  // Neither stream of the piped run may carry bar text or any carriage return.
  EXPECT_FALSE(has(r.out + r.err, "Scanning ec2")) << r.out;
  EXPECT_FALSE(has(r.out + r.err, "\r"));
}

TEST_F(VerifyCommands, HerokuScanUsesTheMigrationConfigurationAndNeedsCredentials) {
  // The fake API is built with the key "hk-key", which only the second scan supplies.
  orvane::testing::FakeHerokuApi api("hk-key");
  orvane::testing::FakeHerokuApp alpha;
  alpha.app = orvane::testing::fake_heroku_app_record("alpha");
  // The app gets one web formation entry. The report is then expected to hold at least two
  // resources, with the app's own record first.
  alpha.formation = Json::array({{{"type", "web"}, {"quantity", 1}, {"size", "basic"}}});
  api.add_app(alpha);
  // Held for the whole test so both scans reach the fake API, not a real endpoint.
  orvane::testing::ScopedEnv url("HEROKU_API_URL", api.base_url());
  {
    // std::nullopt leaves HEROKU_API_KEY unset for this block only, whatever the surrounding
    // environment holds.
    orvane::testing::ScopedEnv key("HEROKU_API_KEY", std::nullopt);
    const auto r = run({"scan", "--provider", "heroku", "-o", at("heroku.json")});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.err, "Heroku credentials not found")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(at("heroku.json")));
  }
  orvane::testing::ScopedEnv key("HEROKU_API_KEY", "hk-key");
  const auto r = run({"scan", "--provider", "heroku", "-o", at("heroku.json")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const Json report = read_json_file(at("heroku.json"));
  EXPECT_EQ(report["provider"], "heroku");
  ASSERT_GE(report["resources"].size(), 2u);
  // The first record must be the app itself, identified by the id its fake record carries.
  EXPECT_EQ(report["resources"][0]["id"], "alpha-id");
  // Output names each service type followed by ": ", so the expected text is built from the first
  // record's own type rather than hard-coded.
  EXPECT_TRUE(has(r.out, report["resources"][0]["service_type"].get<std::string>() + ": ")) << r.out;
}

// What `verify security` says of a scanned account is what the account holds: a logging
// multi-region trail is access logging, MFA is judged over console users, a customer policy
// allowing everything is reported, and what nothing checks is "not checked", never "not met".
TEST_F(VerifyCommands, SecurityJudgesTheScannedTrailsUsersAndPolicies) {
  orvane::testing::FakeAwsEnvironment env(orvane::testing::MotoServer::shared().url());
  // Supplies the account id, which goes into the trail bucket's name.
  orvane::testing::MotoAccount account(orvane::testing::MotoServer::shared().url());
  auto session = aws::make_session();
  aws::S3Client(session).create_bucket("trail-logs-" + account.account_id());
  aws::CloudTrailClient trail(session);
  trail.raw().call("CreateTrail", {{"Name", "everywhere"},
                                   {"S3BucketName", "trail-logs-" + account.account_id()},
                                   {"IsMultiRegionTrail", true}});
  // The trail is started after creation because the account must hold a trail that is logging, not
  // merely one that exists.
  trail.raw().call("StartLogging", {{"Name", "everywhere"}});
  aws::IamClient iam(session);
  iam.raw().call("CreateUser", {{"UserName", "robot"}});  // access keys only: MFA does not apply
  iam.raw().call("CreateUser", {{"UserName", "alice"}});
  // CreateLoginProfile gives alice a console password, so of the two users only she falls under
  // the MFA requirement.
  iam.raw().call("CreateLoginProfile", {{"UserName", "alice"}, {"Password", "Correct-Horse-9"}});
  // A customer-managed policy allowing every action on every resource. The output must name it by
  // the ARN suffix ":policy/everything".
  iam.raw().call(
      "CreatePolicy",
      {{"PolicyName", "everything"},
       {"PolicyDocument",
        R"({"Version": "2012-10-17", "Statement": [{"Effect": "Allow", "Action": "*", "Resource": "*"}]})"}});

  // security reads only the scan file, so the account is scanned into report.json first.
  const auto scan = run({"scan", "--provider", "aws", "-o", at("report.json")});
  ASSERT_EQ(scan.exit_code, 0) << scan.out << scan.err;
  const auto r = run({"security", at("report.json"), "-o", at("security.json")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // With the logging trail present, the access-logging complaint must be absent from both streams.
  EXPECT_FALSE(has(r.out + r.err, "Access logging not configured")) << r.out << r.err;
  EXPECT_TRUE(has(r.out + r.err, "Not met: mfa_enabled")) << r.out << r.err;  // alice has no MFA
  EXPECT_TRUE(has(r.out + r.err, "Not met: mfa_enabled (console users without MFA: alice)"))
      << r.out << r.err;
  // robot must appear nowhere in the output, not even in the list of users without MFA.
  EXPECT_FALSE(has(r.out + r.err, "robot")) << r.out << r.err;
  EXPECT_TRUE(has(r.out + r.err, "Not checked: encryption_in_transit")) << r.out << r.err;
  EXPECT_FALSE(has(r.out + r.err, "Not met: encryption_in_transit")) << r.out << r.err;
  EXPECT_TRUE(has(r.out + r.err, ":policy/everything: Policy allows all actions (*)")) << r.out << r.err;
  const Json results = read_json_file(at("security.json"));
  EXPECT_EQ(results["compliance"]["requirements"]["access_logging"]["status"], "met");
  // Two resources are counted as checked for MFA, even though only alice is named as unmet.
  EXPECT_EQ(results["compliance"]["requirements"]["mfa_enabled"]["resources_checked"], 2);
  EXPECT_EQ(results["compliance"]["requirements"]["encryption_in_transit"]["status"], "not_checked");

  // With MFA on alice the requirement is met.
  const auto device = iam.raw().call("CreateVirtualMFADevice", {{"VirtualMFADeviceName", "alice"}});
  // The serial number comes from CreateVirtualMFADevice's reply. The two codes are fixed values
  // that the call requires.
  iam.raw().call(
      "EnableMFADevice",
      {{"UserName", "alice"},
       {"SerialNumber", aws::xml::text(aws::xml::child(device.node, "VirtualMFADevice"), "SerialNumber")},
       {"AuthenticationCode1", "123456"},
       {"AuthenticationCode2", "654321"}});
  // Rescanning is needed because security judges the report file, not the live account. The old
  // report would still show alice without MFA.
  ASSERT_EQ(run({"scan", "--provider", "aws", "-o", at("report.json")}).exit_code, 0);
  const auto again = run({"security", at("report.json"), "-o", at("security.json")});
  // Once met, mfa_enabled vanishes from the text entirely: neither "Not met" nor any other mention
  // remains.
  EXPECT_FALSE(has(again.out + again.err, "mfa_enabled")) << again.out << again.err;
  EXPECT_EQ(read_json_file(at("security.json"))["compliance"]["requirements"]["mfa_enabled"]["status"],
            "met");
}

// Each rule family on moto: a resource that breaks the rules beside one that keeps them, scanned
// and judged by `verify rules`; the CIS view says pass, fail or not checked per requirement.
TEST_F(VerifyCommands, RuleFamiliesJudgeScannedResources) {
  orvane::testing::FakeAwsEnvironment env(orvane::testing::MotoServer::shared().url());
  orvane::testing::MotoAccount account(orvane::testing::MotoServer::shared().url());
  auto session = aws::make_session();
  const std::string id = account.account_id();
  aws::Ec2Client ec2(session);
  // The groups are created in a new VPC whose id is read from the reply.
  const auto vpc = ec2.raw().call("CreateVpc", {{"CidrBlock", "10.9.0.0/16"}});
  const std::string vpc_id = aws::xml::text(aws::xml::child(vpc.node, "vpc"), "vpcId");
  auto group = [&](const std::string& name, const std::string& port) {
    const auto made = ec2.raw().call("CreateSecurityGroup",
                                     {{"GroupName", name}, {"GroupDescription", name}, {"VpcId", vpc_id}});
    const std::string group_id = aws::xml::text(made.node, "groupId");
    // Query parameters are flattened, with index 1 naming the first permission and the first IP
    // range inside it.
    ec2.raw().call("AuthorizeSecurityGroupIngress", {{"GroupId", group_id},
                                                     {"IpPermissions.1.IpProtocol", "tcp"},
                                                     {"IpPermissions.1.FromPort", port},
                                                     {"IpPermissions.1.ToPort", port},
                                                     {"IpPermissions.1.IpRanges.1.CidrIp", "0.0.0.0/0"}});
    return group_id;
  };
  const std::string open_group = group("open-ssh", "22"), web_group = group("web", "443");

  aws::S3Client s3(session);
  const std::string open_bucket = "open-" + id, kept_bucket = "kept-" + id;
  s3.create_bucket(open_bucket);
  s3.create_bucket(kept_bucket);
  // Builds PutPublicAccessBlock by hand: a PUT on kept_bucket with the empty "publicAccessBlock"
  // query key, and a body setting all four blocks to true. open_bucket gets no such block.
  aws::ServiceRequest block = s3.raw().request("PUT", kept_bucket);
  block.query.emplace_back("publicAccessBlock", "");
  block.body =
      "<PublicAccessBlockConfiguration "
      "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><BlockPublicAcls>true"
      "</BlockPublicAcls><IgnorePublicAcls>true</IgnorePublicAcls><BlockPublicPolicy>true</BlockPublicPolicy>"
      "<RestrictPublicBuckets>true</RestrictPublicBuckets></PublicAccessBlockConfiguration>";
  s3.raw().call("PutPublicAccessBlock", block);
  // kept_bucket also gets KMS default encryption, so it passes both S3 rules, while open_bucket
  // fails both.
  orvane::testing::put_kms_encryption(s3, kept_bucket, "alias/kept");

  aws::RdsClient rds(session);
  // Creates a postgres instance. safe drives encryption and public access together, so "exposed"
  // fails both RDS rules and "guarded" passes both.
  auto database = [&](const std::string& name, bool safe) {
    rds.raw().call("CreateDBInstance", {{"DBInstanceIdentifier", name},
                                        {"DBInstanceClass", "db.t3.micro"},
                                        {"Engine", "postgres"},
                                        {"AllocatedStorage", "20"},
                                        {"MasterUsername", "admin"},
                                        {"MasterUserPassword", "Correct-Horse-9"},
                                        {"StorageEncrypted", safe ? "true" : "false"},
                                        {"PubliclyAccessible", safe ? "false" : "true"}});
  };
  database("exposed", false);
  database("guarded", true);

  aws::IamClient iam(session);
  iam.raw().call("CreateUser", {{"UserName", "alice"}});
  iam.raw().call("CreateLoginProfile", {{"UserName", "alice"}, {"Password", "Correct-Horse-9"}});
  iam.raw().call("CreateUser", {{"UserName", "robot"}});
  // The account has a password policy, yet the length rule is expected to fail with 8, so 8 falls
  // short of what that rule asks.
  iam.raw().call("UpdateAccountPasswordPolicy", {{"MinimumPasswordLength", "8"}});
  // The action is "*:*" rather than "*", so the admin rule must catch this form too. reader's
  // single action must pass the same rule.
  iam.raw().call("CreatePolicy", {{"PolicyName", "admin"},
                                  {"PolicyDocument", R"({"Version": "2012-10-17", "Statement": [{"Effect": )"
                                                     R"("Allow", "Action": "*:*", "Resource": "*"}]})"}});
  iam.raw().call("CreatePolicy",
                 {{"PolicyName", "reader"},
                  {"PolicyDocument", R"({"Version": "2012-10-17", "Statement": [{"Effect": )"
                                     R"("Allow", "Action": "s3:GetObject", "Resource": "*"}]})"}});

  aws::CloudTrailClient cloudtrail(session);
  // "local" is single-region, never started and has no log validation, so it fails both the
  // multi-region and logging rules. "everywhere" passes all three trail rules.
  cloudtrail.raw().call("CreateTrail", {{"Name", "local"}, {"S3BucketName", open_bucket}});
  cloudtrail.raw().call("CreateTrail", {{"Name", "everywhere"},
                                        {"S3BucketName", kept_bucket},
                                        {"IsMultiRegionTrail", true},
                                        {"EnableLogFileValidation", true}});
  cloudtrail.raw().call("StartLogging", {{"Name", "everywhere"}});

  ASSERT_EQ(run({"scan", "--provider", "aws", "-o", at("report.json")}).exit_code, 0);
  // --format json writes the findings document to stdout, which is parsed directly.
  const auto judged = run({"rules", "--scan", at("report.json"), "--format", "json"});
  ASSERT_EQ(judged.exit_code, 0) << judged.out << judged.err;
  std::map<std::string, std::string> status;  // "resource rule" → status
  const Json judged_document = parse_json(judged.out, "stdout");
  // Keys join resource and rule with a space, e.g. "alice iam-user-console-mfa". A later finding
  // for the same pair overwrites an earlier one.
  for (const auto& f : judged_document["findings"])
    status[f["resource"].get<std::string>() + " " + f["rule"].get<std::string>()] =
        f["status"].get<std::string>();
  // Builds expected ARNs. IAM ones carry no region and the rest carry us-east-1, e.g. arn("iam",
  // "policy/admin") gives "arn:aws:iam::<id>:policy/admin".
  auto arn = [&](const std::string& kind, const std::string& name) {
    return "arn:aws:" + kind + ":" + (kind == "iam" ? "" : "us-east-1") + ":" + id + ":" + name;
  };
  // Each row is a resource, a rule and the required status, mostly as breaking and keeping pairs
  // per rule.
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {open_group, "ec2-sg-ssh-open-ipv4", "fail"},
      {web_group, "ec2-sg-ssh-open-ipv4", "pass"},
      {open_bucket, "s3-block-public-acls", "fail"},
      {kept_bucket, "s3-block-public-acls", "pass"},
      {open_bucket, "s3-kms-encryption", "fail"},
      {kept_bucket, "s3-kms-encryption", "pass"},
      {"exposed", "rds-not-public", "fail"},
      {"guarded", "rds-not-public", "pass"},
      {"exposed", "rds-storage-encrypted", "fail"},
      {"guarded", "rds-storage-encrypted", "pass"},
      {"alice", "iam-user-console-mfa", "fail"},
      {"account-password-policy", "iam-password-min-length", "fail"},
      {arn("iam", "policy/admin"), "iam-policy-no-admin", "fail"},
      {arn("iam", "policy/reader"), "iam-policy-no-admin", "pass"},
      {arn("cloudtrail", "trail/local"), "cloudtrail-multi-region", "fail"},
      {arn("cloudtrail", "trail/everywhere"), "cloudtrail-multi-region", "pass"},
      {arn("cloudtrail", "trail/local"), "cloudtrail-logging", "fail"},
      {arn("cloudtrail", "trail/everywhere"), "cloudtrail-logging", "pass"},
      {arn("cloudtrail", "trail/everywhere"), "cloudtrail-log-validation", "pass"},
  };
  for (const auto& [resource, rule, want] : expected)
    EXPECT_EQ(status[resource + " " + rule], want) << resource << " " << rule << "\n" << judged.out;
  // count() does not insert. robot has no console login and must get no MFA finding at all.
  EXPECT_EQ(status.count("robot iam-user-console-mfa"), 0u);

  // The CIS view prints one line per requirement: ❌ for fail, ❔ for not checked with its reason.
  // The closing line totals the framework's 62 requirements.
  const auto cis = run({"rules", "--framework", "cis-3.0", "--scan", at("report.json")});
  ASSERT_EQ(cis.exit_code, 0) << cis.err;
  EXPECT_TRUE(has(cis.out, "❌ 1.10 Ensure multi-factor authentication")) << cis.out;
  EXPECT_TRUE(has(cis.out, "❔ 1.4 Ensure no 'root' user account access key exists: not checked (no rule)"))
      << cis.out;
  EXPECT_TRUE(has(cis.out, " of 62 requirements\n")) << cis.out;

  // verify security carries the same failures, with help text and tags in SARIF.
  const auto sarif = run({"security", at("report.json"), "--format", "sarif"});
  ASSERT_EQ(sarif.exit_code, 0) << sarif.err;
  bool tagged = false;
  const Json log = parse_json(sarif.out, "stdout");
  // Only the rds-not-public rule is inspected. Its tags must equal this list exactly, in this
  // order, and its help text must mention the flag that turns public access off.
  for (const auto& rule : log["runs"][0]["tool"]["driver"]["rules"])
    if (rule["id"] == "rds-not-public") {
      tagged =
          rule["properties"]["tags"] == Json::parse(R"(["cis-3.0:2.3.3", "soc2:CC6.6", "fsbp:RDS.2"])") &&
          has(rule["help"]["text"].get<std::string>(), "--no-publicly-accessible");
    }
  EXPECT_TRUE(tagged) << sarif.out;
}

// Runs security on the bundled scan with pci_dss and a remediation script, then cost with a 200
// threshold and a proposed change. It checks printed totals, the JSON documents and script lines.
TEST_F(VerifyCommands, SecurityAndCostOnTheBundledScan) {
  const auto security = run({"security", kExample, "--framework", "pci_dss", "--remediation-script",
                             at("fix.sh"), "-o", at("security.json")});
  ASSERT_EQ(security.exit_code, 0) << security.out << security.err;
  // Findings are the report's: on stdout with it, so `> report.txt` keeps them.
  EXPECT_TRUE(has(security.out, "⚠ Network issues: 2")) << security.out;
  EXPECT_FALSE(has(security.err, "Network issues")) << security.err;
  // Findings are the result of the run, which did its work: it ends complete and counts them.
  EXPECT_TRUE(has(security.out, "✓ Complete")) << security.out;
  EXPECT_TRUE(has(security.out, " issues found (")) << security.out;
  EXPECT_TRUE(has(security.out, " high")) << security.out;
  const Json results = read_json_file(at("security.json"));
  EXPECT_EQ(results["compliance"]["framework"], "pci_dss");
  EXPECT_FALSE(results["network"]["compliant"].get<bool>());
  const std::string script = read_text(at("fix.sh"));
  // Both lines end with a continuation backslash and single-quote their argument. The security
  // group's line appears commented out with "#", while the bucket's does not.
  EXPECT_TRUE(has(script, "  --bucket 'shop-uploads' \\\n")) << script;
  EXPECT_TRUE(has(script, "#   --group-id 'sg-0web' \\\n")) << script;

  // The proposed document gives one instance a new type. The comparison's second detail must name
  // that instance.
  write_text(at("proposed.json"), R"({"resources": [{"id": "i-0a1b2c3d4e5f60002", "type": "aws_instance",
                                      "attributes": {"instance_type": "t3.small"}}]})");
  const auto cost =
      run({"cost", kExample, "--threshold", "200", "--compare", at("proposed.json"), "-o", at("cost.json")});
  ASSERT_EQ(cost.exit_code, 0) << cost.out << cost.err;
  // Worked figures: $215.95 against $200.00 is $15.95 over. Both the warning and the summary line
  // print that, and cost.json marks the threshold as not passed.
  EXPECT_TRUE(has(cost.out, "Estimated monthly cost: $215.95")) << cost.out;
  EXPECT_TRUE(has(cost.out, "⚠ Costs exceed threshold by $15.95 ($215.95 > $200.00)")) << cost.out;
  EXPECT_TRUE(has(cost.out, "✓ Complete")) << cost.out;
  EXPECT_TRUE(has(cost.out, "Monthly: $215.95; Costs exceed threshold by $15.95")) << cost.out;
  EXPECT_TRUE(has(cost.out, "COST_SAVINGS")) << cost.out;
  const Json costs = read_json_file(at("cost.json"));
  EXPECT_FALSE(costs["threshold"]["passed"].get<bool>());
  EXPECT_EQ(costs["comparison"]["details"][1]["resource"], "i-0a1b2c3d4e5f60002");
  // The first quick win must be the example's "vol-0old".
  EXPECT_EQ(costs["savings"]["quick_wins"][0]["resource"], "vol-0old");
}

// The closing count names each severity as the json findings do: an issue without one is "info"
// in both, never "unrated" in one of them.
TEST_F(VerifyCommands, SecuritySummaryCountsSeveritiesAsTheFindingsDo) {
  // Two resources, one volume with encryption off and one bucket with empty attributes, for each
  // framework to judge.
  write_text(at("mixed.json"), R"({"resources": [
      {"id": "vol-1", "type": "aws_ebs_volume", "attributes": {"encrypted": false}},
      {"id": "b-1", "type": "aws_s3_bucket", "attributes": {}}]})");
  for (const char* framework : {"soc2", "hipaa", "pci_dss"}) {
    SCOPED_TRACE(framework);
    // The expected summary is rebuilt from the json run's own findings, so no per-framework counts
    // are fixed here.
    const auto json = run({"security", at("mixed.json"), "--framework", framework, "--format", "json"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    std::map<std::string, int> counts;
    const Json findings = Json::parse(json.out)["findings"];
    for (const auto& finding : findings) ++counts[finding["severity"].get<std::string>()];
    // The noun follows the count: 1 finding gives "1 issue found", and 3 give "3 issues found".
    std::string expected =
        std::to_string(findings.size()) + (findings.size() == 1 ? " issue found" : " issues found");
    std::vector<std::string> parts;
    // Severities run from critical down to info and appear only when present. For example, {high:
    // 1, info: 2} gives "3 issues found (1 high, 2 info)"; with no findings the parentheses are
    // dropped.
    for (const char* level : {"critical", "high", "medium", "low", "info"})
      if (counts.count(level)) parts.push_back(std::to_string(counts[level]) + " " + level);
    if (!parts.empty()) {
      expected += " (";
      for (std::size_t i = 0; i < parts.size(); ++i) expected += (i ? ", " : "") + parts[i];
      expected += ")";
    }
    const auto text = run({"security", at("mixed.json"), "--framework", framework});
    // The surrounding newlines require the summary to be a whole line, not part of a longer one.
    EXPECT_TRUE(has(text.out, "\n" + expected + "\n")) << expected << "\n" << text.out;
    EXPECT_FALSE(has(text.out, "unrated")) << text.out;
  }
}

TEST_F(VerifyCommands, MissingOrMalformedInputFilesFailWithOneErrorNamingTheFile) {
  // One fixture per failure: truncated JSON, a "resources" of the wrong type, a top-level array,
  // 200000 unclosed brackets past the nesting limit of 256, a state whose instances is a string,
  // and HCL nested 100000 deep.
  write_text(at("broken.json"), "{\"resources\": ");
  write_text(at("wrong.json"), "{\"resources\": 3}");
  write_text(at("list.json"), R"([{"id": "i-1", "type": "aws_instance"}])");
  write_text(at("deep.json"), std::string(200000, '['));
  write_text(at("state-types.json"), R"({"version": 4, "resources": [{"type": "aws_instance",
      "instances": "i-0fedcba987654321f"}]})");
  std::filesystem::create_directories(at("deep-tf"));
  write_text(at("deep-tf/main.tf"), "a = " + std::string(100000, '[') + std::string(100000, ']') + "\n");
  struct Row {
    std::vector<std::string> args;
    std::string file, message;
  };
  // Each row gives the arguments, text stderr must contain naming the file (some followed by the
  // exact reason after "': "), and the command's failure prefix. The --compare rows show that a
  // bad second file is reported by its own name.
  const std::vector<Row> rows = {
      {{"security", at("absent.json")}, at("absent.json"), "Security validation failed: "},
      {{"security", at("broken.json")}, at("broken.json"), "Security validation failed: "},
      {{"cost", at("wrong.json")}, at("wrong.json"), "Cost validation failed: "},
      {{"cost", kExample, "--compare", at("broken.json")}, at("broken.json"), "Cost validation failed: "},
      {{"drift", "--state", at("absent.json")}, at("absent.json"), "Drift detection failed: "},
      {{"drift", "--state", at("broken.json")}, at("broken.json"), "Drift detection failed: "},
      {{"terraform", at("absent")}, at("absent"), "Terraform validation failed: "},
      {{"security", at("list.json")},
       at("list.json") + "': the document is not a JSON object",
       "Security validation failed: "},
      {{"cost", at("list.json")},
       at("list.json") + "': the document is not a JSON object",
       "Cost validation failed: "},
      {{"cost", kExample, "--compare", at("list.json")}, at("list.json"), "Cost validation failed: "},
      {{"security", at("deep.json")},
       at("deep.json") + "': nesting deeper than 256",
       "Security validation failed: "},
      {{"cost", at("deep.json")}, at("deep.json") + "': nesting deeper than 256", "Cost validation failed: "},
      {{"cost", kExample, "--compare", at("deep.json")},
       at("deep.json") + "': nesting deeper than 256",
       "Cost validation failed: "},
      {{"drift", "--state", at("state-types.json")},
       at("state-types.json") + "': resources[0].instances is not a list",
       "Drift detection failed: "},
      {{"terraform", at("deep-tf")}, "main.tf': nesting deeper than 256", "Terraform validation failed: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.file);
    // An output path is added to every row so the absence check can show that a failed run leaves
    // no document.
    auto args = row.args;
    args.push_back("-o");
    args.push_back(at("out.json"));
    const auto r = run(args);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.err, row.message)) << r.err;
    EXPECT_TRUE(has(r.err, row.file)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(at("out.json")));
  }
}

TEST_F(VerifyCommands, TerraformReportsSyntaxAndBestPractices) {
  // A lone VPC with a hyphenated, mixed-case name and no provider.tf. Syntax is valid with two
  // warnings, and best practices are not met, yet the run still exits 0.
  std::filesystem::create_directories(at("tf"));
  write_text(at("tf/main.tf"), "resource \"aws_vpc\" \"Main-Net\" {\n  cidr_block = \"10.0.0.0/16\"\n}\n");
  const auto r = run({"terraform", at("tf"), "-o", at("tf.json")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "Best practice: provider.tf should exist")) << r.out;
  const Json results = read_json_file(at("tf.json"));
  EXPECT_TRUE(results["syntax"]["valid"].get<bool>());
  EXPECT_EQ(results["syntax"]["warnings"].size(), 2u) << results.dump(2);  // naming and CIDR
  EXPECT_FALSE(results["best_practices"]["compliant"].get<bool>());
}

// The rules judge the directory, the modules it calls and a plan; HCL findings name file:line.
TEST_F(VerifyCommands, TerraformRunsTheRulesOnCodeAndPlan) {
  // The root calls a local module, so the rules must follow its source. The finding's file keeps
  // the "./" from the source string, and its address gains the "module.db." prefix.
  std::filesystem::create_directories(at("tf/modules/db"));
  write_text(at("tf/main.tf"), "module \"db\" {\n  source = \"./modules/db\"\n}\n");
  write_text(at("tf/modules/db/main.tf"),
             "resource \"aws_db_instance\" \"orders\" {\n  engine = \"postgres\"\n"
             "  publicly_accessible = true\n}\n");
  write_text(at("plan.json"), R"({"planned_values": {"root_module": {"resources": [
      {"address": "aws_ebs_volume.data", "mode": "managed", "type": "aws_ebs_volume", "name": "data",
       "values": {"encrypted": false}}]}}})");
  const auto r = run({"terraform", at("tf"), "--plan", at("plan.json"), "-o", at("tf.json")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, at("tf") +
                             "/./modules/db/main.tf:1: module.db.aws_db_instance.orders: RDS instance is "
                             "publicly accessible (publicly_accessible = true)"))
      << r.out;
  const Json results = read_json_file(at("tf.json"));
  bool judged = false, planned = false;
  for (const auto& f : results["rules"]) {
    judged = judged || (f["rule"] == "rds-storage-encrypted" && f["status"] == "fail" && f["line"] == 1);
    planned = planned || (f["rule"] == "ec2-ebs-encrypted" && f["resource"] == "aws_ebs_volume.data" &&
                          f["status"] == "fail");
  }
  EXPECT_TRUE(judged) << results["rules"].dump(2);
  EXPECT_TRUE(planned) << results["rules"].dump(2);
  // A suppression by rule id keeps working.
  write_text(at(".orvaneignore"), "- rule: rds-not-public\n  reason: accepted for the demo\n");
  const auto ignored =
      run({"terraform", at("tf"), "--ignore-file", at(".orvaneignore"), "--fail-on", "critical"});
  // With rds-not-public suppressed, the run exits 0 at the critical gate. Without the ignore file
  // the same code exits 2, so that rule's finding is what reaches critical.
  EXPECT_EQ(ignored.exit_code, 0) << ignored.out << ignored.err;
  const auto gated = run({"terraform", at("tf"), "--fail-on", "critical"});
  EXPECT_EQ(gated.exit_code, 2) << gated.out << gated.err;
}

// --fail-on: findings at or above the gate exit 2 and are listed; below it 0; a tool failure 1.
TEST_F(VerifyCommands, FailOnGatesExitWithTwo) {
  std::filesystem::create_directories(at("tf"));
  write_text(at("tf/main.tf"), "resource \"aws_vpc\" \"Main-Net\" {\n  cidr_block = \"10.0.0.0/16\"\n}\n");
  // One unencrypted volume: a medium finding and nothing above it.
  write_text(at("volume.json"), R"({"resources": [{"id": "vol-1", "type": "aws_ebs_volume",
                                    "attributes": {"encrypted": false}}]})");
  struct Row {
    std::vector<std::string> args;
    int exit_code;
  };
  // A medium finding trips a medium gate but not a high one, and the example holds at least one
  // critical. A missing file is a tool failure, 1, even under a gate. Cost only yields findings
  // when a given threshold is exceeded.
  const std::vector<Row> rows = {
      {{"security", at("volume.json")}, 0},
      {{"security", at("volume.json"), "--fail-on", "medium"}, 2},
      {{"security", at("volume.json"), "--fail-on", "high"}, 0},
      {{"security", kExample, "--fail-on", "critical"}, 2},
      {{"security", at("absent.json"), "--fail-on", "low"}, 1},
      {{"cost", kExample, "--threshold", "200", "--fail-on", "low"}, 2},
      {{"cost", kExample, "--threshold", "5000", "--fail-on", "low"}, 0},
      {{"cost", kExample, "--fail-on", "low"}, 0},  // no budget, nothing to exceed
      {{"terraform", at("tf"), "--fail-on", "low"}, 2},
      {{"terraform", at("tf"), "--fail-on", "critical"}, 0},
      {{"terraform", at("tf")}, 0},
  };
  for (const auto& row : rows) {
    // Labels each row by command and last argument, e.g. "security medium".
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    const auto r = run(row.args);
    EXPECT_EQ(r.exit_code, row.exit_code) << r.out << r.err;
    // The gate message appears exactly when the exit is 2, so the listing and the exit code cannot
    // disagree.
    EXPECT_EQ(has(r.out, "at or above the gate"), row.exit_code == 2) << r.out;
  }
  // An unknown severity name is a usage failure, exit 1, and the message echoes the bad value.
  const auto bad = run({"security", kExample, "--fail-on", "severe"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(has(bad.err, "severe")) << bad.err;
}

// Against an endpoint that does not answer, drift detection reports what it could not check
// and fails instead of claiming drift or no drift.
TEST_F(VerifyCommands, DriftOnAnUnreachableEndpointFailsAsNotChecked) {
  // free_port supplies the port, and no server is started on it, so every connection fails.
  orvane::testing::FakeAwsEnvironment env("http://127.0.0.1:" + std::to_string(orvane::testing::free_port()));
  write_text(at("state.json"), R"({"version": 4, "resources": [{"type": "aws_s3_bucket", "name": "logs",
      "instances": [{"attributes": {"id": "team-logs"}}]}]})");
  const auto r =
      run({"drift", "--state", at("state.json"), "-o", at("drift.json")}, {{"AWS_MAX_ATTEMPTS", "1"}});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_TRUE(has(r.err, "Not checked: 1 resources")) << r.err;
  EXPECT_TRUE(has(r.out + r.err, "aws_s3_bucket team-logs: not checked (Could not connect"))
      << r.out << r.err;
  EXPECT_TRUE(has(r.err, "Drift detection incomplete: 1 resources not checked")) << r.err;
  EXPECT_FALSE(has(r.out + r.err, "Drift detected")) << r.err;
  EXPECT_FALSE(has(r.out + r.err, "No drift")) << r.err;
  // The JSON summary counts the bucket as not checked, matching the text.
  EXPECT_EQ(read_json_file(at("drift.json"))["summary"]["not_checked"], 1);
}

TEST_F(VerifyCommands, DriftWritesTheImportScriptForUnmanagedResources) {
  // The state lists an instance that moto lacks, while moto runs one the state does not list. The
  // first is reported missing; the second is unmanaged and gets an import line.
  orvane::testing::FakeAwsEnvironment env(orvane::testing::MotoServer::shared().url());
  const std::string region = "ca-central-1";
  aws::Ec2Client ec2(aws::make_session({.region = region}));
  const auto started =
      ec2.raw().call("RunInstances", {{"ImageId", "ami-12c6146b"}, {"MinCount", "1"}, {"MaxCount", "1"}});
  const std::string instance =
      aws::xml::text(aws::xml::list(started.node, "instancesSet", "item").at(0), "instanceId");
  write_text(at("state.json"), R"({"version": 4, "resources": [{"type": "aws_instance", "name": "gone",
      "instances": [{"attributes": {"id": "i-0fedcba987654321f", "instance_type": "t3.micro"}}]}]})");
  const auto r = run({"drift", "--state", at("state.json"), "--region", region, "--import-script",
                      at("import.sh"), "-o", at("drift.json")});
  // Drift without a gate still exits 0. Only --fail-on turns the same drift into exit 2.
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The same drift trips a gate.
  const auto gated = run({"drift", "--state", at("state.json"), "--region", region, "--fail-on", "low"});
  EXPECT_EQ(gated.exit_code, 2) << gated.out << gated.err;
  EXPECT_TRUE(has(gated.out, "aws_instance i-0fedcba987654321f: missing")) << gated.out;
  EXPECT_TRUE(has(r.out, "Drift detected: 0 drifted, 1 missing")) << r.out;
  EXPECT_TRUE(has(r.out, "✓ Complete")) << r.out;
  const Json results = read_json_file(at("drift.json"));
  // The summary's unmanaged count must equal the number of listed unmanaged resources.
  EXPECT_EQ(results["summary"]["unmanaged"], results["unmanaged_resources"].size());
  // The import line uses the launched instance's id both as the resource name and as the import
  // id, each single-quoted.
  EXPECT_TRUE(
      has(read_text(at("import.sh")), "terraform import 'aws_instance." + instance + "' '" + instance + "'"));
}

}  // namespace
}  // namespace orvane::verify
