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
/// The regional checks (GuardDuty, CloudWatch) judge every region of `regions` (the session's
/// own region when empty); IAM and the access-removal events are read once.
class QuickScanner {
 public:
  explicit QuickScanner(std::shared_ptr<aws::Session> session, const Clock* clock = nullptr,
                        std::vector<std::string> regions = {});

  /// MFA rate over the IAM users who can sign in to the console, and the password policy's strength.
  ControlCheck check_cc61();
  /// DeleteUser events of the last seven days (at most five looked up).
  ControlCheck check_cc63();
  /// An enabled GuardDuty detector in every region, and its critical and high finding counts.
  ControlCheck check_cc71();
  /// Number of CloudWatch alarms that notify someone (actions enabled and at least one action),
  /// at most ten looked up per region.
  ControlCheck check_cc72();

 private:
  std::vector<std::shared_ptr<aws::Session>> regional_sessions();

  std::shared_ptr<aws::Session> session_;
  const Clock* clock_;
  std::vector<std::string> regions_;
};

/// Percentage of "pass" results among `checks` (0 for none).
double quick_score(const std::vector<ControlCheck>& checks);

}  // namespace orvane::comply
