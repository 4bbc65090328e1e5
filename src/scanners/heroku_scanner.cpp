/*
 * Reads a Heroku account through its platform API and turns each app, its process types, add-ons,
 * domains and config-var names into CloudResource records of one InfrastructureSnapshot.
 * ClientScope holds one HTTP client per operation, adds the API headers and follows paged lists
 * through Range and Next-Range. scan_infrastructure reads the app list or one named app, tags each
 * app with its pipeline coupling and skips review apps unless asked. It then reads each app's
 * parts in a fixed order, and a part that fails is recorded as a gap in the snapshot metadata
 * instead of ending the scan. scan_gaps turns those gaps into readable lines.
 */
#include "scanners/heroku_scanner.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <utility>

#include "core/error.h"
#include "core/text.h"
#include "core/uuid.h"
#include "net/retry_after.h"

namespace orvane::scanners {
namespace {

// A member of an API object, or null when it (or the object) is missing.
Json member(const Json& object, const char* key) {
  if (!object.is_object()) return Json();
  auto it = object.find(key);
  return it == object.end() ? Json() : *it;
}

// Since member yields null for anything that is not an object, a missing outer member gives null
// instead of throwing; an app without "stack" gets a null stack.
Json nested(const Json& object, const char* outer, const char* inner) {
  return member(member(object, outer), inner);
}

// Unlike member, a missing or null key throws, and the message names the record kind and the key,
// e.g. "app is missing 'id'".
const Json& required(const Json& object, const char* key, const char* what) {
  if (!object.is_object()) throw Error(std::string("malformed ") + what + ": expected an object");
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) throw Error(std::string(what) + " is missing '" + key + "'");
  return *it;
}

// Ids and names are text in the API; numbers are accepted and written as their text.
std::string required_text(const Json& object, const char* key, const char* what) {
  const Json& value = required(object, key, what);
  // Any value that is not text is written as its JSON text, so an id of 42 becomes "42".
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// "HTTP 429 (rate limited)": the status with what it means for a scan.
std::string status_text(long status) {
  // Only 401, 403, 404 and 429 get a meaning added; any other status stays bare, e.g. "HTTP 500".
  std::string text = "HTTP " + std::to_string(status);
  if (status == 401) text += " (key refused)";
  if (status == 403) text += " (no permission)";
  if (status == 404) text += " (not found)";
  if (status == 429) text += " (rate limited)";
  return text;
}

// The body of an answer as JSON. The error never quotes the body: a config-vars answer holds
// secret values, and a cut-off one must not show the part that arrived.
Json body_json(const net::HttpResponse& response, const std::string& path) {
  Json parsed = parse_json_or_discarded(response.body);
  if (parsed.is_discarded())
    throw Error("Heroku API sent an unreadable answer (" + std::to_string(response.body.size()) +
                    " bytes, not JSON) for " + path,
                ErrorKind::parse);
  return parsed;
}

// Returns the same value by reference; an object, such as an error body sent with a success
// status, throws instead.
const Json& as_list(const Json& answer, const char* what) {
  if (!answer.is_array()) throw Error(std::string("malformed ") + what + " answer: expected a list");
  return answer;
}

}  // namespace

std::string heroku_api_url() {
  const char* value = std::getenv("HEROKU_API_URL");
  std::string url = value && *value ? value : kHerokuApiUrl;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Tags stay empty and the provider is always HEROKU.
CloudResource HerokuResource(std::string id, std::string name, ServiceType service_type,
                             std::optional<std::string> region, Json metadata,
                             std::vector<std::string> dependencies, Json configuration) {
  CloudResource r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.service_type = service_type;
  r.provider = CloudProvider::HEROKU;
  r.region = std::move(region);
  r.metadata = std::move(metadata);
  r.dependencies = std::move(dependencies);
  r.configuration = std::move(configuration);
  return r;
}

// The first keyword found anywhere in the lowercased name wins, so the order of the table matters;
// "RedisCloud" matches "redis" and becomes CACHE, and a name matching no keyword becomes COMPUTE.
ServiceType addon_service_type(const std::string& addon_service) {
  static const std::array<std::pair<const char*, ServiceType>, 13> keywords{{
      {"heroku-postgresql", ServiceType::DATABASE},
      {"postgres", ServiceType::DATABASE},
      {"heroku-redis", ServiceType::CACHE},
      {"redis", ServiceType::CACHE},
      {"cloudinary", ServiceType::STORAGE},
      {"sendgrid", ServiceType::MESSAGING},
      {"mailgun", ServiceType::MESSAGING},
      {"papertrail", ServiceType::MONITORING},
      {"newrelic", ServiceType::MONITORING},
      {"logdna", ServiceType::MONITORING},
      {"cloudflare", ServiceType::CDN},
      {"memcached", ServiceType::CACHE},
      {"elasticsearch", ServiceType::DATABASE},
  }};
  const std::string name = text::lower(addon_service);
  for (const auto& [keyword, type] : keywords)
    if (name.find(keyword) != std::string::npos) return type;
  return ServiceType::COMPUTE;
}

// The API pages lists by 200 unless asked for more; 1000 is the most it sends at once.
constexpr const char* kFirstPage = "id ..; max=1000";

// One HTTP client with the Heroku headers, open for the duration of one operation.
class HerokuScanner::ClientScope {
 public:
  // Uses the settings' client factory when one is set, otherwise a plain HttpClient. The settings
  // are held by reference, so they must outlive the scope.
  ClientScope(const HerokuScannerSettings& settings, const std::string& api_key)
      : settings_(settings),
        client_(settings.client_factory ? settings.client_factory() : std::make_unique<net::HttpClient>()),
        api_key_(api_key) {}

  // Every request carries the bearer key and the version-3 Accept header; a Range header is added
  // only when the caller gives one, which paged lists do.
  net::HttpResponse get(const std::string& path, const std::string& range = "") const {
    net::HttpRequest request;
    request.method = "GET";
    request.url = settings_.base_url + path;
    request.timeout = settings_.timeout;
    request.headers = {{"Authorization", "Bearer " + api_key_},
                       {"Accept", "application/vnd.heroku+json; version=3"},
                       {"Content-Type", "application/json"}};
    if (!range.empty()) request.headers.emplace_back("Range", range);
    return net::send_honouring_retry_after(*client_, request);
  }

  // The API answers a long list page by page: 206 Partial Content and a Next-Range header to send
  // back as Range for the following page. Hands every page to `on_page` as it arrives and returns
  // the first answer's status; a later page that fails throws, so no list is silently cut short.
  long each_page(const std::string& path, const char* what,
                 const std::function<void(const Json&)>& on_page) const {
    // A first status other than 200 or 206 is returned without reading the body, so the caller
    // decides whether it ends the scan (the app list) or only records a gap (an app's parts).
    net::HttpResponse response = get(path, kFirstPage);
    const long first_status = response.status;
    if (first_status != 200 && first_status != 206) return first_status;
    // Remembers every Next-Range sent back, so a server that repeats one ends in an error instead
    // of an endless loop.
    std::set<std::string> ranges_seen;
    for (std::size_t page = 1;; ++page) {
      on_page(as_list(body_json(response, path), what));
      // 200 means the whole list came in this answer.
      if (response.status != 206) break;
      auto next = response.headers.find("next-range");
      // A 206 without a Next-Range, or with an empty one, is taken as the last page.
      if (next == response.headers.end() || next->second.empty()) break;
      if (!ranges_seen.insert(next->second).second)
        throw Error("Heroku API repeated the range '" + next->second + "' for " + path, ErrorKind::service);
      response = get(path, next->second);
      // Pages are counted from one, so a failure of the second request is reported as page 2.
      if (response.status != 200 && response.status != 206)
        throw Error("Heroku API answered " + status_text(response.status) + " for page " +
                        std::to_string(page + 1) + " of " + path,
                    ErrorKind::service);
    }
    return first_status;
  }

 private:
  // The scanner's settings, held by reference, which is why a scope is created per operation and
  // never kept.
  const HerokuScannerSettings& settings_;
  std::unique_ptr<net::HttpClient> client_;
  std::string api_key_;
};

// Settings are kept by value in the scanner, so the reference each ClientScope takes stays valid
// for as long as the scanner lives.
HerokuScanner::HerokuScanner(Json credentials, HerokuScannerSettings settings)
    : BaseScanner(CloudProvider::HEROKU, std::move(credentials)), settings_(std::move(settings)) {}

namespace {

// A missing or non-text key gives an empty string; the request is still sent and the API's answer
// decides the outcome.
std::string api_key_of(const Json& credentials) {
  auto key = member(credentials, "api_key");
  return key.is_string() ? key.get<std::string>() : "";
}

// URL-encoded so that a name with special characters stays one path segment.
std::string app_path(const std::string& app_name) { return "/apps/" + net::url_encode(app_name); }

// Only id and name are required, and a missing one throws; every other fact becomes null when
// absent, and the region is set only when its name is text.
CloudResource build_app(const Json& app) {
  const std::string id = required_text(app, "id", "app");
  const std::string name = required_text(app, "name", "app");
  Json metadata = Json::object();
  metadata["stack"] = nested(app, "stack", "name");
  metadata["git_url"] = member(app, "git_url");
  metadata["web_url"] = member(app, "web_url");
  metadata["created_at"] = member(app, "created_at");
  metadata["updated_at"] = member(app, "updated_at");
  metadata["owner"] = nested(app, "owner", "email");
  Json configuration = Json::object();
  configuration["buildpacks"] = member(app, "buildpack_provided_description");
  configuration["maintenance"] = member(app, "maintenance");
  Json region = nested(app, "region", "name");
  std::optional<std::string> region_name;
  if (region.is_string()) region_name = region.get<std::string>();
  return HerokuResource(id, name, ServiceType::COMPUTE, region_name, std::move(metadata), {},
                        std::move(configuration));
}

// Ids and names join the app's with the process type: app id "a1" with type "web" gives "a1-web".
// An entry without a text dyno_size.name must carry "size", or it throws.
void add_process_types(const Json& answer, const CloudResource& app, std::vector<CloudResource>& out) {
  for (const auto& entry : as_list(answer, "formation")) {
    const std::string type = required_text(entry, "type", "formation entry");
    const Json quantity = required(entry, "quantity", "formation entry");
    // `dyno_size.name` is the current field; `size` is deprecated but still sent.
    const Json named_size = nested(entry, "dyno_size", "name");
    const Json size = named_size.is_string() ? named_size : required(entry, "size", "formation entry");
    Json metadata = Json::object();
    metadata["process_type"] = type;
    metadata["quantity"] = quantity;
    metadata["size"] = size;
    metadata["command"] = member(entry, "command");
    metadata["updated_at"] = member(entry, "updated_at");
    Json configuration = Json::object();
    configuration["dyno_size"] = size;
    configuration["scale"] = quantity;
    out.push_back(HerokuResource(app.id + "-" + type, app.name + "-" + type, ServiceType::COMPUTE,
                                 std::nullopt, std::move(metadata), {app.id}, std::move(configuration)));
  }
}

// config_vars is kept only when it is a list, otherwise it is stored as an empty list. An add-on
// without a service name is typed from "", which gives COMPUTE.
void add_addons(const Json& answer, const CloudResource& app, std::vector<CloudResource>& out) {
  for (const auto& addon : as_list(answer, "add-ons")) {
    const std::string id = required_text(addon, "id", "add-on");
    const std::string name = required_text(addon, "name", "add-on");
    const Json service = nested(addon, "addon_service", "name");
    Json metadata = Json::object();
    metadata["addon_service"] = service;
    metadata["plan"] = nested(addon, "plan", "name");
    metadata["state"] = member(addon, "state");
    metadata["created_at"] = member(addon, "created_at");
    metadata["updated_at"] = member(addon, "updated_at");
    metadata["provider_id"] = member(addon, "provider_id");
    Json configuration = Json::object();
    configuration["plan_name"] = nested(addon, "plan", "name");
    Json config_vars = member(addon, "config_vars");
    configuration["config_vars"] = config_vars.is_array() ? config_vars : Json::array();
    const ServiceType type = addon_service_type(service.is_string() ? service.get<std::string>() : "");
    out.push_back(HerokuResource(id, name, type, std::nullopt, std::move(metadata), {app.id},
                                 std::move(configuration)));
  }
}

// A domain resource is named after its hostname and typed DNS; the app is its only dependency.
void add_domains(const Json& answer, const CloudResource& app, std::vector<CloudResource>& out) {
  for (const auto& domain : as_list(answer, "domains")) {
    const std::string id = required_text(domain, "id", "domain");
    const std::string hostname = required_text(domain, "hostname", "domain");
    Json metadata = Json::object();
    metadata["hostname"] = hostname;
    metadata["status"] = member(domain, "status");
    metadata["kind"] = member(domain, "kind");
    metadata["cname"] = member(domain, "cname");
    metadata["created_at"] = member(domain, "created_at");
    metadata["updated_at"] = member(domain, "updated_at");
    Json configuration = Json::object();
    configuration["ssl_cert"] = member(domain, "sni_endpoint");
    configuration["acm_status"] = member(domain, "acm_status");
    out.push_back(HerokuResource(id, hostname, ServiceType::DNS, std::nullopt, std::move(metadata), {app.id},
                                 std::move(configuration)));
  }
}

// Only the names of the config vars are looked at; the values are dropped with the answer.
CloudResource build_config(const Json& answer, const CloudResource& app) {
  // With the names DATABASE_URL and PORT, the count is 2, has_database_url is true, and
  // has_custom_vars is true because "PORT" does not end in "_URL". has_redis_url matches "REDIS"
  // anywhere in a name, case-sensitively.
  if (!answer.is_object()) throw Error("malformed config-vars answer: expected an object");
  Json names = Json::array();
  bool has_database_url = false, has_redis_url = false, has_custom_vars = false;
  for (const auto& [name, value] : answer.items()) {
    (void)value;
    names.push_back(name);
    if (name == "DATABASE_URL") has_database_url = true;
    if (name.find("REDIS") != std::string::npos) has_redis_url = true;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, "_URL") != 0) has_custom_vars = true;
  }
  Json metadata = Json::object();
  metadata["config_var_count"] = names.size();
  metadata["config_var_names"] = std::move(names);
  Json configuration = Json::object();
  configuration["has_database_url"] = has_database_url;
  configuration["has_redis_url"] = has_redis_url;
  configuration["has_custom_vars"] = has_custom_vars;
  return HerokuResource(app.id + "-config", app.name + "-config", ServiceType::SECURITY, std::nullopt,
                        std::move(metadata), {app.id}, std::move(configuration));
}

// An absent or non-boolean flag counts as true, so add-ons and config vars are read unless the
// scope sets them to false.
bool scope_flag(const Json& scope, const char* key) {
  auto value = member(scope, key);
  return value.is_boolean() ? value.get<bool>() : true;
}

}  // namespace

