/*
 * Runs HerokuScanner against an in-process fake Heroku API, sometimes behind a FaultServer proxy
 * that throttles calls. Each test fills the fake with apps and their formation, add-ons, domains
 * and config vars, scans, and then checks the snapshot's resources in order, with their service
 * types, configuration and metadata. It also checks the gaps and warnings the scan left and the
 * requests the fake received. Several tests search the serialized snapshot and the warnings, so
 * that config values, partly read answers and the API key are shown never to appear in them.
 */
#include "scanners/heroku_scanner.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/error.h"
#include "support/fake_heroku_api.h"
#include "support/fault_server.h"
#include "support/temp_dir.h"

namespace orvane::scanners {
namespace {

using testing::FakeHerokuApi;
using testing::FakeHerokuApp;

// Two process types, three add-ons that get sparser (redis has no state or config_vars, scheduler
// has only a name and a service), one custom domain with an SNI endpoint, and three config vars,
// two of which hold values that must never be kept.
FakeHerokuApp shop_app() {
  FakeHerokuApp app;
  app.app = testing::fake_heroku_app_record("shop");
  app.formation = Json::array({
      {{"type", "web"},
       {"quantity", 1},
       {"size", "standard-2x"},
       {"command", "npm start"},
       {"updated_at", "2024-01-01"}},
      {{"type", "worker"}, {"quantity", 2}, {"size", "standard-1x"}, {"command", "node worker.js"}},
  });
  app.addons = Json::array({
      {{"id", "pg-1"},
       {"name", "postgresql-round-1"},
       {"addon_service", {{"name", "heroku-postgresql"}}},
       {"plan", {{"name", "heroku-postgresql:standard-0"}}},
       {"state", "provisioned"},
       {"config_vars", {"DATABASE_URL"}}},
      {{"id", "redis-1"},
       {"name", "rediscloud-curly-2"},
       {"addon_service", {{"name", "rediscloud"}}},
       {"plan", {{"name", "rediscloud:30"}}}},
      {{"id", "sched-1"}, {"name", "scheduler-3"}, {"addon_service", {{"name", "scheduler"}}}},
  });
  app.domains = Json::array({{{"id", "dom-1"},
                              {"hostname", "shop.example.com"},
                              {"kind", "custom"},
                              {"sni_endpoint", {{"id", "sni-1"}, {"name", "tokyo-1"}}},
                              {"acm_status", "ok"}}});
  app.config_vars = Json{{"DATABASE_URL", "postgres://user:hunter2@db/shop"},
                         {"REDIS_TLS_URL", "rediss://x"},
                         {"SECRET", "do-not-keep"}};
  return app;
}

// settings() stores a pointer to `warnings` and the fake's URL, so a Scan must outlive every
// scanner built from it.
struct Scan {
  FakeHerokuApi api;
  std::ostringstream warnings;
  HerokuScannerSettings settings() {
    HerokuScannerSettings s;
    s.base_url = api.base_url();
    s.warnings = &warnings;
    return s;
  }
  HerokuScanner scanner(const std::string& key = "test-heroku-key") {
    return HerokuScanner(Json{{"api_key", key}}, settings());
  }
};

// The expected order is the app, each formation entry as "<app id>-<type>", the add-ons by id, the
// domains, and then "<app id>-config". Add-on services map to types: postgresql gives DATABASE,
// rediscloud CACHE, scheduler COMPUTE.
TEST(HerokuScanner, ScansOneAppIntoResourcesAndKeepsNoConfigValues) {
  Scan s;
  s.api.add_app(shop_app());
  auto scanner = s.scanner();
  ASSERT_TRUE(scanner.validate_credentials());
  const InfrastructureSnapshot snapshot = scanner.scan_infrastructure(Json{{"app_name", "shop"}});

  std::vector<std::pair<std::string, ServiceType>> got;
  for (const auto& r : snapshot.resources) got.emplace_back(r.id, r.service_type);
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, ServiceType>>{{"shop-id", ServiceType::COMPUTE},
                                                              {"shop-id-web", ServiceType::COMPUTE},
                                                              {"shop-id-worker", ServiceType::COMPUTE},
                                                              {"pg-1", ServiceType::DATABASE},
                                                              {"redis-1", ServiceType::CACHE},
                                                              {"sched-1", ServiceType::COMPUTE},
                                                              {"dom-1", ServiceType::DNS},
                                                              {"shop-id-config", ServiceType::SECURITY}}));
  const CloudResource& app = snapshot.resources[0];
  EXPECT_EQ(app.region, "us");
  EXPECT_EQ(app.metadata["stack"], "heroku-22");
  EXPECT_EQ(app.metadata["owner"], "owner@example.com");
  EXPECT_TRUE(app.dependencies.empty());
  EXPECT_EQ(snapshot.resources[1].name, "shop-web");
  // Only size and quantity survive as dyno_size and scale: the command and updated_at of the web
  // entry are dropped.
  EXPECT_EQ(snapshot.resources[1].configuration, (Json{{"dyno_size", "standard-2x"}, {"scale", 1}}));
  EXPECT_EQ(snapshot.resources[1].dependencies, std::vector<std::string>{"shop-id"});
  // The app has region "us", but its formation resources have no region at all.
  EXPECT_FALSE(snapshot.resources[1].region);
  EXPECT_EQ(snapshot.resources[3].metadata["plan"], "heroku-postgresql:standard-0");
  // The redis add-on sent no config_vars, and it reads back as an empty array rather than null.
  EXPECT_EQ(snapshot.resources[4].configuration["config_vars"], Json::array());
  EXPECT_EQ(snapshot.resources[6].configuration["ssl_cert"]["id"], "sni-1");

