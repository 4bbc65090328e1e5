/*
 * Turns a migration plan document into generator input. terraform_input_from_plan rewrites each
 * plan mapping as an entry tagged with its app. After each app's heroku-metrics mapping it appends
 * that app's domain and config var entries, taken from facts apps_of reads in the source snapshot.
 * terraform_stacks_from_plan then splits the entries into one stack per app, named by stack_name
 * and placed in the AWS region given by aws_region_of_heroku. Pairing mappings with apps assumes
 * the plan lists apps in the order apps_of does, each app's run ending with heroku-metrics.
 */
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "core/text.h"
#include "migrate/generator/terraform.h"
#include "migrate/mapper/heroku_aws.h"

namespace orvane::migrate {
namespace {

// What the scan knows about one app that its mappings do not carry: process commands, custom
// domains and config var names (never values).
struct AppFacts {
  std::string name, region;
  std::map<std::string, std::string> commands;  // process type -> command
  std::vector<std::string> domains;
  std::vector<std::string> config_var_names;
};

// Gives "" when the map is not an object or the member is missing or not a string.
std::string text_of(const Json& map, const char* key) {
  if (!map.is_object()) return "";
  auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : "";
}

// Falls back to a static empty object so lookups can be chained without checks, e.g.
// member(member(r, "metadata"), "x").
const Json& member(const Json& map, const char* key) {
  static const Json empty = Json::object();
  if (!map.is_object()) return empty;
  auto it = map.find(key);
  return it != map.end() ? *it : empty;
}

// Heroku's own hostnames stay with Heroku; only the app's custom domains move to Route 53.
bool is_custom_domain(const Json& resource) {
  const Json& metadata = member(resource, "metadata");
  const std::string host = text::lower(text_of(metadata, "hostname").empty() ? text_of(resource, "name")
                                                                             : text_of(metadata, "hostname"));
  if (host.empty() || text_of(metadata, "kind") == "heroku") return false;
  return !host.ends_with(".herokuapp.com") && !host.ends_with(".herokudns.com");
}

// The apps in the order the mapper walks them: groups in the order their ids are first met,
// keeping those whose app (a compute resource without dependencies) is in the scan.
std::vector<AppFacts> apps_of(const Json& snapshot) {
  // First pass: a resource with dependencies adds their ids to the order, and a compute resource
  // without dependencies is recorded as an app. Ids met only as dependencies fix the order but are
  // dropped at the end unless they are apps.
  const Json& resources = member(snapshot, "resources");
  if (!resources.is_array()) return {};
  std::vector<std::string> order;
  std::set<std::string> seen;
  std::map<std::string, AppFacts> apps;
  auto meet = [&](const std::string& id) {
    if (seen.insert(id).second) order.push_back(id);
  };
  for (const auto& r : resources) {
    const Json& dependencies = member(r, "dependencies");
    if (dependencies.is_array() && !dependencies.empty()) {
      for (const auto& d : dependencies)
        if (d.is_string()) meet(d.get<std::string>());
    } else if (text_of(r, "service_type") == "compute") {
      meet(text_of(r, "id"));
      apps[text_of(r, "id")].name = text_of(r, "name");
      apps[text_of(r, "id")].region = text_of(r, "region");
    }
  }
  // Second pass: each resource adds to every app it depends on. A compute resource that is not an
  // add-on gives a process command (emplace keeps the first one per process type), a dns resource
  // a custom domain, and a security resource its config var names.
  for (const auto& r : resources) {
    const Json& dependencies = member(r, "dependencies");
    if (!dependencies.is_array()) continue;
    for (const auto& d : dependencies) {
      if (!d.is_string() || !apps.count(d.get<std::string>())) continue;
      AppFacts& app = apps[d.get<std::string>()];
      const Json& metadata = member(r, "metadata");
      const std::string type = text_of(r, "service_type");
      if (type == "compute" && !metadata.contains("addon_service")) {
        const std::string process = text_of(metadata, "process_type");
        if (!process.empty() && !text_of(metadata, "command").empty())
          app.commands.emplace(process, text_of(metadata, "command"));
      } else if (type == "dns" && is_custom_domain(r)) {
        const std::string host =
            text_of(metadata, "hostname").empty() ? text_of(r, "name") : text_of(metadata, "hostname");
        app.domains.push_back(text::lower(host));
      } else if (type == "security") {
        for (const auto& name : member(metadata, "config_var_names"))
          if (name.is_string()) app.config_var_names.push_back(name.get<std::string>());
      }
    }
  }
  std::vector<AppFacts> out;
  for (const auto& id : order)
    if (apps.count(id)) out.push_back(std::move(apps[id]));
  return out;
}

// The role comes from the plan, or else from process_role of the process type; any role other than
// web, scheduled and one_off becomes worker_dyno. The listed keys are copied only when present and
// not null.
Json dyno_entry(const std::string& process_type, const Json& config, const AppFacts* app) {
  Json entry = Json::object();
  // Plans written before roles were recorded name only the process type.
  const std::string role = config.value("role", process_role(process_type));
  entry["source_type"] = role == "web"         ? "web_dyno"
                         : role == "scheduled" ? "scheduled_dyno"
                         : role == "one_off"   ? "one_off_dyno"
                                               : "worker_dyno";
  entry["source_name"] = process_type;
  for (const char* key :
       {"cpu", "memory", "desired_count", "container_port", "health_check_grace_period", "unknown_dyno_size"})
    if (config.contains(key) && !config[key].is_null()) entry[key] = config[key];
  if (app) {
    entry["app"] = app->name;
    auto command = app->commands.find(process_type);
    if (command != app->commands.end()) entry["command"] = command->second;
  }
  return entry;
}

// The facts of an app that become entries of their own once its mappings are through.
void append_app_facts(const AppFacts& app, bool domains_mapped, Json& mappings) {
  // Domains are added only when this app's run included a heroku-domains mapping; config var names
  // are added whenever the app has any.
  if (domains_mapped && !app.domains.empty())
    mappings.push_back(Json{{"source_type", "app_domains"}, {"app", app.name}, {"domains", app.domains}});
  if (!app.config_var_names.empty())
    mappings.push_back(Json{
        {"source_type", "app_config_vars"}, {"app", app.name}, {"config_var_names", app.config_var_names}});
}

}  // namespace

// The lookup is case-insensitive, and an unknown region gives "", which terraform_stacks_from_plan
// replaces.
std::string aws_region_of_heroku(const std::string& heroku_region) {
  static const std::map<std::string, std::string> regions{
      {"us", "us-east-1"},         {"eu", "eu-west-1"},           {"virginia", "us-east-1"},
      {"oregon", "us-west-2"},     {"frankfurt", "eu-central-1"}, {"dublin", "eu-west-1"},
      {"tokyo", "ap-northeast-1"}, {"sydney", "ap-southeast-2"},  {"montreal", "ca-central-1"},
      {"mumbai", "ap-south-1"},    {"london", "eu-west-2"},       {"singapore", "ap-southeast-1"}};
  auto it = regions.find(text::lower(heroku_region));
  return it == regions.end() ? "" : it->second;
}

// Any environment other than production and staging becomes "dev". Each run of other characters
// becomes one '-', leading and trailing ones are dropped, and a name that is empty or starts with
// a digit gets "app-". So "My App" in production gives "my-app-prod".
std::string stack_name(const std::string& app, const std::string& environment) {
  const std::string env = environment == "production" ? "prod" : environment == "staging" ? "stg" : "dev";
  std::string name;
  for (unsigned char c : text::lower(app)) {
    const bool keep = std::isalnum(c) != 0;
    if (keep || (!name.empty() && name.back() != '-')) name += keep ? static_cast<char>(c) : '-';
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name.front()))) name = "app-" + name;
  // Load balancer names end "-alb" within 32 characters: a longer app name is cut and given a
  // short digest of the whole, so two long names that share a beginning stay apart.
  constexpr std::size_t kWidth = 24;
  // The hash runs over the original app text and keeps its low 20 bits as five hex digits. The
  // name is cut so that name, "-", digest, "-" and env fit in 24: for "prod", 13 + 1 + 5 + 5 = 24.
  if (name.size() + 1 + env.size() > kWidth) {
    unsigned hash = 2166136261u;
    for (unsigned char c : app) hash = (hash ^ c) * 16777619u;
    char digest[8];
    std::snprintf(digest, sizeof digest, "%05x", hash & 0xfffffu);
    name = name.substr(0, kWidth - env.size() - 2 - 5);
    while (!name.empty() && name.back() == '-') name.pop_back();
    name += "-" + std::string(digest);
  }
  return name + "-" + env;
}

