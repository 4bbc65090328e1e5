// The rules of the library, as data. Each family builds its rules from a table; the
// conditions use the attribute names that the AWS scanner records and that Terraform's
// arguments carry (the Terraform reader maps the few that differ).
#include <algorithm>

#include "rules/rule.h"

namespace orvane::rules {
namespace {

// Builds the Condition fields in the order path, test, value, absent, leaving the value null
// because a truth test takes no operand. When `absent` is omitted it stays nullopt, which is a
// different Condition from one given an explicit Json null, as several rules below pass.
Condition is_true(std::string path, std::optional<Json> absent = std::nullopt) {
  return {std::move(path), Test::is_true, nullptr, std::move(absent)};
}
// Same shape as is_true but with Test::is_false, for attributes whose true value is the failing
// state, such as publicly_accessible or map_public_ip_on_launch.
Condition is_false(std::string path, std::optional<Json> absent = std::nullopt) {
  return {std::move(path), Test::is_false, nullptr, std::move(absent)};
}
// The general form, for tests that take an operand in `value`: a port/family object, a threshold,
// a list or a keyed object. Some rules pass a fourth `absent` argument and others leave it out
// (compare s3-default-encryption with s3-access-logging), so adding or dropping it changes the
// Condition that gets built.
Condition test(std::string path, Test t, Json value, std::optional<Json> absent = std::nullopt) {
  return {std::move(path), t, std::move(value), std::move(absent)};
}

// The three fields serve different outputs: `port` goes into the condition operand and the
// remediation text, `name` into titles and rationales, and `slug` into rule ids. Two entries with
// the same slug would produce the same id twice.
struct Port {
  long long port;
  const char* name;
  const char* slug;
};

// The ports of FSBP EC2.19 ("high-risk ports"); 22 and 3389 are also CIS 5.2 / 5.3 and EC2.13/14.
const std::vector<Port>& risky_ports() {
  // A function-local static, so the table is built on the first call and the returned reference
  // stays valid for the whole program. Its 24 entries each yield two rules in
  // security_group_rules, one per address family.
  static const std::vector<Port> ports = {
      {20, "FTP data", "ftp-data"},
      {21, "FTP", "ftp"},
      {22, "SSH", "ssh"},
      {23, "Telnet", "telnet"},
      {25, "SMTP", "smtp"},
      {110, "POP3", "pop3"},
      {135, "RPC", "rpc"},
      {143, "IMAP", "imap"},
      {445, "SMB", "smb"},
      {1433, "SQL Server", "mssql"},
      {1434, "SQL Server browser", "mssql-browser"},
      {3000, "development web server", "port-3000"},
      {3306, "MySQL", "mysql"},
      {3389, "RDP", "rdp"},
      {4333, "mSQL", "msql"},
      {5000, "development web server", "port-5000"},
      {5432, "PostgreSQL", "postgres"},
      {5500, "VNC", "vnc"},
      {5601, "Kibana", "kibana"},
      {8080, "HTTP proxy", "port-8080"},
      {8088, "Hadoop", "hadoop"},
      {8888, "HTTP alternate", "port-8888"},
      {9200, "Elasticsearch", "elasticsearch"},
      {9300, "Elasticsearch transport", "elasticsearch-transport"},
  };
  return ports;
}

// For each address family, emits one rule per risky port and then one all-traffic rule. After both
// families it adds one default-group rule, giving 2 × (24 + 1) + 1 = 51 rules in that order.
void security_group_rules(std::vector<Rule>& out) {
  // The family string is used verbatim as the id suffix and as the condition's `family` operand,
  // so renaming it changes both together.
  for (const char* family : {"ipv4", "ipv6"}) {
    // v6 is derived from the text once per family and decides four things: the world CIDR in
    // titles, the first mapping slot, the FSBP id and the remediation flags.
    const bool v6 = std::string(family) == "ipv6";
    const std::string world = v6 ? "::/0" : "0.0.0.0/0";
    for (const Port& p : risky_ports()) {
      // Only 22 and 3389 count as admin ports. They alone fill the first mapping slot, and they
      // are high severity whatever the family.
      const bool admin = p.port == 22 || p.port == 3389;
      // Traces as follows. Port 22 with ipv4 gives EC2.13. Port 3389 with ipv4 gives EC2.14. Port
      // 22 or 3389 with ipv6 falls through to EC2.19, as does every other port in either family.
      const std::string fsbp = p.port == 22 && !v6 ? "EC2.13" : p.port == 3389 && !v6 ? "EC2.14" : "EC2.19";
      out.push_back(
          {.id = std::string("ec2-sg-") + p.slug + "-open-" + family,
           .title = std::string("Security group allows ") + p.name + " (port " + std::to_string(p.port) +
                    ") from " + world,
           .severity = admin || p.port == 3306 || p.port == 5432 || p.port == 1433 ? "high" : "medium",
           .resource_type = "aws_security_group",
           .conditions = {test("ingress_rules", Test::no_world_ingress,
                               Json{{"port", p.port}, {"family", family}}, Json::array())},
           .mappings = {admin ? (v6 ? "5.3" : "5.2") : "", "CC6.6", fsbp},
           .rationale = std::string(p.name) +
                        " reachable from anywhere invites brute force and exploits of the service",
           .remediation = {"aws ec2 revoke-security-group-ingress --group-id <id> --protocol tcp --port " +
                               std::to_string(p.port) +
                               (v6 ? " --ip-permissions Ipv6Ranges=[{CidrIpv6=::/0}]" : " --cidr 0.0.0.0/0"),
                           "Limit the ingress block's " +
                               std::string(v6 ? "ipv6_cidr_blocks" : "cidr_blocks") + " for port " +
                               std::to_string(p.port) + " to known ranges"}});
    }
    // This rule carries port -1 in its condition operand, matching the "--protocol -1" of its
    // remediation. It is critical in both families and, unlike the admin ports, never fills the
    // first mapping slot.
    out.push_back(
        {.id = std::string("ec2-sg-all-traffic-open-") + family,
         .title = "Security group allows all traffic from " + world,
         .severity = "critical",
         .resource_type = "aws_security_group",
         .conditions = {test("ingress_rules", Test::no_world_ingress, Json{{"port", -1}, {"family", family}},
                             Json::array())},
         .mappings = {"", "CC6.6", "EC2.18"},
         .rationale = "Every port open to the internet exposes whatever listens on the instances",
         .remediation = {
             "aws ec2 revoke-security-group-ingress --group-id <id> --protocol -1 --cidr " + world,
             "Replace protocol \"-1\" ingress from " + world + " with the ports the service needs"}});
  }
  // Pushed once, outside the family loop. applies_when limits it to groups whose group_name equals
  // "default", and its two conditions require both rule lists to be empty, each with an empty
  // array as the absent value.
  out.push_back(
      {.id = "ec2-default-sg-restricts-all",
       .title = "The VPC's default security group allows traffic",
       .severity = "medium",
       .resource_type = "aws_security_group",
       .conditions = {test("ingress_rules", Test::is_empty, nullptr, Json::array()),
                      test("egress_rules", Test::is_empty, nullptr, Json::array())},
       .applies_when = {test("group_name", Test::equals, "default")},
       .mappings = {"5.4", "CC6.6", "EC2.2"},
       .rationale =
           "Resources launched without a group land in the default one; it should let nothing through",
       .remediation = {"aws ec2 revoke-security-group-ingress/egress on the default group's rules",
                       "resource \"aws_default_security_group\" with no ingress or egress blocks"}});
}

// A separate two-port list rather than risky_ports, so adding a port to that table does not add an
// ACL rule.
void network_acl_rules(std::vector<Rule>& out) {
  for (const Port& p : {Port{22, "SSH", "ssh"}, Port{3389, "RDP", "rdp"}}) {
    // The ids "ec2-nacl-ssh-open" and "ec2-nacl-rdp-open" carry no family suffix. The condition
    // reads "ingress" rather than "ingress_rules", its family is always "ipv4", and both rules
    // share severity and mappings.
    out.push_back(
        {.id = std::string("ec2-nacl-") + p.slug + "-open",
         .title = std::string("Network ACL allows ") + p.name + " from 0.0.0.0/0",
         .severity = "medium",
         .resource_type = "aws_network_acl",
         .conditions = {test("ingress", Test::no_world_ingress, Json{{"port", p.port}, {"family", "ipv4"}},
                             Json::array())},
         .mappings = {"5.1", "CC6.6", "EC2.21"},
         .rationale =
             "Remote administration ports should not be reachable from the internet at the subnet edge",
         .remediation = {"aws ec2 replace-network-acl-entry ... --rule-action deny",
                         "Narrow the ACL's ingress cidr_block for port " + std::to_string(p.port)}});
  }
}

// Emits four public-access-block rules from the table, then six hand-written bucket rules, for ten
// in all.
void s3_rules(std::vector<Rule>& out) {
  // The columns are the attribute key (also used for the id slug and the Terraform argument), the
  // phrase for the title, and the CLI setting name.
  const char* const block[][3] = {
      {"block_public_acls", "blocks public ACLs", "BlockPublicAcls"},
      {"ignore_public_acls", "ignores public ACLs", "IgnorePublicAcls"},
      {"block_public_policy", "blocks public bucket policies", "BlockPublicPolicy"},
      {"restrict_public_buckets", "restricts public buckets", "RestrictPublicBuckets"},
  };
  // A worked example with the first row: the slug becomes "block-public-acls", the id
  // "s3-block-public-acls", and the condition path "public_access_block.block_public_acls" with
  // absent Json(false). The CLI line ends "BlockPublicAcls=true".
  for (const auto& b : block) {
    std::string slug = b[0];
    std::replace(slug.begin(), slug.end(), '_', '-');
    out.push_back({.id = "s3-" + slug,
                   .title = std::string("S3 bucket's public access block ") + b[1],
                   .severity = "high",
                   .resource_type = "aws_s3_bucket",
                   .conditions = {is_true(std::string("public_access_block.") + b[0], Json(false))},
                   .mappings = {"2.1.4", "CC6.1", "S3.8"},
                   .rationale = "Without the block one ACL or policy change makes the bucket's data public",
                   .remediation = {std::string("aws s3api put-public-access-block --bucket <name> "
                                               "--public-access-block-configuration ") +
                                       b[2] + "=true",
                                   std::string("resource \"aws_s3_bucket_public_access_block\" { ") + b[0] +
                                       " = true }"}});
  }
  // The operand list for s3-acl-not-public's none_has test, which compares each acl_grants entry's
  // `grantee` field against it.
  const Json public_grantees = Json::array({"http://acs.amazonaws.com/groups/global/AllUsers",
                                            "http://acs.amazonaws.com/groups/global/AuthenticatedUsers"});
  // These rules need different tests, so they are written in full rather than from a table.
  // s3-policy-not-public lists both false and null among its one_of values. s3-default-encryption
  // gives an explicit null absent, while s3-access-logging leaves it out.
  const std::vector<Rule> rest = {
      {.id = "s3-default-encryption",
       .title = "S3 bucket has no default encryption configured",
       .severity = "medium",
       .resource_type = "aws_s3_bucket",
       .conditions = {test("encryption", Test::is_set, nullptr, nullptr)},
       .mappings = {"", "CC6.1", "S3.4"},
       .rationale = "A stated default encryption shows what protects the data at rest",
       .remediation =
           {"aws s3api put-bucket-encryption --bucket <name> --server-side-encryption-configuration ...",
            "resource \"aws_s3_bucket_server_side_encryption_configuration\""}},
      {.id = "s3-kms-encryption",
       .title = "S3 bucket is not encrypted with a KMS key",
       .severity = "low",
       .resource_type = "aws_s3_bucket",
       .conditions = {test("encryption.algorithm", Test::one_of, Json::array({"aws:kms", "aws:kms:dsse"}),
                           nullptr)},
       .mappings = {"", "CC6.1", "S3.17"},
       .rationale = "KMS keys add key policies and an audit trail of every decryption",
       .remediation = {"aws s3api put-bucket-encryption ... SSEAlgorithm=aws:kms",
                       "apply_server_side_encryption_by_default { sse_algorithm = \"aws:kms\" }"}},
      {.id = "s3-versioning",
       .title = "S3 bucket versioning is not enabled",
       .severity = "medium",
       .resource_type = "aws_s3_bucket",
       .conditions = {test("versioning", Test::equals, "Enabled", nullptr)},
       .mappings = {"", "A1.2", "S3.14"},
       .rationale = "Versions let an overwritten or deleted object be recovered",
       .remediation =
           {"aws s3api put-bucket-versioning --bucket <name> --versioning-configuration Status=Enabled",
            "resource \"aws_s3_bucket_versioning\" { versioning_configuration { status = \"Enabled\" } }"}},
      {.id = "s3-policy-not-public",
       .title = "S3 bucket policy makes the bucket public",
       .severity = "critical",
       .resource_type = "aws_s3_bucket",
       .conditions = {test("policy_is_public", Test::one_of, Json::array({false, nullptr}), nullptr)},
       .mappings = {"", "CC6.1", "S3.2"},
       .rationale = "A public policy lets anyone read (or write) the bucket's objects",
       .remediation = {"aws s3api delete-bucket-policy --bucket <name> (or narrow its Principal)",
                       "Remove \"Principal\": \"*\" statements without conditions from the bucket policy"}},
      {.id = "s3-acl-not-public",
       .title = "S3 bucket ACL grants access to everyone or to any AWS user",
       .severity = "critical",
       .resource_type = "aws_s3_bucket",
       .conditions = {test("acl_grants", Test::none_has, Json{{"field", "grantee"}, {"in", public_grantees}},
                           Json::array())},
       .mappings = {"", "CC6.1", "S3.3"},
       .rationale = "AllUsers and AuthenticatedUsers grants open the bucket beyond the account",
       .remediation = {"aws s3api put-bucket-acl --bucket <name> --acl private",
                       "resource \"aws_s3_bucket_acl\" { acl = \"private\" }"}},
      {.id = "s3-access-logging",
       .title = "S3 bucket server access logging is not enabled",
       .severity = "low",
       .resource_type = "aws_s3_bucket",
       .conditions = {test("logging", Test::is_set, nullptr)},
       .mappings = {"3.4", "CC7.2", "S3.9"},
       .rationale = "Access logs show who read and wrote the bucket's objects",
       .remediation = {"aws s3api put-bucket-logging --bucket <name> --bucket-logging-status ...",
                       "resource \"aws_s3_bucket_logging\""}},
  };
  // Inserted after the four block rules, so those come first among the S3 rules in catalogue
  // order.
  out.insert(out.end(), rest.begin(), rest.end());
}

// Ten table rows for aws_db_instance, then two aws_rds_cluster rules pushed by hand because the
// row loop hardcodes the instance resource type.
void rds_rules(std::vector<Rule>& out) {
  // Holds only what varies between instance rules. The loop below supplies the resource type and
  // builds the remediation as {cli, terraform}.
  struct Row {
    const char* id;
    const char* title;
    const char* severity;
    Condition condition;
    Mappings mappings;
    const char* rationale;
    const char* cli;
    const char* terraform;
  };
  // Most truth tests here pass false as absent, but auto_minor_version_upgrade passes true. The
  // two at_least rows pair a threshold with an absent value: backup_retention_period with 7 and 1,
  // and monitoring_interval with 1 and 0. rds-kms-key gives null for both value and absent.
  const std::vector<Row> rows = {
      {"rds-storage-encrypted",
       "RDS instance storage is not encrypted",
       "high",
       is_true("storage_encrypted", false),
       {"2.3.1", "CC6.1", "RDS.3"},
       "Unencrypted storage and snapshots expose the data to anyone who reaches them",
       "Encrypt a snapshot copy and restore from it (encryption cannot be switched on in place)",
       "storage_encrypted = true"},
      {"rds-not-public",
       "RDS instance is publicly accessible",
       "critical",
       is_false("publicly_accessible", false),
       {"2.3.3", "CC6.6", "RDS.2"},
       "A public endpoint puts the database one password away from the internet",
       "aws rds modify-db-instance --db-instance-identifier <id> --no-publicly-accessible",
       "publicly_accessible = false"},
      {"rds-auto-minor-version-upgrade",
       "RDS instance does not take minor version upgrades",
       "medium",
       is_true("auto_minor_version_upgrade", true),
       {"2.3.2", "CC7.1", "RDS.13"},
       "Minor versions carry the engine's security fixes",
       "aws rds modify-db-instance --db-instance-identifier <id> --auto-minor-version-upgrade",
       "auto_minor_version_upgrade = true"},
      {"rds-multi-az",
       "RDS instance runs in one availability zone",
       "medium",
       is_true("multi_az", false),
       {"", "A1.2", "RDS.5"},
       "A standby in another zone keeps the database up through a zone failure",
       "aws rds modify-db-instance --db-instance-identifier <id> --multi-az",
       "multi_az = true"},
      {"rds-backup-retention",
       "RDS instance keeps automated backups for less than 7 days",
       "medium",
       test("backup_retention_period", Test::at_least, 7, 1),
       {"", "A1.2", "RDS.11"},
       "A week of backups covers problems noticed after the weekend",
       "aws rds modify-db-instance --db-instance-identifier <id> --backup-retention-period 7",
       "backup_retention_period = 7"},
      {"rds-deletion-protection",
       "RDS instance has no deletion protection",
       "medium",
       is_true("deletion_protection", false),
       {"", "A1.2", "RDS.8"},
       "One mistaken call should not delete a database",
       "aws rds modify-db-instance --db-instance-identifier <id> --deletion-protection",
       "deletion_protection = true"},
      {"rds-iam-authentication",
       "RDS instance does not accept IAM database authentication",
       "low",
       is_true("iam_database_authentication_enabled", false),
       {"", "CC6.1", "RDS.10"},
       "IAM authentication replaces long-lived database passwords with short-lived tokens",
       "aws rds modify-db-instance --db-instance-identifier <id> --enable-iam-database-authentication",
       "iam_database_authentication_enabled = true"},
      {"rds-copy-tags-to-snapshots",
       "RDS instance does not copy tags to snapshots",
       "low",
       is_true("copy_tags_to_snapshot", false),
       {"", "", "RDS.17"},
       "Tags on snapshots keep ownership and data classification with the copy",
       "aws rds modify-db-instance --db-instance-identifier <id> --copy-tags-to-snapshot",
       "copy_tags_to_snapshot = true"},
      {"rds-enhanced-monitoring",
       "RDS instance has no enhanced monitoring",
       "low",
       test("monitoring_interval", Test::at_least, 1, 0),
       {"", "CC7.2", "RDS.6"},
       "Operating-system metrics show what the database host is doing",
       "aws rds modify-db-instance --db-instance-identifier <id> --monitoring-interval 60 "
       "--monitoring-role-arn <arn>",
       "monitoring_interval = 60"},
      {"rds-kms-key",
       "RDS instance is not encrypted with a customer managed key",
       "low",
       test("kms_key_id", Test::is_set, nullptr, nullptr),
       {"", "CC6.1", ""},
       "A customer managed key gives control over who may decrypt the storage",
       "Restore from a snapshot copy encrypted with the key",
       "kms_key_id = aws_kms_key.<name>.arn"},
  };
  // Each row becomes one rule with a single condition. The remediation keeps the CLI text first
  // and the Terraform text second, the order every family in this file uses.
  for (const Row& r : rows)
    out.push_back({.id = r.id,
                   .title = r.title,
                   .severity = r.severity,
                   .resource_type = "aws_db_instance",
                   .conditions = {r.condition},
                   .mappings = r.mappings,
                   .rationale = r.rationale,
                   .remediation = {r.cli, r.terraform}});
  // A cluster copy of rds-storage-encrypted with its own id and a different third mapping.
  out.push_back(
      {.id = "rds-cluster-storage-encrypted",
       .title = "Aurora cluster storage is not encrypted",
       .severity = "high",
       .resource_type = "aws_rds_cluster",
       .conditions = {is_true("storage_encrypted", false)},
       .mappings = {"2.3.1", "CC6.1", "RDS.27"},
       .rationale = "Unencrypted cluster storage and snapshots expose the data",
       .remediation = {"Restore the cluster from an encrypted snapshot copy", "storage_encrypted = true"}});
  // A cluster copy of the instance deletion-protection rule. Its condition and absent value match
  // the instance row.
  out.push_back(
      {.id = "rds-cluster-deletion-protection",
       .title = "Aurora cluster has no deletion protection",
       .severity = "medium",
       .resource_type = "aws_rds_cluster",
       .conditions = {is_true("deletion_protection", false)},
       .mappings = {"", "A1.2", "RDS.7"},
       .rationale = "One mistaken call should not delete a cluster",
       .remediation = {"aws rds modify-db-cluster --db-cluster-identifier <id> --deletion-protection",
                       "deletion_protection = true"}});
}

// Emits six aws_iam_user rules, three aws_iam_policy rules and nine password-policy rules, 18 in
// all.
void iam_rules(std::vector<Rule>& out) {
  // Built once and copied into the applies_when of iam-user-console-mfa and
  // iam-console-password-used, so both rules are gated on console_access.
  const Condition console = is_true("console_access");
  out.push_back(
      {.id = "iam-user-console-mfa",
       .title = "IAM user with a console password has no MFA",
       .severity = "high",
       .resource_type = "aws_iam_user",
       .conditions = {is_true("mfa_enabled")},
       .applies_when = {console},
       .mappings = {"1.10", "CC6.1", "IAM.5"},
       .rationale = "A stolen password alone must not open the console",
       .remediation = {"aws iam enable-mfa-device --user-name <user> ...",
                       "Enforce MFA with a policy denying actions without aws:MultiFactorAuthPresent"}});
  // The operand is a keyed object: entries of access_keys whose `status` equals "Active" are
  // counted against a `max` of 1, with an empty array as absent.
  out.push_back(
      {.id = "iam-user-one-active-key",
       .title = "IAM user has more than one active access key",
       .severity = "medium",
       .resource_type = "aws_iam_user",
       .conditions = {test("access_keys", Test::count_at_most,
                           Json{{"field", "status"}, {"equals", "Active"}, {"max", 1}}, Json::array())},
       .mappings = {"1.13", "CC6.1", ""},
       .rationale = "One active key per user keeps rotation and revocation unambiguous",
       .remediation = {"aws iam update-access-key --user-name <user> --access-key-id <old> --status Inactive",
                       "Keep one aws_iam_access_key per user"}});
  // recent_entries filters access_keys by `where`/`equals` and checks the `field` date against
  // `days`. missing_is_old is passed as true for this rule and the next.
  out.push_back(
      {.id = "iam-access-keys-rotated",
       .title = "Active access key older than 90 days",
       .severity = "medium",
       .resource_type = "aws_iam_user",
       .conditions = {test("access_keys", Test::recent_entries,
                           Json{{"field", "create_date"},
                                {"where", "status"},
                                {"equals", "Active"},
                                {"days", 90},
                                {"missing_is_old", true}},
                           Json::array())},
       .mappings = {"1.14", "CC6.1", "IAM.3"},
       .rationale = "Old keys have had the longest time to leak",
       .remediation = {"aws iam create-access-key, then deactivate and delete the old key",
                       "Rotate aws_iam_access_key resources (replace them) at least every 90 days"}});
  // Differs from iam-access-keys-rotated only in the field (last_used_date), the day count (45
  // instead of 90), the mappings and the texts.
  out.push_back({.id = "iam-access-keys-used",
                 .title = "Active access key unused for 45 days",
                 .severity = "medium",
                 .resource_type = "aws_iam_user",
                 .conditions = {test("access_keys", Test::recent_entries,
                                     Json{{"field", "last_used_date"},
                                          {"where", "status"},
                                          {"equals", "Active"},
                                          {"days", 45},
                                          {"missing_is_old", true}},
                                     Json::array())},
                 .mappings = {"1.12", "CC6.2", "IAM.22"},
                 .rationale = "A key nobody uses is a credential nobody watches",
                 .remediation = {"aws iam update-access-key --status Inactive for keys unused in 45 days",
                                 "Remove aws_iam_access_key resources no workload uses"}});
  // Unlike the access-key rules, recent takes a bare day count of 45 with a null absent, and
  // applies only through the shared console gate.
  out.push_back({.id = "iam-console-password-used",
                 .title = "Console password unused for 45 days",
                 .severity = "medium",
                 .resource_type = "aws_iam_user",
                 .conditions = {test("password_last_used", Test::recent, 45, nullptr)},
                 .applies_when = {console},
                 .mappings = {"1.12", "CC6.2", "IAM.8"},
                 .rationale = "Dormant console access should be removed before someone else uses it",
                 .remediation = {"aws iam delete-login-profile --user-name <user>",
                                 "Remove aws_iam_user_login_profile"}});
  // is_empty with no fourth argument, so absent stays nullopt here, whereas the security-group
  // is_empty conditions pass an empty array.
  out.push_back(
      {.id = "iam-user-no-direct-policies",
       .title = "IAM user has policies attached directly",
       .severity = "low",
       .resource_type = "aws_iam_user",
       .conditions = {test("attached_policies", Test::is_empty, nullptr)},
       .mappings = {"1.15", "CC6.3", "IAM.2"},
       .rationale = "Permissions through groups are reviewed and revoked in one place",
       .remediation = {"aws iam detach-user-policy / delete-user-policy, then add the user to a group",
                       "Attach policies to aws_iam_group, not aws_iam_user"}});

  // All three read the same "policy" attribute and differ only in the policy_* test, none of which
  // takes an operand.
  const std::vector<Rule> policies = {
      {.id = "iam-policy-no-admin",
       .title = "IAM policy allows all actions on all resources",
       .severity = "high",
       .resource_type = "aws_iam_policy",
       .conditions = {test("policy", Test::policy_no_admin, nullptr)},
       .mappings = {"1.16", "CC6.3", "IAM.1"},
       .rationale = "Full administrative rights should be granted by name, to few principals",
       .remediation = {"aws iam create-policy-version with least-privilege actions --set-as-default",
                       "Replace \"Action\": \"*\" with the actions the principal needs"}},
      {.id = "iam-policy-no-service-wildcard",
       .title = "IAM policy allows every action of a service",
       .severity = "medium",
       .resource_type = "aws_iam_policy",
       .conditions = {test("policy", Test::policy_no_service_wildcard, nullptr)},
       .mappings = {"", "CC6.3", "IAM.21"},
       .rationale = "\"service:*\" grants actions added to the service later, unseen",
       .remediation = {"aws iam create-policy-version naming the actions",
                       "List the actions instead of service:*"}},
      {.id = "iam-policy-no-not-action",
       .title = "IAM policy allows with NotAction",
       .severity = "medium",
       .resource_type = "aws_iam_policy",
       .conditions = {test("policy", Test::policy_no_not_action, nullptr)},
       .mappings = {"", "CC6.3", ""},
       .rationale = "Allow with NotAction grants everything not listed, including future actions",
       .remediation = {"aws iam create-policy-version with an Action list",
                       "Use Action, not NotAction, with Allow"}},
  };
  out.insert(out.end(), policies.begin(), policies.end());

  // Password rules share severity, resource type, rationale and the CLI remediation line, so a row
  // holds only the id, title, condition, CIS and FSBP ids, and the Terraform argument text.
  struct Row {
    const char* id;
    const char* title;
    Condition condition;
    const char* cis;
    const char* fsbp;
    const char* argument;
  };
  // The threshold rows pair a limit with an absent value: at_least 14 with 8 for minimum length,
  // at_least 24 with 0 for reuse, and at_most 90 with 0 for maximum age. Several rows share the
  // FSBP id IAM.7.
  const std::vector<Row> password = {
      {"iam-password-policy-exists", "The account has no password policy", is_true("present", true), "1.8",
       "IAM.7", "present"},
      {"iam-password-min-length", "Password policy allows passwords shorter than 14 characters",
       test("minimum_password_length", Test::at_least, 14, 8), "1.8", "IAM.15",
       "minimum_password_length = 14"},
      {"iam-password-reuse", "Password policy remembers fewer than 24 passwords",
       test("password_reuse_prevention", Test::at_least, 24, 0), "1.9", "IAM.16",
       "password_reuse_prevention = 24"},
      {"iam-password-symbols", "Password policy does not require symbols", is_true("require_symbols", false),
       "", "IAM.7", "require_symbols = true"},
      {"iam-password-numbers", "Password policy does not require numbers", is_true("require_numbers", false),
       "", "IAM.7", "require_numbers = true"},
      {"iam-password-uppercase", "Password policy does not require upper-case letters",
       is_true("require_uppercase_characters", false), "", "IAM.7", "require_uppercase_characters = true"},
      {"iam-password-lowercase", "Password policy does not require lower-case letters",
       is_true("require_lowercase_characters", false), "", "IAM.7", "require_lowercase_characters = true"},
      {"iam-password-max-age", "Password policy lets passwords live longer than 90 days",
       test("max_password_age", Test::at_most, 90, 0), "", "IAM.7", "max_password_age = 90"},
      {"iam-password-users-may-change", "Password policy does not let users change their password",
       is_true("allow_users_to_change_password", false), "", "", "allow_users_to_change_password = true"},
  };
  // Every row except iam-password-policy-exists is gated on is_true("present", true). The choice
  // is made by comparing the id text, so renaming that row would put the same present test in both
  // its applies_when and its condition.
  for (const Row& r : password)
    out.push_back({.id = r.id,
                   .title = r.title,
                   .severity = "medium",
                   .resource_type = "aws_iam_account_password_policy",
                   .conditions = {r.condition},
                   .applies_when = std::string(r.id) == "iam-password-policy-exists"
                                       ? std::vector<Condition>{}
                                       : std::vector<Condition>{is_true("present", true)},
                   .mappings = {r.cis, "CC6.1", r.fsbp},
                   .rationale = "Strong, changing passwords make guessed and reused credentials less useful",
                   .remediation = {
                       "orvane comply remediate writes update_password_policy.sh, which only raises settings",
                       std::string("resource \"aws_iam_account_password_policy\" { ") + r.argument + " }"}});
}

// Six aws_cloudtrail rules that share one rationale and one CLI line. Only the Terraform argument
// varies in the remediation.
void cloudtrail_rules(std::vector<Rule>& out) {
  struct Row {
    const char* id;
    const char* title;
    const char* severity;
    Condition condition;
    Mappings mappings;
    const char* argument;
  };
  // cloudtrail-logging reads the attribute is_logging, but its Terraform argument is
  // enable_logging. Its two high rules share the same mappings. is_logging and
  // include_global_service_events take true as absent, and the other truth tests take false.
  const std::vector<Row> rows = {
      {"cloudtrail-multi-region",
       "CloudTrail trail covers one region only",
       "high",
       is_true("is_multi_region_trail", false),
       {"3.1", "CC7.2", "CloudTrail.1"},
       "is_multi_region_trail = true"},
      {"cloudtrail-logging",
       "CloudTrail trail is not logging",
       "high",
       is_true("is_logging", true),
       {"3.1", "CC7.2", "CloudTrail.1"},
       "enable_logging = true"},
      {"cloudtrail-global-events",
       "CloudTrail trail leaves out global service events",
       "medium",
       is_true("include_global_service_events", true),
       {"3.1", "CC7.2", ""},
       "include_global_service_events = true"},
      {"cloudtrail-log-validation",
       "CloudTrail log file validation is off",
       "medium",
       is_true("enable_log_file_validation", false),
       {"3.2", "CC7.2", "CloudTrail.4"},
       "enable_log_file_validation = true"},
      {"cloudtrail-kms",
       "CloudTrail logs are not encrypted with a KMS key",
       "medium",
       test("kms_key_id", Test::is_set, nullptr, nullptr),
       {"3.5", "CC6.1", "CloudTrail.2"},
       "kms_key_id = aws_kms_key.<name>.arn"},
      {"cloudtrail-cloudwatch",
       "CloudTrail trail does not deliver to CloudWatch Logs",
       "low",
       test("cloud_watch_logs_group_arn", Test::is_set, nullptr, nullptr),
       {"", "CC7.2", "CloudTrail.5"},
       "cloud_watch_logs_group_arn = \"${aws_cloudwatch_log_group.<name>.arn}:*\""},
  };
  // The Terraform remediation wraps each row's argument in an aws_cloudtrail block. For example,
  // "is_multi_region_trail = true" becomes resource "aws_cloudtrail" { is_multi_region_trail =
  // true }.
  for (const Row& r : rows)
    out.push_back({.id = r.id,
                   .title = r.title,
                   .severity = r.severity,
                   .resource_type = "aws_cloudtrail",
                   .conditions = {r.condition},
                   .mappings = r.mappings,
                   .rationale = "The account's API history is the record every investigation starts from",
                   .remediation = {"aws cloudtrail update-trail --name <trail> ...",
                                   std::string("resource \"aws_cloudtrail\" { ") + r.argument + " }"}});
}

// Resource types with one or two rules each.
void other_rules(std::vector<Rule>& out) {
  // Twenty-three rules written out in full. Several pass a string absent that differs from the
  // expected value: imdsv2 uses "optional" against "required", and ecr-immutable-tags uses
  // "MUTABLE" against "IMMUTABLE". The ELB applies_when instead gives "application" as both value
  // and absent. logs-retention includes 0 in its one_of list and also uses 0 as absent.
  // redshift-not-public passes true as absent, while rds-not-public passes false.
  const std::vector<Rule> rows = {
      {.id = "ec2-imdsv2",
       .title = "EC2 instance does not require IMDSv2",
       .severity = "high",
       .resource_type = "aws_instance",
       .conditions = {test("metadata_options.http_tokens", Test::equals, "required", "optional")},
       .mappings = {"5.6", "CC6.6", "EC2.8"},
       .rationale = "Session tokens stop server-side request forgery from reading instance credentials",
       .remediation = {"aws ec2 modify-instance-metadata-options --instance-id <id> --http-tokens required",
                       "metadata_options { http_tokens = \"required\" }"}},
      {.id = "ec2-no-public-ip",
       .title = "EC2 instance has a public IP address",
       .severity = "medium",
       .resource_type = "aws_instance",
       .conditions = {test("public_ip", Test::not_set, nullptr, nullptr)},
       .mappings = {"", "CC6.6", "EC2.9"},
       .rationale = "Instances reached through load balancers or bastions need no address of their own",
       .remediation = {"Launch into a private subnet; release the address",
                       "associate_public_ip_address = false"}},
      {.id = "ec2-subnet-no-auto-public-ip",
       .title = "Subnet gives every instance a public IP address",
       .severity = "medium",
       .resource_type = "aws_subnet",
       .conditions = {is_false("map_public_ip_on_launch", false)},
       .mappings = {"", "CC6.6", "EC2.15"},
       .rationale = "Automatic public addresses expose instances that were meant to be private",
       .remediation = {"aws ec2 modify-subnet-attribute --subnet-id <id> --no-map-public-ip-on-launch",
                       "map_public_ip_on_launch = false"}},
      {.id = "ec2-vpc-flow-logs",
       .title = "VPC has no flow logs",
       .severity = "medium",
       .resource_type = "aws_vpc",
       .conditions = {test("flow_logs", Test::is_set, nullptr)},
       .mappings = {"3.7", "CC7.2", "EC2.6"},
       .rationale = "Flow logs show which addresses talked to what",
       .remediation =
           {"aws ec2 create-flow-logs --resource-type VPC --resource-ids <vpc> --traffic-type REJECT ...",
            "resource \"aws_flow_log\" { vpc_id = aws_vpc.<name>.id }"}},
      {.id = "ec2-ebs-encrypted",
       .title = "EBS volume is not encrypted",
       .severity = "medium",
       .resource_type = "aws_ebs_volume",
       .conditions = {is_true("encrypted", false)},
       .mappings = {"2.2.1", "CC6.1", "EC2.3"},
       .rationale = "Unencrypted volumes and their snapshots expose the data",
       .remediation = {"Copy a snapshot with --encrypted and replace the volume", "encrypted = true"}},
      {.id = "ec2-ebs-default-encryption",
       .title = "EBS encryption by default is off",
       .severity = "medium",
       .resource_type = "aws_ebs_encryption_by_default",
       .conditions = {is_true("enabled", true)},
       .mappings = {"2.2.1", "CC6.1", "EC2.7"},
       .rationale = "Default encryption covers every new volume without relying on each launch",
       .remediation = {"aws ec2 enable-ebs-encryption-by-default",
                       "resource \"aws_ebs_encryption_by_default\" { enabled = true }"}},
      {.id = "kms-key-rotation",
       .title = "KMS key rotation is off",
       .severity = "medium",
       .resource_type = "aws_kms_key",
       .conditions = {is_true("enable_key_rotation", false)},
       .mappings = {"3.6", "CC6.1", "KMS.4"},
       .rationale = "Rotation limits how much data one key version protects",
       .remediation = {"aws kms enable-key-rotation --key-id <id>", "enable_key_rotation = true"}},
      {.id = "efs-encrypted",
       .title = "EFS file system is not encrypted",
       .severity = "high",
       .resource_type = "aws_efs_file_system",
       .conditions = {is_true("encrypted", false)},
       .mappings = {"2.4.1", "CC6.1", "EFS.1"},
       .rationale = "Unencrypted file systems expose their data at rest",
       .remediation = {"Create an encrypted file system and copy the data", "encrypted = true"}},
      {.id = "config-records-all",
       .title = "AWS Config does not record all resource types",
       .severity = "medium",
       .resource_type = "aws_config_configuration_recorder",
       .conditions = {is_true("recording_group.all_supported", true)},
       .mappings = {"3.3", "CC7.1", "Config.1"},
       .rationale = "Configuration history is needed to see what changed and when",
       .remediation = {"aws configservice put-configuration-recorder --recording-group allSupported=true",
                       "recording_group { all_supported = true }"}},
      {.id = "dynamodb-pitr",
       .title = "DynamoDB table has no point-in-time recovery",
       .severity = "medium",
       .resource_type = "aws_dynamodb_table",
       .conditions = {is_true("point_in_time_recovery.enabled", false)},
       .mappings = {"", "A1.2", "DynamoDB.2"},
       .rationale = "Point-in-time recovery undoes bad writes",
       .remediation = {"aws dynamodb update-continuous-backups --table-name <t> ...",
                       "point_in_time_recovery { enabled = true }"}},
      {.id = "sqs-encrypted",
       .title = "SQS queue is not encrypted at rest",
       .severity = "medium",
       .resource_type = "aws_sqs_queue",
       .conditions = {is_true("sqs_managed_sse_enabled", false)},
       .mappings = {"", "CC6.1", "SQS.1"},
       .rationale = "Messages often carry personal data",
       .remediation = {"aws sqs set-queue-attributes --attributes SqsManagedSseEnabled=true",
                       "sqs_managed_sse_enabled = true (or kms_master_key_id)"}},
      {.id = "sns-encrypted",
       .title = "SNS topic is not encrypted with KMS",
       .severity = "medium",
       .resource_type = "aws_sns_topic",
       .conditions = {test("kms_master_key_id", Test::is_set, nullptr, nullptr)},
       .mappings = {"", "CC6.1", "SNS.1"},
       .rationale = "Notifications often carry personal data",
       .remediation = {"aws sns set-topic-attributes --attribute-name KmsMasterKeyId ...",
                       "kms_master_key_id = ..."}},
      {.id = "elasticache-at-rest",
       .title = "ElastiCache replication group is not encrypted at rest",
       .severity = "medium",
       .resource_type = "aws_elasticache_replication_group",
       .conditions = {is_true("at_rest_encryption_enabled", false)},
       .mappings = {"", "CC6.1", "ElastiCache.4"},
       .rationale = "Cached data is as sensitive as its source",
       .remediation = {"Create an encrypted replication group", "at_rest_encryption_enabled = true"}},
      {.id = "elasticache-in-transit",
       .title = "ElastiCache replication group is not encrypted in transit",
       .severity = "medium",
       .resource_type = "aws_elasticache_replication_group",
       .conditions = {is_true("transit_encryption_enabled", false)},
       .mappings = {"", "CC6.7", "ElastiCache.5"},
       .rationale = "Traffic to the cache crosses the network in the clear otherwise",
       .remediation = {"Create a replication group with transit encryption",
                       "transit_encryption_enabled = true"}},
      {.id = "redshift-not-public",
       .title = "Redshift cluster is publicly accessible",
       .severity = "critical",
       .resource_type = "aws_redshift_cluster",
       .conditions = {is_false("publicly_accessible", true)},
       .mappings = {"", "CC6.6", "Redshift.1"},
       .rationale = "A public warehouse endpoint invites attacks",
       .remediation = {"aws redshift modify-cluster --cluster-identifier <id> --no-publicly-accessible",
                       "publicly_accessible = false"}},
      {.id = "redshift-encrypted",
       .title = "Redshift cluster is not encrypted",
       .severity = "high",
       .resource_type = "aws_redshift_cluster",
       .conditions = {is_true("encrypted", false)},
       .mappings = {"", "CC6.1", "Redshift.10"},
       .rationale = "Warehouse data at rest must be encrypted",
       .remediation = {"aws redshift modify-cluster --encrypted", "encrypted = true"}},
      {.id = "logs-retention",
       .title = "CloudWatch log group keeps logs for less than a year",
       .severity = "low",
       .resource_type = "aws_cloudwatch_log_group",
       .conditions = {test("retention_in_days", Test::one_of,
                           Json::array({0, 365, 400, 545, 731, 1096, 1827, 2192, 2557, 2922, 3288, 3653}),
                           0)},
       .mappings = {"", "CC7.2", "CloudWatch.16"},
       .rationale = "Investigations reach back months",
       .remediation = {"aws logs put-retention-policy --retention-in-days 365", "retention_in_days = 365"}},
      {.id = "logs-kms",
       .title = "CloudWatch log group is not encrypted with KMS",
       .severity = "low",
       .resource_type = "aws_cloudwatch_log_group",
       .conditions = {test("kms_key_id", Test::is_set, nullptr, nullptr)},
       .mappings = {"", "CC6.1", ""},
       .rationale = "Logs carry request data and identifiers",
       .remediation = {"aws logs associate-kms-key", "kms_key_id = aws_kms_key.<name>.arn"}},
      {.id = "ecr-scan-on-push",
       .title = "ECR repository does not scan images on push",
       .severity = "medium",
       .resource_type = "aws_ecr_repository",
       .conditions = {is_true("image_scanning_configuration.scan_on_push", false)},
       .mappings = {"", "CC7.1", "ECR.1"},
       .rationale = "Known vulnerabilities should be found before images run",
       .remediation =
           {"aws ecr put-image-scanning-configuration --image-scanning-configuration scanOnPush=true",
            "image_scanning_configuration { scan_on_push = true }"}},
      {.id = "ecr-immutable-tags",
       .title = "ECR repository tags are mutable",
       .severity = "low",
       .resource_type = "aws_ecr_repository",
       .conditions = {test("image_tag_mutability", Test::equals, "IMMUTABLE", "MUTABLE")},
       .mappings = {"", "CC8.1", "ECR.2"},
       .rationale = "A tag that can be moved hides what is deployed",
       .remediation = {"aws ecr put-image-tag-mutability --image-tag-mutability IMMUTABLE",
                       "image_tag_mutability = \"IMMUTABLE\""}},
      {.id = "elb-drop-invalid-headers",
       .title = "Application load balancer passes invalid HTTP headers",
       .severity = "medium",
       .resource_type = "aws_lb",
       .conditions = {is_true("drop_invalid_header_fields", false)},
       .applies_when = {test("load_balancer_type", Test::equals, "application", "application")},
       .mappings = {"", "CC6.6", "ELB.4"},
       .rationale = "Invalid headers are a request-smuggling vector",
       .remediation = {"aws elbv2 modify-load-balancer-attributes ... "
                       "routing.http.drop_invalid_header_fields.enabled=true",
                       "drop_invalid_header_fields = true"}},
      {.id = "elb-deletion-protection",
       .title = "Load balancer has no deletion protection",
       .severity = "low",
       .resource_type = "aws_lb",
       .conditions = {is_true("enable_deletion_protection", false)},
       .mappings = {"", "A1.2", "ELB.6"},
       .rationale = "One mistaken call should not take the front door away",
       .remediation = {"aws elbv2 modify-load-balancer-attributes ... deletion_protection.enabled=true",
                       "enable_deletion_protection = true"}},
      {.id = "guardduty-enabled",
       .title = "GuardDuty detector is disabled",
       .severity = "high",
       .resource_type = "aws_guardduty_detector",
       .conditions = {is_true("enable", true)},
       .mappings = {"", "CC7.1", "GuardDuty.1"},
       .rationale = "GuardDuty finds compromised credentials and hosts",
       .remediation = {"aws guardduty update-detector --detector-id <id> --enable", "enable = true"}},
  };
  // Appended as the last family, so these rules close the catalogue.
  out.insert(out.end(), rows.begin(), rows.end());
}

}  // namespace

// The vector is built once, on the first call. C++ guarantees that a function-local static is
// initialized only once even when first calls race. The returned const reference stays valid for
// the rest of the program.
const std::vector<Rule>& rule_catalogue() {
  // An immediately invoked lambda lets the static be const while still being filled by the family
  // builders.
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> all;
    // Calls follow this order, not the order the builders are defined in the file: IAM, S3, RDS,
    // CloudTrail, security groups, network ACLs, then the remaining types. Reordering these calls
    // reorders every consumer's view of the catalogue.
    iam_rules(all);
    s3_rules(all);
    rds_rules(all);
    cloudtrail_rules(all);
    security_group_rules(all);
    network_acl_rules(all);
    other_rules(all);
    return all;
  }();
  return rules;
}

}  // namespace orvane::rules
