/*
 * Calls the GuardDuty REST JSON API through a shared client, passing each operation's method,
 * path, body and query per call. list_all_detectors repeats list_detectors with each nextToken
 * until none is returned; the other methods send one request and pick single fields from the
 * answer.
 */
#include "aws/guardduty.h"

#include <cmath>

namespace orvane::aws {

GuardDutyClient::GuardDutyClient(std::shared_ptr<Session> session)
    : client_(std::move(session), services::guardduty()) {}

// Query parameters are added only when set, so a first call with defaults sends none; non-string
// ids and a non-string nextToken are skipped.
DetectorsPage GuardDutyClient::list_detectors(std::optional<int> max_results, const std::string& next_token) {
  std::vector<std::pair<std::string, std::string>> query;
  if (max_results) query.emplace_back("maxResults", std::to_string(*max_results));
  if (!next_token.empty()) query.emplace_back("nextToken", next_token);
  Json answer = client_.call("ListDetectors", "GET", "/detector", nullptr, query);
  DetectorsPage page;
  for (const Json& id : answer.value("detectorIds", Json::array())) {
    if (id.is_string()) page.detector_ids.push_back(id);
  }
  if (auto it = answer.find("nextToken"); it != answer.end() && it->is_string()) page.next_token = *it;
  return page;
}

std::vector<std::string> GuardDutyClient::list_all_detectors() {
  std::vector<std::string> all;
  std::string token;
  do {
    DetectorsPage page = list_detectors(std::nullopt, token);
    all.insert(all.end(), page.detector_ids.begin(), page.detector_ids.end());
    token = page.next_token;
  } while (!token.empty());
  return all;
}

FindingStatistics GuardDutyClient::get_findings_statistics(const std::string& detector_id,
                                                           const std::vector<std::string>& statistic_types,
                                                           const Json& finding_criteria) {
  // findingCriteria is sent only when non-null. Counts arrive as JSON numbers and are rounded with
  // llround, e.g. 12.0 to 12; non-numeric counts are skipped, and a missing findingStatistics
  // leaves the map empty.
  Json body = {{"findingStatisticTypes", statistic_types}};
  if (!finding_criteria.is_null()) body["findingCriteria"] = finding_criteria;
  Json answer = client_.call("GetFindingsStatistics", "POST",
                             "/detector/" + net::url_encode(detector_id) + "/findings/statistics", body);
  FindingStatistics stats;
  Json counts = answer.value("findingStatistics", Json::object()).value("countBySeverity", Json::object());
  for (const auto& [severity, count] : counts.items()) {
    if (count.is_number()) stats.count_by_severity[severity] = std::llround(count.get<double>());
  }
  return stats;
}

std::string GuardDutyClient::get_detector_status(const std::string& detector_id) {
  // The detector id is URL-encoded into the path; the result is "" when the answer has no status
  // member.
  Json answer = client_.call("GetDetector", "GET", "/detector/" + net::url_encode(detector_id), nullptr);
  return answer.value("status", std::string());
}

std::string GuardDutyClient::create_detector(bool enable) {
  Json answer = client_.call("CreateDetector", "POST", "/detector", {{"enable", enable}});
  // Returns "" when the answer has no detectorId member.
  return answer.value("detectorId", std::string());
}

}  // namespace orvane::aws
