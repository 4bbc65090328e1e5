// The rule library: conditions on records, the catalogue's shape, Terraform (HCL with modules,
// plan JSON) read into the records the rules judge, and the framework views.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/error.h"
#include "core/json.h"
#include "core/time.h"
#include "rules/check_runner.h"
#include "rules/frameworks.h"
#include "rules/terraform_records.h"

namespace orvane::rules {
namespace {

// RULES_FIXTURES is defined at build time and names the folder of Terraform fixtures.
const std::string kFixtures = RULES_FIXTURES;
// A fixed now keeps the age-based rules (key rotation, key and password use) from changing with
// the day the test runs.
const TimePoint kNow = parse_iso("2026-06-01T00:00:00Z");

// rule id → status text, for the findings about `resource`.
std::map<std::string, std::string> statuses(const std::vector<Finding>& findings,
                                            const std::string& resource) {
  // Keyed by rule; a second finding for the same rule and resource replaces the first.
  std::map<std::string, std::string> out;
  for (const Finding& f : findings)
    if (f.resource == resource) out[f.rule] = to_string(f.status);
  return out;
}

TEST(RuleCatalogue, EveryRuleIsWellFormed) {
  std::set<std::string> ids;
  // Each rule needs a unique id, a title, one of four severities, an AWS resource type, at least
  // one condition, CLI and Terraform remediation, and a rationale.
  for (const Rule& rule : rule_catalogue()) {
    SCOPED_TRACE(rule.id);
    EXPECT_TRUE(ids.insert(rule.id).second) << "duplicate id";
    EXPECT_FALSE(rule.title.empty());
    EXPECT_TRUE(rule.severity == "critical" || rule.severity == "high" || rule.severity == "medium" ||
                rule.severity == "low");
    EXPECT_TRUE(rule.resource_type.starts_with("aws_"));
    EXPECT_FALSE(rule.conditions.empty());
    EXPECT_FALSE(rule.remediation.cli.empty());
    EXPECT_FALSE(rule.remediation.terraform.empty());
    EXPECT_FALSE(rule.rationale.empty());
  }
  // At least 120 distinct rules make up the catalogue.
  EXPECT_GE(ids.size(), 120u);
}

// Live-scan records as the AWS scanner writes them: each family's non-compliant and compliant
// resource, and one whose attribute the scan does not record.
TEST(RuleEvaluation, JudgesScannedRecords) {
  // Some records put values under "attributes" and others under "properties", and rules read both.
  const Json records = Json::parse(R"([
    {"id": "open", "type": "aws_security_group", "attributes": {"ingress_rules": [
       {"protocol": "tcp", "from_port": 0, "to_port": 65535, "cidr_blocks": ["10.0.0.0/8", "0.0.0.0/0"]}]},
     "properties": {"group_name": "open", "egress_rules": []}},
    {"id": "closed", "type": "aws_security_group", "attributes": {"ingress_rules": [
       {"protocol": "tcp", "from_port": 443, "to_port": 443, "cidr_blocks": ["0.0.0.0/0"]},
       {"protocol": "tcp", "from_port": 22, "to_port": 22, "cidr_blocks": ["10.0.0.0/8"]}]},
     "properties": {"group_name": "closed"}},
    {"id": "bare", "type": "aws_s3_bucket", "attributes": {}, "properties": {"encryption": null,
       "versioning": null, "public_access_block": null, "policy_is_public": null, "acl_grants": [
       {"grantee": "http://acs.amazonaws.com/groups/global/AllUsers", "permission": "READ"}]}},
    {"id": "kept", "type": "aws_s3_bucket", "attributes": {}, "properties": {
       "encryption": {"algorithm": "aws:kms", "kms_key_id": "k"}, "versioning": "Enabled",
       "public_access_block": {"block_public_acls": true, "ignore_public_acls": true,
                               "block_public_policy": true, "restrict_public_buckets": true},
       "policy_is_public": false, "acl_grants": []}},
    {"id": "alice", "type": "aws_iam_user", "properties": {"console_access": true, "mfa_enabled": false,
       "password_last_used": "2026-05-30T10:00:00Z", "access_keys": [
       {"status": "Active", "create_date": "2025-01-01T00:00:00Z", "last_used_date": null},
       {"status": "Active", "create_date": "2026-05-01T00:00:00Z", "last_used_date": "2026-05-31T00:00:00Z"}]}},
    {"id": "robot", "type": "aws_iam_user", "properties": {"console_access": false, "mfa_enabled": false,
       "access_keys": [{"status": "Active", "create_date": "2026-05-01T00:00:00Z",
                        "last_used_date": "2026-05-31T00:00:00Z"}]}},
    {"id": "pol", "type": "aws_iam_policy", "attributes": {"policy":
       "{\"Statement\": {\"Effect\": \"Allow\", \"Action\": [\"s3:*\", \"*:*\"], \"Resource\": \"*\"}}"}},
    {"id": "trail", "type": "aws_cloudtrail", "attributes": {"is_multi_region_trail": true, "is_logging": false,
       "include_global_service_events": true, "enable_log_file_validation": true, "kms_key_id": null,
       "cloud_watch_logs_group_arn": null}}
  ])");
  const auto findings = evaluate(rule_catalogue(), records, kNow);
  auto open = statuses(findings, "open"), closed = statuses(findings, "closed");
  EXPECT_EQ(open["ec2-sg-ssh-open-ipv4"], "fail");
  EXPECT_EQ(open["ec2-sg-all-traffic-open-ipv4"], "fail");
  EXPECT_EQ(open["ec2-sg-ssh-open-ipv6"], "pass");
  // "closed" opens only 443 to the world and 22 to a private range, so both rules pass.
  EXPECT_EQ(closed["ec2-sg-ssh-open-ipv4"], "pass");
  EXPECT_EQ(closed["ec2-sg-all-traffic-open-ipv4"], "pass");
  // The default-group rule produces no finding at all for a group not named default, rather than a
  // pass.
  EXPECT_EQ(open.count("ec2-default-sg-restricts-all"), 0u);  // not a default group

