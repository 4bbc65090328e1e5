#include "verify/security_validator.h"

#include <map>

#include "core/escape.h"
#include "core/text.h"
#include "verify/records.h"

namespace orvane::verify {
namespace {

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

Json finding(const Json& record, std::string type, const char* issue, const char* severity,
             const char* remediation) {
  return Json{{"resource", record_id(record)},
              {"type", std::move(type)},
              {"issue", issue},
              {"severity", severity},
              {"remediation", remediation}};
}

bool has_any(const std::string& text, std::initializer_list<const char*> needles) {
  for (const char* needle : needles) {
    if (text::contains(text, needle)) return true;
  }
  return false;
}

bool open_to_world(const Json& rule) {
  const auto cidrs = rule.find("cidr_blocks");
  if (cidrs != rule.end() && *cidrs == Json::array({"0.0.0.0/0"})) return true;
  const auto source = rule.find("source");
  return source != rule.end() && *source == "0.0.0.0/0";
}

// Ports arrive as numbers from scanners and as text from hand-edited documents.
std::optional<long long> port_number(const Json& port) {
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
    if (rule.contains("from_port") && !rule["from_port"].is_null()) {
      port = rule["from_port"];
    } else if (rule.contains("port")) {
      port = rule["port"];
    }
    const auto number = port_number(port);
    const char* issue = nullptr;
    const char* remediation = nullptr;
    std::string database_issue;
    if (number == 22) {
      issue = "SSH (port 22) open to the world";
      remediation = "Restrict SSH access to specific IPs";
    } else if (number == 3389) {
      issue = "RDP (port 3389) open to the world";
      remediation = "Restrict RDP access to specific IPs";
    } else if (number == 3306 || number == 5432 || number == 1433 || number == 27017) {
      database_issue = "Database port " + std::to_string(*number) + " open to the world";
      issue = database_issue.c_str();
      remediation = "Restrict database access to application security groups";
    }
    if (issue) {
      result["issues"].push_back(finding(record, "security_group", issue, "critical", remediation));
      result["compliant"] = false;
    } else {
      const Json protocol =
          rule.contains("protocol") && !rule["protocol"].is_null() ? rule["protocol"] : Json("tcp");
      result["open_ports"].push_back(Json{
          {"resource", record_id(record)}, {"port", port}, {"protocol", protocol}, {"source", "0.0.0.0/0"}});
    }
  }
}

// IAM allows a single value where a list is expected, for statements, actions and resources.
std::vector<Json> one_or_many(const Json& value) {
  if (value.is_array()) return std::vector<Json>(value.begin(), value.end());
  if (value.is_null()) return {};
  return {value};
}

std::optional<Json> policy_document(const Json& policy) {
  if (!policy.is_object() || !policy.contains("policy_document")) return std::nullopt;
  const Json& document = policy["policy_document"];
  if (document.is_object()) return document;
  if (!document.is_string()) return std::nullopt;
  Json parsed = Json::parse(document.get<std::string>(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// Comment lines end at a line break, so an id in a comment keeps to one line.
std::string comment_text(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

const std::vector<std::string>& framework_requirements(const std::string& framework) {
  static const std::vector<std::string> none;
  const auto it = frameworks().find(framework);
  return it == frameworks().end() ? none : it->second;
}

Json SecurityValidator::check_encryption(const Json& resources) const {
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
    if (attribute_true(record, needed)) {
      ++encrypted;
    } else {
      ++unencrypted;
      result["issues"].push_back(finding(record, record_type(record), issue, severity, remediation));
      result["compliant"] = false;
    }
  }
  result["encrypted"] = encrypted;
  result["unencrypted"] = unencrypted;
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
    if (text::contains(type, "security_group")) {
      check_ingress(record, result);
    } else if (text::contains(type, "instance")) {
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
      if (attribute_true(record, "public_access")) {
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
    const Json statements = document->contains("Statement") ? (*document)["Statement"] : Json(nullptr);
    for (const auto& statement : one_or_many(statements)) {
      if (!statement.is_object()) continue;
      for (const auto& action : one_or_many(statement.value("Action", Json(nullptr)))) {
        if (!action.is_string()) continue;
        const std::string text = action.get<std::string>();
        if (text == "*") {
          result["issues"].push_back(Json{{"policy", id},
                                          {"issue", "Policy allows all actions (*)"},
                                          {"severity", "high"},
                                          {"remediation", "Use specific actions instead of wildcards"}});
          result["compliant"] = false;
          result["overly_permissive"].push_back(id);
        } else if (text::contains(text, ":*")) {
          result["issues"].push_back(Json{{"policy", id},
                                          {"issue", "Policy has overly broad action: " + text},
                                          {"severity", "medium"},
                                          {"remediation", "Use more specific actions"}});
        }
      }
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
    Json entry = {{"met", false}, {"resources_checked", 0}, {"issues", Json::array()}};
    auto from_check = [&](const Json& check) {
      entry["met"] = check["compliant"];
      if (!check["compliant"].get<bool>()) {
        entry["issues"] = check["issues"];
        result["compliant"] = false;
      }
    };
    if (requirement == "encryption_at_rest") {
      from_check(check_encryption(resources));
    } else if (requirement == "security_groups_restricted") {
      from_check(check_network_security(resources));
    } else if (requirement == "access_logging") {
      bool logged = false;
      for (const auto& record : as_list(resources)) {
        if (text::contains(text::lower(record_type(record)), "cloudtrail") || attribute(record, "logging")) {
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
    }
    if (entry["met"].get<bool>()) ++met_count;
    result["requirements"][requirement] = std::move(entry);
  }
  if (!requirements.empty())
    result["coverage"] = static_cast<double>(met_count) / static_cast<double>(requirements.size()) * 100.0;
  return result;
}

std::string SecurityValidator::generate_remediation_script(const Json& issues,
                                                           const std::string& provider) const {
  std::vector<std::string> lines = {"#!/bin/bash",
                                    "# Security Remediation Script",
                                    "# Generated by Lumeth",
                                    "",
                                    "set -e",
                                    "",
                                    "echo \"Starting security remediation...\"",
                                    ""};
  if (provider == "aws") {
    for (const auto& item : as_list(issues)) {
      if (!item.is_object()) continue;
      const std::string issue = item.contains("issue") ? text_form(item["issue"]) : "";
      const std::string resource =
          item.contains("resource") && !item["resource"].is_null() ? text_form(item["resource"]) : "";
      const std::string quoted = escape::shell(resource);
      if (text::contains(issue, "S3 bucket not encrypted")) {
        lines.insert(
            lines.end(),
            {"# Enable encryption for S3 bucket " + comment_text(resource),
             "aws s3api put-bucket-encryption \\", "  --bucket " + quoted + " \\",
             "  --server-side-encryption-configuration "
             "'{\"Rules\": [{\"ApplyServerSideEncryptionByDefault\": {\"SSEAlgorithm\": \"AES256\"}}]}'",
             ""});
      } else if (text::contains(issue, "SSH (port 22) open to the world")) {
        lines.insert(
            lines.end(),
            {"# Restrict SSH access for security group " + comment_text(resource),
             "# WARNING: This will remove the 0.0.0.0/0 rule", "# Make sure to add your specific IP first!",
             "# aws ec2 revoke-security-group-ingress \\", "#   --group-id " + comment_text(quoted) + " \\",
             "#   --protocol tcp --port 22 --cidr 0.0.0.0/0", ""});
      } else if (text::contains(issue, "S3 bucket has public access")) {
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
  return text::join(lines, "\n");
}

}  // namespace orvane::verify
