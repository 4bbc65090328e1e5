/*
 * Judges resource records and IAM policies against a fixed set of security checks and reports the
 * outcomes as JSON lists of issues with a compliant flag. Records are classified by substrings of
 * their lowercased type and read through the record helpers, so missing or oddly typed fields are
 * skipped rather than thrown on. check_compliance composes the encryption and network checks with
 * its own logging and MFA tests per framework requirement. generate_remediation_script recognises
 * issues only by the exact issue texts the checks write, so those strings and the ones it searches
 * must stay identical.
 */
#include "verify/security_validator.h"

#include <map>

#include "core/escape.h"
#include "core/text.h"
#include "verify/records.h"

namespace orvane::verify {
namespace {

// Lookup by framework name is exact and case-sensitive, so "SOC2" finds nothing. Only
// encryption_at_rest, security_groups_restricted, access_logging and mfa_enabled have checks in
// check_compliance; every other requirement listed here reports not_checked.
const std::map<std::string, std::vector<std::string>>& frameworks() {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"soc2",
       {"encryption_at_rest", "encryption_in_transit", "access_logging", "mfa_enabled",
        "security_groups_restricted"}},
      {"hipaa",
       {"encryption_at_rest", "encryption_in_transit", "audit_logging", "access_controls", "backup_enabled"}},
      {"pci_dss",
       {"network_segmentation", "encryption_at_rest", "access_logging", "vulnerability_scanning",
        "security_groups_restricted"}},
  };
  return table;
}

// The common issue shape; resource is the record id as text, "" when the record has none.
Json finding(const Json& record, std::string type, const char* issue, const char* severity,
             const char* remediation) {
  return Json{{"resource", record_id(record)},
              {"type", std::move(type)},
              {"issue", issue},
              {"severity", severity},
              {"remediation", remediation}};
}

// Only an explicit boolean false counts, so a trail record without is_logging is not treated as
// stopped.
bool attribute_is_false(const Json& record, const char* key) {
  const Json* value = attribute(record, key);
  return value && value->is_boolean() && !value->get<bool>();
}

bool has_any(const std::string& text, std::initializer_list<const char*> needles) {
  for (const char* needle : needles) {
    if (text::contains(text, needle)) return true;
  }
  return false;
}

// IAM allows a single value where a list is expected, for statements, actions and resources.
std::vector<Json> one_or_many(const Json& value) {
  // A list gives its elements in order, null gives none, and any single value gives a one-element
  // list.
  if (value.is_array()) return std::vector<Json>(value.begin(), value.end());
  if (value.is_null()) return {};
  return {value};
}

bool world_range(const Json& value) { return value == "0.0.0.0/0" || value == "::/0"; }

// Open to the world when any of its ranges is everything, IPv4 or IPv6: other ranges beside it
// do not narrow the rule.
bool open_to_world(const Json& rule) {
  for (const char* key : {"cidr_blocks", "ipv6_cidr_blocks"}) {
    const auto ranges = rule.find(key);
    if (ranges == rule.end()) continue;
    for (const auto& range : one_or_many(*ranges)) {
      if (world_range(range)) return true;
    }
  }
  const auto source = rule.find("source");
  // A single source field, as some documents carry instead of range lists, is judged the same way.
  return source != rule.end() && world_range(*source);
}

// Ports whose exposure is a finding, with the text of that finding.
struct SensitivePort {
  long long port;
  const char* issue;
  const char* remediation;
};
const std::vector<SensitivePort>& sensitive_ports() {
  static const std::vector<SensitivePort> ports = {
      {22, "SSH (port 22) open to the world", "Restrict SSH access to specific IPs"},
      {3389, "RDP (port 3389) open to the world", "Restrict RDP access to specific IPs"},
      {3306, "Database port 3306 open to the world",
       "Restrict database access to application security groups"},
      {5432, "Database port 5432 open to the world",
       "Restrict database access to application security groups"},
      {1433, "Database port 1433 open to the world",
       "Restrict database access to application security groups"},
      {27017, "Database port 27017 open to the world",
       "Restrict database access to application security groups"},
  };
  return ports;
}

