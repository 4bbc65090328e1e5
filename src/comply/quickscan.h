#pragma once
/// The quick posture check of four critical SOC 2 controls, straight against the AWS account.
#include <memory>
#include <string>
#include <vector>

#include "core/time.h"

namespace orvane::aws {
class Session;
}

namespace orvane::comply {

/// The result of one control check; status is "pass", "warn", "fail" or "info".
struct ControlCheck {
  std::string control_id;
  std::string status;
  std::string details;
  bool collected = true;  ///< false when the account could not be read for this control
};

/// Runs the checks of CC6.1, CC6.3, CC7.1 and CC7.2. IAM, CloudTrail and CloudWatch errors are
/// thrown; a password-policy error counts as a weak policy and any GuardDuty error as "fail".
class QuickScanner {
 public:
  explicit QuickScanner(std::shared_ptr<aws::Session> session, const Clock* clock = nullptr);

  /// MFA rate over every IAM user and the password policy's strength.
  ControlCheck check_cc61();
  /// DeleteUser events of the last seven days (at most five looked up).
  ControlCheck check_cc63();
  /// GuardDuty detector and its critical and high finding counts.
  ControlCheck check_cc71();
  /// Number of CloudWatch alarms (at most ten looked up).
  ControlCheck check_cc72();

 private:
  std::shared_ptr<aws::Session> session_;
  const Clock* clock_;
};

/// Percentage of "pass" results among `checks` (0 for none).
double quick_score(const std::vector<ControlCheck>& checks);

}  // namespace orvane::comply