  const CloudResource& config = snapshot.resources[7];
  // Only a count and three flags are kept. has_redis_url is true through REDIS_TLS_URL, and
  // has_custom_vars through SECRET.
  EXPECT_EQ(config.metadata["config_var_count"], 3);
  EXPECT_EQ(config.configuration,
            (Json{{"has_database_url", true}, {"has_redis_url", true}, {"has_custom_vars", true}}));
  // The serialized snapshot is searched for the password inside DATABASE_URL, the SECRET value and
  // the API key.
  const std::string document = snapshot.to_json();
  EXPECT_EQ(document.find("hunter2"), std::string::npos);
  EXPECT_EQ(document.find("do-not-keep"), std::string::npos);
  EXPECT_EQ(document.find("test-heroku-key"), std::string::npos);

  EXPECT_EQ(snapshot.metadata, (Json{{"scanned_apps", 1}, {"api_version", "3"}}));
  EXPECT_EQ(snapshot.scan_scope, (Json{{"app_name", "shop"}}));
  EXPECT_TRUE(s.warnings.str().empty());
  const auto requests = s.api.requests();
  ASSERT_FALSE(requests.empty());
  // The last request carries the version-3 Accept header and the key as a Bearer token.
  EXPECT_EQ(requests.back().header("Accept"), "application/vnd.heroku+json; version=3");
  EXPECT_EQ(requests.back().header("Authorization"), "Bearer test-heroku-key");
}

// A 429 with Retry-After on every call is waited out: the scan is the same as without it.
TEST(HerokuScanner, RetryAfterOnEveryCallIsWaitedOut) {
  Scan s;
  s.api.add_app(shop_app());
  testing::FaultServer proxy(testing::FaultServer::forward_to(s.api.base_url()),
                             testing::Fault::throttle_once);
  // A Retry-After of "0" keeps the waits short. At least five throttled answers means the retry
  // path ran for several calls, and still the scan gives the same 8 resources with no warning.
  proxy.set_retry_after("0");
  HerokuScannerSettings settings = s.settings();
  settings.base_url = proxy.url();
  HerokuScanner scanner(Json{{"api_key", "test-heroku-key"}}, settings);
  const InfrastructureSnapshot snapshot = scanner.scan_infrastructure(Json{{"app_name", "shop"}});
  EXPECT_EQ(snapshot.resources.size(), 8u);
  EXPECT_GE(proxy.faults(), 5);
  EXPECT_TRUE(s.warnings.str().empty()) << s.warnings.str();
}

