#include "comply/quickscan.h"

#include <algorithm>
#include <cstdlib>

#include "aws/client.h"
#include "aws/cloudtrail.h"
#include "aws/cloudwatch.h"
#include "aws/guardduty.h"
#include "aws/iam.h"
#include "aws/retry.h"
#include "core/error.h"
#include "core/text.h"

namespace orvane::comply {

QuickScanner::QuickScanner(std::shared_ptr<aws::Session> session, const Clock* clock,
                           std::vector<std::string> regions)
    : session_(std::move(session)), clock_(clock ? clock : &system_clock()), regions_(std::move(regions)) {}

std::vector<std::shared_ptr<aws::Session>> QuickScanner::regional_sessions() {
  if (regions_.empty()) return {session_};
  std::vector<std::shared_ptr<aws::Session>> sessions;
  for (const std::string& region : regions_)
    sessions.push_back(region == session_->region() ? session_ : aws::make_session({.region = region}));
  return sessions;
}

ControlCheck QuickScanner::check_cc61() {
  aws::IamClient iam(session_);
  // Every user of every page: a rate over a sample would hide the users past it. MFA guards a
  // console sign-in; users without a password (access keys only) cannot use it.
  const std::vector<aws::IamUser> users = iam.list_all_users();
  std::size_t checked = 0;
  std::size_t with_mfa = 0;
  for (const aws::IamUser& user : users) {
    if (!iam.has_login_profile(user.user_name)) continue;
    ++checked;
    if (!iam.list_mfa_devices(user.user_name).items.empty()) ++with_mfa;
  }
  const double rate =
      checked == 0 ? 0.0 : static_cast<double>(with_mfa) / static_cast<double>(checked) * 100.0;
  bool strong = false;
  try {
    auto policy = iam.get_account_password_policy();
    strong = policy && policy->minimum_password_length.value_or(0) >= 14;
  } catch (const std::exception& e) {
    // A refused read counts like a missing policy; a throttled or failed one says nothing about
    // the account, so the control is not collected.
    if (aws::is_retryable(e) || dynamic_cast<const ServiceError*>(&e) == nullptr) throw;
    strong = false;
  }
  return {"CC6.1", rate > 80 && strong ? "pass" : "warn",
          "MFA: " + text::fixed(rate, 0) + "%, Password Policy: " + (strong ? "Strong" : "Weak")};
}

ControlCheck QuickScanner::check_cc63() {
  const TimePoint end = clock_->now();
  aws::LookupEventsPage page =
      aws::CloudTrailClient(session_).lookup_events({.lookup_attributes = {{"EventName", "DeleteUser"}},
                                                     .start_time = end - std::chrono::hours(24 * 7),
                                                     .end_time = end,
                                                     .max_results = 5});
  const std::size_t count = page.events.size();
  return {"CC6.3", count > 0 ? "pass" : "info",
          "Access revocations in last 7 days: " + std::to_string(count)};
}

ControlCheck QuickScanner::check_cc71() {
  try {
    long long sum = 0;
    std::vector<std::string> unguarded;
    for (const auto& session : regional_sessions()) {
      aws::GuardDutyClient guardduty(session);
      // A detector that exists but is DISABLED detects nothing.
      std::string enabled;
      for (const std::string& id : guardduty.list_detectors().detector_ids) {
        if (guardduty.get_detector_status(id) == "ENABLED") {
          enabled = id;
          break;
        }
      }
      if (enabled.empty()) {
        unguarded.push_back(session->region());
        continue;
      }
      const aws::FindingStatistics stats = guardduty.get_findings_statistics(enabled, {"COUNT_BY_SEVERITY"});
      // Severities are numbers whose text may carry a decimal part ("8" or "8.0"): the counts
      // for 8 and 5 are added whichever way the key is written.
      for (const auto& [severity, count] : stats.count_by_severity) {
        char* end = nullptr;
        const double value = std::strtod(severity.c_str(), &end);
        if (end != severity.c_str() && *end == '\0' && (value == 8.0 || value == 5.0)) sum += count;
      }
    }
    if (!unguarded.empty()) {
      return {"CC7.1", "fail",
              regions_.size() > 1 ? "GuardDuty not enabled in: " + text::join(unguarded, ", ")
                                  : "GuardDuty not enabled"};
    }
    return {"CC7.1", sum > 0 ? "warn" : "pass",
            "GuardDuty enabled, Critical/High findings: " + std::to_string(sum)};
  } catch (const std::exception&) {
    return {"CC7.1", "fail", "Unable to check GuardDuty", false};
  }
}

ControlCheck QuickScanner::check_cc72() {
  std::size_t count = 0;
  for (const auto& session : regional_sessions()) {
    const aws::AlarmsPage page = aws::CloudWatchClient(session).describe_alarms({.max_records = 10});
    // An alarm that notifies nobody monitors nothing.
    for (const aws::MetricAlarm& alarm : page.metric_alarms)
      count += alarm.actions_enabled && !alarm.alarm_actions.empty();
  }
  return {"CC7.2", count >= 5 ? "pass" : "warn", "Active CloudWatch alarms: " + std::to_string(count)};
}

double quick_score(const std::vector<ControlCheck>& checks) {
  if (checks.empty()) return 0;
  const auto passing =
      std::count_if(checks.begin(), checks.end(), [](const ControlCheck& c) { return c.status == "pass"; });
  return static_cast<double>(passing) / static_cast<double>(checks.size()) * 100.0;
}

}  // namespace orvane::comply
