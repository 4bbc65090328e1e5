/*
 * Gathers an app's add-ons, config var names, buildpacks, dyno formation, domains, collaborator
 * count and recent releases by running the `heroku` program with `--app <name> --json` and reading
 * its JSON answer. HerokuQuery builds the argument list, applies the settings' command time-out
 * and checks that the answer is a JSON list or object. Each getter catches QueryFailure, logs it
 * under its own label and returns an empty result: an empty list, an empty object or 0. A non-zero
 * exit returns that empty result without a log line, except in get_addons, which runs the process
 * itself and logs both cases.
 */
#include <optional>

#include "core/error.h"
#include "core/process.h"
#include "core/text.h"
#include "zelkora/analyzers/heroku_analyzer.h"
#include "zelkora/analyzers/heroku_fields.h"

// Platform queries of the Heroku analyzer, through the `heroku` program run as a child process.
namespace orvane::zelkora {

using namespace heroku_fields;

namespace {

// The failure of one platform query, with the text its log line carries.
struct QueryFailure {
  // Appended to the getter's log line after its "Failed to get ...: " label.
  std::string what;
};

// Runs `heroku <args> --app <app> --json [extra]`; nullopt for a non-zero exit. Throws
// QueryFailure for a time-out or an answer that is not JSON of the expected shape.
struct HerokuQuery {
  // Read only for command_timeout. It is held by reference, so a HerokuQuery must not outlive the
  // settings it was built from.
  const HerokuAnalyzerSettings& settings;

