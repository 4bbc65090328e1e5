#include "fake_heroku_api.h"

namespace orvane::testing {
namespace {

std::string error_body(const std::string& id, const std::string& message) {
  return to_line(Json{{"id", id}, {"message", message}});
}

}  // namespace

Json fake_heroku_app_record(const std::string& name) {
  return Json{{"id", name + "-id"},
              {"name", name},
              {"region", {{"name", "us"}}},
              {"stack", {{"name", "heroku-22"}}},
              {"git_url", "https://git.heroku.com/" + name + ".git"},
              {"web_url", "https://" + name + ".herokuapp.com/"},
              {"created_at", "2024-01-02T03:04:05Z"},
              {"updated_at", "2024-02-03T04:05:06Z"},
              {"owner", {{"email", "owner@example.com"}}},
              {"buildpack_provided_description", "Node.js"},
              {"maintenance", false}};
}

FakeHerokuApi::FakeHerokuApi(std::string api_key) : api_key_(std::move(api_key)) {
  account_ = Json{{"id", "account-1"}, {"email", "owner@example.com"}};
  http_.on("GET", ".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::chrono::milliseconds wait{0};
    {
      std::lock_guard lock(mutex_);
      if (auto it = delays_.find(request.path); it != delays_.end()) wait = it->second;
    }
    if (wait.count() > 0) {
      std::unique_lock lock(mutex_);
      stopping_cv_.wait_for(lock, wait, [this] { return stopping_; });
    }
    const Answer a = answer(request.path, request.get_header_value("Authorization"));
    response.status = a.status;
    response.set_content(a.body, "application/json");
  });
}

// Wakes any answer that is still waiting out its delay, so the server stops promptly.
FakeHerokuApi::~FakeHerokuApi() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
}

std::string FakeHerokuApi::base_url() const { return http_.url(); }

void FakeHerokuApi::set_account(Json account) {
  std::lock_guard lock(mutex_);
  account_ = std::move(account);
}

void FakeHerokuApi::add_app(FakeHerokuApp app) {
  std::lock_guard lock(mutex_);
  for (auto& existing : apps_) {
    if (existing.app.value("name", "") == app.app.value("name", "")) {
      existing = std::move(app);
      return;
    }
  }
  apps_.push_back(std::move(app));
}

void FakeHerokuApi::fail(const std::string& path, int status, std::string body) {
  std::lock_guard lock(mutex_);
  if (body.empty()) body = error_body("failure", "Injected failure with status " + std::to_string(status));
  failures_[path] = {status, std::move(body)};
}

void FakeHerokuApi::malformed(const std::string& path) {
  std::lock_guard lock(mutex_);
  failures_[path] = {200, "<html>this is not JSON"};
}

void FakeHerokuApi::delay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delays_[path] = delay;
}

FakeHerokuApi::Answer FakeHerokuApi::answer(const std::string& path, const std::string& authorization) const {
  std::lock_guard lock(mutex_);
  if (auto it = failures_.find(path); it != failures_.end()) return it->second;
  if (authorization != "Bearer " + api_key_)
    return {401, error_body("unauthorized", "Invalid credentials provided.")};
  if (path == "/account") return {200, to_line(account_)};
  if (path == "/apps") {
    Json list = Json::array();
    for (const auto& app : apps_) list.push_back(app.app);
    return {200, to_line(list)};
  }
  const std::string prefix = "/apps/";
  if (path.rfind(prefix, 0) != 0) return {404, error_body("not_found", "Not found.")};
  const std::string rest = path.substr(prefix.size());
  const auto slash = rest.find('/');
  const std::string app_key = rest.substr(0, slash);
  const std::string item = slash == std::string::npos ? "" : rest.substr(slash + 1);
  for (const auto& app : apps_) {
    if (app.app.value("name", "") != app_key && app.app.value("id", "") != app_key) continue;
    if (item.empty()) return {200, to_line(app.app)};
    if (item == "formation") return {200, to_line(app.formation)};
    if (item == "addons") return {200, to_line(app.addons)};
    if (item == "domains") return {200, to_line(app.domains)};
    if (item == "config-vars") return {200, to_line(app.config_vars)};
    if (item == "releases") return {200, to_line(app.releases)};
    if (item == "buildpack-installations") return {200, to_line(app.buildpacks)};
    return {404, error_body("not_found", "Not found.")};
  }
  return {404, error_body("not_found", "Couldn't find that app.")};
}

}  // namespace orvane::testing
