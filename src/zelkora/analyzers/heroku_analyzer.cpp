/*
 * Gathers a Heroku app's description from the working directory's files and, when the heroku
 * program is available, from platform queries, assembling everything in analyze_app. The file
 * steps fail soft: missing files give empty maps, and parse errors are logged or ignored. The
 * Procfile, app.json, buildpack and config-variable results are also kept in members, and the
 * whole result is kept in app_data_. Without the program, config variable names are scanned from
 * source files and buildpacks are guessed from marker files. valid_utf8 gates text reads, so
 * undecodable content is skipped or ends parsing.
 */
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
#include "zelkora/analyzers/heroku_fields.h"

namespace orvane::zelkora {

using namespace heroku_fields;

namespace {

// Strict UTF-8: well-formed sequences only, no overlong forms, surrogates or values past U+10FFFF.
bool valid_utf8(std::string_view s) {
  // Walks one sequence at a time: the lead byte gives the length, payload bits and smallest legal
  // value. Lead bytes 0x80 to 0xBF (stray continuations) and 0xF8 and above fail.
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
    // A sequence cut off by the end of the text fails.
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum 0x80, so it is rejected as overlong; ED A0 80 decodes
    // to 0xD800 and is rejected as a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

// find_addon_mapping returns the first row whose service matches, so row order decides any repeat.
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

// The service name itself is not part of the map.
Json AddonMapping::to_dict() const {
  Json out = Json::object();
  out["aws"] = aws;
  out["service_type"] = service_type;
  out["migration_complexity"] = migration_complexity;
  return out;
}

// Linear scan with exact, case-sensitive comparison, so "Heroku-Redis" gives nullptr.
const AddonMapping* find_addon_mapping(std::string_view service) {
  for (const auto& mapping : ADDON_MAPPINGS) {
    if (mapping.service == service) return &mapping;
  }
  return nullptr;
}

HerokuAnalyzer::HerokuAnalyzer(HerokuAnalyzerSettings settings) : settings_(std::move(settings)) {}

bool HerokuAnalyzer::has_heroku_cli() const {
  if (!has_heroku_cli_) has_heroku_cli_ = check_heroku_cli();
  return *has_heroku_cli_;
}

// current_path is read on each call, so a change of working directory between steps changes where
// later steps look.
std::filesystem::path HerokuAnalyzer::dir() const {
  return settings_.working_dir.empty() ? std::filesystem::current_path() : settings_.working_dir;
}

bool HerokuAnalyzer::check_heroku_cli() const {
  const ProcessResult result = run_process({"heroku", "--version"}, {.timeout = settings_.probe_timeout});
  // A timeout counts as absent even when the exit code is 0.
  if (result.exit_code == 0 && !result.timed_out) return true;
  logger().warning("Heroku CLI not found or not configured");
  return false;
}

Json HerokuAnalyzer::analyze_app(const std::string& app_name) {
  logger().info("Analyzing Heroku app: " + app_name);
  Json result = Json::object();
  result["app_name"] = app_name;
  result["procfile"] = analyze_procfile();
  // These file steps run in both branches; the program only decides where addons, config vars,
  // buildpacks and the other platform fields come from.
  result["app_json"] = analyze_app_json();
  result["runtime"] = analyze_runtime_files();
  result["static_files"] = analyze_static_files();
  result["heroku_yml"] = analyze_heroku_yml();
  if (has_heroku_cli()) {
    result["addons"] = get_addons(app_name);
    config_vars_ = get_config_var_names(app_name);
    result["config_vars"] = config_vars_;
    buildpacks_ = get_buildpacks(app_name);
    result["buildpacks"] = buildpacks_;
    result["formation"] = get_formation(app_name);
    result["domains"] = get_domains(app_name);
    result["collaborators"] = get_collaborator_count(app_name);
    result["release_info"] = get_release_info(app_name);
  } else {
    // Keeps the same keys as the other branch, with empty values, so later steps and readers find
    // every field.
    result["addons"] = Json::array();
    config_vars_ = infer_config_vars_from_code();
    result["config_vars"] = config_vars_;
    buildpacks_ = infer_buildpacks();
    result["buildpacks"] = buildpacks_;
    result["formation"] = Json::object();
    result["domains"] = Json::array();
    result["collaborators"] = 0;
    result["release_info"] = Json::object();
  }
  // These four steps read the assembled result, so they must run after every field above is set.
  result["patterns"] = identify_heroku_patterns(result);
  result["migration_hints"] = generate_migration_hints(result);
  result["service_boundaries"] = identify_service_boundaries(result);
  result["complexity_assessment"] = assess_migration_complexity(result);
  app_data_ = result;
  return result;
}

// ---- files of the working directory ----

Json HerokuAnalyzer::analyze_procfile() {
  Json processes = Json::object();
  const auto path = dir() / "Procfile";
  if (!std::filesystem::exists(path)) {
    logger().info("No Procfile found");
    // Clears the member so a missing Procfile does not leave the data of an earlier run.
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
      // Splits at the first colon, so "web: gunicorn app:app" gives key "web" and command
      // "gunicorn app:app"; a repeated process type keeps its last command.
      processes[text::trim(line.substr(0, colon))] = text::trim(line.substr(colon + 1));
    }
  } catch (const Error& e) {
    logger().warning(std::string("Failed to parse Procfile: ") + e.what());
  }
  logger().info("Found " + std::to_string(processes.size()) + " process types in Procfile");
  procfile_data_ = processes;
  return processes;
}

Json HerokuAnalyzer::analyze_app_json() {
  // Reset before reading so a missing or unparsable file leaves an empty map rather than earlier
  // data.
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

Json HerokuAnalyzer::analyze_runtime_files() const {
  Json runtime = Json::object();
  const std::pair<const char*, const char*> files[] = {
      {"runtime.txt", "python"}, {".ruby-version", "ruby"}, {".nvmrc", "node"}};
  for (const auto& [file, key] : files) {
    // Each file has its own try, so one unreadable file does not hide the others; non-UTF-8
    // content is dropped silently.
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
      // engines is copied as it stands, whatever its shape.
      if (has_key(package, "engines")) runtime["engines"] = package["engines"];
    }
  } catch (const std::exception&) {
  }
  return runtime;
}

Json HerokuAnalyzer::analyze_static_files() const {
  Json files = Json::object();
  std::error_code ignored;
  const std::pair<const char*, const char*> markers[] = {{"has_static_json", "static.json"},
                                                         {"has_public_dir", "public"},
                                                         {"has_static_dir", "static"},
                                                         {"has_dist_dir", "dist"},
                                                         {"has_build_dir", "build"}};
  // The error_code form makes an inaccessible path count as false instead of throwing.
  for (const auto& [key, name] : markers) files[key] = std::filesystem::exists(dir() / name, ignored);
  if (files["has_static_json"].get<bool>()) {
    try {
      // A static.json that fails to parse leaves static_json_content absent while has_static_json
      // stays true.
      files["static_json_content"] = read_json_file(dir() / "static.json");
    } catch (const std::exception&) {
    }
  }
  return files;
}

Json HerokuAnalyzer::analyze_heroku_yml() const {
  const auto path = dir() / "heroku.yml";
  if (!std::filesystem::exists(path)) return Json::object();
  try {
    Json content = read_yaml_file(path);
    // A null result becomes an empty map, so callers always get a map.
    return content.is_null() ? Json::object() : content;
  } catch (const Error& e) {
    logger().warning(std::string("Failed to parse heroku.yml: ") + e.what());
    return Json::object();
  }
}

// Without the program, config variables and buildpacks are inferred from the files.

std::vector<std::string> HerokuAnalyzer::infer_config_vars_from_code() const {
  // Compiled once and shared by all calls. Names are runs of uppercase letters and underscores, so
  // process.env.DB2_URL yields "DB", while os.environ.get('DB2_URL') yields nothing because a
  // quote must follow the name.
  static const RE2 patterns[] = {
      RE2(R"re(os\.environ\.get\(['"]([A-Z_]+)['"])re"),
      RE2(R"re(process\.env\.([A-Z_]+))re"),
      RE2(R"re(ENV\[['"]([A-Z_]+)['"])re"),
      RE2(R"re(getenv\(['"]([A-Z_]+)['"])re"),
  };
  // Extensions compare exactly, so ".PY" files are not read.
  static const std::set<std::string> extensions = {".py", ".js", ".rb", ".java"};
  // The set removes duplicates and sorts the names returned.
  std::set<std::string> names;
  std::error_code ec;
  namespace stdfs = std::filesystem;
  stdfs::recursive_directory_iterator it(dir(), stdfs::directory_options::skip_permission_denied, ec);
  // The walk stops at its first iteration error and keeps the names found so far.
  for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code file_ec;
    // A linked file is read at its own place when it is inside the tree, never through a link
    // that may lead out of it.
    if (!extensions.count(it->path().extension().string()) || it->is_symlink(file_ec) ||
        !it->is_regular_file(file_ec))
      continue;
    std::string content;
    try {
      content = fs::read_file(it->path());
    } catch (const Error&) {
      continue;
    }
    // Files that are not valid UTF-8 are skipped whole.
    if (!valid_utf8(content)) continue;
    for (const RE2& pattern : patterns) {
      re2::StringPiece input(content);
      std::string name;
      while (RE2::FindAndConsume(&input, pattern, &name)) names.insert(name);
    }
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> HerokuAnalyzer::infer_buildpacks() const {
  auto any = [&](std::initializer_list<const char*> files) {
    std::error_code ignored;
    return std::any_of(files.begin(), files.end(),
                       [&](const char* f) { return std::filesystem::exists(dir() / f, ignored); });
  };
  std::vector<std::string> packs;
  // Checks run in a fixed order, so a tree with requirements.txt and package.json gives
  // ["heroku/python", "heroku/nodejs"]; no marker gives an empty list.
  if (any({"requirements.txt", "Pipfile", "setup.py"})) packs.push_back("heroku/python");
  if (any({"package.json"})) packs.push_back("heroku/nodejs");
  if (any({"Gemfile"})) packs.push_back("heroku/ruby");
  if (any({"pom.xml", "build.gradle"})) packs.push_back("heroku/java");
  if (any({"go.mod"})) packs.push_back("heroku/go");
  if (any({"composer.json"})) packs.push_back("heroku/php");
  return packs;
}

}  // namespace orvane::zelkora
