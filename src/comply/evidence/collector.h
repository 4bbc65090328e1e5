#pragma once
/// SOC 2 evidence collection from an AWS account into an S3 evidence bucket.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/time.h"

namespace orvane::aws {
class Session;
}

namespace orvane::comply {

/// Frameworks the collector records evidence for; the value texts are lower case
/// ("soc2_type_ii", "iso27001", "hipaa", "gdpr", "pci_dss").
enum class ComplianceFramework { SOC2_TYPE_II, ISO27001, HIPAA, GDPR, PCI_DSS };

std::string to_string(ComplianceFramework framework);
/// The framework of a command-line value (soc2, iso27001, hipaa, gdpr, pci-dss); throws
/// InvalidValueError for any other text.
ComplianceFramework framework_from_option(std::string_view option);

/// Kinds of evidence; the value text is what documents and object keys carry.
enum class EvidenceType {
  mfa_status,          ///< IAM users and their MFA devices (CC6.1)
  password_policy,     ///< the account password policy against the baseline (CC6.1)
  access_keys,         ///< IAM access keys with status, age and last use (CC6.2)
  inactive_users,      ///< IAM users without console or key activity for 90 days (CC6.2)
  access_revocations,  ///< CloudTrail DeleteUser / DeleteAccessKey events of the last 90 days (CC6.3)
  guardduty_findings,  ///< GuardDuty detectors and their finding counts by severity (CC7.1)
  cloudwatch_alarms,   ///< CloudWatch metric alarms and their states (CC7.2)
  cloudtrail_status,   ///< CloudTrail trails and whether they are logging (CC7.2)
};

std::string to_string(EvidenceType type);

/// One control of the catalogue.
struct ControlRecord {
  std::string control_name;
  std::string description;
  std::vector<EvidenceType> required_evidence_types;
};

/// The SOC 2 controls evidence is collected for: CC6.1, CC6.2, CC6.3, CC7.1, CC7.2.
extern const std::map<std::string, ControlRecord> SOC2_CONTROLS;

/// The catalogue entry of `control_id` (matched exactly), or nullptr.
const ControlRecord* find_control(const std::string& control_id);

/// What identifies one stored evidence object.
struct EvidenceMetadata {
  std::string control_id;
  EvidenceType evidence_type;
  std::string s3_key;      ///< "soc2/{control_id}/{date}/{evidence_type}-{suffix}.json"
  std::string hash;        ///< lower-case hex SHA-256 of the stored bytes
  TimePoint collected_at;  ///< UTC
};

/// One piece of evidence: its metadata and the document stored in the bucket.
struct Evidence {
  EvidenceMetadata metadata;
  Json content;
};

/// Gathers the evidence of each control from the AWS account of the default credential chain
/// and stores each piece as a JSON object in the evidence bucket (server-side encrypted, with
/// object metadata naming control, type, collection time and digest). Errors from AWS
/// (ServiceError, network, credentials) propagate; pieces stored before an error stay stored.
class AWSEvidenceCollector {
 public:
  /// Nothing is contacted until the first collection. `session` defaults to the standard
  /// chain and region; `clock` to the process clock.
  AWSEvidenceCollector(std::string bucket_name, ComplianceFramework framework, std::string environment,
                       std::shared_ptr<aws::Session> session = nullptr, const Clock* clock = nullptr);
  ~AWSEvidenceCollector();

  const std::string& bucket_name() const { return bucket_name_; }
  ComplianceFramework framework() const { return framework_; }
  const std::string& environment() const { return environment_; }

  /// CC6.1: mfa_status and password_policy.
  std::vector<Evidence> collect_cc61_evidence();
  /// CC6.2: access_keys and inactive_users.
  std::vector<Evidence> collect_cc62_evidence();
  /// CC6.3: access_revocations.
  std::vector<Evidence> collect_cc63_evidence();
  /// CC7.1: guardduty_findings.
  std::vector<Evidence> collect_cc71_evidence();
  /// CC7.2: cloudwatch_alarms and cloudtrail_status.
  std::vector<Evidence> collect_cc72_evidence();
  /// The five controls in catalogue order.
  std::vector<Evidence> collect_all_controls();

 private:
  Evidence store(const std::string& control_id, EvidenceType type, Json data);
  const std::string& account_id();
  /// How evidence objects are encrypted: the bucket's KMS key when its default is SSE-KMS (a
  /// policy that requires aws:kms then admits the write), else nothing, so the bucket's own
  /// default applies. Read once per collector.
  struct ObjectEncryption {
    std::string algorithm;  ///< empty: no header
    std::string kms_key_id;
  };
  const ObjectEncryption& object_encryption();

  std::string bucket_name_;
  ComplianceFramework framework_;
  std::string environment_;
  std::shared_ptr<aws::Session> session_;
  const Clock* clock_;
  std::string account_id_;
  std::optional<ObjectEncryption> object_encryption_;
};

}  // namespace orvane::comply