// Maps outcomes: 200 is valid, 401 or 403 is invalid, any other status is unavailable, and any
// exception, such as a failed connection, is unreachable. Every exception is caught, so this never
// throws.
CredentialCheck HerokuScanner::check_credentials() {
  try {
    ClientScope client(settings_, api_key_of(credentials()));
    const long status = client.get("/account").status;
    if (status == 200) return {CredentialStatus::valid, ""};
    if (status == 401 || status == 403)
      return {CredentialStatus::invalid, "Heroku API answered HTTP " + std::to_string(status)};
    return {CredentialStatus::unavailable,
            "Heroku API answered HTTP " + std::to_string(status) + " for /account"};
  } catch (const std::exception& e) {
    return {CredentialStatus::unreachable, e.what()};
  } catch (...) {
    return {CredentialStatus::unreachable, "unknown error"};
  }
}

// Only a valid check counts; unavailable and unreachable also give false.
bool HerokuScanner::validate_credentials() { return check_credentials().status == CredentialStatus::valid; }

InfrastructureSnapshot HerokuScanner::scan_infrastructure(const Json& scope) {
  // Warnings go to standard output when the settings give no stream.
  std::ostream& warnings = settings_.warnings ? *settings_.warnings : std::cout;
  InfrastructureSnapshot snapshot;
  snapshot.scan_id = uuid4();
  snapshot.provider = CloudProvider::HEROKU;
  snapshot.scan_timestamp = now();
  snapshot.scan_scope = scope.is_object() ? scope : Json::object();

  // One client serves the whole scan.
  ClientScope client(settings_, api_key_of(credentials()));

  Json apps = Json::array();
  const Json app_name = member(scope, "app_name");
  // A named app is fetched alone and not paged; any status other than 200, including a server
  // error, throws not_found.
  if (app_name.is_string()) {
    const std::string name = app_name.get<std::string>();
    auto response = client.get(app_path(name));
    if (response.status != 200)
      throw Error("App '" + name + "' not found or not accessible", ErrorKind::not_found);
    apps.push_back(body_json(response, app_path(name)));
  } else {
    const long status = client.each_page("/apps", "apps", [&](const Json& page) {
      for (const auto& app : page) apps.push_back(app);
    });
    // A refused app list ends the scan, unlike the parts read below, which only record gaps.
    if (status >= 400)
      throw Error("Heroku API answered " + status_text(status) + " for /apps", ErrorKind::service);
  }

  // What could not be read: every part the API refused or cut short, so that a scan never passes
  // an app with missing parts for an app without them.
  Json gaps = Json::array();
  // An app of "*" marks an account-wide gap, which scan_gaps prints as "account".
  auto gap = [&](const std::string& app, const char* part, const std::string& reason) {
    gaps.push_back(Json{{"app", app}, {"part", part}, {"reason", reason}});
  };

  // Pipeline stages tell review apps (short-lived copies of a pull request) from the apps to move.
  std::map<std::string, Json> couplings;  // app id -> coupling
  // A failed couplings read only records a gap: apps are still scanned, but without pipeline
  // facts, so no app can be recognised as a review app.
  try {
    const long status = client.each_page("/pipeline-couplings", "pipeline couplings", [&](const Json& page) {
      for (const auto& coupling : page) {
        const Json app_id = nested(coupling, "app", "id");
        if (app_id.is_string()) couplings[app_id.get<std::string>()] = coupling;
      }
    });
    if (status != 200 && status != 206) gap("*", "pipelines", "Heroku API answered " + status_text(status));
  } catch (const std::exception& e) {
    gap("*", "pipelines", e.what());
  }
  // Review apps are kept only when the flag is exactly true; an absent flag or any other value
  // excludes them.
  const bool include_review_apps = member(scope, "include_review_apps") == Json(true);

  const bool include_addons = scope_flag(scope, "include_addons");
  const bool include_config = scope_flag(scope, "include_config");
  // A part that fails costs only that part: what it had built is kept, and the gap is recorded.
  auto step = [&](const char* what, const char* part, const std::string& name, const std::string& path,
                  auto&& build) {
    // Only thrown failures print a warning; a refused first page records a gap silently.
    try {
      const long status = client.each_page(path, what, build);
      if (status != 200 && status != 206)
        gap(name, part, "Heroku API answered " + status_text(status) + " for " + path);
    } catch (const std::exception& e) {
      warnings << "Warning: Could not scan " << what << " for " << name << ": " << e.what() << "\n";
      gap(name, part, e.what());
    }
  };

  Json skipped = Json::array();
  std::size_t scanned = 0;
  for (const auto& app_record : apps) {
    CloudResource app = build_app(app_record);
    // The pipeline's name is used when present, otherwise its id.
    if (auto coupling = couplings.find(app.id); coupling != couplings.end()) {
      app.metadata["pipeline"] = nested(coupling->second, "pipeline", "name").is_null()
                                     ? nested(coupling->second, "pipeline", "id")
                                     : nested(coupling->second, "pipeline", "name");
      app.metadata["pipeline_stage"] = member(coupling->second, "stage");
    }
    // A skipped app is not counted in scanned_apps, and none of its parts are read.
    if (!include_review_apps && app.metadata.value("pipeline_stage", Json()) == Json("review")) {
      skipped.push_back(app.name);
      continue;
    }
    ++scanned;
    const std::string base = app_path(app.name);
    // The app is pushed before its parts, so each app's records are followed by its process types,
    // add-ons, domains and config record, in that order.
    auto& out = snapshot.resources;
    out.push_back(app);
    // The builders capture app and out by reference; both live until the end of this iteration,
    // which is as long as step uses them.
    step("dynos", "formation", app.name, base + "/formation",
         [&](const Json& a) { add_process_types(a, app, out); });
    if (include_addons)
      step("add-ons", "addons", app.name, base + "/addons", [&](const Json& a) { add_addons(a, app, out); });
    step("domains", "domains", app.name, base + "/domains", [&](const Json& a) { add_domains(a, app, out); });
    // Config vars come as one object (names to values), never paged.
    if (include_config) {
      const std::string path = base + "/config-vars";
      // Fetched with a single request; only 200 builds the record, and any other status records a
      // gap.
      try {
        auto response = client.get(path);
        if (response.status == 200)
          out.push_back(build_config(body_json(response, path), app));
        else
          gap(app.name, "config-vars",
              "Heroku API answered " + status_text(response.status) + " for " + path);
      } catch (const std::exception& e) {
        warnings << "Warning: Could not scan config vars for " << app.name << ": " << e.what() << "\n";
        gap(app.name, "config-vars", e.what());
      }
    }
  }

  // The skipped and gap lists are added only when non-empty, so a clean scan has neither key.
  snapshot.metadata = Json::object();
  snapshot.metadata["scanned_apps"] = scanned;
  snapshot.metadata["api_version"] = "3";
  if (!skipped.empty()) snapshot.metadata["skipped_review_apps"] = std::move(skipped);
  if (!gaps.empty()) snapshot.metadata["scan_gaps"] = std::move(gaps);
  return snapshot;
}

