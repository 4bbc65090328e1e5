/*
 * Wraps three CloudTrail JSON 1.1 operations, building each request as a JSON object and reading
 * the answer field by field into plain structs. lookup_all_events calls lookup_events repeatedly,
 * carrying NextToken forward until it is empty or the limit is reached. Event and delivery times
 * are accepted either as epoch seconds or as timestamp strings.
 */
#include "aws/cloudtrail.h"

#include "aws/timestamp.h"
#include "core/json_fields.h"

namespace orvane::aws {

CloudTrailClient::CloudTrailClient(std::shared_ptr<Session> session)
    : client_(std::move(session), services::cloudtrail(),
              "com.amazonaws.cloudtrail.v20131101.CloudTrail_20131101") {}

LookupEventsPage CloudTrailClient::lookup_events(const LookupEventsOptions& options) {
  Json input = Json::object();
  // LookupAttributes is sent only when conditions are given, each one as an
  // AttributeKey/AttributeValue object.
  if (!options.lookup_attributes.empty()) {
    Json attributes = Json::array();
    for (const LookupAttribute& a : options.lookup_attributes) {
      attributes.push_back({{"AttributeKey", a.key}, {"AttributeValue", a.value}});
    }
    input["LookupAttributes"] = attributes;
  }
  // Times travel as epoch-second numbers.
  if (options.start_time) input["StartTime"] = to_epoch_seconds(*options.start_time);
  if (options.end_time) input["EndTime"] = to_epoch_seconds(*options.end_time);
  if (options.max_results) input["MaxResults"] = *options.max_results;
  // Unset options are left out of the request rather than sent as empty or zero values.
  if (!options.next_token.empty()) input["NextToken"] = options.next_token;
  Json answer = client_.call("LookupEvents", input);
  LookupEventsPage page;
  // A missing Events array yields an empty page rather than an error.
  for (const Json& e : answer.value("Events", Json::array())) {
    TrailEvent event;
    event.event_id = fields::text_or(e, "EventId");
    event.event_name = fields::text_or(e, "EventName");
    event.event_source = fields::text_or(e, "EventSource");
    event.username = fields::text_or(e, "Username");
    event.access_key_id = fields::text_or(e, "AccessKeyId");
    event.read_only = fields::text_or(e, "ReadOnly");
    event.cloud_trail_event = fields::text_or(e, "CloudTrailEvent");
    // EventTime may be a number or a string; any other JSON type leaves event_time unset.
    if (auto t = e.find("EventTime"); t != e.end()) {
      if (t->is_number()) event.event_time = from_epoch_seconds(t->get<double>());
      if (t->is_string()) event.event_time = parse_timestamp(t->get<std::string>());
    }
    for (const Json& r : e.value("Resources", Json::array())) {
      event.resources.push_back({fields::text_or(r, "ResourceType"), fields::text_or(r, "ResourceName")});
    }
    page.events.push_back(std::move(event));
  }
  page.next_token = fields::text_or(answer, "NextToken");
  return page;
}

std::vector<TrailEvent> CloudTrailClient::lookup_all_events(LookupEventsOptions options, std::size_t limit) {
  std::vector<TrailEvent> all;
  // For example, a limit of 75 with 50-event pages takes all of the first page and 25 of the
  // second, then returns without a third call; a limit of 0 makes no request.
  while (all.size() < limit) {
    LookupEventsPage page = lookup_events(options);
    for (TrailEvent& e : page.events) {
      // Events past the limit on the last page fetched are discarded.
      if (all.size() == limit) break;
      all.push_back(std::move(e));
    }
    if (page.next_token.empty()) break;
    options.next_token = page.next_token;
  }
  return all;
}

std::vector<Trail> CloudTrailClient::describe_trails() {
  // includeShadowTrails makes trails whose home is another region appear as well.
  Json answer = client_.call("DescribeTrails", {{"includeShadowTrails", true}});
  std::vector<Trail> trails;
  for (const Json& t : answer.value("trailList", Json::array())) {
    // The brace order must match Trail's field order: name, ARN, home region, bucket, the three
    // flags, KMS key, log group.
    trails.push_back(
        {fields::text_or(t, "Name"), fields::text_or(t, "TrailARN"), fields::text_or(t, "HomeRegion"),
         fields::text_or(t, "S3BucketName"), fields::flag_or(t, "IsMultiRegionTrail"),
         fields::flag_or(t, "LogFileValidationEnabled"), fields::flag_or(t, "IncludeGlobalServiceEvents"),
         fields::text_or(t, "KmsKeyId"), fields::text_or(t, "CloudWatchLogsLogGroupArn")});
  }
  return trails;
}

TrailStatus CloudTrailClient::get_trail_status(const std::string& name) {
  Json answer = client_.call("GetTrailStatus", {{"Name", name}});
  TrailStatus status;
  status.is_logging = fields::flag_or(answer, "IsLogging");
  status.latest_delivery_error = fields::text_or(answer, "LatestDeliveryError");
  // Same rule as EventTime: a number or a string is read, any other type leaves the time unset.
  if (auto t = answer.find("LatestDeliveryTime"); t != answer.end()) {
    if (t->is_number()) status.latest_delivery_time = from_epoch_seconds(t->get<double>());
    if (t->is_string()) status.latest_delivery_time = parse_timestamp(t->get<std::string>());
  }
  return status;
}

}  // namespace orvane::aws
