#include "zelkora/analyzers/heroku_analyzer.h"

#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "core/error.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/process.h"
#include "core/text.h"
#include "core/yaml.h"

namespace orvane::zelkora {
namespace {

const Logger& logger() { return get_logger("zelkora.heroku_analyzer"); }

// Strict UTF-8: well-formed sequences only, no overlong forms, surrogates or values past U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    char32_t min = 0, cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// A member of an object, or `fallback` when the value is not an object or lacks the member.
Json member(const Json& value, const char* key, const Json& fallback) {
  if (!value.is_object()) return fallback;
  auto it = value.find(key);
  return it == value.end() ? fallback : *it;
}

std::string text_member(const Json& value, const char* key, const std::string& fallback) {
  const Json found = member(value, key, fallback);
  return found.is_string() ? found.get<std::string>() : found.dump();
}

std::string capitalize(const std::string& word) {
  if (word.empty()) return word;
  return text::upper(word.substr(0, 1)) + text::lower(word.substr(1));
}

long long total_dynos(const Json& formation) {
  long long total = 0;
  if (!formation.is_object()) return 0;
  for (const auto& [type, entry] : formation.items()) {
    const Json quantity = member(entry, "quantity", 0);
    if (quantity.is_number()) total += quantity.get<long long>();
  }
  return total;
}

bool has_key(const Json& map, const char* key) { return map.is_object() && map.contains(key); }

// The failure of one platform query, with the text its log line carries.
struct QueryFailure {
  std::string what;
};

}  // namespace

const std::vector<AddonMapping> ADDON_MAPPINGS = {
    {"heroku-postgresql", "Amazon RDS PostgreSQL or Aurora PostgreSQL", "database", "medium"},
    {"heroku-redis", "Amazon ElastiCache for Redis", "cache", "low"},
    {"cleardb", "Amazon RDS MySQL or Aurora MySQL", "database", "medium"},
    {"cloudamqp", "Amazon MQ", "message_queue", "medium"},
    {"sendgrid", "Amazon SES", "email", "low"},
    {"mailgun", "Amazon SES", "email", "low"},
    {"papertrail", "Amazon CloudWatch Logs", "logging", "low"},
    {"new-relic", "AWS X-Ray + CloudWatch", "monitoring", "medium"},
    {"scout", "AWS X-Ray + CloudWatch", "monitoring", "medium"},
    {"bonsai", "Amazon OpenSearch Service", "search", "high"},
    {"cloudinary", "Amazon S3 + CloudFront", "media", "medium"},
    {"heroku-kafka", "Amazon MSK", "streaming", "high"},
};

Json AddonMapping::to_dict() const {
  Json out = Json::object();
  out["aws"] = aws;
  out["service_type"] = service_type;
  out["migration_complexity"] = migration_complexity;
  return out;
}

const AddonMapping* find_addon_mapping(std::string_view service) {
  for (const auto& mapping : ADDON_MAPPINGS) {
    if (mapping.service == service) return &mapping;
  }
  return nullptr;
}

HerokuAnalyzer::HerokuAnalyzer(HerokuAnalyzerSettings settings) : settings_(std::move(settings)) {
  has_heroku_cli_ = _check_heroku_cli();
}

std::filesystem::path HerokuAnalyzer::dir() const {
  return settings_.working_dir.empty() ? std::filesystem::current_path() : settings_.working_dir;
}

bool HerokuAnalyzer::_check_heroku_cli() const {
  const ProcessResult result = run_process({"heroku", "--version"}, {.timeout = settings_.probe_timeout});
  if (result.exit_code == 0 && !result.timed_out) return true;
  logger().warning("Heroku CLI not found or not configured");
  return false;
}

Json HerokuAnalyzer::analyze_app(const std::string& app_name) {
  logger().info("Analyzing Heroku app: " + app_name);
  Json result = Json::object();
  result["app_name"] = app_name;
  result["procfile"] = _analyze_procfile();
  result["app_json"] = _analyze_app_json();
  result["runtime"] = _analyze_runtime_files();
  result["static_files"] = _analyze_static_files();
  result["heroku_yml"] = _analyze_heroku_yml();
  if (has_heroku_cli_) {
    result["addons"] = _get_addons(app_name);
    config_vars_ = _get_config_var_names(app_name);
    result["config_vars"] = config_vars_;
    buildpacks_ = _get_buildpacks(app_name);
    result["buildpacks"] = buildpacks_;
    result["formation"] = _get_formation(app_name);
    result["domains"] = _get_domains(app_name);
    result["collaborators"] = _get_collaborator_count(app_name);
    result["release_info"] = _get_release_info(app_name);
  } else {
    result["addons"] = Json::array();
    config_vars_ = _infer_config_vars_from_code();
    result["config_vars"] = config_vars_;
    buildpacks_ = _infer_buildpacks();
    result["buildpacks"] = buildpacks_;
    result["formation"] = Json::object();
    result["domains"] = Json::array();
    result["collaborators"] = 0;
    result["release_info"] = Json::object();
  }
  result["patterns"] = _identify_heroku_patterns(result);
  result["migration_hints"] = _generate_migration_hints(result);
  result["service_boundaries"] = _identify_service_boundaries(result);
  result["complexity_assessment"] = _assess_migration_complexity(result);
  app_data_ = result;
  return result;
}

// ---- files of the working directory ----

Json HerokuAnalyzer::_analyze_procfile() {
  Json processes = Json::object();
  const auto path = dir() / "Procfile";
  if (!std::filesystem::exists(path)) {
    logger().info("No Procfile found");
    procfile_data_ = processes;
    return processes;
  }
  try {
    const std::string content = fs::read_file(path);
    std::size_t line_number = 0;
    for (const std::string& raw : text::split(content, '\n')) {
      ++line_number;
      // Lines before an undecodable one are kept, as a line-by-line reader would have them.
      if (!valid_utf8(raw)) throw Error("line " + std::to_string(line_number) + " is not valid UTF-8");
      const std::string line = text::trim(raw);
      if (line.empty() || line.front() == '#') continue;
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      processes[text::trim(line.substr(0, colon))] = text::trim(line.substr(colon + 1));
    }
  } catch (const Error& e) {
    logger().warning(std::string("Failed to parse Procfile: ") + e.what());
  }
  logger().info("Found " + std::to_string(processes.size()) + " process types in Procfile");
  procfile_data_ = processes;
  return processes;
}

Json HerokuAnalyzer::_analyze_app_json() {
  app_json_data_ = Json::object();
  const auto path = dir() / "app.json";
  if (std::filesystem::exists(path)) {
    try {
      app_json_data_ = read_json_file(path);
    } catch (const Error& e) {
      logger().warning(std::string("Failed to parse app.json: ") + e.what());
    }
  }
  return app_json_data_;
}

Json HerokuAnalyzer::_analyze_runtime_files() const {
  Json runtime = Json::object();
  const std::pair<const char*, const char*> files[] = {
      {"runtime.txt", "python"}, {".ruby-version", "ruby"}, {".nvmrc", "node"}};
  for (const auto& [file, key] : files) {
    try {
      if (std::filesystem::is_regular_file(dir() / file)) {
        const std::string content = fs::read_file(dir() / file);
        if (valid_utf8(content)) runtime[key] = text::trim(content);
      }
    } catch (const std::exception&) {
    }
  }
  try {
    if (std::filesystem::is_regular_file(dir() / "package.json")) {
      const Json package = read_json_file(dir() / "package.json");
      if (has_key(package, "engines")) runtime["engines"] = package["engines"];
    }
  } catch (const std::exception&) {
  }
  return runtime;
}

Json HerokuAnalyzer::_analyze_static_files() const {
  Json files = Json::object();
  std::error_code ignored;
  const std::pair<const char*, const char*> markers[] = {{"has_static_json", "static.json"},
                                                         {"has_public_dir", "public"},
                                                         {"has_static_dir", "static"},
                                                         {"has_dist_dir", "dist"},
                                                         {"has_build_dir", "build"}};
  for (const auto& [key, name] : markers) files[key] = std::filesystem::exists(dir() / name, ignored);
  if (files["has_static_json"].get<bool>()) {
    try {
      files["static_json_content"] = read_json_file(dir() / "static.json");
    } catch (const std::exception&) {
    }
  }
  return files;
}

Json HerokuAnalyzer::_analyze_heroku_yml() const {
  const auto path = dir() / "heroku.yml";
  if (!std::filesystem::exists(path)) return Json::object();
  try {
    Json content = read_yaml_file(path);
    return content.is_null() ? Json::object() : content;
  } catch (const Error& e) {
    logger().warning(std::string("Failed to parse heroku.yml: ") + e.what());
    return Json::object();
  }
}

// ---- platform queries through the heroku program ----

namespace {

// Runs `heroku <args> --app <app> --json [extra]`; nullopt for a non-zero exit. Throws
// QueryFailure for a time-out or an answer that is not JSON of the expected shape.
struct HerokuQuery {
  const HerokuAnalyzerSettings& settings;

