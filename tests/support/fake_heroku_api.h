#pragma once
/// A fake Heroku Platform API (version 3) on a loopback port for tests: account, apps and their
/// formation, add-ons, domains, config vars, releases and buildpack installations, with
/// configurable failures (statuses, malformed bodies, slow answers).
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "http_fake.h"
#include "plain_http_server.h"

namespace orvane::testing {

/// One app as the fake serves it.
struct FakeHerokuApp {
  Json app;                           ///< the /apps/{name} record (needs "id" and "name")
  Json formation = Json::array();     ///< /apps/{name}/formation
  Json addons = Json::array();        ///< /apps/{name}/addons
  Json domains = Json::array();       ///< /apps/{name}/domains
  Json config_vars = Json::object();  ///< /apps/{name}/config-vars (names to values)
  Json releases = Json::array();      ///< /apps/{name}/releases
  Json buildpacks = Json::array();    ///< /apps/{name}/buildpack-installations
};

/// A typical app record named `name` with id "{name}-id", region "us", stack "heroku-22".
Json fake_heroku_app_record(const std::string& name);

/// Serves the Heroku API until destroyed. Requests must carry "Authorization: Bearer {api key}";
/// others get 401. Unknown apps get 404. Lists are paged as the real API pages them: 200 items
/// unless the request's `Range` asks `max=N` (at most 1000); a longer list answers 206 Partial
/// Content with `Content-Range` and a `Next-Range` header ("id ]{last id}..; max=N") that the
/// client sends back as its next `Range` to get the following page.
class FakeHerokuApi {
 public:
  explicit FakeHerokuApi(std::string api_key = "test-heroku-key");
  ~FakeHerokuApi();
  FakeHerokuApi(const FakeHerokuApi&) = delete;
  FakeHerokuApi& operator=(const FakeHerokuApi&) = delete;

  /// "http://127.0.0.1:{port}", without trailing slash.
  std::string base_url() const;
  const std::string& api_key() const { return api_key_; }

  /// The /account record.
  void set_account(Json account);
  /// Adds (or replaces, by name) an app; /apps lists apps in the order added.
  void add_app(FakeHerokuApp app);

  /// Couples the app with id `app_id` to a pipeline at `stage` (review, development, staging,
  /// production), as /pipeline-couplings lists it.
  void couple(const std::string& app_id, const std::string& pipeline, const std::string& stage);

  /// Every later GET of exactly `path` answers `status` with `body` (a JSON error by default);
  /// a 429 carries `Retry-After: 0` and `RateLimit-Remaining: 0` as the real API sends them.
  void fail(const std::string& path, int status, std::string body = "");
  /// Every later GET of `path` whose Range starts after an item (a page after the first) answers
  /// `status`.
  void fail_ranged(const std::string& path, int status);
  /// Every later GET of `path` answers 200 with a body that is not JSON.
  void malformed(const std::string& path);
  /// Every later GET of `path` waits `delay` before answering normally.
  void delay(const std::string& path, std::chrono::milliseconds delay);

  /// Requests received so far, in order.
  std::vector<RecordedRequest> requests() const { return http_.requests(); }

 private:
  struct Answer {
    int status;
    std::string body;
    std::map<std::string, std::string> headers = {};
  };
  Answer answer(const std::string& path, const std::string& authorization, const std::string& range) const;

  std::string api_key_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  Json account_;
  std::vector<FakeHerokuApp> apps_;
  Json couplings_ = Json::array();
  std::map<std::string, Answer> failures_;
  std::map<std::string, Answer> ranged_failures_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  PlainHttpServer http_;  // last: stopped before the state its handler reads goes away
};

}  // namespace orvane::testing
