#include "zelkora/analyzers/heroku_analyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "temp_dir.h"

namespace orvane::zelkora {
namespace {

using orvane::testing::read_text;
using orvane::testing::ScopedEnv;
using orvane::testing::TempDir;
using orvane::testing::write_text;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// A `heroku` stand-in: for a sub-command it prints <cmd>.json, writes <cmd>.err to stderr,
// sleeps <cmd>.sleep seconds and exits with <cmd>.exit (default 0); every call is logged.
class StubHeroku {
 public:
  StubHeroku() : path_("PATH", bin_.path().string() + ":" + std::getenv("PATH")) {
    const auto script = bin_ / "heroku";
    write_text(script, R"sh(#!/bin/sh
d="$(dirname "$0")"
cmd="$1"; [ "$cmd" = "--version" ] && cmd=version
echo "$*" >> "$d/calls.log"
[ -f "$d/$cmd.sleep" ] && sleep "$(cat "$d/$cmd.sleep")"
[ -f "$d/$cmd.json" ] && cat "$d/$cmd.json"
[ -f "$d/$cmd.err" ] && cat "$d/$cmd.err" >&2
exit "$(cat "$d/$cmd.exit" 2>/dev/null || echo 0)"
)sh");
    chmod(script.c_str(), 0755);
  }
  void answer(const std::string& command, const std::string& json) {
    write_text(bin_ / (command + ".json"), json);
  }
  void fail(const std::string& command, int status, const std::string& err = "") {
    write_text(bin_ / (command + ".exit"), std::to_string(status));
    write_text(bin_ / (command + ".err"), err);
  }
  void hang(const std::string& command) { write_text(bin_ / (command + ".sleep"), "30"); }
  std::string calls() const { return read_text(bin_ / "calls.log"); }

