#pragma once
/// A fake Orvane dashboard API on a loopback port for tests: /health, /api/dashboard/stats and
/// /api/scans, with a configurable key and failure answers.
#include <string>
#include <vector>

#include "core/json.h"
#include "http_fake.h"

namespace orvane::testing {

/// Serves the dashboard until destroyed. Requests with a wrong X-API-Key get 401.
class FakeDashboard {
 public:
  explicit FakeDashboard(std::string api_key = "orv_test_key_0123456789");

  /// "http://127.0.0.1:<port>"
  std::string url() const { return http_.url(); }
  const std::string& api_key() const { return api_key_; }

  /// /health answers `status` with `body` (default 200 {"status":"healthy","database":"connected"}).
  void set_health(int status, std::string body, std::string content_type = "application/json");
  /// /api/dashboard/stats answers these counts (default 42 and 7) to the right key.
  void set_stats(Json stats);
  /// Overrides the /api/scans answer for the right key (default 201 {"id": "scan-<n>"}).
  void set_scan_answer(int status, std::string body);

  /// JSON bodies of the scan records received with the right key, oldest first.
  std::vector<Json> scans() const;
  /// Every request received.
  std::vector<RecordedRequest> requests() const { return http_.requests(); }

 private:
  void route();
  // Answers 401 to a request without the right key.
  bool rejected(const httplib::Request& req, httplib::Response& res) const;
  std::string api_key_;
  HttpFake http_;
};

}  // namespace orvane::testing
