#pragma once
/// Amazon GuardDuty detectors and finding statistics (REST-JSON protocol).
#include <map>
#include <optional>

#include "aws/protocols.h"

namespace orvane::aws {

struct DetectorsPage {
  std::vector<std::string> detector_ids;
  std::string next_token;
};

struct FindingStatistics {
  /// Finding counts by severity as the service keys them ("8", "5", "2", or "8.0" and so on).
  std::map<std::string, long long> count_by_severity;
};

class GuardDutyClient {
 public:
  explicit GuardDutyClient(std::shared_ptr<Session> session);
  /// One page of ListDetectors.
  DetectorsPage list_detectors(std::optional<int> max_results = std::nullopt,
                               const std::string& next_token = "");
  /// Every detector id of every page.
  std::vector<std::string> list_all_detectors();
  /// GetFindingsStatistics with `statistic_types` (e.g. COUNT_BY_SEVERITY) and an optional
  /// FindingCriteria object in the service's JSON form.
  FindingStatistics get_findings_statistics(
      const std::string& detector_id, const std::vector<std::string>& statistic_types = {"COUNT_BY_SEVERITY"},
      const Json& finding_criteria = nullptr);
  /// GetDetector's status: "ENABLED" or "DISABLED".
  std::string get_detector_status(const std::string& detector_id);
  /// CreateDetector; returns the new detector's id.
  std::string create_detector(bool enable = true);
  RestJsonClient& raw() { return client_; }

 private:
  RestJsonClient client_;
};

}  // namespace orvane::aws