// Ports arrive as numbers from scanners and as text from hand-edited documents.
std::optional<long long> port_number(const Json& port) {
  // An integer is taken as it is; text must be 1 to 9 digits, so "22" gives 22 while "22-25", "-1"
  // or a ten-digit string gives nullopt, which also keeps stoll from overflowing.
  if (port.is_number_integer()) return port.get<long long>();
  if (port.is_string()) {
    const std::string text = port.get<std::string>();
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 10)
      return std::stoll(text);
  }
  return std::nullopt;
}

void check_ingress(const Json& record, Json& result) {
  const Json* rules = attribute(record, "ingress_rules");
  if (!rules) return;
  for (const auto& rule : as_list(*rules)) {
    if (!rule.is_object() || !open_to_world(rule)) continue;
    Json port = nullptr;
    // from_port wins over port; a null from_port falls through to port, and with neither the port
    // stays null and unreadable.
    if (rule.contains("from_port") && !rule["from_port"].is_null()) {
      port = rule["from_port"];
    } else if (rule.contains("port")) {
      port = rule["port"];
    }
    // A rule covers every port from its first to its last; all protocols ("-1") cover them all.
    const auto first = port_number(port);
    std::optional<long long> last = first;
    // A to_port that is not a readable number makes the range unknown, so only an all-protocol
    // rule can then be flagged.
    if (rule.contains("to_port") && !rule["to_port"].is_null()) last = port_number(rule["to_port"]);
    const std::string protocol_text = rule.contains("protocol") ? text_form(rule["protocol"]) : "";
    // text_form gives "-1" for both the number and the text, so either form, or "all", covers
    // every sensitive port whatever the range says.
    const bool all_ports = protocol_text == "-1" || protocol_text == "all";
    bool flagged = false;
    for (const SensitivePort& sensitive : sensitive_ports()) {
      // Example: tcp from 0 to 65535 covers all six sensitive ports and pushes six critical issues
      // for one rule; 80 to 80 covers none.
      const bool covered =
          all_ports || (first && last && *first <= sensitive.port && sensitive.port <= *last);
      if (!covered) continue;
      result["issues"].push_back(
          finding(record, "security_group", sensitive.issue, "critical", sensitive.remediation));
      result["compliant"] = false;
      flagged = true;
    }
    // A world-open rule that hits no sensitive port is only listed under open_ports and leaves
    // compliance alone; its source is always written as the IPv4 range, even when the match was
    // IPv6.
    if (!flagged) {
      // A missing or null protocol is reported as tcp.
      const Json protocol =
          rule.contains("protocol") && !rule["protocol"].is_null() ? rule["protocol"] : Json("tcp");
      result["open_ports"].push_back(Json{
          {"resource", record_id(record)}, {"port", port}, {"protocol", protocol}, {"source", "0.0.0.0/0"}});
    }
  }
}