// alpha has no formation, add-ons or domains, so it yields only its app and config resources. Its
// has_custom_vars is false because DATABASE_URL and REDIS_URL are the only vars it has.
TEST(HerokuScanner, AllAppsInListOrderEachFollowedByItsDependants) {
  Scan s;
  FakeHerokuApp first;
  first.app = testing::fake_heroku_app_record("alpha");
  first.config_vars = Json{{"DATABASE_URL", "x"}, {"REDIS_URL", "y"}};
  FakeHerokuApp second;
  second.app = testing::fake_heroku_app_record("beta");
  second.formation = Json::array({{{"type", "web"}, {"quantity", 1}, {"size", "basic"}}});
  s.api.add_app(first);
  s.api.add_app(second);
  const auto snapshot = s.scanner().scan_infrastructure(Json::object());
  std::vector<std::string> ids;
  for (const auto& r : snapshot.resources) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"alpha-id", "alpha-id-config", "beta-id", "beta-id-web",
                                           "beta-id-config"}));
  EXPECT_EQ(snapshot.resources[1].configuration["has_custom_vars"], false);
  EXPECT_EQ(snapshot.metadata["scanned_apps"], 2);
}

// A refused or unreadable part is a gap in the scan, named with its reason, never an empty part.
TEST(HerokuScanner, EveryPartThatCouldNotBeReadIsRecordedAsAGap) {
  Scan s;
  s.api.add_app(shop_app());
  // Every part fails in a different way, and only the app resource remains. The gaps follow the
  // part order formation, addons, domains, config-vars. 429 and 403 get a reason in parentheses
  // and 500 does not, and the unreadable answer is described by its byte count, not its content.
  s.api.fail("/apps/shop/formation", 429);
  s.api.malformed("/apps/shop/addons");
  s.api.fail("/apps/shop/domains", 500);
  s.api.fail("/apps/shop/config-vars", 403);
  const auto snapshot = s.scanner().scan_infrastructure(Json{{"app_name", "shop"}});
  ASSERT_EQ(snapshot.resources.size(), 1u);  // the app alone
  EXPECT_EQ(
      scan_gaps(snapshot),
      (std::vector<std::string>{
          "shop: formation (Heroku API answered HTTP 429 (rate limited) for /apps/shop/formation)",
          "shop: addons (Heroku API sent an unreadable answer (22 bytes, not JSON) for /apps/shop/addons)",
          "shop: domains (Heroku API answered HTTP 500 for /apps/shop/domains)",
          "shop: config-vars (Heroku API answered HTTP 403 (no permission) for /apps/shop/config-vars)"}));
  EXPECT_NE(s.warnings.str().find("Warning: Could not scan add-ons for shop: "), std::string::npos);
}

