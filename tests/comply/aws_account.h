#pragma once
// An AWS account for the comply commands: moto behind a stand-in that answers what moto lacks
// (CloudTrail LookupEvents, GuardDuty GetFindingsStatistics), and helpers that give the account
// the users, policies and monitoring the evidence reports on.
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "aws/client.h"
#include "aws/cloudtrail.h"
#include "aws/cloudwatch.h"
#include "aws/guardduty.h"
#include "aws/iam.h"
#include "aws/s3.h"
#include "aws/xml.h"
#include "aws_stand_in.h"
#include "core/json.h"
#include "moto_account.h"
#include "moto_server.h"

namespace orvane::comply::test {

// One moto serves every test of the run, so bucket names are unique per test.
inline std::string unique(const std::string& prefix) {
  static std::mt19937_64 rng{std::random_device{}()};
  return prefix + std::to_string(rng() % 1000000000ULL);
}

/// Every AWS call of this process and of the `orvane` it runs goes to the stand-in; with
/// `own_account`, signed calls land in a fresh moto account (IAM and monitoring start empty).
class AwsAccount {
 public:
  explicit AwsAccount(bool own_account = true)
      : stand_in_(testing::MotoServer::shared().url()), env_(stand_in_.url()) {
    if (own_account) account_.emplace(testing::MotoServer::shared().url());
    session_ = aws::make_session();
    answer_lookup_events(0);
  }

  testing::AwsStandIn& stand_in() { return stand_in_; }
  std::shared_ptr<aws::Session> session() { return session_; }
  aws::S3Client s3() { return aws::S3Client(session_); }

  /// A user with a console password unless `console` is false (access keys only).
  void create_user(const std::string& name, bool with_mfa, bool console = true) {
    aws::IamClient iam(session_);
    iam.raw().call("CreateUser", {{"UserName", name}});
    if (console) iam.raw().call("CreateLoginProfile", {{"UserName", name}, {"Password", "Correct-Horse-9"}});
    if (!with_mfa) return;
    const auto device = iam.raw().call("CreateVirtualMFADevice", {{"VirtualMFADeviceName", name}});
    const std::string serial =
        aws::xml::text(aws::xml::child(device.node, "VirtualMFADevice"), "SerialNumber");
    iam.raw().call("EnableMFADevice", {{"UserName", name},
                                       {"SerialNumber", serial},
                                       {"AuthenticationCode1", "123456"},
                                       {"AuthenticationCode2", "654321"}});
  }

  std::string create_access_key(const std::string& user) {
    const auto key = aws::IamClient(session_).raw().call("CreateAccessKey", {{"UserName", user}});
    return aws::xml::text(aws::xml::child(key.node, "AccessKey"), "AccessKeyId");
  }

  void set_password_policy(int minimum_length) {
    aws::IamClient(session_).raw().call("UpdateAccountPasswordPolicy",
                                        {{"MinimumPasswordLength", std::to_string(minimum_length)},
                                         {"RequireSymbols", "true"},
                                         {"RequireNumbers", "true"}});
  }

  /// `count` alarms, each notifying an SNS topic unless `with_actions` is false.
  void create_alarms(int count, bool with_actions = true) {
    aws::CloudWatchClient cloudwatch(session_);
    for (int i = 0; i < count; ++i) {
      std::vector<std::pair<std::string, std::string>> params = {
          {"AlarmName", "alarm-" + std::to_string(i)},
          {"MetricName", "UnauthorizedAPICalls"},
          {"Namespace", "CloudTrailMetrics"},
          {"Statistic", "Sum"},
          {"Period", "300"},
          {"EvaluationPeriods", "1"},
          {"Threshold", "5"},
          {"ComparisonOperator", "GreaterThanThreshold"}};
      if (with_actions)
        params.push_back({"AlarmActions.member.1", "arn:aws:sns:us-east-1:123456789012:security"});
      cloudwatch.raw().call("PutMetricAlarm", params);
    }
  }

  /// A logging multi-region trail delivering to a new bucket.
  void create_trail(const std::string& name) {
    const std::string bucket = unique("comply-trail-");
    s3().create_bucket(bucket);
    aws::CloudTrailClient trail(session_);
    trail.raw().call("CreateTrail", {{"Name", name}, {"S3BucketName", bucket}, {"IsMultiRegionTrail", true}});
    trail.raw().call("StartLogging", {{"Name", name}});
  }

  std::string create_detector(bool enabled = true) {
    return aws::GuardDutyClient(session_).create_detector(enabled);
  }

  /// Every LookupEvents call returns `count` DeleteUser events by "admin" (no further page).
  void answer_lookup_events(int count) {
    Json events = Json::array();
    for (int i = 0; i < count; ++i) {
      events.push_back(
          {{"EventId", "event-" + std::to_string(i)},
           {"EventName", "DeleteUser"},
           {"EventSource", "iam.amazonaws.com"},
           {"EventTime", 1765000000 + i},
           {"Username", "admin"},
           {"Resources",
            {{{"ResourceType", "AWS::IAM::User"}, {"ResourceName", "leaver" + std::to_string(i)}}}}});
    }
    stand_in_.on_target("LookupEvents", to_document(Json{{"Events", events}}, -1));
  }

  /// GetFindingsStatistics of any detector answers `count_by_severity`.
  void answer_findings_statistics(const Json& count_by_severity) {
    const std::string body =
        to_document(Json{{"findingStatistics", {{"countBySeverity", count_by_severity}}}}, -1);
    stand_in_.respond("POST", "/detector/[^/]+/findings/statistics", 200, body);
  }

 private:
  testing::AwsStandIn stand_in_;
  testing::FakeAwsEnvironment env_;
  std::optional<testing::MotoAccount> account_;
  std::shared_ptr<aws::Session> session_;
};

}  // namespace orvane::comply::test
