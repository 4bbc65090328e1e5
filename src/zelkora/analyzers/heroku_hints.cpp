/*
 * Turns the gathered facts about an app into migration advice: process patterns and scaling, AWS
 * suggestions, service boundaries, hint texts and a scored complexity rating. The facts are
 * procfile, formation, addons, buildpacks and config var names. Each reader goes through member,
 * has_key or total_dynos, so a missing or wrongly typed part of app_data counts as empty instead
 * of throwing. suggest_service_for_process and suggest_aws_service map a Procfile type and its
 * command to names by fixed keyword checks, and both the pattern and boundary builders use them.
 * assess_migration_complexity passes its level to recommend_migration_approach.
 */
#include "core/text.h"
#include "zelkora/analyzers/heroku_analyzer.h"
#include "zelkora/analyzers/heroku_fields.h"

// What the Heroku analyzer derives from the gathered facts: patterns, service boundaries,
// migration hints and the complexity rating.
namespace orvane::zelkora {

using namespace heroku_fields;

namespace {

// Upper-cases the first character and lower-cases the rest, so "cron_JOB" gives "Cron_job". An
// empty word is returned unchanged.
std::string capitalize(const std::string& word) {
  if (word.empty()) return word;
  return text::upper(word.substr(0, 1)) + text::lower(word.substr(1));
}

}  // namespace

Json HerokuAnalyzer::identify_heroku_patterns(const Json& app_data) const {
  const Json procfile = member(app_data, "procfile", Json::object());
  const Json formation = member(app_data, "formation", Json::object());
  Json patterns = Json::object();
  patterns["process_types"] = Json::object();
  if (procfile.is_object()) {
    for (const auto& [type, command] : procfile.items()) {
      // A non-string command is matched by its JSON text, while the entry keeps the original
      // value.
      const std::string cmd = command.is_string() ? command.get<std::string>() : command.dump();
      patterns["process_types"][type] = Json{{"command", command},
                                             {"suggested_service", suggest_service_for_process(type, cmd)},
                                             {"aws_equivalent", suggest_aws_service(type, cmd)}};
    }
  }
  patterns["scaling_patterns"] = Json::object();
  // Scaling is reported only for a non-empty formation object; otherwise it stays {}. For example,
  // web 1 plus worker 1 gives total 2, so uses_horizontal_scaling is true.
  if (formation.is_object() && !formation.empty()) {
    const long long total = total_dynos(formation);
    patterns["scaling_patterns"] = Json{
        {"total_dynos", total}, {"uses_horizontal_scaling", total > 1}, {"process_distribution", formation}};
  }
  patterns["addon_categories"] = Json::object();
  // Add-ons are grouped under their mapping's service_type, each copied whole. Non-string or
  // unmapped services are left out.
  for (const Json& addon : member(app_data, "addons", Json::array())) {
    const Json service = member(addon, "service", "");
    if (!service.is_string()) continue;
    if (const AddonMapping* mapping = find_addon_mapping(service.get<std::string>())) {
      patterns["addon_categories"][std::string(mapping->service_type)].push_back(addon);
    }
  }
  const std::size_t types = procfile.is_object() ? procfile.size() : 0;
  // More than 3 process types is service-oriented even when web and worker are present. Web plus
  // worker with at most 3 types is web-worker. Anything else, including an empty Procfile, is a
  // monolith.
  if (types > 3) {
    patterns["architecture_style"] = "service-oriented";
  } else if (has_key(procfile, "web") && has_key(procfile, "worker")) {
    patterns["architecture_style"] = "web-worker";
  } else {
    patterns["architecture_style"] = "monolith";
  }
  return patterns;
}

std::string HerokuAnalyzer::suggest_service_for_process(const std::string& process_type,
                                                        const std::string& command) {
  // The command is lower-cased, so "API" and "api" match alike. The checks run in order, so a
  // worker command that mentions both email and job gives EmailWorkerService.
  const std::string cmd = text::lower(command);
  if (process_type == "web") return text::contains(cmd, "api") ? "APIService" : "WebService";
  if (process_type == "worker") {
    if (text::contains(cmd, "email")) return "EmailWorkerService";
    if (text::contains(cmd, "job")) return "JobProcessorService";
    return "BackgroundWorkerService";
  }
  if (process_type == "clock" || process_type == "scheduler") return "SchedulerService";
  if (process_type == "release") return "MigrationService";
  // Other types get a generated name; "sidekiq" gives "SidekiqService".
  return capitalize(process_type) + "Service";
}

std::string HerokuAnalyzer::suggest_aws_service(const std::string& process_type, const std::string& command) {
  const std::string cmd = text::lower(command);
  if (process_type == "web") return "ECS Fargate or Elastic Beanstalk";
  if (process_type == "worker") {
    // These are plain substring tests on the lowered command: "celery" or "rq" anywhere in it
    // selects ECS + SQS.
    return text::contains(cmd, "celery") || text::contains(cmd, "rq") ? "ECS + SQS" : "ECS Tasks or Lambda";
  }
  if (process_type == "clock" || process_type == "scheduler")
    return "EventBridge + Lambda or ECS Scheduled Tasks";
  if (process_type == "release") return "ECS Task or CodeBuild";
  return "ECS or Lambda";
}

Json HerokuAnalyzer::identify_service_boundaries(const Json& app_data) const {
  Json boundaries = Json::array();
  const Json procfile = member(app_data, "procfile", Json::object());
  if (!procfile.is_object()) return boundaries;
  for (const auto& [type, command] : procfile.items()) {
    // Release processes yield no boundary here, though the hints and the complexity score still
    // count them.
    if (type == "release") continue;
    const std::string cmd = command.is_string() ? command.get<std::string>() : command.dump();
    Json boundary = Json::object();
    boundary["name"] = suggest_service_for_process(type, cmd);
    boundary["source"] = "Heroku " + type + " process";
    boundary["type"] = type;
    boundary["command"] = command;
    // Confidence is 0.8 for web and worker and 0.6 for every other type.
    boundary["confidence"] = type == "web" || type == "worker" ? 0.8 : 0.6;
    boundary["aws_target"] = suggest_aws_service(type, cmd);
    // Only web and worker boundaries carry a likely_addons key.
    if (type == "web") boundary["likely_addons"] = Json::array({"database", "cache", "monitoring"});
    if (type == "worker") boundary["likely_addons"] = Json::array({"message_queue", "database"});
    boundaries.push_back(std::move(boundary));
  }
  return boundaries;
}

Json HerokuAnalyzer::generate_migration_hints(const Json& app_data) const {
  std::vector<std::string> hints;
  const Json procfile = member(app_data, "procfile", Json::object());
  if (procfile.is_object()) {
    for (const auto& [type, command] : procfile.items()) {
      const std::string cmd = command.is_string() ? command.get<std::string>() : command.dump();
      if (type == "web") {
        // Hints follow the procfile's iteration order, then come add-ons, buildpacks, scaling and
        // config vars. Types other than web, worker, clock, scheduler and release give no process
        // hint.
        hints.push_back("Web process '" + cmd + "' → Deploy to ECS Fargate or Elastic Beanstalk");
        // "unicorn" also occurs inside "gunicorn", so either one matches. This test uses the
        // command as written, while the celery test below lower-cases it.
        if (text::contains(cmd, "gunicorn") || text::contains(cmd, "unicorn")) {
          hints.push_back("Using application server - consider containerization with same server");
        }
      } else if (type == "worker") {
        hints.push_back("Worker process '" + cmd + "' → ECS Task or Lambda function");
        if (text::contains(text::lower(cmd), "celery")) {
          hints.push_back("Celery worker detected → Use SQS/ElastiCache for queue/broker");
        }
      } else if (type == "clock" || type == "scheduler") {
        hints.push_back("Scheduler process → Migrate to EventBridge + Lambda or ECS Scheduled Tasks");
      } else if (type == "release") {
        hints.push_back("Release phase detected → Implement as ECS task or in CI/CD pipeline");
      }
    }
  }
  for (const Json& addon : member(app_data, "addons", Json::array())) {
    const std::string service = text_member(addon, "service", "");
    // The service is lower-cased before the lookup. The hint names the add-on, or the service when
    // the name is empty, followed by the mapping's AWS text.
    const AddonMapping* mapping = find_addon_mapping(text::lower(service));
    if (!mapping) continue;
    std::string name = text_member(addon, "name", "");
    if (name.empty()) name = service;
    hints.push_back(name + " → " + std::string(mapping->aws));
  }
  for (const Json& pack : member(app_data, "buildpacks", Json::array())) {
    // An entry may be a URL or a name. Only the first of python, node and ruby found, in that
    // order, gives a hint.
    const std::string url = text::lower(pack.is_string() ? pack.get<std::string>() : pack.dump());
    if (text::contains(url, "python")) {
      hints.push_back("Python buildpack → Use Python Docker base image");
    } else if (text::contains(url, "node")) {
      hints.push_back("Node.js buildpack → Use Node Docker base image");
    } else if (text::contains(url, "ruby")) {
      hints.push_back("Ruby buildpack → Use Ruby Docker base image");
    }
  }
  const Json formation = member(app_data, "formation", Json::object());
  if (formation.is_object()) {
    for (const auto& [type, entry] : formation.items()) {
      const Json quantity = member(entry, "quantity", 0);
      // Only types scaled beyond one dyno get a hint; web with quantity 3 gives "web scaled to 3 →
      // Configure auto-scaling in AWS".
      if (quantity.is_number() && quantity.get<long long>() > 1) {
        hints.push_back(type + " scaled to " + std::to_string(quantity.get<long long>()) +
                        " → Configure auto-scaling in AWS");
      }
    }
  }
  // config_vars is a list of names. has_var compares whole JSON strings, so only an exact name
  // matches.
  const Json vars = member(app_data, "config_vars", Json::array());
  auto has_var = [&](const char* name) {
    return std::find(vars.begin(), vars.end(), Json(name)) != vars.end();
  };
  if (has_var("DATABASE_URL"))
    hints.push_back("DATABASE_URL found → Migrate database connection to RDS/Aurora");
  if (has_var("REDIS_URL")) hints.push_back("REDIS_URL found → Configure ElastiCache connection");
  if (has_var("AWS_ACCESS_KEY_ID")) hints.push_back("AWS credentials in config → Use IAM roles instead");
  return Json(hints);
}

Json HerokuAnalyzer::assess_migration_complexity(const Json& app_data) const {
  const Json procfile = member(app_data, "procfile", Json::object());
  const Json addons = member(app_data, "addons", Json::array());
  int score = 0;
  std::vector<std::string> factors;
  const std::size_t types = procfile.is_object() ? procfile.size() : 0;
  // More than 3 process types adds 2 points.
  if (types > 3) {
    score += 2;
    factors.push_back("Multiple process types (" + std::to_string(types) + ")");
  }
  for (const Json& addon : addons) {
    const Json service = member(addon, "service", "");
    const AddonMapping* mapping =
        service.is_string() ? find_addon_mapping(service.get<std::string>()) : nullptr;
    if (!mapping) continue;
    // Each mapped add-on adds 2 for high and 1 for medium complexity. These points add no factor
    // text.
    if (mapping->migration_complexity == "high") score += 2;
    if (mapping->migration_complexity == "medium") score += 1;
  }
  // More than 5 add-ons adds 2 more points, counting unmapped ones as well.
  if (addons.size() > 5) {
    score += 2;
    factors.push_back("Many addons (" + std::to_string(addons.size()) + ")");
  }
  const long long dynos = total_dynos(member(app_data, "formation", Json::object()));
  // More than 10 dynos in total adds 2 points.
  if (dynos > 10) {
    score += 2;
    factors.push_back("High scaling (" + std::to_string(dynos) + " dynos)");
  }
  if (has_key(procfile, "release")) {
    score += 1;
    factors.push_back("Uses release phase");
  }
  // A score of 0–2 is low, 3–5 medium, and 6 or more high. For example, 4 process types including
  // release (+2), one high add-on (+2) and the release phase (+1) give 5: medium, 2-4 weeks.
  std::string level = "high", estimate = "4-8 weeks";
  if (score <= 2) {
    level = "low", estimate = "1-2 weeks";
  } else if (score <= 5) {
    level = "medium", estimate = "2-4 weeks";
  }
  Json result = Json::object();
  result["level"] = level;
  result["score"] = score;
  result["factors"] = factors;
  result["time_estimate"] = estimate;
  result["recommended_approach"] = recommend_migration_approach(level);
  return result;
}

// Any level other than low or medium, such as high, gets the strangler approach.
std::string HerokuAnalyzer::recommend_migration_approach(const std::string& level) {
  if (level == "low") return "Direct lift-and-shift with containerization";
  if (level == "medium") return "Phased migration with service extraction";
  return "Gradual strangler fig pattern with parallel running";
}

}  // namespace orvane::zelkora