  auto bare = statuses(findings, "bare"), kept = statuses(findings, "kept");
  // Null settings and a READ grant to all users fail each rule for "bare", while "kept" has every
  // setting in place and passes.
  for (const char* id : {"s3-block-public-acls", "s3-restrict-public-buckets", "s3-default-encryption",
                         "s3-versioning", "s3-acl-not-public"}) {
    EXPECT_EQ(bare[id], "fail") << id;
    EXPECT_EQ(kept[id], "pass") << id;
  }
  // A null public-policy flag passes, since there is no policy to be public.
  EXPECT_EQ(bare["s3-policy-not-public"], "pass");      // no policy
  // An attribute the scan never records gives not_checked, not a pass or fail.
  EXPECT_EQ(kept["s3-access-logging"], "not_checked");  // the scan does not record logging

  auto alice = statuses(findings, "alice"), robot = statuses(findings, "robot");
  // "alice" has console access without MFA and fails; "robot" has no console access, so the MFA
  // rule produces no finding.
  EXPECT_EQ(alice["iam-user-console-mfa"], "fail");
  EXPECT_EQ(robot.count("iam-user-console-mfa"), 0u);  // no console password: MFA does not apply
  // Two active keys fail the one-active-key rule, and the key created well before kNow fails
  // rotation.
  EXPECT_EQ(alice["iam-user-one-active-key"], "fail");
  EXPECT_EQ(robot["iam-user-one-active-key"], "pass");
  EXPECT_EQ(alice["iam-access-keys-rotated"], "fail");
  EXPECT_EQ(robot["iam-access-keys-rotated"], "pass");
  // Alice's old key has a null last-used date and counts as never used, while her recent password
  // use passes.
  EXPECT_EQ(alice["iam-access-keys-used"], "fail");  // the old key was never used
  EXPECT_EQ(alice["iam-console-password-used"], "pass");
  EXPECT_EQ(alice["iam-user-no-direct-policies"], "not_checked");