// The environment defaults to "development". The region is the app's mapped Heroku region, else
// the preferred region, else us-west-2. Stacks follow the order in which each app's first entry
// appears; entries without an app share one stack named after "migrated-app".
std::vector<TerraformStack> terraform_stacks_from_plan(const Json& plan_document) {
  const Json input = terraform_input_from_plan(plan_document);
  const Json& preferences = member(plan_document, "user_preferences");
  const std::string environment =
      text_of(preferences, "environment").empty() ? "development" : text_of(preferences, "environment");
  const std::string preferred_region = text_of(preferences, "region_preference");
  std::map<std::string, std::string> regions;  // app -> Heroku region
  for (const auto& app : apps_of(member(plan_document, "source_snapshot"))) regions[app.name] = app.region;

  std::vector<TerraformStack> stacks;
  std::map<std::string, std::size_t> index;
  for (const auto& entry : input["mappings"]) {
    const std::string app = text_of(entry, "app");
    auto [it, inserted] = index.try_emplace(app, stacks.size());
    if (inserted) {
      std::string region = aws_region_of_heroku(regions[app]);
      if (region.empty()) region = preferred_region.empty() ? "us-west-2" : preferred_region;
      const std::string name = stack_name(app.empty() ? "migrated-app" : app, environment);
      stacks.push_back(
          {app, name,
           Json{{"stack", {{"app", app}, {"name", name}, {"environment", environment}, {"region", region}}},
                {"mappings", Json::array()}}});
    }
    stacks[it->second].input["mappings"].push_back(entry);
  }
  return stacks;
}

