/*
 * Reads CloudWatch alarms over the query protocol. describe_alarms turns the options that are set
 * into query parameters, calls DescribeAlarms and walks the XML result's MetricAlarms and
 * CompositeAlarms member lists into structs. describe_all_metric_alarms pages through with
 * NextToken and keeps only the metric alarms.
 */
#include "aws/cloudwatch.h"

#include <cstdlib>

namespace orvane::aws {

CloudWatchClient::CloudWatchClient(std::shared_ptr<Session> session)
    : client_(std::move(session), services::cloudwatch(), false) {}

AlarmsPage CloudWatchClient::describe_alarms(const DescribeAlarmsOptions& options) {
  QueryParams params;
  if (options.max_records) params.emplace_back("MaxRecords", std::to_string(*options.max_records));
  if (!options.next_token.empty()) params.emplace_back("NextToken", options.next_token);
  if (!options.alarm_name_prefix.empty()) params.emplace_back("AlarmNamePrefix", options.alarm_name_prefix);
  if (!options.state_value.empty()) params.emplace_back("StateValue", options.state_value);
  // Alarm names are sent as a member list.
  add_member_list(params, "AlarmNames", options.alarm_names);
  XmlResult r = client_.call("DescribeAlarms", params);
  AlarmsPage page;
  for (pugi::xml_node n : xml::list(r.node, "MetricAlarms", "member")) {
    MetricAlarm a;
    a.alarm_name = xml::text(n, "AlarmName");
    a.alarm_arn = xml::text(n, "AlarmArn");
    a.alarm_description = xml::text(n, "AlarmDescription");
    a.state_value = xml::text(n, "StateValue");
    a.metric_name = xml::text(n, "MetricName");
    a.metric_namespace = xml::text(n, "Namespace");
    a.statistic = xml::text(n, "Statistic");
    a.comparison_operator = xml::text(n, "ComparisonOperator");
    // Threshold is parsed only when present and non-empty; strtod gives 0 for text that is not a
    // number, so such a value reads as 0.
    if (auto t = xml::optional_text(n, "Threshold"); t && !t->empty())
      a.threshold = std::strtod(t->c_str(), nullptr);
    a.period = xml::optional_integer(n, "Period");
    a.evaluation_periods = xml::optional_integer(n, "EvaluationPeriods");
    a.actions_enabled = xml::boolean(n, "ActionsEnabled");
    // Each AlarmActions member's text becomes one ARN, kept in the answer's order.
    for (pugi::xml_node action : xml::list(n, "AlarmActions", "member"))
      a.alarm_actions.push_back(action.text().get());
    page.metric_alarms.push_back(std::move(a));
  }
  for (pugi::xml_node n : xml::list(r.node, "CompositeAlarms", "member")) {
    page.composite_alarms.push_back({xml::text(n, "AlarmName"), xml::text(n, "AlarmArn"),
                                     xml::text(n, "StateValue"), xml::text(n, "AlarmRule")});
  }
  page.next_token = xml::text(r.node, "NextToken");
  return page;
}

std::vector<MetricAlarm> CloudWatchClient::describe_all_metric_alarms(DescribeAlarmsOptions options) {
  std::vector<MetricAlarm> all;
  // The do-while always makes at least one call and stops once a page has no NextToken; the
  // composite alarms of every page are dropped.
  do {
    AlarmsPage page = describe_alarms(options);
    for (MetricAlarm& a : page.metric_alarms) all.push_back(std::move(a));
    options.next_token = page.next_token;
  } while (!options.next_token.empty());
  return all;
}

}  // namespace orvane::aws
