#pragma once
/// Security posture of resource records: encryption at rest, network exposure, IAM policy breadth,
/// compliance framework coverage, and a remediation script for some of the findings.
#include <string>

#include "core/json.h"

namespace orvane::verify {

/// Works only on the records it is given (shape {id, type, name, attributes}); makes no cloud
/// call. An attribute a record lacks counts as the property being absent.
class SecurityValidator {
 public:
  /// {compliant, total_resources, encrypted, unencrypted, issues, summary{encryption_percentage,
  /// recommendation}}: buckets need `encryption_enabled`, databases `storage_encrypted`, volumes
  /// `encrypted`. `resources` is a list; anything else counts as no records.
  Json check_encryption(const Json& resources) const;

  /// {compliant, issues, open_ports, public_resources}: world-open ingress rules of security
  /// groups, public instances, public buckets and publicly accessible databases.
  Json check_network_security(const Json& resources) const;

  /// {compliant, issues, overly_permissive, recommendations} for policy maps {id,
  /// policy_document}; a document is a map or JSON text (text that is not JSON skips the policy),
  /// and a single-map `Statement` counts as a one-element list.
  Json check_iam(const Json& policies) const;

  /// {framework, compliant, requirements{name: {met, resources_checked, issues}}, issues,
  /// coverage} for "soc2", "hipaa" or "pci_dss" (an unknown framework has no requirements).
  Json check_compliance(const Json& resources, const std::string& framework = "soc2") const;

  /// A bash script of `aws` calls for unencrypted and public buckets and (commented out) for
  /// world-open SSH; other findings and other providers add nothing. Resource ids are single
  /// shell-quoted words. Lines joined by "\n", no final newline.
  std::string generate_remediation_script(const Json& issues, const std::string& provider = "aws") const;
};

/// The requirement names of a compliance framework, in order (empty when unknown).
const std::vector<std::string>& framework_requirements(const std::string& framework);

}  // namespace orvane::verify