  std::optional<ProcessResult> run(const std::string& command, const std::string& app,
                                   std::vector<std::string> extra = {}) const {
    std::vector<std::string> argv = {"heroku", command, "--app", app, "--json"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ProcessResult result = run_process(argv, {.timeout = settings.command_timeout});
    if (result.timed_out) {
      throw QueryFailure{"timed out after " + text::shortest(settings.command_timeout.count() / 1000.0) +
                         " seconds"};
    }
    if (result.exit_code != 0) return std::nullopt;
    return result;
  }

  static Json parse(const std::string& out, bool want_object = false) {
    Json value;
    try {
      value = parse_json(out, "heroku output");
    } catch (const Error& e) {
      throw QueryFailure{e.what()};
    }
    if (want_object ? !value.is_object() : !value.is_array()) {
      throw QueryFailure{want_object ? "expected a JSON object" : "expected a JSON list"};
    }
    return value;
  }
};

}  // namespace

Json HerokuAnalyzer::_get_addons(const std::string& app_name) const {
  Json addons = Json::array();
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
    for (const Json& addon : HerokuQuery::parse(result.out)) {
      Json entry = Json::object();
      entry["name"] = member(addon, "name", "");
      entry["service"] = member(member(addon, "addon_service", Json::object()), "name", "");
      const Json plan = member(addon, "plan", Json::object());
      entry["plan"] = member(plan, "name", "");
      entry["price"] = member(plan, "price", Json::object());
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

std::vector<std::string> HerokuAnalyzer::_get_config_var_names(const std::string& app_name) const {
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
    result->out.clear();
    if (!vars.is_object()) throw QueryFailure{"expected a JSON object"};
    for (const auto& [name, value] : vars.items()) names.push_back(name);
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get config vars: " + failure.what);
    return {};
  }
  return names;
}

std::vector<std::string> HerokuAnalyzer::_get_buildpacks(const std::string& app_name) const {
  std::vector<std::string> urls;
  try {
    const auto result = HerokuQuery{settings_}.run("buildpacks", app_name);
    if (!result) return urls;
    for (const Json& entry : HerokuQuery::parse(result->out)) {
      urls.push_back(text_member(member(entry, "buildpack", Json::object()), "url", ""));
    }
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get buildpacks: " + failure.what);
    return {};
  }
  return urls;
}

Json HerokuAnalyzer::_get_formation(const std::string& app_name) const {
  Json formation = Json::object();
  try {
    const auto result = HerokuQuery{settings_}.run("ps", app_name);
    if (!result) return formation;
    for (const Json& dyno : HerokuQuery::parse(result->out)) {
      const std::string type = text_member(dyno, "type", "unknown");
      if (!formation.contains(type)) {
        formation[type] = Json{{"quantity", 0},
                               {"size", member(dyno, "size", "unknown")},
                               {"state", member(dyno, "state", "unknown")}};
      }
      formation[type]["quantity"] = formation[type]["quantity"].get<long long>() + 1;
    }
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get formation: " + failure.what);
    return Json::object();
  }
  return formation;
}

std::vector<std::string> HerokuAnalyzer::_get_domains(const std::string& app_name) const {
  std::vector<std::string> hosts;
  try {
    const auto result = HerokuQuery{settings_}.run("domains", app_name);
    if (!result) return hosts;
    for (const Json& entry : HerokuQuery::parse(result->out))
      hosts.push_back(text_member(entry, "hostname", ""));
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get domains: " + failure.what);
    return {};
  }
  return hosts;
}

long long HerokuAnalyzer::_get_collaborator_count(const std::string& app_name) const {
  try {
    const auto result = HerokuQuery{settings_}.run("access", app_name);
    if (!result) return 0;
    return static_cast<long long>(HerokuQuery::parse(result->out).size());
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get collaborators: " + failure.what);
    return 0;
  }
}

Json HerokuAnalyzer::_get_release_info(const std::string& app_name) const {
  Json info = Json::object();
  try {
    const auto result = HerokuQuery{settings_}.run("releases", app_name, {"--num", "10"});
    if (!result) return info;
    const Json releases = HerokuQuery::parse(result->out);
    if (releases.empty()) return info;
    info["total_releases"] = releases.size();
    info["latest_version"] = member(releases.front(), "version", 0);
    info["deployment_frequency"] = _calculate_deployment_frequency(releases.size());
    info["uses_release_phase"] = std::any_of(releases.begin(), releases.end(), [](const Json& release) {
      return text::contains(text_member(release, "description", ""), "release command");
    });
  } catch (const QueryFailure& failure) {
    logger().error("Failed to get release info: " + failure.what);
    return Json::object();
  }
  return info;
}

std::string HerokuAnalyzer::_calculate_deployment_frequency(std::size_t releases) {
  if (releases < 2) return "unknown";
  if (releases >= 10) return "high";
  if (releases >= 5) return "medium";
  return "low";
}

// ---- inference without the program ----

std::vector<std::string> HerokuAnalyzer::_infer_config_vars_from_code() const {
  static const RE2 patterns[] = {
      RE2(R"re(os\.environ\.get\(['"]([A-Z_]+)['"])re"),
      RE2(R"re(process\.env\.([A-Z_]+))re"),
      RE2(R"re(ENV\[['"]([A-Z_]+)['"])re"),
      RE2(R"re(getenv\(['"]([A-Z_]+)['"])re"),
  };
  static const std::set<std::string> extensions = {".py", ".js", ".rb", ".java"};
  std::set<std::string> names;
  std::error_code ec;
  namespace stdfs = std::filesystem;
  stdfs::recursive_directory_iterator it(dir(), stdfs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code file_ec;
    if (!extensions.count(it->path().extension().string()) || !it->is_regular_file(file_ec)) continue;
    std::string content;
    try {
      content = fs::read_file(it->path());
    } catch (const Error&) {
      continue;
    }
    if (!valid_utf8(content)) continue;
    for (const RE2& pattern : patterns) {
      re2::StringPiece input(content);
      std::string name;
      while (RE2::FindAndConsume(&input, pattern, &name)) names.insert(name);
    }
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> HerokuAnalyzer::_infer_buildpacks() const {
  auto any = [&](std::initializer_list<const char*> files) {
    std::error_code ignored;
    return std::any_of(files.begin(), files.end(),
                       [&](const char* f) { return std::filesystem::exists(dir() / f, ignored); });
  };
  std::vector<std::string> packs;
  if (any({"requirements.txt", "Pipfile", "setup.py"})) packs.push_back("heroku/python");
  if (any({"package.json"})) packs.push_back("heroku/nodejs");
  if (any({"Gemfile"})) packs.push_back("heroku/ruby");
  if (any({"pom.xml", "build.gradle"})) packs.push_back("heroku/java");
  if (any({"go.mod"})) packs.push_back("heroku/go");
  if (any({"composer.json"})) packs.push_back("heroku/php");
  return packs;
}

// ---- derived sections ----

Json HerokuAnalyzer::_identify_heroku_patterns(const Json& app_data) const {
  const Json procfile = member(app_data, "procfile", Json::object());
  const Json formation = member(app_data, "formation", Json::object());
  Json patterns = Json::object();
  patterns["process_types"] = Json::object();
  if (procfile.is_object()) {
    for (const auto& [type, command] : procfile.items()) {
      const std::string cmd = command.is_string() ? command.get<std::string>() : command.dump();
      patterns["process_types"][type] = Json{{"command", command},
                                             {"suggested_service", _suggest_service_for_process(type, cmd)},
                                             {"aws_equivalent", _suggest_aws_service(type, cmd)}};
    }
  }
  patterns["scaling_patterns"] = Json::object();
  if (formation.is_object() && !formation.empty()) {
    const long long total = total_dynos(formation);
    patterns["scaling_patterns"] = Json{
        {"total_dynos", total}, {"uses_horizontal_scaling", total > 1}, {"process_distribution", formation}};
  }
  patterns["addon_categories"] = Json::object();
  for (const Json& addon : member(app_data, "addons", Json::array())) {
    const Json service = member(addon, "service", "");
    if (!service.is_string()) continue;
    if (const AddonMapping* mapping = find_addon_mapping(service.get<std::string>())) {
      patterns["addon_categories"][std::string(mapping->service_type)].push_back(addon);
    }
  }
  const std::size_t types = procfile.is_object() ? procfile.size() : 0;
  if (types > 3) {
    patterns["architecture_style"] = "service-oriented";
  } else if (has_key(procfile, "web") && has_key(procfile, "worker")) {
    patterns["architecture_style"] = "web-worker";
  } else {
    patterns["architecture_style"] = "monolith";
  }
  return patterns;
}

std::string HerokuAnalyzer::_suggest_service_for_process(const std::string& process_type,
                                                         const std::string& command) {
  const std::string cmd = text::lower(command);
  if (process_type == "web") return text::contains(cmd, "api") ? "APIService" : "WebService";
  if (process_type == "worker") {
    if (text::contains(cmd, "email")) return "EmailWorkerService";
    if (text::contains(cmd, "job")) return "JobProcessorService";
    return "BackgroundWorkerService";
  }
  if (process_type == "clock" || process_type == "scheduler") return "SchedulerService";
  if (process_type == "release") return "MigrationService";
  return capitalize(process_type) + "Service";
}

std::string HerokuAnalyzer::_suggest_aws_service(const std::string& process_type,
                                                 const std::string& command) {
  const std::string cmd = text::lower(command);
  if (process_type == "web") return "ECS Fargate or Elastic Beanstalk";
  if (process_type == "worker") {
    return text::contains(cmd, "celery") || text::contains(cmd, "rq") ? "ECS + SQS" : "ECS Tasks or Lambda";
  }
  if (process_type == "clock" || process_type == "scheduler")
    return "EventBridge + Lambda or ECS Scheduled Tasks";
  if (process_type == "release") return "ECS Task or CodeBuild";
  return "ECS or Lambda";
}

Json HerokuAnalyzer::_identify_service_boundaries(const Json& app_data) const {
  Json boundaries = Json::array();
  const Json procfile = member(app_data, "procfile", Json::object());
  if (!procfile.is_object()) return boundaries;
  for (const auto& [type, command] : procfile.items()) {
    if (type == "release") continue;
    const std::string cmd = command.is_string() ? command.get<std::string>() : command.dump();
    Json boundary = Json::object();
    boundary["name"] = _suggest_service_for_process(type, cmd);
    boundary["source"] = "Heroku " + type + " process";
    boundary["type"] = type;
    boundary["command"] = command;
    boundary["confidence"] = type == "web" || type == "worker" ? 0.8 : 0.6;
    boundary["aws_target"] = _suggest_aws_service(type, cmd);
    if (type == "web") boundary["likely_addons"] = Json::array({"database", "cache", "monitoring"});
    if (type == "worker") boundary["likely_addons"] = Json::array({"message_queue", "database"});
    boundaries.push_back(std::move(boundary));
  }
  return boundaries;
}

Json HerokuAnalyzer::_generate_migration_hints(const Json& app_data) const {
  std::vector<std::string> hints;
  const Json procfile = member(app_data, "procfile", Json::object());
  if (procfile.is_object()) {
    for (const auto& [type, command] : procfile.items()) {
      const std::string cmd = command.is_string() ? command.get<std::string>() : command.dump();
      if (type == "web") {
        hints.push_back("Web process '" + cmd + "' → Deploy to ECS Fargate or Elastic Beanstalk");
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
    const AddonMapping* mapping = find_addon_mapping(text::lower(service));
    if (!mapping) continue;
    std::string name = text_member(addon, "name", "");
    if (name.empty()) name = service;
    hints.push_back(name + " → " + std::string(mapping->aws));
  }
  for (const Json& pack : member(app_data, "buildpacks", Json::array())) {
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
      if (quantity.is_number() && quantity.get<long long>() > 1) {
        hints.push_back(type + " scaled to " + std::to_string(quantity.get<long long>()) +
                        " → Configure auto-scaling in AWS");
      }
    }
  }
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

Json HerokuAnalyzer::_assess_migration_complexity(const Json& app_data) const {
  const Json procfile = member(app_data, "procfile", Json::object());
  const Json addons = member(app_data, "addons", Json::array());
  int score = 0;
  std::vector<std::string> factors;
  const std::size_t types = procfile.is_object() ? procfile.size() : 0;
  if (types > 3) {
    score += 2;
    factors.push_back("Multiple process types (" + std::to_string(types) + ")");
  }
  for (const Json& addon : addons) {
    const Json service = member(addon, "service", "");
    const AddonMapping* mapping =
        service.is_string() ? find_addon_mapping(service.get<std::string>()) : nullptr;
    if (!mapping) continue;
    if (mapping->migration_complexity == "high") score += 2;
    if (mapping->migration_complexity == "medium") score += 1;
  }
  if (addons.size() > 5) {
    score += 2;
    factors.push_back("Many addons (" + std::to_string(addons.size()) + ")");
  }
  const long long dynos = total_dynos(member(app_data, "formation", Json::object()));
  if (dynos > 10) {
    score += 2;
    factors.push_back("High scaling (" + std::to_string(dynos) + " dynos)");
  }
  if (has_key(procfile, "release")) {
    score += 1;
    factors.push_back("Uses release phase");
  }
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
  result["recommended_approach"] = _recommend_migration_approach(level);
  return result;
}

std::string HerokuAnalyzer::_recommend_migration_approach(const std::string& level) {
  if (level == "low") return "Direct lift-and-shift with containerization";
  if (level == "medium") return "Phased migration with service extraction";
  return "Gradual strangler fig pattern with parallel running";
}

}  // namespace orvane::zelkora
