#include "fake_heroku_api.h"

namespace orvane::testing {
namespace {

std::string error_body(const std::string& id, const std::string& message) {
  return to_line(Json{{"id", id}, {"message", message}});
}

constexpr std::size_t kDefaultPage = 200;
constexpr std::size_t kMaxPage = 1000;

// A list request's `Range`: "{field} [{start}]..[{end}][; max={n}]", where a start written as
// "]{value}" begins after the item holding that value.
struct RangeRequest {
  std::string field = "id";
  std::string start;
  bool exclusive = false;
  std::size_t max = kDefaultPage;
};

RangeRequest parse_range(const std::string& header) {
  RangeRequest range;
  if (header.empty()) return range;
  const auto space = header.find(' ');
  range.field = header.substr(0, space);
  if (space == std::string::npos) return range;
  std::string rest = header.substr(space + 1);
  const auto dots = rest.find("..");
  range.start = rest.substr(0, dots);
  if (!range.start.empty() && range.start[0] == ']') range.exclusive = true, range.start.erase(0, 1);
  const auto max_at = rest.find("max=");
  if (max_at != std::string::npos)
    range.max = std::min<std::size_t>(kMaxPage, std::stoul(rest.substr(max_at + 4)));
  if (range.max == 0) range.max = kDefaultPage;
  return range;
}

std::string field_text(const Json& item, const std::string& field) {
  auto it = item.find(field);
  if (it == item.end()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// One page of `list` for `range_header`, with the headers the real API sends along.
std::pair<int, std::pair<Json, std::map<std::string, std::string>>> page_of(const Json& list,
                                                                            const std::string& range_header) {
  const RangeRequest range = parse_range(range_header);
  std::size_t first = 0;
  if (!range.start.empty()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (field_text(list[i], range.field) == range.start) {
        first = range.exclusive ? i + 1 : i;
        break;
      }
    }
  }
  Json page = Json::array();
  for (std::size_t i = first; i < list.size() && page.size() < range.max; ++i) page.push_back(list[i]);
  std::map<std::string, std::string> headers{{"Accept-Ranges", range.field}};
  if (!page.empty())
    headers["Content-Range"] = range.field + " " + field_text(page.front(), range.field) + ".." +
                               field_text(page.back(), range.field);
  if (first + page.size() < list.size()) {
    headers["Next-Range"] =
        range.field + " ]" + field_text(page.back(), range.field) + "..; max=" + std::to_string(range.max);
    return {206, {std::move(page), std::move(headers)}};
  }
  return {200, {std::move(page), std::move(headers)}};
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

FakeHerokuApi::FakeHerokuApi(std::string api_key)
    : api_key_(std::move(api_key)), http_([this](const RecordedRequest& request) {
        std::chrono::milliseconds wait{0};
        {
          std::lock_guard lock(mutex_);
          if (auto it = delays_.find(request.path); it != delays_.end()) wait = it->second;
        }
        if (wait.count() > 0) {
          std::unique_lock lock(mutex_);
          stopping_cv_.wait_for(lock, wait, [this] { return stopping_; });
        }
        if (request.method != "GET") return PlainReply{404, error_body("not_found", "Not found.")};
        const Answer a = answer(request.path, request.header("Authorization"), request.header("Range"));
        return PlainReply{a.status, a.body, a.headers};
      }) {
  account_ = Json{{"id", "account-1"}, {"email", "owner@example.com"}};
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

void FakeHerokuApi::couple(const std::string& app_id, const std::string& pipeline, const std::string& stage) {
  std::lock_guard lock(mutex_);
  couplings_.push_back(Json{{"id", "coupling-" + std::to_string(couplings_.size() + 1)},
                            {"app", {{"id", app_id}}},
                            {"pipeline", {{"id", pipeline + "-pipeline-id"}, {"name", pipeline}}},
                            {"stage", stage}});
}

void FakeHerokuApi::fail(const std::string& path, int status, std::string body) {
  std::lock_guard lock(mutex_);
  if (body.empty())
    body = status == 429 ? error_body("rate_limit", "Your account reached the API rate limit")
                         : error_body("failure", "Injected failure with status " + std::to_string(status));
  std::map<std::string, std::string> headers;
  if (status == 429) headers = {{"Retry-After", "0"}, {"RateLimit-Remaining", "0"}};
  failures_[path] = {status, std::move(body), std::move(headers)};
}

void FakeHerokuApi::fail_ranged(const std::string& path, int status) {
  std::lock_guard lock(mutex_);
  ranged_failures_[path] = {status,
                            error_body("failure", "Injected failure with status " + std::to_string(status))};
}

void FakeHerokuApi::malformed(const std::string& path) {
  std::lock_guard lock(mutex_);
  failures_[path] = {200, "<html>this is not JSON"};
}

void FakeHerokuApi::delay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delays_[path] = delay;
}

FakeHerokuApi::Answer FakeHerokuApi::answer(const std::string& path, const std::string& authorization,
                                            const std::string& range) const {
  auto listed = [&](const Json& list) {
    auto [status, page] = page_of(list, range);
    return Answer{status, to_line(page.first), std::move(page.second)};
  };
  std::lock_guard lock(mutex_);
  if (auto it = failures_.find(path); it != failures_.end()) return it->second;
  if (auto it = ranged_failures_.find(path);
      it != ranged_failures_.end() && !parse_range(range).start.empty())
    return it->second;
  if (authorization != "Bearer " + api_key_)
    return {401, error_body("unauthorized", "Invalid credentials provided.")};
  if (path == "/account") return {200, to_line(account_)};
  if (path == "/pipeline-couplings") return listed(couplings_);
  if (path == "/apps") {
    Json list = Json::array();
    for (const auto& app : apps_) list.push_back(app.app);
    return listed(list);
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
    if (item == "formation") return listed(app.formation);
    if (item == "addons") return listed(app.addons);
    if (item == "domains") return listed(app.domains);
    if (item == "config-vars") return {200, to_line(app.config_vars)};
    if (item == "releases") return listed(app.releases);
    if (item == "buildpack-installations") return listed(app.buildpacks);
    return {404, error_body("not_found", "Not found.")};
  }
  return {404, error_body("not_found", "Couldn't find that app.")};
}

}  // namespace orvane::testing