// A config-vars answer cut off in the middle: the values that did arrive appear nowhere.
TEST(HerokuScanner, ACutOffConfigVarsAnswerShowsNothingItRead) {
  Scan s;
  s.api.add_app(shop_app());
  // Status 200 with a JSON body cut off mid-object. The secret in the part that did arrive must
  // reach neither the warnings nor the snapshot, and no config resource is built.
  s.api.fail("/apps/shop/config-vars", 200, R"({"DATABASE_URL": "postgres://u:cut-off-secret@db/x", "SEC)");
  const auto snapshot = s.scanner().scan_infrastructure(Json{{"app_name", "shop"}});
  const auto gaps = scan_gaps(snapshot);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_NE(gaps[0].find("shop: config-vars (Heroku API sent an unreadable answer"), std::string::npos);
  EXPECT_EQ(s.warnings.str().find("cut-off-secret"), std::string::npos) << s.warnings.str();
  EXPECT_EQ(snapshot.to_json().find("cut-off-secret"), std::string::npos);
  for (const auto& r : snapshot.resources)
    EXPECT_NE(r.id, "shop-id-config") << "no names from a cut-off answer";
}

// The API as it answers today: capitalised sizes in `dyno_size.name` beside the deprecated `size`,
// pipelines whose review apps are left out unless asked for.
TEST(HerokuScanner, ReadsDynoSizeObjectsAndSkipsReviewAppsUnlessAsked) {
  Scan s;
  FakeHerokuApp app = shop_app();
  // dyno_size.name wins over the deprecated size, so the expected size is "Performance-L" and not
  // "Standard-1X".
  app.formation = Json::array({{{"type", "web"},
                                {"quantity", 2},
                                {"size", "Standard-1X"},
                                {"dyno_size", {{"id", "size-1"}, {"name", "Performance-L"}}}}});
  s.api.add_app(app);
  FakeHerokuApp review;
  review.app = testing::fake_heroku_app_record("shop-pr-12");
  s.api.add_app(review);
  // Both apps are coupled to pipeline "shop". By default the review-stage app is skipped and
  // listed under skipped_review_apps; with include_review_apps both are scanned and the key is
  // absent.
  s.api.couple("shop-id", "shop", "production");
  s.api.couple("shop-pr-12-id", "shop", "review");

  const auto snapshot = s.scanner().scan_infrastructure(Json::object());
  EXPECT_EQ(snapshot.metadata["scanned_apps"], 1);
  EXPECT_EQ(snapshot.metadata["skipped_review_apps"], Json::array({"shop-pr-12"}));
  EXPECT_EQ(snapshot.resources[0].metadata["pipeline_stage"], "production");
  EXPECT_EQ(snapshot.resources[0].metadata["pipeline"], "shop");
  EXPECT_EQ(snapshot.resources[1].configuration["dyno_size"], "Performance-L");
  for (const auto& r : snapshot.resources) EXPECT_NE(r.name, "shop-pr-12");

  const auto with_review = s.scanner().scan_infrastructure(Json{{"include_review_apps", true}});
  EXPECT_EQ(with_review.metadata["scanned_apps"], 2);
  EXPECT_FALSE(with_review.metadata.contains("skipped_review_apps"));
}

TEST(HerokuScanner, AMalformedEntryKeepsWhatTheStepHadBuilt) {
  Scan s;
  FakeHerokuApp app = shop_app();
  // With add-ons turned off, the resources are app, web, worker and dom-1. The broken clock entry
  // adds nothing, but web and worker, built before it, are kept, and the warning names the missing
  // key.
  app.formation.push_back({{"type", "clock"}, {"size", "standard-1x"}});  // no quantity
  s.api.add_app(app);
  const auto snapshot =
      s.scanner().scan_infrastructure(Json{{"app_name", "shop"}, {"include_addons", false}});
  EXPECT_EQ(snapshot.resources[2].id, "shop-id-worker");
  EXPECT_EQ(snapshot.resources[3].id, "dom-1");
  EXPECT_NE(
      s.warnings.str().find("Warning: Could not scan dynos for shop: formation entry is missing 'quantity'"),
      std::string::npos)
      << s.warnings.str();
}

TEST(HerokuScanner, WrongKeyUnknownAppAndFailingAppList) {
  Scan s;
  s.api.add_app(shop_app());
  // A wrong key makes validate_credentials return false instead of throwing. An unknown app, or a
  // failing app list, throws Error, unlike a failing part, which only leaves a gap.
  EXPECT_FALSE(s.scanner("wrong-key").validate_credentials());
  try {
    s.scanner().scan_infrastructure(Json{{"app_name", "nosuch"}});
    ADD_FAILURE() << "scan of an unknown app succeeded";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "App 'nosuch' not found or not accessible");
  }
  s.api.fail("/apps", 503);
  try {
    s.scanner().scan_infrastructure(Json::object());
    ADD_FAILURE() << "scan with a failing app list succeeded";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("503"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("test-heroku-key"), std::string::npos);
  }
}

// Long lists come back 206 Partial Content, at most 200 items a page, with a Next-Range header.
TEST(HerokuScanner, FollowsNextRangeThroughEveryPageOfEveryList) {
  Scan s;
  FakeHerokuApp app = shop_app();
  app.domains = Json::array();
  // 1230 domains and 1005 apps each exceed one page of 1000, so both lists need a second page.
  for (int i = 0; i < 1230; ++i)
    app.domains.push_back(
        {{"id", "dom-" + std::to_string(1000 + i)}, {"hostname", "h" + std::to_string(i) + ".example.com"}});
  s.api.add_app(app);
  for (int i = 0; i < 1004; ++i) {
    FakeHerokuApp other;
    other.app = testing::fake_heroku_app_record("app-" + std::to_string(1000 + i));
    s.api.add_app(other);
  }

  const auto one = s.scanner().scan_infrastructure(Json{{"app_name", "shop"}, {"include_config", false}});
  std::size_t dns = 0;
  for (const auto& r : one.resources) dns += r.service_type == ServiceType::DNS;
  EXPECT_EQ(dns, 1230u);
  EXPECT_EQ(one.resources.back().name, "h1229.example.com");
  // The first page asks for the most the API sends (1000, not its default 200), the next
  // follows Next-Range.
  std::vector<std::string> ranges;
  for (const auto& request : s.api.requests())
    if (request.path == "/apps/shop/domains") ranges.push_back(request.header("Range"));
  // Ids run dom-1000 to dom-2229, so the first 1000 end at dom-1999. The second range starts after
  // it, and "]" marks the start as exclusive.
  EXPECT_EQ(ranges, (std::vector<std::string>{"id ..; max=1000", "id ]dom-1999..; max=1000"}));

  const auto all =
      s.scanner().scan_infrastructure(Json{{"include_addons", false}, {"include_config", false}});
  EXPECT_EQ(all.metadata["scanned_apps"], 1005);
  // The extra apps are app-1000 to app-2003, and with config off the last resource is that app's
  // own resource.
  EXPECT_EQ(all.resources.back().id, "app-2003-id");
  EXPECT_TRUE(s.warnings.str().empty()) << s.warnings.str();
}