 private:
  TempDir bin_;
  ScopedEnv path_;
};

HerokuAnalyzerSettings quick(const TempDir& app) {
  return {.working_dir = app.path(), .probe_timeout = 1500ms, .command_timeout = 1500ms};
}

std::vector<std::string> keys_of(const Json& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  return keys;
}

TEST(HerokuAnalyzer, WithoutTheProgramInfersFromTheWorkingDirectory) {
  TempDir empty_bin;
  ScopedEnv path("PATH", empty_bin.path().string());
  TempDir app;
  write_text(app / "Procfile",
             "# processes\nweb: gunicorn app:app\n\nworker: celery -A tasks worker\nnot a process\n");
  write_text(app / "requirements.txt", "flask\n");
  write_text(app / "package.json", R"({"name": "x", "engines": {"node": "18.x"}})");
  write_text(app / "runtime.txt", "python-3.11.4\n");
  write_text(app / "app.py", "import os\nos.environ.get('DATABASE_URL')\nos.environ.get(\"S3_BUCKET\")\n");
  write_text(app / "web/client.js", "const k = process.env.API_KEY2; const r = process.env.redis;\n");
  write_text(app / "lib/jobs.rb", "ENV[\"REDIS_URL\"]\n");
  write_text(app / "src/Main.java", "System.getenv(\"JAVA_HOME\");\n");
  write_text(app / "notes.txt", "os.environ.get('NOT_SOURCE')\n");
  write_text(app / "broken.py", "os.environ.get('UNDECODABLE')\n\xff\xfe\n");
  write_text(app / "app.json", R"({"name": "shop", "stack": "heroku-22"})");
  std::filesystem::create_directories(app / "static");

  ::testing::internal::CaptureStderr();
  HerokuAnalyzer analyzer(quick(app));
  const Json result = analyzer.analyze_app("shop");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Heroku CLI not found or not configured"));

  EXPECT_FALSE(analyzer.has_heroku_cli());
  EXPECT_EQ(keys_of(result),
            (std::vector<std::string>{"app_name", "procfile", "app_json", "runtime", "static_files",
                                      "heroku_yml", "addons", "config_vars", "buildpacks", "formation",
                                      "domains", "collaborators", "release_info", "patterns",
                                      "migration_hints", "service_boundaries", "complexity_assessment"}));
  EXPECT_EQ(result["procfile"],
            Json::parse(R"({"web":"gunicorn app:app","worker":"celery -A tasks worker"})"));
  EXPECT_EQ(result["app_json"]["stack"], "heroku-22");
  EXPECT_EQ(result["runtime"], Json::parse(R"({"python":"python-3.11.4","engines":{"node":"18.x"}})"));
  EXPECT_EQ(result["static_files"], Json::parse(R"({"has_static_json":false,"has_public_dir":false,
      "has_static_dir":true,"has_dist_dir":false,"has_build_dir":false})"));
  EXPECT_EQ(result["heroku_yml"], Json::object());
  EXPECT_EQ(result["addons"], Json::array());
  EXPECT_EQ(result["domains"], Json::array());
  EXPECT_EQ(result["formation"], Json::object());
  EXPECT_EQ(result["release_info"], Json::object());
  EXPECT_EQ(result["collaborators"], 0);
  EXPECT_EQ(result["buildpacks"], Json::parse(R"(["heroku/python","heroku/nodejs"])"));
  EXPECT_EQ(result["config_vars"], Json::parse(R"(["API_KEY","DATABASE_URL","JAVA_HOME","REDIS_URL"])"));

  EXPECT_EQ(result["patterns"]["architecture_style"], "web-worker");
  EXPECT_EQ(result["patterns"]["scaling_patterns"], Json::object());
  EXPECT_EQ(result["patterns"]["process_types"]["worker"],
            Json::parse(R"({"command":"celery -A tasks worker","suggested_service":"BackgroundWorkerService",
                            "aws_equivalent":"ECS + SQS"})"));
  EXPECT_EQ(result["service_boundaries"], Json::parse(R"([
    {"name":"WebService","source":"Heroku web process","type":"web","command":"gunicorn app:app","confidence":0.8,
     "aws_target":"ECS Fargate or Elastic Beanstalk","likely_addons":["database","cache","monitoring"]},
    {"name":"BackgroundWorkerService","source":"Heroku worker process","type":"worker",
     "command":"celery -A tasks worker","confidence":0.8,"aws_target":"ECS + SQS",
     "likely_addons":["message_queue","database"]}])"));
  EXPECT_EQ(result["migration_hints"], Json::parse(R"([
    "Web process 'gunicorn app:app' → Deploy to ECS Fargate or Elastic Beanstalk",
    "Using application server - consider containerization with same server",
    "Worker process 'celery -A tasks worker' → ECS Task or Lambda function",
    "Celery worker detected → Use SQS/ElastiCache for queue/broker",
    "Python buildpack → Use Python Docker base image",
    "Node.js buildpack → Use Node Docker base image",
    "DATABASE_URL found → Migrate database connection to RDS/Aurora",
    "REDIS_URL found → Configure ElastiCache connection"])"));
  EXPECT_EQ(result["complexity_assessment"]["level"], "low");
  EXPECT_EQ(analyzer.app_data(), result);
}

TEST(HerokuAnalyzer, QueriesThePlatformThroughTheProgram) {
  StubHeroku heroku;
  heroku.answer("version", "heroku/8.7.1 linux-x64 node-v20\n");
  heroku.answer("addons", R"([
    {"name":"postgresql-round-123","addon_service":{"name":"heroku-postgresql"},"plan":{"name":"heroku-postgresql:mini","price":{"cents":500,"unit":"month"}}},
    {"name":"bonsai-x","addon_service":{"name":"bonsai"},"plan":{"name":"bonsai:sandbox"}},
    {"addon_service":{"name":"Fancy-Unknown"}}])");
  heroku.answer("config",
                R"({"DATABASE_URL":"postgres://u:TopSecretValue1@h/db","SECRET_KEY":"TopSecretValue2"})");
  heroku.answer("buildpacks",
                R"([{"buildpack":{"url":"https://github.com/heroku/heroku-buildpack-python"}},{}])");
  std::string dynos = "[";
  for (int i = 0; i < 12; ++i) {
    dynos += std::string(i ? "," : "") + (i < 10 ? R"({"type":"web","size":"Standard-1X","state":"up"})"
                                                 : R"({"type":"worker","state":"crashed"})");
  }
  heroku.answer("ps", dynos + "]");
  heroku.answer("domains", R"([{"hostname":"shop.example.com"},{"hostname":"shop.herokuapp.com"}])");
  heroku.answer("access", R"([{"user":{"email":"a@x"}},{"user":{"email":"b@x"}},{"user":{"email":"c@x"}}])");
  heroku.answer(
      "releases",
      R"([{"version":42,"description":"Deploy abc"},{"version":41,"description":"Release command executed"},
    {"version":40},{"version":39},{"version":38},{"version":37}])");
  TempDir app;
  write_text(app / "Procfile", "web: gunicorn api.wsgi\nworker: rake jobs:work\n");

  ::testing::internal::CaptureStderr();
  HerokuAnalyzer analyzer(quick(app));
  const Json result = analyzer.analyze_app("shop");
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(analyzer.has_heroku_cli());
  EXPECT_THAT(heroku.calls(), HasSubstr("releases --app shop --json --num 10"));
  EXPECT_THAT(heroku.calls(), HasSubstr("config --app shop --json"));
  EXPECT_EQ(result["addons"][0], Json::parse(R"({"name":"postgresql-round-123","service":"heroku-postgresql",
      "plan":"heroku-postgresql:mini","price":{"cents":500,"unit":"month"},
      "aws_equivalent":{"aws":"Amazon RDS PostgreSQL or Aurora PostgreSQL","service_type":"database",
      "migration_complexity":"medium"}})"));
  EXPECT_EQ(result["addons"][2],
            Json::parse(R"({"name":"","service":"Fancy-Unknown","plan":"","price":{}})"));
  EXPECT_EQ(result["config_vars"], Json::parse(R"(["DATABASE_URL","SECRET_KEY"])"));
  EXPECT_EQ(result["buildpacks"], Json::parse(R"(["https://github.com/heroku/heroku-buildpack-python",""])"));
  EXPECT_EQ(result["formation"], Json::parse(R"({"web":{"quantity":10,"size":"Standard-1X","state":"up"},
      "worker":{"quantity":2,"size":"unknown","state":"crashed"}})"));
  EXPECT_EQ(result["domains"], Json::parse(R"(["shop.example.com","shop.herokuapp.com"])"));
  EXPECT_EQ(result["collaborators"], 3);
  EXPECT_EQ(result["release_info"], Json::parse(R"({"total_releases":6,"latest_version":42,
      "deployment_frequency":"medium","uses_release_phase":false})"));
  EXPECT_EQ(result["patterns"]["scaling_patterns"]["total_dynos"], 12);
  EXPECT_EQ(result["patterns"]["addon_categories"]["search"][0]["name"], "bonsai-x");
  EXPECT_EQ(result["service_boundaries"][0]["name"], "APIService");
  EXPECT_EQ(result["service_boundaries"][1]["name"], "JobProcessorService");
  EXPECT_EQ(result["service_boundaries"][1]["aws_target"], "ECS Tasks or Lambda");
  EXPECT_THAT(result["migration_hints"],
              Contains("postgresql-round-123 → Amazon RDS PostgreSQL or Aurora PostgreSQL"));
  EXPECT_THAT(result["migration_hints"], Contains("Python buildpack → Use Python Docker base image"));
  EXPECT_THAT(result["migration_hints"], Contains("web scaled to 10 → Configure auto-scaling in AWS"));
  EXPECT_THAT(result["migration_hints"],
              Contains("DATABASE_URL found → Migrate database connection to RDS/Aurora"));
  EXPECT_EQ(result["complexity_assessment"], Json::parse(R"j({"level":"medium","score":5,
      "factors":["High scaling (12 dynos)"],"time_estimate":"2-4 weeks",
      "recommended_approach":"Phased migration with service extraction"})j"));
  EXPECT_THAT(result.dump() + log, Not(HasSubstr("TopSecretValue")));
}

TEST(HerokuAnalyzer, PlatformFailuresGiveEmptyValues) {
  StubHeroku heroku;
  heroku.fail("addons", 1, "Couldn't find that app.\n");
  heroku.answer("config", R"({"DATABASE_URL": "postgres://u:LeakedValue9@h/db",)");
  heroku.hang("ps");
  heroku.answer("buildpacks", R"({"not":"a list"})");
  heroku.fail("releases", 2, "rate limited");
  heroku.fail("domains", 1);
  heroku.answer("access", "[]");
  TempDir app;

  ::testing::internal::CaptureStderr();
  HerokuAnalyzer analyzer(quick(app));
  const Json result = analyzer.analyze_app("ghost");
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(analyzer.has_heroku_cli());
  EXPECT_EQ(result["addons"], Json::array());
  EXPECT_EQ(result["config_vars"], Json::array());
  EXPECT_EQ(result["formation"], Json::object());
  EXPECT_EQ(result["buildpacks"], Json::array());
  EXPECT_EQ(result["release_info"], Json::object());
  EXPECT_EQ(result["domains"], Json::array());
  EXPECT_EQ(result["collaborators"], 0);
  EXPECT_THAT(log, HasSubstr("Failed to get addons: Couldn't find that app."));
  EXPECT_THAT(log, HasSubstr("Failed to get config vars: "));
  EXPECT_THAT(log, HasSubstr("Failed to get formation: timed out"));
  EXPECT_THAT(log, HasSubstr("Failed to get buildpacks: expected a JSON list"));
  EXPECT_THAT(log, Not(HasSubstr("rate limited")));
  EXPECT_THAT(log, Not(HasSubstr("release info")));
  EXPECT_THAT(result.dump() + log, Not(HasSubstr("LeakedValue9")));

  heroku.hang("addons");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(analyzer.get_addons("ghost"), Json::array());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("Timeout getting addons"));
}

TEST(HerokuAnalyzer, ProbeThatHangsOrFailsMeansNoProgram) {
  TempDir app;
  for (bool hang : {true, false}) {
    SCOPED_TRACE(hang);
    StubHeroku heroku;
    if (hang) {
      heroku.hang("version");
    } else {
      heroku.fail("version", 1);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(HerokuAnalyzer(quick(app)).has_heroku_cli());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("Heroku CLI not found or not configured"));
  }
}

TEST(HerokuAnalyzer, ReadsAwkwardHerokuFiles) {
  TempDir empty_bin;
  ScopedEnv path("PATH", empty_bin.path().string());
  TempDir app;
  write_text(app / "Procfile",
             "web: first\n web : second cmd: with colon \nclock: x\n\xff bad: y\nlater: z\n");
  write_text(app / "app.json", "{ broken");
  write_text(app / "static.json", R"({"root": "dist/"})");
  write_text(app / "heroku.yml",
             "build:\n  docker:\n    web: Dockerfile\nrelease:\n  command: [\"./migrate\"]\n");
  ::testing::internal::CaptureStderr();
  HerokuAnalyzer analyzer(quick(app));
  const Json result = analyzer.analyze_app("shop");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result["procfile"], Json::parse(R"({"web":"second cmd: with colon","clock":"x"})"));
  EXPECT_THAT(log, HasSubstr("Failed to parse Procfile: "));
  EXPECT_THAT(log, HasSubstr("Failed to parse app.json: "));
  EXPECT_EQ(result["app_json"], Json::object());
  EXPECT_EQ(result["static_files"]["static_json_content"], Json::parse(R"({"root":"dist/"})"));
  EXPECT_EQ(result["heroku_yml"],
            Json::parse(R"({"build":{"docker":{"web":"Dockerfile"}},"release":{"command":["./migrate"]}})"));
  EXPECT_EQ(result["buildpacks"], Json::array());

  write_text(app / "heroku.yml", "build: [unclosed\n");
  EXPECT_EQ(analyzer.analyze_heroku_yml(), Json::object());
  std::filesystem::remove(app / "Procfile");
  EXPECT_EQ(analyzer.analyze_procfile(), Json::object());
}

TEST(HerokuAnalyzer, NamesServicesAndTargetsForProcesses) {
  struct Row {
    std::string type, command, service, aws;
  };
  const std::vector<Row> rows = {
      {"web", "gunicorn app:app", "WebService", "ECS Fargate or Elastic Beanstalk"},
      {"web", "node API/server.js", "APIService", "ECS Fargate or Elastic Beanstalk"},
      {"worker", "python send_Email.py", "EmailWorkerService", "ECS Tasks or Lambda"},
      {"worker", "rake jobs:work", "JobProcessorService", "ECS Tasks or Lambda"},
      {"worker", "python worker.py --queue=rq", "BackgroundWorkerService", "ECS + SQS"},
      {"worker", "Celery -A tasks", "BackgroundWorkerService", "ECS + SQS"},
      {"clock", "python clock.py", "SchedulerService", "EventBridge + Lambda or ECS Scheduled Tasks"},
      {"scheduler", "x", "SchedulerService", "EventBridge + Lambda or ECS Scheduled Tasks"},
      {"release", "python manage.py migrate", "MigrationService", "ECS Task or CodeBuild"},
      {"urgentQUEUE", "x", "UrgentqueueService", "ECS or Lambda"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type + ": " + row.command);
    EXPECT_EQ(HerokuAnalyzer::suggest_service_for_process(row.type, row.command), row.service);
    EXPECT_EQ(HerokuAnalyzer::suggest_aws_service(row.type, row.command), row.aws);
  }
  const std::vector<std::pair<std::size_t, std::string>> frequencies = {
      {0, "unknown"}, {1, "unknown"}, {2, "low"}, {4, "low"}, {5, "medium"}, {9, "medium"}, {10, "high"}};
  for (const auto& [n, frequency] : frequencies)
    EXPECT_EQ(HerokuAnalyzer::calculate_deployment_frequency(n), frequency);
}

TEST(HerokuAnalyzer, AssessesComplexityAndReleasePhase) {
  TempDir empty_bin;
  ScopedEnv path("PATH", empty_bin.path().string());
  TempDir app;
  HerokuAnalyzer analyzer(quick(app));
  Json procfile = {{"web", "a"}, {"worker", "b"}, {"clock", "c"}, {"release", "python manage.py migrate"}};
  Json addons = Json::array();
  for (const char* service : {"heroku-kafka", "HEROKU-REDIS", "sendgrid", "x", "y", "z"}) {
    addons.push_back(Json{{"name", service}, {"service", service}});
  }
  const Json app_data = {{"procfile", procfile}, {"addons", addons}, {"formation", Json::object()}};
  // 4 process types +2, kafka (high) +2, redis written in capitals is not matched, six add-ons +2,
  // release +1.
  EXPECT_EQ(analyzer.assess_migration_complexity(app_data), Json::parse(R"j({"level":"high","score":7,
      "factors":["Multiple process types (4)","Many addons (6)","Uses release phase"],"time_estimate":"4-8 weeks",
      "recommended_approach":"Gradual strangler fig pattern with parallel running"})j"));
  EXPECT_EQ(analyzer.identify_heroku_patterns(app_data)["architecture_style"], "service-oriented");
  const Json boundaries = analyzer.identify_service_boundaries(app_data);
  ASSERT_EQ(boundaries.size(), 3u);
  EXPECT_EQ(boundaries[2]["name"], "SchedulerService");
  EXPECT_EQ(boundaries[2]["confidence"], 0.6);
  EXPECT_FALSE(boundaries[2].contains("likely_addons"));
  const Json hints = analyzer.generate_migration_hints(app_data);
  EXPECT_THAT(hints, Contains("Release phase detected → Implement as ECS task or in CI/CD pipeline"));
  EXPECT_THAT(hints, Contains("HEROKU-REDIS → Amazon ElastiCache for Redis"));
  EXPECT_EQ(analyzer.assess_migration_complexity(Json{{"procfile", {{"web", "a"}}}})["level"], "low");
}

}  // namespace
}  // namespace orvane::zelkora