  auto pol = statuses(findings, "pol");
  // The policy gives Statement as one map, not a list, and "*:*" on Resource "*" still counts as
  // admin.
  EXPECT_EQ(pol["iam-policy-no-admin"], "fail");  // "*:*" on "*", statement given as one map
  EXPECT_EQ(pol["iam-policy-no-service-wildcard"], "fail");
  EXPECT_EQ(pol["iam-policy-no-not-action"], "pass");

  auto trail = statuses(findings, "trail");
  EXPECT_EQ(trail["cloudtrail-multi-region"], "pass");
  // The trail is multi-region but not logging and has no KMS key.
  EXPECT_EQ(trail["cloudtrail-logging"], "fail");
  EXPECT_EQ(trail["cloudtrail-kms"], "fail");

  // A failure carries its evidence, help text and framework tags.
  const RuleRun run = run_rules(records, kNow);
  bool seen = false;
  for (const auto& f : run.failing) {
    if (f.rule_id != "cloudtrail-logging") continue;
    seen = true;
    // The message is the resource id, the rule title and the offending attribute with its value.
    EXPECT_EQ(f.message, "trail: CloudTrail trail is not logging (is_logging = false)");
    EXPECT_NE(f.help.find("aws cloudtrail update-trail"), std::string::npos);
    EXPECT_EQ(f.tags, (std::vector<std::string>{"cis-3.0:3.1", "soc2:CC7.2", "fsbp:CloudTrail.1"}));
  }
  EXPECT_TRUE(seen);
}

// The HCL of a root module and the local module it calls, and a plan of the same shape.
TEST(TerraformRecords, HclAndPlanReachTheSameRules) {
  struct Row {
    const char* name;
    Json records;
    // Each expected triple is resource address, rule id and status.
    std::vector<std::tuple<std::string, std::string, std::string>> expected;  // resource, rule, status
  };
  const std::vector<Row> rows = {
      {"bad HCL with a module",
       terraform_records(kFixtures + "/tf"),
       {{"aws_s3_bucket.logs", "s3-block-public-acls", "fail"},
        {"aws_s3_bucket.logs", "s3-versioning", "fail"},
        {"aws_s3_bucket.logs", "s3-access-logging", "fail"},
        {"aws_db_instance.orders", "rds-not-public", "fail"},
        {"aws_db_instance.orders", "rds-storage-encrypted", "not_checked"},    // var.encrypt
        {"aws_db_instance.orders", "rds-auto-minor-version-upgrade", "pass"},  // provider default
        {"aws_cloudtrail.main", "cloudtrail-multi-region", "fail"},
        {"aws_cloudtrail.main", "cloudtrail-logging", "pass"},
        {"aws_iam_policy.admin", "iam-policy-no-admin", "fail"},
        {"aws_iam_account_password_policy.strict", "iam-password-min-length", "fail"},
        {"aws_instance.web", "ec2-imdsv2", "fail"},
        {"aws_ebs_volume.data", "ec2-ebs-encrypted", "fail"},
        {"aws_kms_key.main", "kms-key-rotation", "fail"},
        {"module.net.aws_security_group.ssh", "ec2-sg-ssh-open-ipv4", "fail"},
        {"module.net.aws_security_group.ssh", "ec2-sg-rdp-open-ipv6", "fail"},  // separate rule resource
        {"module.net.aws_security_group.ssh", "ec2-sg-rdp-open-ipv4", "pass"},
        {"module.net.aws_vpc.main", "ec2-vpc-flow-logs", "fail"}}},
      {"good HCL",
       terraform_records(kFixtures + "/tf_good"),
       {{"aws_s3_bucket.logs", "s3-block-public-acls", "pass"},
        {"aws_s3_bucket.logs", "s3-versioning", "pass"},
        {"aws_s3_bucket.logs", "s3-kms-encryption", "pass"},
        {"aws_db_instance.orders", "rds-not-public", "pass"},
        {"aws_db_instance.orders", "rds-storage-encrypted", "pass"},
        {"aws_cloudtrail.main", "cloudtrail-multi-region", "pass"},
        {"aws_cloudtrail.main", "cloudtrail-kms", "pass"},
        {"aws_iam_policy.reader", "iam-policy-no-admin", "pass"},
        {"aws_iam_account_password_policy.strict", "iam-password-min-length", "pass"},
        {"aws_iam_account_password_policy.strict", "iam-password-reuse", "pass"},
        {"aws_instance.web", "ec2-imdsv2", "pass"},
        {"aws_ebs_volume.data", "ec2-ebs-encrypted", "pass"},
        {"aws_kms_key.main", "kms-key-rotation", "pass"},
        {"aws_security_group.web", "ec2-sg-ssh-open-ipv4", "pass"}}},
      {"plan JSON",
       plan_records(read_json_file(kFixtures + "/plan.json")),
       {{"aws_s3_bucket.logs", "s3-block-public-acls", "pass"},
        {"aws_s3_bucket.logs", "s3-block-public-policy", "fail"},
        {"aws_db_instance.orders", "rds-storage-encrypted", "pass"},
        {"aws_db_instance.orders", "rds-multi-az", "fail"},
        {"module.net.aws_security_group.ssh", "ec2-sg-ssh-open-ipv4", "fail"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto findings = evaluate(rule_catalogue(), row.records, kNow);
    for (const auto& [resource, rule, status] : row.expected)
      EXPECT_EQ(statuses(findings, resource)[rule], status) << resource << " " << rule;
  }
  // HCL findings point at the block that defines the resource.
  for (const auto& f : evaluate(rule_catalogue(), terraform_records(kFixtures + "/tf"), kNow)) {
    if (f.rule != "ec2-sg-ssh-open-ipv4") continue;
    // The file path joins the fixture folder, the module source with its "./" kept, and main.tf;
    // the line is where the resource block begins.
    EXPECT_EQ(f.file, kFixtures + "/tf/./modules/net/main.tf");
    EXPECT_EQ(f.line, 5);
  }
}

TEST(FrameworkView, CisListsEveryRequirementAndSaysWhatWasNotChecked) {
  const Json records = Json::parse(R"([{"id": "b", "type": "aws_s3_bucket", "properties": {
      "public_access_block": {"block_public_acls": true, "ignore_public_acls": true,
                              "block_public_policy": true, "restrict_public_buckets": true}}},
    {"id": "d", "type": "aws_db_instance", "attributes": {"storage_encrypted": false}}])");
  // The CIS view lists every requirement, 62 in all, whether or not any rule or record covers it.
  const auto view = framework_view("cis-3.0", evaluate(rule_catalogue(), records, kNow));
  ASSERT_EQ(view.size(), 62u);
  std::map<std::string, RequirementResult> by_id;
  for (const auto& r : view) by_id[r.id] = r;
  // A requirement passes or fails from its rules' findings and is not_checked when no record
  // reached those rules.
  EXPECT_EQ(by_id["2.1.4"].status, "pass");
  EXPECT_EQ(by_id["2.3.1"].status, "fail");
  EXPECT_EQ(by_id["3.1"].status, "not_checked");  // no trail records
  // Some requirements have no rule at all, and some are marked as not automated.
  EXPECT_TRUE(by_id["1.4"].rules.empty());        // root access keys: no rule
  EXPECT_FALSE(by_id["1.1"].automated);
  // The SOC2 view lists requirements even with no findings, and an unknown framework name raises
  // UsageError.
  EXPECT_FALSE(framework_view("soc2", {}).empty());
  EXPECT_THROW(framework_view("pci", {}), UsageError);
}

}  // namespace
}  // namespace orvane::rules
