/*
 * Builds per-requirement compliance views from rule findings for the frameworks that
 * framework_names lists. framework_view first seeds the result with the fixed CIS list when CIS is
 * asked for. It then attaches each catalogue rule to the requirement its mapping names, adding
 * requirements not yet present, and finally tallies each finding under its rule's requirement. An
 * id-to-position map ties these passes together, so a requirement appears once however many rules
 * share it. Status and, outside CIS, title are derived only after every finding is counted.
 */
#include "rules/frameworks.h"

#include <algorithm>
#include <map>

#include "core/error.h"

namespace orvane::rules {
namespace {

// A CIS recommendation as listed below; automated false marks one the benchmark calls a manual
// check, and the flag is copied into RequirementResult::automated.
struct CisRequirement {
  const char* id;
  const char* title;
  bool automated;
};

// CIS Amazon Web Services Foundations Benchmark v3.0.0, every recommendation.
const std::vector<CisRequirement>& cis_v3() {
  // A function-local static, built on the first call and shared by every later one; its order is
  // the output order of the CIS view, which is never sorted.
  static const std::vector<CisRequirement> list = {
      {"1.1", "Maintain current contact details", false},
      {"1.2", "Ensure security contact information is registered", false},
      {"1.3", "Ensure security questions are registered in the AWS account", false},
      {"1.4", "Ensure no 'root' user account access key exists", true},
      {"1.5", "Ensure MFA is enabled for the 'root' user account", true},
      {"1.6", "Ensure hardware MFA is enabled for the 'root' user account", true},
      {"1.7", "Eliminate use of the 'root' user for administrative and daily tasks", false},
      {"1.8", "Ensure IAM password policy requires minimum length of 14 or greater", true},
      {"1.9", "Ensure IAM password policy prevents password reuse", true},
      {"1.10",
       "Ensure multi-factor authentication (MFA) is enabled for all IAM users that have a console password",
       true},
      {"1.11",
       "Do not setup access keys during initial user setup for all IAM users that have a console password",
       false},
      {"1.12", "Ensure credentials unused for 45 days or greater are disabled", true},
      {"1.13", "Ensure there is only one active access key available for any single IAM user", true},
      {"1.14", "Ensure access keys are rotated every 90 days or less", true},
      {"1.15", "Ensure IAM Users Receive Permissions Only Through Groups", true},
      {"1.16", "Ensure IAM policies that allow full \"*:*\" administrative privileges are not attached",
       true},
      {"1.17", "Ensure a support role has been created to manage incidents with AWS Support", true},
      {"1.18", "Ensure IAM instance roles are used for AWS resource access from instances", false},
      {"1.19", "Ensure that all the expired SSL/TLS certificates stored in AWS IAM are removed", true},
      {"1.20", "Ensure that IAM Access analyzer is enabled for all regions", true},
      {"1.21", "Ensure IAM users are managed centrally via identity federation or AWS Organizations", false},
      {"1.22", "Ensure access to AWSCloudShellFullAccess is restricted", false},
      {"2.1.1", "Ensure S3 Bucket Policy is set to deny HTTP requests", true},
      {"2.1.2", "Ensure MFA Delete is enabled on S3 buckets", false},
      {"2.1.3", "Ensure all data in Amazon S3 has been discovered, classified and secured when required",
       false},
      {"2.1.4", "Ensure that S3 Buckets are configured with 'Block public access (bucket settings)'", true},
      {"2.2.1", "Ensure EBS Volume Encryption is Enabled in all Regions", true},
      {"2.3.1", "Ensure that encryption-at-rest is enabled for RDS Instances", true},
      {"2.3.2", "Ensure Auto Minor Version Upgrade feature is Enabled for RDS Instances", true},
      {"2.3.3", "Ensure that public access is not given to RDS Instance", true},
      {"2.4.1", "Ensure that encryption is enabled for EFS file systems", true},
      {"3.1", "Ensure CloudTrail is enabled in all regions", true},
      {"3.2", "Ensure CloudTrail log file validation is enabled", true},
      {"3.3", "Ensure AWS Config is enabled in all regions", true},
      {"3.4", "Ensure that S3 Bucket access logging is enabled on the CloudTrail S3 bucket", true},
      {"3.5", "Ensure CloudTrail logs are encrypted at rest using KMS CMKs", true},
      {"3.6", "Ensure rotation for customer-created symmetric CMKs is enabled", true},
      {"3.7", "Ensure VPC flow logging is enabled in all VPCs", true},
      {"3.8", "Ensure that Object-level logging for write events is enabled for S3 bucket", true},
      {"3.9", "Ensure that Object-level logging for read events is enabled for S3 bucket", true},
      {"4.1", "Ensure unauthorized API calls are monitored", true},
      {"4.2", "Ensure management console sign-in without MFA is monitored", true},
      {"4.3", "Ensure usage of the 'root' account is monitored", true},
      {"4.4", "Ensure IAM policy changes are monitored", true},
      {"4.5", "Ensure CloudTrail configuration changes are monitored", true},
      {"4.6", "Ensure management console authentication failures are monitored", true},
      {"4.7", "Ensure disabling or scheduled deletion of customer created CMKs is monitored", true},
      {"4.8", "Ensure S3 bucket policy changes are monitored", true},
      {"4.9", "Ensure AWS Config configuration changes are monitored", true},
      {"4.10", "Ensure security group changes are monitored", true},
      {"4.11", "Ensure Network Access Control Lists (NACL) changes are monitored", true},
      {"4.12", "Ensure changes to network gateways are monitored", true},
      {"4.13", "Ensure route table changes are monitored", true},
      {"4.14", "Ensure VPC changes are monitored", true},
      {"4.15", "Ensure AWS Organizations changes are monitored", true},
      {"4.16", "Ensure AWS Security Hub is enabled", true},
      {"5.1", "Ensure no Network ACLs allow ingress from 0.0.0.0/0 to remote server administration ports",
       true},
      {"5.2", "Ensure no security groups allow ingress from 0.0.0.0/0 to remote server administration ports",
       true},
      {"5.3", "Ensure no security groups allow ingress from ::/0 to remote server administration ports",
       true},
      {"5.4", "Ensure the default security group of every VPC restricts all traffic", true},
      {"5.5", "Ensure routing tables for VPC peering are \"least access\"", false},
      {"5.6", "Ensure that EC2 Metadata Service only allows IMDSv2", true},
  };
  return list;
}

// Any name other than "cis-3.0" or "soc2" yields the FSBP field, so callers must validate the name
// first, as framework_view does. An empty result means the rule maps to no requirement of that
// framework.
std::string mapping(const Rule& rule, const std::string& framework) {
  if (framework == "cis-3.0") return rule.mappings.cis;
  if (framework == "soc2") return rule.mappings.soc2;
  return rule.mappings.fsbp;
}

}  // namespace

const std::vector<std::string>& framework_names() {
  static const std::vector<std::string> names = {"cis-3.0", "soc2", "fsbp"};
  return names;
}

std::vector<RequirementResult> framework_view(const std::string& framework,
                                              const std::vector<Finding>& findings) {
  const auto& names = framework_names();
  // Validation comes first because mapping() falls back to FSBP for any name, so an unknown
  // framework would otherwise produce an FSBP view under the wrong name.
  if (std::find(names.begin(), names.end(), framework) == names.end())
    throw UsageError("unknown framework '" + framework + "' (one of cis-3.0, soc2, fsbp)");
  std::vector<RequirementResult> out;
  // Requirement id to its position in out; every id a rule maps to is registered here before any
  // finding is counted, which the finding loop relies on.
  std::map<std::string, std::size_t> index;
  // Only CIS has a fixed list, so every CIS recommendation appears even with no rule mapped; SOC 2
  // and FSBP views hold just the requirements some rule maps to.
  if (framework == "cis-3.0") {
    for (const CisRequirement& r : cis_v3()) {
      index[r.id] = out.size();
      out.push_back({.id = r.id, .title = r.title, .automated = r.automated});
    }
  }
  for (const Rule& rule : rule_catalogue()) {
    const std::string id = mapping(rule, framework);
    if (id.empty()) continue;
    // An id not seen yet gets a new entry with an empty title and automated left true; for CIS
    // this happens only for an id absent from cis_v3, and it lands after the benchmark entries.
    if (!index.count(id)) {
      index[id] = out.size();
      out.push_back({.id = id});
    }
    out[index[id]].rules.push_back(rule.id);
  }
  // Rule id to requirement id, possibly empty, built from the same catalogue so each finding is
  // routed with one lookup.
  std::map<std::string, std::string> requirement_of;
  for (const Rule& rule : rule_catalogue()) requirement_of[rule.id] = mapping(rule, framework);
  for (const Finding& f : findings) {
    const auto it = requirement_of.find(f.rule);
    // Findings of rules outside the catalogue, or of rules with no mapping in this framework,
    // count toward no requirement.
    if (it == requirement_of.end() || it->second.empty()) continue;
    // This subscript never inserts, because every non-empty mapping was registered in the rule
    // loop above.
    RequirementResult& r = out[index[it->second]];
    if (f.status == Status::fail) ++r.failed;
    if (f.status == Status::pass) ++r.passed;
    if (f.status == Status::not_checked) ++r.not_checked;
  }
  for (RequirementResult& r : out) {
    // Untitled entries (every non-CIS one, and CIS ids missing from cis_v3) are titled with their
    // rule ids joined by ", ", e.g. rules "a" then "b" give "a, b".
    if (r.title.empty()) {
      for (const std::string& id : r.rules) r.title += (r.title.empty() ? "" : ", ") + id;
    }
    // One failure decides: failed 1 and passed 5 give "fail"; failed 0 and passed 2 give "pass";
    // with neither, including when every finding was not checked, the status is "not_checked".
    r.status = r.failed ? "fail" : r.passed ? "pass" : "not_checked";
  }
  // The non-CIS views are sorted by id with plain string comparison, so "CC6.1" comes before
  // "CC7.2".
  if (framework != "cis-3.0")
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return out;
}

}  // namespace orvane::rules