Json terraform_input_from_plan(const Json& plan_document) {
  Json mappings = Json::array();
  const std::vector<AppFacts> apps = apps_of(member(plan_document, "source_snapshot"));
  // current moves to the next app after each heroku-metrics mapping; mappings past the last app
  // carry no app.
  std::size_t current = 0;  // the mapper ends each app's mappings with its metrics
  bool domains_mapped = false;
  const Json& plan_mappings = member(plan_document, "mappings");
  if (plan_mappings.is_array()) {
    for (const auto& mapping : plan_mappings) {
      if (!mapping.is_object()) continue;
      const AppFacts* app = current < apps.size() ? &apps[current] : nullptr;
      const std::string source = mapping.value("source_service", "");
      const std::string target = mapping.value("target_service", "");
      const std::string dyno_prefix = "heroku-dyno-";
      const Json& found = member(mapping, "configuration_transformations");
      const Json config = found.is_object() ? found : Json::object();
      Json entry = Json::object();
      // Dyno mappings to Fargate become dyno entries keyed by process type; any other mapping
      // keeps its source_service as source_type, with a non-empty transformation map as settings.
      if (source.rfind(dyno_prefix, 0) == 0 && target == "aws-ecs-fargate") {
        entry = dyno_entry(source.substr(dyno_prefix.size()), config, app);
      } else {
        entry["source_type"] = source;
        if (!config.empty()) entry["settings"] = config;
        if (app) entry["app"] = app->name;
      }
      mappings.push_back(std::move(entry));
      // Collects across the app's mappings and is reset once its facts are appended, so one app's
      // domain mapping never releases another app's domains.
      domains_mapped |= source == "heroku-domains";
      if (source == "heroku-metrics" && app) {
        append_app_facts(*app, domains_mapped, mappings);
        domains_mapped = false;
        ++current;
      }
    }
  }
  return Json{{"mappings", std::move(mappings)}};
}

}  // namespace orvane::migrate