// A page after the first that fails must not pass for the end of the list.
TEST(HerokuScanner, AFailingLaterPageIsAWarningNotAShortList) {
  Scan s;
  FakeHerokuApp app = shop_app();
  app.domains = Json::array();
  // 1001 domains leave one item for page 2. fail_ranged makes that later page answer 500, while
  // the first page's 1000 domains are kept and one gap is recorded.
  for (int i = 0; i < 1001; ++i)
    app.domains.push_back(
        {{"id", "d" + std::to_string(i)}, {"hostname", "h" + std::to_string(i) + ".example.com"}});
  s.api.add_app(app);
  s.api.fail_ranged("/apps/shop/domains", 500);
  const auto snapshot = s.scanner().scan_infrastructure(Json{{"app_name", "shop"}});
  EXPECT_NE(
      s.warnings.str().find("Warning: Could not scan domains for shop: Heroku API answered HTTP 500 for "
                            "page 2 of /apps/shop/domains"),
      std::string::npos)
      << s.warnings.str();
  std::size_t dns = 0;
  for (const auto& r : snapshot.resources) dns += r.service_type == ServiceType::DNS;
  EXPECT_EQ(dns, 1000u);  // the first page was kept, and the gap recorded
  ASSERT_EQ(scan_gaps(snapshot).size(), 1u);
  EXPECT_EQ(scan_gaps(snapshot)[0].rfind("shop: domains (", 0), 0u);
}

TEST(HerokuScanner, SlowAnswersRunIntoTheTimeout) {
  Scan s;
  s.api.add_app(shop_app());
  // A 3-second delay against a 300 ms timeout turns domains into a warning, and the scan still
  // reaches the config resource. Delaying /account then makes validate_credentials return false.
  s.api.delay("/apps/shop/domains", std::chrono::seconds(3));
  HerokuScannerSettings settings = s.settings();
  settings.timeout = std::chrono::milliseconds(300);
  HerokuScanner scanner(Json{{"api_key", "test-heroku-key"}}, settings);
  const auto snapshot = scanner.scan_infrastructure(Json{{"app_name", "shop"}});
  EXPECT_NE(s.warnings.str().find("Warning: Could not scan domains for shop: "), std::string::npos)
      << s.warnings.str();
  EXPECT_EQ(snapshot.resources.back().id, "shop-id-config");  // the scan went on after the time-out

  s.api.delay("/account", std::chrono::seconds(3));
  EXPECT_FALSE(scanner.validate_credentials());
}

TEST(HerokuScanner, BaseUrlComesFromTheEnvironment) {
  {
    // The trailing slash is trimmed from the environment value, and when the variable is unset the
    // public API URL is used.
    testing::ScopedEnv url("HEROKU_API_URL", "http://127.0.0.1:9/api/");
    EXPECT_EQ(heroku_api_url(), "http://127.0.0.1:9/api");
  }
  testing::ScopedEnv unset("HEROKU_API_URL", std::nullopt);
  EXPECT_EQ(heroku_api_url(), "https://api.heroku.com");
  // A capitalised service name such as "Heroku-Redis" still maps to CACHE, and papertrail maps to
  // MONITORING.
  EXPECT_EQ(addon_service_type("Heroku-Redis"), ServiceType::CACHE);
  EXPECT_EQ(addon_service_type("papertrail"), ServiceType::MONITORING);
}

}  // namespace
}  // namespace orvane::scanners