// The document may be an inline object or JSON text; text that fails to parse or is not an object
// makes check_iam skip the policy silently.
std::optional<Json> policy_document(const Json& policy) {
  if (!policy.is_object() || !policy.contains("policy_document")) return std::nullopt;
  const Json& document = policy["policy_document"];
  if (document.is_object()) return document;
  if (!document.is_string()) return std::nullopt;
  Json parsed = parse_json_or_discarded(document.get<std::string>());
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// Default encryption as a scanner records it: any algorithm counts, AES256 or a KMS key alike.
bool has_default_encryption(const Json& record) {
  // Only a non-empty algorithm text counts; an encryption map without one, or with an empty one,
  // is treated as unencrypted.
  const Json* encryption = property(record, "encryption");
  if (!encryption || !encryption->is_object()) return false;
  const auto algorithm = encryption->find("algorithm");
  return algorithm != encryption->end() && algorithm->is_string() && !algorithm->get<std::string>().empty();
}

bool grants_to_everyone(const Json& record) {
  const Json* grants = property(record, "acl_grants");
  if (!grants) return false;
  for (const auto& grant : as_list(*grants)) {
    // Grantees are matched by substring of the group URI, so grants to everyone and to any
    // authenticated account both make the bucket public.
    const std::string grantee = grant.is_object() ? grant.value("grantee", "") : "";
    if (text::contains(grantee, "/global/AllUsers") || text::contains(grantee, "/global/AuthenticatedUsers"))
      return true;
  }
  return false;
}

bool block_setting(const Json& record, const char* key) {
  const Json* block = property(record, "public_access_block");
  // A missing block, or a missing setting inside it, counts as off.
  return block && block->is_object() && block->value(key, false);
}

// Public through its policy or its ACL, unless the bucket's public-access block neutralises it.
bool bucket_is_public(const Json& record) {
  // An explicit public_access attribute of true decides alone; block settings cannot cancel it.
  if (attribute_true(record, "public_access")) return true;
  const Json* policy_public = property(record, "policy_is_public");
  // The policy route needs a true boolean and is cancelled by restrict_public_buckets, the ACL
  // route by ignore_public_acls; e.g. a public policy with restrict_public_buckets true and no
  // public grants gives false.
  if (policy_public && policy_public->is_boolean() && policy_public->get<bool>() &&
      !block_setting(record, "restrict_public_buckets"))
    return true;
  return grants_to_everyone(record) && !block_setting(record, "ignore_public_acls");
}

// Comment lines end at a line break, so an id in a comment keeps to one line.
std::string comment_text(std::string text) {
  // Every CR or LF becomes a space, so an id with a line break cannot start a new script line from
  // inside a comment.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

// An unknown framework gets a shared empty list rather than an error, which leaves
// check_compliance with no requirements and coverage 0.
const std::vector<std::string>& framework_requirements(const std::string& framework) {
  static const std::vector<std::string> none;
  const auto it = frameworks().find(framework);
  return it == frameworks().end() ? none : it->second;
}

Json SecurityValidator::check_encryption(const Json& resources) const {
  // Input that is not a list is treated as no records.
  const Json& records = as_list(resources);
  Json result = {{"compliant", true},
                 {"total_resources", records.size()},
                 {"encrypted", 0},
                 {"unencrypted", 0},
                 {"issues", Json::array()}};
  long long encrypted = 0, unencrypted = 0;
  for (const auto& record : records) {
    const std::string type = text::lower(record_type(record));
    const char* needed = nullptr;
    const char* issue = nullptr;
    const char* severity = "high";
    const char* remediation = nullptr;
    // Classification is by substring and the first match wins: "aws_s3_bucket" is a bucket,
    // "aws_db_instance" a database, "aws_ebs_volume" a volume; any other type is skipped.
    if (has_any(type, {"s3", "bucket"})) {
      needed = "encryption_enabled", issue = "S3 bucket not encrypted",
      remediation = "Enable S3 bucket encryption";
    } else if (has_any(type, {"rds", "db_instance"})) {
      needed = "storage_encrypted", issue = "RDS instance not encrypted",
      remediation = "Enable RDS encryption (requires recreation)";
    } else if (has_any(type, {"volume", "ebs"})) {
      needed = "encrypted", issue = "EBS volume not encrypted", severity = "medium",
      remediation = "Create encrypted snapshot and restore";
    } else {
      continue;
    }
    // Either the type's own attribute being true or a scanner-recorded default encryption counts
    // as encrypted.
    if (attribute_true(record, needed) || has_default_encryption(record)) {
      ++encrypted;
    } else {
      ++unencrypted;
      result["issues"].push_back(finding(record, record_type(record), issue, severity, remediation));
      result["compliant"] = false;
    }
  }
  result["encrypted"] = encrypted;
  result["unencrypted"] = unencrypted;
  // The percentage is over all records, so 2 encrypted buckets among 4 records, 2 of them
  // instances, give 50.0 although nothing is unencrypted.
  const double percentage =
      records.empty() ? 0.0 : static_cast<double>(encrypted) / static_cast<double>(records.size()) * 100.0;
  result["summary"] = {
      {"encryption_percentage", percentage},
      {"recommendation", result["compliant"].get<bool>() ? "Encryption properly configured"
                                                         : "All data at rest should be encrypted"}};
  return result;
}

Json SecurityValidator::check_network_security(const Json& resources) const {
  Json result = {{"compliant", true},
                 {"issues", Json::array()},
                 {"open_ports", Json::array()},
                 {"public_resources", Json::array()}};
  for (const auto& record : as_list(resources)) {
    const std::string type = text::lower(record_type(record));
    // Databases come before instances: "aws_db_instance" holds both words, and the database test
    // is the one that can find it public.
    const bool database = has_any(type, {"rds", "db_instance"});
    if (text::contains(type, "security_group")) {
      check_ingress(record, result);
    } else if (!database && text::contains(type, "instance")) {
      const Json* ip = attribute(record, "public_ip");
      const bool set = ip && !ip->is_null() && !(ip->is_string() && ip->get<std::string>().empty()) &&
                       !(ip->is_boolean() && !ip->get<bool>());
      if (set) {
        result["public_resources"].push_back(Json{{"resource", record_id(record)},
                                                  {"type", record_type(record)},
                                                  {"public_ip", *ip},
                                                  {"severity", "info"}});
      }
    } else if (has_any(type, {"s3", "bucket"})) {
      if (bucket_is_public(record)) {
        result["issues"].push_back(finding(record, record_type(record), "S3 bucket has public access",
                                           "critical", "Block public access on S3 bucket"));
        result["compliant"] = false;
      }
    } else if (has_any(type, {"rds", "db"})) {
      if (attribute_true(record, "publicly_accessible")) {
        result["issues"].push_back(finding(record, record_type(record), "Database is publicly accessible",
                                           "critical", "Disable public accessibility for database"));
        result["compliant"] = false;
      }
    }
  }
  return result;
}

Json SecurityValidator::check_iam(const Json& policies) const {
  Json result = {{"compliant", true},
                 {"issues", Json::array()},
                 {"overly_permissive", Json::array()},
                 {"recommendations", Json::array()}};
  for (const auto& policy : as_list(policies)) {
    const auto document = policy_document(policy);
    if (!document) continue;
    const Json id = policy.contains("id") ? policy["id"] : Json(nullptr);
    // Statement may be one object or a list; a missing one yields no statements and so no issues.
    const Json statements = document->contains("Statement") ? (*document)["Statement"] : Json(nullptr);
    for (const auto& statement : one_or_many(statements)) {
      if (!statement.is_object()) continue;
      // Only text actions are judged: "*" is a high issue that marks the policy non-compliant and
      // overly permissive; a service wildcard such as "s3:*" is a medium issue that leaves
      // compliant unchanged.
      for (const auto& action : one_or_many(statement.value("Action", Json(nullptr)))) {
        if (!action.is_string()) continue;
        const std::string text = action.get<std::string>();
        if (text == "*") {
          result["issues"].push_back(Json{{"policy", id},
                                          {"issue", "Policy allows all actions (*)"},
                                          {"severity", "high"},
                                          {"remediation", "Use specific actions instead of wildcards"}});
          result["compliant"] = false;
          // The id is appended once per "*" action, so a policy can appear more than once in the
          // list.
          result["overly_permissive"].push_back(id);
        } else if (text::contains(text, ":*")) {
          result["issues"].push_back(Json{{"policy", id},
                                          {"issue", "Policy has overly broad action: " + text},
                                          {"severity", "medium"},
                                          {"remediation", "Use more specific actions"}});
        }
      }
      // At most one resource issue per statement, since the loop stops at the first "*"; it never
      // changes compliant.
      for (const auto& resource : one_or_many(statement.value("Resource", Json(nullptr)))) {
        if (resource == "*") {
          result["issues"].push_back(Json{{"policy", id},
                                          {"issue", "Policy applies to all resources (*)"},
                                          {"severity", "medium"},
                                          {"remediation", "Specify exact resource ARNs"}});
          break;
        }
      }
    }
  }
  if (!result["overly_permissive"].empty()) {
    result["recommendations"].push_back(
        Json{{"type", "principle_of_least_privilege"},
             {"message", "Apply principle of least privilege to IAM policies"},
             {"affected_policies", result["overly_permissive"]}});
  }
  return result;
}

Json SecurityValidator::check_compliance(const Json& resources, const std::string& framework) const {
  const auto& requirements = framework_requirements(framework);
  Json result = {{"framework", framework},
                 {"compliant", true},
                 {"requirements", Json::object()},
                 {"issues", Json::array()},
                 {"coverage", 0.0}};
  std::size_t met_count = 0;
  for (const auto& requirement : requirements) {
    // Defaults hold for requirements without a check: not met, nothing checked, no issues.
    Json entry = {{"met", false}, {"resources_checked", 0}, {"issues", Json::array()}};
    bool checked = true;  // false: no check exists, or the records hold nothing to judge
    auto from_check = [&](const Json& check) {
      // The sub-check's issues go into this requirement's entry, not the top-level list, which
      // only access_logging writes to.
      entry["met"] = check["compliant"];
      if (!check["compliant"].get<bool>()) {
        entry["issues"] = check["issues"];
        result["compliant"] = false;
      }
    };
    if (requirement == "encryption_at_rest") {
      from_check(check_encryption(resources));
    } else if (requirement == "security_groups_restricted") {
      // The whole network check decides this requirement, so a public bucket or database fails it
      // as surely as an open sensitive port.
      from_check(check_network_security(resources));
    } else if (requirement == "access_logging") {
      // A trail counts when it logs and covers every region, as far as its record says so.
      bool logged = false;
      for (const auto& record : as_list(resources)) {
        const bool trail = text::contains(text::lower(record_type(record)), "cloudtrail");
        // A trail counts unless it is explicitly not logging or explicitly single-region; any
        // record that has a logging attribute at all counts too, whatever its value.
        const bool stopped = trail && (attribute_is_false(record, "is_logging") ||
                                       attribute_is_false(record, "is_multi_region_trail"));
        if ((trail && !stopped) || attribute(record, "logging")) {
          logged = true;
          break;
        }
      }
      entry["met"] = logged;
      if (!logged) {
        result["issues"].push_back(Json{{"requirement", requirement},
                                        {"issue", "Access logging not configured"},
                                        {"remediation", "Enable CloudTrail or equivalent logging"}});
        result["compliant"] = false;
      }
    } else if (requirement == "mfa_enabled") {
      // Judged over the users who can sign in to the console, when the scan recorded users.
      std::size_t users = 0;
      Json without = Json::array();
      for (const auto& record : as_list(resources)) {
        // An exact type match here, unlike the substring tests elsewhere; users missing either
        // property are left out of the count.
        if (record_type(record) != "aws_iam_user") continue;
        const Json* console = property(record, "console_access");
        const Json* mfa = property(record, "mfa_enabled");
        if (!console || !mfa) continue;
        ++users;
        // Only console_access true with mfa_enabled not true lists the user; e.g. 3 recorded
        // users, one with console and no MFA, give resources_checked 3 and not met.
        if (console->is_boolean() && console->get<bool>() && !(mfa->is_boolean() && mfa->get<bool>()))
          without.push_back(record_id(record));
      }
      if (users > 0) {
        entry["met"] = without.empty();
        entry["resources_checked"] = users;
        for (const auto& user : without) {
          entry["issues"].push_back(Json{{"resource", user},
                                         {"type", "aws_iam_user"},
                                         {"issue", "Console user without MFA"},
                                         {"severity", "high"},
                                         {"remediation", "Enable an MFA device for the user"}});
        }
        if (!without.empty()) result["compliant"] = false;
      } else {
        // With no recorded users met stays false, so the requirement lowers coverage while its
        // status says not_checked.
        checked = false;
      }
    } else {
      checked = false;
    }
    entry["status"] = !checked ? "not_checked" : entry["met"].get<bool>() ? "met" : "not_met";
    if (entry["met"].get<bool>()) ++met_count;
    result["requirements"][requirement] = std::move(entry);
  }
  // Coverage is met requirements over all of them, not_checked included: soc2 with encryption and
  // network met, no logging and no users gives 2 of 5, that is 40.0.
  if (!requirements.empty())
    result["coverage"] = static_cast<double>(met_count) / static_cast<double>(requirements.size()) * 100.0;
  return result;
}

std::string SecurityValidator::generate_remediation_script(const Json& issues,
                                                           const std::string& provider) const {
  // set -e stops the script at the first failing command, except inside the if tests of the
  // encryption block.
  std::vector<std::string> lines = {"#!/bin/bash",
                                    "# Security Remediation Script",
                                    "# Generated by Lumeth",
                                    "",
                                    "set -e",
                                    "",
                                    "echo \"Starting security remediation...\"",
                                    ""};
  // Any provider other than aws yields only the header and the closing echo.
  if (provider == "aws") {
    for (const auto& item : as_list(issues)) {
      if (!item.is_object()) continue;
      // Issues are recognised by substring of their text; those matching none of the three texts
      // below, such as RDP or database findings, add nothing.
      const std::string issue = item.contains("issue") ? text_form(item["issue"]) : "";
      const std::string resource =
          item.contains("resource") && !item["resource"].is_null() ? text_form(item["resource"]) : "";
      // The quoted form is for use as one shell argument; comment lines use the raw id with line
      // breaks removed.
      const std::string quoted = escape::shell(resource);
      // The emitted block reads the current setting first: success leaves it unchanged, the
      // not-found error applies AES256, and any other error is printed and exits 1.
      if (text::contains(issue, "S3 bucket not encrypted")) {
        lines.insert(
            lines.end(),
            {"# Enable encryption for S3 bucket " + comment_text(resource),
             "# Only where the bucket has no default encryption: an existing setting (a KMS key, for",
             "# instance) is never replaced, and a bucket that cannot be read stops the script.",
             "if current=$(aws s3api get-bucket-encryption --bucket " + quoted + " 2>&1); then",
             "  echo \"Default encryption already set; left unchanged: \"" + quoted,
             "elif grep -q ServerSideEncryptionConfigurationNotFoundError <<<\"$current\"; then",
             "  aws s3api put-bucket-encryption \\", "    --bucket " + quoted + " \\",
             "    --server-side-encryption-configuration "
             "'{\"Rules\": [{\"ApplyServerSideEncryptionByDefault\": {\"SSEAlgorithm\": \"AES256\"}}]}'",
             "else", "  echo \"$current\" >&2", "  exit 1", "fi", ""});
      } else if (text::contains(issue, "SSH (port 22) open to the world")) {
        // The revoke command is emitted commented out, so running the script never removes the
        // rule; it must be uncommented by hand.
        lines.insert(
            lines.end(),
            {"# Restrict SSH access for security group " + comment_text(resource),
             "# WARNING: This will remove the 0.0.0.0/0 rule", "# Make sure to add your specific IP first!",
             "# aws ec2 revoke-security-group-ingress \\", "#   --group-id " + comment_text(quoted) + " \\",
             "#   --protocol tcp --port 22 --cidr 0.0.0.0/0", ""});
      } else if (text::contains(issue, "S3 bucket has public access")) {
        // This command runs directly and sets all four block flags, replacing whatever block
        // configuration the bucket had.
        lines.insert(lines.end(), {"# Block public access for S3 bucket " + comment_text(resource),
                                   "aws s3api put-public-access-block \\", "  --bucket " + quoted + " \\",
                                   "  --public-access-block-configuration \\",
                                   "  \"BlockPublicAcls=true,IgnorePublicAcls=true,BlockPublicPolicy=true,"
                                   "RestrictPublicBuckets=true\"",
                                   ""});
      }
    }
  }
  lines.push_back("echo \"Remediation complete!\"");
  // Lines are joined by "\n" with no final newline.
  return text::join(lines, "\n");
}

}  // namespace orvane::verify