// A gap {app "web", part "domains", reason R} becomes "web: domains (R)". A missing app prints as
// "account" and a missing part as "?".
std::vector<std::string> scan_gaps(const InfrastructureSnapshot& snapshot) {
  std::vector<std::string> lines;
  const Json gaps = member(snapshot.metadata, "scan_gaps");
  if (!gaps.is_array()) return lines;
  for (const auto& g : gaps) {
    const std::string app = member(g, "app").is_string() ? member(g, "app").get<std::string>() : "*";
    const std::string part = member(g, "part").is_string() ? member(g, "part").get<std::string>() : "?";
    const std::string reason = member(g, "reason").is_string() ? member(g, "reason").get<std::string>() : "";
    lines.push_back((app == "*" ? std::string("account") : app) + ": " + part + " (" + reason + ")");
  }
  return lines;
}

// The scope holds at most app_name, so add-ons and config vars are read and review apps are
// excluded; a named app that is a review app is therefore skipped.
InfrastructureSnapshot scan_heroku_app(const std::string& api_key, std::optional<std::string> app_name,
                                       HerokuScannerSettings settings) {
  HerokuScanner scanner(Json{{"api_key", api_key}}, std::move(settings));
  Json scope = Json::object();
  if (app_name) scope["app_name"] = *app_name;
  return scanner.scan_infrastructure(scope);
}

}  // namespace orvane::scanners
