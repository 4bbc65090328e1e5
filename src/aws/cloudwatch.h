/*
 * Declares the CloudWatch alarm types and the client that returns them. DescribeAlarmsOptions
 * fields that are empty or unset are left out of the request. AlarmsPage carries one page's metric
 * and composite alarms plus the token for the next page.
 */
#pragma once
/// Amazon CloudWatch alarms (query protocol).
#include <optional>

#include "aws/protocols.h"

namespace orvane::aws {

struct MetricAlarm {
  std::string alarm_name;
  std::string alarm_arn;
  std::string alarm_description;
  std::string state_value;  ///< OK, ALARM, INSUFFICIENT_DATA
  std::string metric_name;
  std::string metric_namespace;
  std::string statistic;
  std::string comparison_operator;
  // Unset when the answer has no Threshold or an empty one.
  std::optional<double> threshold;
  std::optional<long long> period;
  std::optional<long long> evaluation_periods;
  bool actions_enabled = false;
  std::vector<std::string> alarm_actions;  ///< ARNs notified when the alarm fires
};

struct CompositeAlarm {
  std::string alarm_name;
  std::string alarm_arn;
  std::string state_value;
  std::string alarm_rule;
};

struct DescribeAlarmsOptions {
  // Sent as MaxRecords only when set.
  std::optional<int> max_records{};
  std::string next_token{};
  std::string alarm_name_prefix{};
  std::vector<std::string> alarm_names{};
  std::string state_value{};
};

struct AlarmsPage {
  std::vector<MetricAlarm> metric_alarms;
  std::vector<CompositeAlarm> composite_alarms;
  std::string next_token;
};

class CloudWatchClient {
 public:
  explicit CloudWatchClient(std::shared_ptr<Session> session);
  /// One page of DescribeAlarms.
  AlarmsPage describe_alarms(const DescribeAlarmsOptions& options = {});
  /// Every metric alarm of every page.
  std::vector<MetricAlarm> describe_all_metric_alarms(DescribeAlarmsOptions options = {});
  // Direct access to the query client for operations not wrapped here.
  QueryClient& raw() { return client_; }

 private:
  QueryClient client_;
};

}  // namespace orvane::aws