  // Extra arguments go after --json. For example, run("releases", "demo", {"--num", "10"}) runs
  // heroku releases --app demo --json --num 10.
  std::optional<ProcessResult> run(const std::string& command, const std::string& app,
                                   std::vector<std::string> extra = {}) const {
    std::vector<std::string> argv = {"heroku", command, "--app", app, "--json"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ProcessResult result = run_process(argv, {.timeout = settings.command_timeout});
    if (result.timed_out) {
      // The count is divided by 1000 to give seconds, so a count of 2500 is reported as 2.5
      // seconds.
      throw QueryFailure{"timed out after " + text::shortest(settings.command_timeout.count() / 1000.0) +
                         " seconds"};
    }
    // A failed command is not an error here: callers read nullopt as "no data" and log nothing.
    if (result.exit_code != 0) return std::nullopt;
    return result;
  }

  // want_object chooses the required shape. Every parse call in these getters uses the default, a
  // list.
  static Json parse(const std::string& out, bool want_object = false) {
    Json value;
    try {
      value = parse_json(out, "heroku output");
    } catch (const Error& e) {
      // The parser's Error is rethrown as QueryFailure so that the getter's one catch block logs
      // it alongside shape errors.
      throw QueryFailure{e.what()};
    }
    if (want_object ? !value.is_object() : !value.is_array()) {
      throw QueryFailure{want_object ? "expected a JSON object" : "expected a JSON list"};
    }
    return value;
  }
};

}  // namespace

Json HerokuAnalyzer::get_addons(const std::string& app_name) const {
  Json addons = Json::array();
  // Unlike the other getters, a time-out and a non-zero exit are both logged here, the latter with
  // the trimmed stderr, and both return an empty list.
  std::vector<std::string> argv = {"heroku", "addons", "--app", app_name, "--json"};
  const ProcessResult result = run_process(argv, {.timeout = settings_.command_timeout});
  if (result.timed_out) {
    logger().error("Timeout getting addons");
    return addons;
  }
  if (result.exit_code != 0) {
    logger().error("Failed to get addons: " + text::trim(result.err));
    return addons;
  }
  try {
    // Each add-on becomes {name, service, plan, price}, read with fallbacks. For example,
    // {"name":"pg-1","addon_service":{"name":"heroku-postgresql"},"plan":{"name":"mini"}} gives
    // service heroku-postgresql, plan mini and price {}.
    for (const Json& addon : HerokuQuery::parse(result.out)) {
      Json entry = Json::object();
      entry["name"] = member(addon, "name", "");
      entry["service"] = member(member(addon, "addon_service", Json::object()), "name", "");
      const Json plan = member(addon, "plan", Json::object());
      entry["plan"] = member(plan, "name", "");
      entry["price"] = member(plan, "price", Json::object());
      // Only a string service is lowered and looked up. aws_equivalent is added only when a
      // mapping exists.
      if (entry["service"].is_string()) {
        if (const AddonMapping* mapping =
                find_addon_mapping(text::lower(entry["service"].get<std::string>()))) {
          entry["aws_equivalent"] = mapping->to_dict();
        }
      }
      addons.push_back(std::move(entry));
    }
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get addons: " + failure.what);
    return Json::array();
  }
  return addons;
}

std::vector<std::string> HerokuAnalyzer::get_config_var_names(const std::string& app_name) const {
  std::vector<std::string> names;
  try {
    std::optional<ProcessResult> result = HerokuQuery{settings_}.run("config", app_name);
    if (!result) return names;
    // The answer holds the values: only the names are taken, and a parse error is reported
    // without the parser's excerpt of the text.
    Json vars;
    try {
      vars = parse_json(result->out, "heroku output");
    } catch (const Error&) {
      throw QueryFailure{"the answer is not valid JSON"};
    }
    // The raw text holding every value is cleared once parsed; only the names leave this method.
    result->out.clear();
    if (!vars.is_object()) throw QueryFailure{"expected a JSON object"};
    // Each key of the object is one var name; the values are never copied out.
    for (const auto& [name, value] : vars.items()) names.push_back(name);
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get config vars: " + failure.what);
    return {};
  }
  return names;
}

std::vector<std::string> HerokuAnalyzer::get_buildpacks(const std::string& app_name) const {
  std::vector<std::string> urls;
  try {
    const auto result = HerokuQuery{settings_}.run("buildpacks", app_name);
    if (!result) return urls;
    for (const Json& entry : HerokuQuery::parse(result->out)) {
      // An entry without a buildpack object or url gives "", and a non-string url gives its JSON
      // text, so the list keeps one item per entry.
      urls.push_back(text_member(member(entry, "buildpack", Json::object()), "url", ""));
    }
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get buildpacks: " + failure.what);
    return {};
  }
  return urls;
}

Json HerokuAnalyzer::get_formation(const std::string& app_name) const {
  Json formation = Json::object();
  try {
    const auto result = HerokuQuery{settings_}.run("ps", app_name);
    if (!result) return formation;
    for (const Json& dyno : HerokuQuery::parse(result->out)) {
      // Dynos are grouped by type, with "unknown" when the type is absent. Size and state come
      // from the first dyno of each type. For example, two web dynos and one worker give web
      // quantity 2 and worker quantity 1.
      const std::string type = text_member(dyno, "type", "unknown");
      if (!formation.contains(type)) {
        formation[type] = Json{{"quantity", 0},
                               {"size", member(dyno, "size", "unknown")},
                               {"state", member(dyno, "state", "unknown")}};
      }
      // The quantity starts at 0 when a type is first seen, so every dyno, the first included,
      // adds one.
      formation[type]["quantity"] = formation[type]["quantity"].get<long long>() + 1;
    }
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get formation: " + failure.what);
    return Json::object();
  }
  return formation;
}

std::vector<std::string> HerokuAnalyzer::get_domains(const std::string& app_name) const {
  std::vector<std::string> hosts;
  try {
    const auto result = HerokuQuery{settings_}.run("domains", app_name);
    if (!result) return hosts;
    // One hostname per entry, or "" when an entry has none.
    for (const Json& entry : HerokuQuery::parse(result->out))
      hosts.push_back(text_member(entry, "hostname", ""));
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get domains: " + failure.what);
    return {};
  }
  return hosts;
}

long long HerokuAnalyzer::get_collaborator_count(const std::string& app_name) const {
  try {
    const auto result = HerokuQuery{settings_}.run("access", app_name);
    if (!result) return 0;
    // Counts the entries of the access list, whatever they hold.
    return static_cast<long long>(HerokuQuery::parse(result->out).size());
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get collaborators: " + failure.what);
    return 0;
  }
}

Json HerokuAnalyzer::get_release_info(const std::string& app_name) const {
  Json info = Json::object();
  try {
    // At most 10 releases are requested, so total_releases is capped at 10 and "high" frequency
    // needs all 10 to come back.
    const auto result = HerokuQuery{settings_}.run("releases", app_name, {"--num", "10"});
    if (!result) return info;
    const Json releases = HerokuQuery::parse(result->out);
    // An empty list leaves info empty, the same result as a failed command.
    if (releases.empty()) return info;
    info["total_releases"] = releases.size();
    // Taken from the first entry of the answer; 0 when it has no version.
    info["latest_version"] = member(releases.front(), "version", 0);
    info["deployment_frequency"] = calculate_deployment_frequency(releases.size());
    // True when any fetched release's description contains "release command".
    info["uses_release_phase"] = std::any_of(releases.begin(), releases.end(), [](const Json& release) {
      return text::contains(text_member(release, "description", ""), "release command");
    });
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get release info: " + failure.what);
    return Json::object();
  }
  return info;
}

// Works from the count of fetched releases: 0–1 is unknown, 2–4 low, 5–9 medium, and 10 or more
// high.
std::string HerokuAnalyzer::calculate_deployment_frequency(std::size_t releases) {
  if (releases < 2) return "unknown";
  if (releases >= 10) return "high";
  if (releases >= 5) return "medium";
  return "low";
}

}  // namespace orvane::zelkora
