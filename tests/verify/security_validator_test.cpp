// Security checks of resource records and the remediation script.
#include "verify/security_validator.h"

#include <gtest/gtest.h>

namespace orvane::verify {
namespace {

// Builds a scanned record whose name repeats its id, so an issue's "resource" field reads the same
// whichever of the two the validator reports. Attributes default to an empty object.
Json record(const std::string& id, const std::string& type, Json attributes = Json::object()) {
  return Json{{"id", id}, {"type", type}, {"name", id}, {"attributes", std::move(attributes)}};
}

// Adds a "properties" object beside "attributes". The rows below put scanner-found settings there,
// such as bucket encryption, policy status and ACL grants.
Json with_properties(Json record, Json properties) {
  record["properties"] = std::move(properties);
  return record;
}

// Row one traces the rules. b1 and db carry a true flag and count as encrypted. b2, a Google
// bucket, is reported as an S3 bucket, and v's string "yes" is not taken as true. That gives 2
// encrypted, 2 unencrypted and 2 / 4 = 50 %.
TEST(SecurityValidator, EncryptionClassifiesByTypeAndCountsOnlyClassifiedRecords) {
  const SecurityValidator v;
  struct Row {
    Json records;
    bool compliant;
    long long encrypted, unencrypted;
    double percentage;
    std::vector<std::string> issues;
  };
  // Row four shows that type matching ignores case. In row five only a non-null encryption setting
  // counts, so 2 of 3 classified buckets are encrypted, about 66.67 %.
  const std::vector<Row> rows = {
      {Json::array({record("b1", "aws_s3_bucket", {{"encryption_enabled", true}}),
                    record("b2", "google_storage_bucket"),
                    record("db", "aws_db_instance", {{"storage_encrypted", true}}),
                    record("v", "aws_ebs_volume", {{"encrypted", "yes"}})}),
       false,
       2,
       2,
       50.0,
       {"S3 bucket not encrypted", "EBS volume not encrypted"}},
      // None classified: compliant, 0 % although records exist.
      {Json::array({record("i", "aws_instance"), record("n", "aws_vpc")}), true, 0, 0, 0.0, {}},
      {Json::array(), true, 0, 0, 0.0, {}},
      {Json::array({record("r", "AWS_RDS_CLUSTER")}), false, 0, 1, 0.0, {"RDS instance not encrypted"}},
      // Any default encryption a scanner found counts, a KMS key as much as AES256.
      {Json::array(
           {with_properties(record("kms", "aws_s3_bucket"),
                            {{"encryption", {{"algorithm", "aws:kms"}, {"kms_key_id", "alias/k"}}}}),
            with_properties(record("s3", "aws_s3_bucket"), {{"encryption", {{"algorithm", "AES256"}}}}),
            with_properties(record("none", "aws_s3_bucket"), {{"encryption", nullptr}})}),
       false,
       2,
       1,
       2.0 / 3.0 * 100.0,
       {"S3 bucket not encrypted"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.records.dump());
    const Json r = v.check_encryption(row.records);
    EXPECT_EQ(r["compliant"], row.compliant);
    // total_resources counts every record, classified or not, while the percentage uses only
    // classified ones. That is why the second row has two records yet 0 %.
    EXPECT_EQ(r["total_resources"], row.records.size());
    EXPECT_EQ(r["encrypted"], row.encrypted);
    EXPECT_EQ(r["unencrypted"], row.unencrypted);
    EXPECT_DOUBLE_EQ(r["summary"]["encryption_percentage"].get<double>(), row.percentage);
    // The recommendation text depends only on the compliant flag.
    EXPECT_EQ(r["summary"]["recommendation"],
              row.compliant ? "Encryption properly configured" : "All data at rest should be encrypted");
    // ASSERT rather than EXPECT ends the row before the loop below can index past the end of a
    // shorter issues array.
    ASSERT_EQ(r["issues"].size(), row.issues.size());
    for (std::size_t i = 0; i < row.issues.size(); ++i) EXPECT_EQ(r["issues"][i]["issue"], row.issues[i]);
  }
  // A single unencrypted volume shows the full shape of an issue entry, including severity and
  // remediation text.
  const Json r = v.check_encryption(Json::array({record("v", "aws_ebs_volume")}));
  EXPECT_EQ(r["issues"][0], (Json{{"resource", "v"},
                                  {"type", "aws_ebs_volume"},
                                  {"issue", "EBS volume not encrypted"},
                                  {"severity", "medium"},
                                  {"remediation", "Create encrypted snapshot and restore"}}));
}

// The expected list below pins the issue order to record order first, then to rule order within
// the security group.
TEST(SecurityValidator, NetworkChecksIngressPublicInstancesBucketsAndDatabases) {
  const SecurityValidator v;
  // A rule open to the whole IPv4 range on one port, written with from_port and cidr_blocks. The
  // 27017 rule uses the port and source keys instead and is still recognised.
  const auto open = [](Json port) { return Json{{"from_port", port}, {"cidr_blocks", {"0.0.0.0/0"}}}; };
  const Json records = Json::array({
      record("sg-1", "aws_security_group",
             {{"ingress_rules",
               Json::array({open(22), open(3389), open(5432), Json{{"port", 27017}, {"source", "0.0.0.0/0"}},
                            open(8080), Json{{"from_port", 22}, {"cidr_blocks", {"10.0.0.0/8"}}},
                            // The world among other ranges is still the world, IPv6 included.
                            Json{{"from_port", 22}, {"cidr_blocks", {"10.0.0.0/8", "0.0.0.0/0"}}},
                            Json{{"from_port", 3389}, {"to_port", 3389}, {"ipv6_cidr_blocks", {"::/0"}}}})}}),
      // A database is judged as a database although its type also says "instance".
      record("db-1", "aws_db_instance", {{"publicly_accessible", true}, {"public_ip", "198.51.100.7"}}),
      record("i-2", "aws_instance", {{"public_ip", "198.51.100.8"}}),
      record("i-1", "aws_instance", {{"public_ip", nullptr}}),
      record("bkt", "google_storage_bucket", {{"public_access", true}}),
      record("rds", "aws_rds_cluster", {{"publicly_accessible", true}}),
  });
  const Json r = v.check_network_security(records);
  EXPECT_FALSE(r["compliant"].get<bool>());
  std::vector<std::string> issues;
  for (const auto& issue : r["issues"])
    issues.push_back(issue["resource"].get<std::string>() + " " + issue["issue"].get<std::string>());
  EXPECT_EQ(issues, (std::vector<std::string>{
                        "sg-1 SSH (port 22) open to the world", "sg-1 RDP (port 3389) open to the world",
                        "sg-1 Database port 5432 open to the world",
                        "sg-1 Database port 27017 open to the world", "sg-1 SSH (port 22) open to the world",
                        "sg-1 RDP (port 3389) open to the world", "db-1 Database is publicly accessible",
                        "bkt S3 bucket has public access", "rds Database is publicly accessible"}));
  // The first issue, SSH on sg-1, carries the security_group type and critical severity.
  EXPECT_EQ(r["issues"][0]["type"], "security_group");
  EXPECT_EQ(r["issues"][0]["severity"], "critical");
  // Only the non-sensitive port lands in open_ports, with tcp filled in although the rule names no
  // protocol. Sensitive ports go to issues instead.
  EXPECT_EQ(r["open_ports"],
            Json::array(
                {Json{{"resource", "sg-1"}, {"port", 8080}, {"protocol", "tcp"}, {"source", "0.0.0.0/0"}}}));
  // db-1 also has a public_ip but is absent here because it is judged as a database. i-1, with a
  // null address, is left out.
  EXPECT_EQ(r["public_resources"], Json::array({Json{{"resource", "i-2"},
                                                     {"type", "aws_instance"},
                                                     {"public_ip", "198.51.100.8"},
                                                     {"severity", "info"}}}));

  // Port ranges and all-traffic rules expose every sensitive port they cover.
  const Json wide = v.check_network_security(Json::array({record(
      "sg-3", "aws_security_group",
      {{"ingress_rules",
        Json::array({Json{{"from_port", 3000}, {"to_port", 3400}, {"cidr_blocks", {"0.0.0.0/0"}}},
                     Json{{"protocol", "-1"}, {"from_port", nullptr}, {"cidr_blocks", {"0.0.0.0/0"}}}})}})}));
  // The expected order shows that each rule is checked against ports 22, 3389, 3306, 5432, 1433
  // and 27017 in that order. The 3000-3400 range matches 3389 and then 3306, and the all-traffic
  // rule with a null from_port matches all six.
  std::vector<std::string> wide_issues;
  for (const auto& issue : wide["issues"]) wide_issues.push_back(issue["issue"]);
  EXPECT_EQ(wide_issues,
            (std::vector<std::string>{
                "RDP (port 3389) open to the world", "Database port 3306 open to the world",
                "SSH (port 22) open to the world", "RDP (port 3389) open to the world",
                "Database port 3306 open to the world", "Database port 5432 open to the world",
                "Database port 1433 open to the world", "Database port 27017 open to the world"}));

  // A bucket is public through its policy or ACL unless its public-access block neutralises that.
  const Json everyone = Json::array(
      {Json{{"grantee", "http://acs.amazonaws.com/groups/global/AllUsers"}, {"permission", "READ"}}});
  struct BucketRow {
    Json properties;
    bool is_public;
  };
  // Each row pairs bucket properties with whether the bucket must count as public.
  // restrict_public_buckets cancels a public policy, and ignore_public_acls cancels a public ACL.
  // A null policy flag with no grants stays private.
  for (const BucketRow& row : std::vector<BucketRow>{
           {{{"policy_is_public", true}}, true},
           {{{"policy_is_public", true}, {"public_access_block", {{"restrict_public_buckets", true}}}},
            false},
           {{{"acl_grants", everyone}}, true},
           {{{"acl_grants", everyone}, {"public_access_block", {{"ignore_public_acls", true}}}}, false},
           {{{"policy_is_public", nullptr}, {"acl_grants", Json::array()}}, false},
       }) {
    SCOPED_TRACE(row.properties.dump());
    const Json b = v.check_network_security(
        Json::array({with_properties(record("b", "aws_s3_bucket"), row.properties)}));
    // A public bucket is the only possible finding in each row, so compliance is just its
    // negation.
    EXPECT_EQ(b["compliant"].get<bool>(), !row.is_public);
  }

  // Only a port that is not sensitive: an open port, still compliant.
  EXPECT_TRUE(v.check_network_security(Json::array(
      {record("sg-2", "aws_security_group", {{"ingress_rules", {open(8080)}}})}))["compliant"]
                  .get<bool>());
}

// Covers four policy forms. A Statement given as a single object, a policy document given as JSON
// text, and text that does not parse, which yields no issue and no error. The fourth is a
// duplicated wildcard action.
TEST(SecurityValidator, IamFlagsWildcardsAndAcceptsSingleStatementsAndJsonText) {
  const SecurityValidator v;
  const Json policies = Json::array({
      Json{{"id", "admin"},
           {"policy_document", Json{{"Statement", Json{{"Action", "*"}, {"Resource", "*"}}}}}},  // single map
      Json{{"id", "s3"},
           {"policy_document",
            R"({"Statement": [{"Action": ["s3:*", "s3:GetObject"], "Resource": ["arn:x", "*"]}]})"}},
      Json{{"id", "broken"}, {"policy_document", "{not json"}},
      Json{{"id", "two-stars"}, {"policy_document", Json{{"Statement", {Json{{"Action", {"*", "*"}}}}}}}},
  });
  const Json r = v.check_iam(policies);
  EXPECT_FALSE(r["compliant"].get<bool>());
  std::vector<std::string> issues;
  // Severity follows the wildcard: a bare "*" action is high, while a service wildcard such as
  // s3:* and a "*" resource are medium. The two "*" actions of two-stars give two separate issues.
  for (const auto& issue : r["issues"])
    issues.push_back(issue["policy"].get<std::string>() + " " + issue["severity"].get<std::string>() + " " +
                     issue["issue"].get<std::string>());
  EXPECT_EQ(
      issues,
      (std::vector<std::string>{
          "admin high Policy allows all actions (*)", "admin medium Policy applies to all resources (*)",
          "s3 medium Policy has overly broad action: s3:*", "s3 medium Policy applies to all resources (*)",
          "two-stars high Policy allows all actions (*)", "two-stars high Policy allows all actions (*)"}));
  // Only policies with a high-severity issue are listed, once per such issue. So two-stars appears
  // twice and s3 not at all.
  EXPECT_EQ(r["overly_permissive"], Json::array({"admin", "two-stars", "two-stars"}));
  // The first recommendation names exactly those policies.
  EXPECT_EQ(r["recommendations"][0]["affected_policies"], r["overly_permissive"]);

  // s3:* on "*": two medium issues, still compliant, no recommendation.
  const Json narrow = v.check_iam(Json::array({policies[1]}));
  // Medium issues alone leave the result compliant and produce no recommendation.
  EXPECT_TRUE(narrow["compliant"].get<bool>());
  EXPECT_EQ(narrow["issues"].size(), 2u);
  EXPECT_TRUE(narrow["recommendations"].empty());
}

// Coverage is compared exactly, so each expected value must be the precise percentage the
// validator computes over that framework's requirement list.
TEST(SecurityValidator, ComplianceCoverageOfFrameworks) {
  const SecurityValidator v;
  const Json good = Json::array(
      {record("b", "aws_s3_bucket", {{"encryption_enabled", true}}), record("t", "aws_cloudtrail")});
  const Json logged_by_attribute = Json::array({record("x", "aws_lb", {{"logging", false}})});
  const Json bad = Json::array({record("b", "aws_s3_bucket")});
  struct Row {
    Json records;
    std::string framework;
    bool compliant;
    double coverage;
    std::size_t top_issues;
  };
  // The same single unencrypted bucket fails soc2 yet passes iso27001 at 0 % coverage. The verdict
  // and coverage therefore depend on which requirements a framework lists.
  const std::vector<Row> rows = {
      {good, "soc2", true, 60.0, 0},   {logged_by_attribute, "pci_dss", true, 60.0, 0},
      {good, "hipaa", true, 20.0, 0},  {bad, "soc2", false, 20.0, 1},
      {bad, "iso27001", true, 0.0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.framework + " " + row.records.dump());
    const Json r = v.check_compliance(row.records, row.framework);
    EXPECT_EQ(r["framework"], row.framework);
    EXPECT_EQ(r["compliant"], row.compliant);
    EXPECT_DOUBLE_EQ(r["coverage"].get<double>(), row.coverage);
    EXPECT_EQ(r["issues"].size(), row.top_issues);
    // Every requirement the framework lists gets an entry, whether or not any check applies to it.
    EXPECT_EQ(r["requirements"].size(), framework_requirements(row.framework).size());
  }
  const Json r = v.check_compliance(bad, "soc2");
  // A requirement entry carries the issues of the check behind it.
  EXPECT_EQ(r["requirements"]["encryption_at_rest"]["issues"][0]["issue"], "S3 bucket not encrypted");
  // A requirement no check covers is reported as not met with status not_checked, and it adds no
  // top-level issue.
  EXPECT_EQ(
      r["requirements"]["mfa_enabled"],
      (Json{{"met", false}, {"resources_checked", 0}, {"issues", Json::array()}, {"status", "not_checked"}}));
  EXPECT_EQ(r["requirements"]["access_logging"]["status"], "not_met");
  // The single top-level issue is the missing access logging. The bucket's encryption issue stays
  // inside its requirement entry.
  EXPECT_EQ(r["issues"][0], (Json{{"requirement", "access_logging"},
                                  {"issue", "Access logging not configured"},
                                  {"remediation", "Enable CloudTrail or equivalent logging"}}));
}

// The ids hold shell metacharacters and a newline to show how the script embeds them. The database
// issue has no remediation block, so it leaves no trace in the script.
TEST(SecurityValidator, RemediationScriptQuotesIdsAndSkipsOtherProviders) {
  const SecurityValidator v;
  const Json issues = Json::array({
      Json{{"resource", "logs'; rm -rf ~ #"}, {"issue", "S3 bucket not encrypted"}},
      Json{{"resource", "sg-1\nrm x"}, {"issue", "SSH (port 22) open to the world"}},
      Json{{"resource", "pub"}, {"issue", "S3 bucket has public access"}},
      Json{{"resource", "db"}, {"issue", "Database is publicly accessible"}},
  });
  // Fixed preamble and closing line shared by both expectations below.
  const std::string head =
      "#!/bin/bash\n# Security Remediation Script\n# Generated by Lumeth\n\nset -e\n\necho \"Starting "
      "security remediation...\"\n\n";
  const std::string tail = "echo \"Remediation complete!\"";
  // In command arguments an id is single-quoted, with each inner quote written as '\''. In comment
  // lines it appears unquoted. In both places the newline in sg-1's id becomes a space, so it
  // cannot start a new script line. The SSH revocation is emitted entirely commented out.
  EXPECT_EQ(
      v.generate_remediation_script(issues),
      head +
          "# Enable encryption for S3 bucket logs'; rm -rf ~ #\n"
          "# Only where the bucket has no default encryption: an existing setting (a KMS key, for\n"
          "# instance) is never replaced, and a bucket that cannot be read stops the script.\n"
          "if current=$(aws s3api get-bucket-encryption --bucket 'logs'\\''; rm -rf ~ #' 2>&1); then\n"
          "  echo \"Default encryption already set; left unchanged: \"'logs'\\''; rm -rf ~ #'\n"
          "elif grep -q ServerSideEncryptionConfigurationNotFoundError <<<\"$current\"; then\n"
          "  aws s3api put-bucket-encryption \\\n"
          "    --bucket 'logs'\\''; rm -rf ~ #' \\\n"
          "    --server-side-encryption-configuration '{\"Rules\": [{\"ApplyServerSideEncryptionByDefault\": "
          "{\"SSEAlgorithm\": \"AES256\"}}]}'\n"
          "else\n"
          "  echo \"$current\" >&2\n"
          "  exit 1\n"
          "fi\n\n"
          "# Restrict SSH access for security group sg-1 rm x\n"
          "# WARNING: This will remove the 0.0.0.0/0 rule\n"
          "# Make sure to add your specific IP first!\n"
          "# aws ec2 revoke-security-group-ingress \\\n"
          "#   --group-id 'sg-1 rm x' \\\n"
          "#   --protocol tcp --port 22 --cidr 0.0.0.0/0\n\n"
          "# Block public access for S3 bucket pub\n"
          "aws s3api put-public-access-block \\\n"
          "  --bucket 'pub' \\\n"
          "  --public-access-block-configuration \\\n"
          "  "
          "\"BlockPublicAcls=true,IgnorePublicAcls=true,BlockPublicPolicy=true,RestrictPublicBuckets="
          "true\"\n\n" +
          tail);
  // With the gcp provider none of these issues yields a block, leaving only the preamble and
  // closing line.
  EXPECT_EQ(v.generate_remediation_script(issues, "gcp"), head + tail);
}

}  // namespace
}  // namespace orvane::verify
