#pragma once
/// AWS CloudTrail event history (JSON 1.1 protocol).
#include <optional>

#include "aws/protocols.h"

namespace orvane::aws {

/// A LookupEvents condition, e.g. {"EventName", "DeleteUser"}.
struct LookupAttribute {
  std::string
      key;  ///< EventId, EventName, ReadOnly, Username, ResourceType, ResourceName, EventSource, AccessKeyId
  std::string value;
};

struct LookupEventsOptions {
  std::vector<LookupAttribute> lookup_attributes{};
  std::optional<TimePoint> start_time{};
  std::optional<TimePoint> end_time{};
  std::optional<int> max_results{};  ///< 1 to 50
  std::string next_token{};
};

struct TrailEventResource {
  std::string resource_type;
  std::string resource_name;
};

struct TrailEvent {
  std::string event_id;
  std::string event_name;
  std::string event_source;
  std::string username;
  std::string access_key_id;
  std::optional<TimePoint> event_time;
  std::string read_only;
  std::vector<TrailEventResource> resources;
  std::string cloud_trail_event;  ///< the full event record as JSON text
};

struct LookupEventsPage {
  std::vector<TrailEvent> events;
  std::string next_token;
};

struct Trail {
  std::string name;
  std::string trail_arn;
  std::string home_region;
  std::string s3_bucket_name;
  bool is_multi_region_trail = false;
  bool log_file_validation_enabled = false;
  bool include_global_service_events = false;
  std::string kms_key_id;                      ///< empty: logs not encrypted with KMS
  std::string cloud_watch_logs_log_group_arn;  ///< empty: no delivery to CloudWatch Logs
};

struct TrailStatus {
  bool is_logging = false;
  std::optional<TimePoint> latest_delivery_time;
  std::string latest_delivery_error;
};

class CloudTrailClient {
 public:
  explicit CloudTrailClient(std::shared_ptr<Session> session);
  /// One page of LookupEvents.
  LookupEventsPage lookup_events(const LookupEventsOptions& options = {});
  /// The events of every page, following NextToken, stopping after `limit` events.
  std::vector<TrailEvent> lookup_all_events(LookupEventsOptions options,
                                            std::size_t limit = static_cast<std::size_t>(-1));
  /// DescribeTrails: the trails of the region, including shadow trails of other regions.
  std::vector<Trail> describe_trails();
  /// GetTrailStatus of a trail by name or ARN.
  TrailStatus get_trail_status(const std::string& name);
  JsonClient& raw() { return client_; }

 private:
  JsonClient client_;
};

}  // namespace orvane::aws
