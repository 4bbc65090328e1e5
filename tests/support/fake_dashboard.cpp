#include "fake_dashboard.h"

#include <memory>

namespace orvane::testing {
bool FakeDashboard::rejected(const httplib::Request& req, httplib::Response& res) const {
  if (req.get_header_value("X-API-Key") == api_key_) return false;
  res.status = 401;
  res.set_content(R"({"detail": "Invalid API key"})", "application/json");
  return true;
}

FakeDashboard::FakeDashboard(std::string api_key) : api_key_(std::move(api_key)) { route(); }

void FakeDashboard::route() {
  set_health(200, R"({"status": "healthy", "database": "connected"})");
  set_stats(Json{{"resources_monitored", 42}, {"scans_this_week", 7}});
  auto count = std::make_shared<int>(0);
  http_.on("POST", "/api/scans", [this, count](const httplib::Request& req, httplib::Response& res) {
    if (rejected(req, res)) return;
    res.status = 201;
    res.set_content(to_line(Json{{"id", "scan-" + std::to_string(++*count)}}), "application/json");
  });
}

void FakeDashboard::set_health(int status, std::string body, std::string content_type) {
  http_.respond("GET", "/health", status, std::move(body), std::move(content_type));
}

void FakeDashboard::set_stats(Json stats) {
  http_.on("GET", "/api/dashboard/stats", [this, stats](const httplib::Request& req, httplib::Response& res) {
    if (rejected(req, res)) return;
    res.status = 200;
    res.set_content(to_line(stats), "application/json");
  });
}

void FakeDashboard::set_scan_answer(int status, std::string body) {
  http_.on("POST", "/api/scans", [this, status, body](const httplib::Request& req, httplib::Response& res) {
    res.status = req.get_header_value("X-API-Key") == api_key_ ? status : 401;
    res.set_content(body, "application/json");
  });
}

std::vector<Json> FakeDashboard::scans() const {
  std::vector<Json> bodies;
  for (const RecordedRequest& request : http_.requests())
    if (request.method == "POST" && request.path == "/api/scans" && request.header("X-API-Key") == api_key_)
      bodies.push_back(parse_json(request.body, "scan record"));
  return bodies;
}

}  // namespace orvane::testing
