/*
 * Turns a scanned Heroku snapshot into a list of AWS service mappings, each with a target service,
 * configuration, manual steps and a cost note. `HerokuAWSMapper::map_infrastructure` groups the
 * snapshot's resources under the app they depend on and, for each app in order of first mention,
 * emits dyno, add-on, Postgres, Redis, DNS, config and monitoring mappings in that fixed order.
 * The per-kind functions choose their values from the environment (production, staging, or
 * anything else as development) and the user's preferences; a dyno takes the highest-confidence of
 * several candidate options. The public lookups for process roles, dyno sizes, Fargate sizes and
 * RDS classes depend only on their input, and fargate_cpu_sizes is also read by the Terraform
 * generator.
 */
#include "migrate/mapper/heroku_aws.h"

#include <algorithm>
#include <map>

#include "core/error.h"
#include "core/text.h"

namespace orvane::migrate {
namespace {

enum class Env { production, staging, development };

// The comparison is case-sensitive, so "Production", "prod" or an empty string all count as
// development.
Env environment_of(const UserPreferences& p) {
  if (p.environment == "production") return Env::production;
  if (p.environment == "staging") return Env::staging;
  return Env::development;
}

// Returns the fallback both for an absent key and for a present value that is not a string, such
// as a number.
std::string text_member(const Json& map, const char* key, const std::string& fallback) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

// Floating values are truncated toward zero by the cast, so 2.9 gives 2; a string such as "3"
// gives the fallback.
long long number_member(const Json& map, const char* key, long long fallback) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_number()) return fallback;
  return it->is_number_integer() ? it->get<long long>() : static_cast<long long>(it->get<double>());
}

// Only a true boolean counts; the string "true" or the number 1 reads as false.
bool flag_member(const Json& map, const char* key) {
  auto it = map.find(key);
  return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Lowercased so that the substring tests in map_infrastructure match regardless of case.
std::string addon_service(const CloudResource& r) {
  return text::lower(text_member(r.metadata, "addon_service", ""));
}

ServiceMapping make_mapping(std::string source, std::string target, MappingStrategy strategy,
                            double confidence, std::string notes, Json configuration,
                            std::vector<std::string> steps, std::string cost) {
  ServiceMapping m;
  m.source_service = std::move(source);
  m.target_service = std::move(target);
  m.mapping_strategy = strategy;
  m.confidence = confidence;
  m.notes = std::move(notes);
  m.configuration_transformations = std::move(configuration);
  m.manual_steps_required = std::move(steps);
  m.cost_impact = std::move(cost);
  return m;
}

// Reached only for staging and production. Staging and low-cost production size by memory alone;
// other production also needs cpu ≤ 2 for t3.medium, so memory 1024 with cpu 4 gets t3.large and
// memory 16384 gets t3.2xlarge.
std::string ec2_instance_type(Env env, const UserPreferences& p, int memory, int cpu) {
  if (env == Env::staging) {
    if (memory <= 2048) return "t3.small";
    if (memory <= 4096) return "t3.medium";
    return "t3.large";
  }
  if (p.cost_priority == "low") {
    if (memory <= 1024) return "t3.small";
    if (memory <= 2048) return "t3.medium";
    return "t3.large";
  }
  if (memory <= 1024 && cpu <= 2) return "t3.medium";
  if (memory <= 4096) return "t3.large";
  if (memory <= 8192) return "t3.xlarge";
  return "t3.2xlarge";
}

// Builds the candidate options for one process and then orders them by confidence; every
// environment adds an EC2 option unconditionally, so the result is never empty and map_dyno can
// take front().
std::vector<AWSServiceOption> dyno_options(Env env, const UserPreferences& p, const std::string& process_type,
                                           long long quantity, DynoSize size) {
  std::vector<AWSServiceOption> options;
  const int m = size.memory_mb, c = size.cpu;
  const FargateSize fargate = fargate_size(size);
  switch (env) {
    case Env::production:
      // Lambda is offered only for production web processes with prefer_serverless, with memory
      // capped at 10240 MB; at confidence 0.7 it always sorts after both other options.
      if (process_type == "web" && p.prefer_serverless) {
        options.push_back({"aws-lambda",
                           0.7,
                           "lower",
                           "Serverless option with production-grade monitoring and logging",
                           Json{{"runtime", "nodejs18.x"},
                                {"memory_size", std::min(m, 10240)},
                                {"timeout", 900},
                                {"environment_variables", Json::object()},
                                {"enable_xray", true},
                                {"reserved_concurrent_executions", 100},
                                {"dead_letter_queue", true}},
                           {"Refactor application for serverless architecture",
                            "Set up API Gateway for HTTP routing", "Configure CloudWatch alarms",
                            "Set up X-Ray tracing", "Configure deployment pipeline with rollback"}});
      }
      if (p.compute_strategy == "managed") {
        // Production keeps at least two tasks for availability, so a quantity of 1 becomes
        // desired_count 2.
        options.push_back(
            {"aws-ecs-fargate",
             0.9,
             "higher",
             "Managed container service with HA and auto-scaling",
             Json{{"cpu", fargate.cpu},
                  {"memory", fargate.memory},
                  {"desired_count", std::max<long long>(quantity, 2)},
                  {"container_port", 8080},
                  {"enable_logging", true},
                  {"enable_monitoring", true},
                  {"health_check_grace_period", 60},
                  {"enable_circuit_breaker", true},
                  {"enable_service_discovery", true}},
             {"Create Docker container image", "Set up ECR repository with vulnerability scanning",
              "Configure Application Load Balancer with WAF", "Set up auto-scaling policies",
              "Configure CloudWatch Container Insights",
              "Set up deployment pipeline with blue/green deployment"}});
      }
      // min_size and desired_capacity are at least 2 while max_size is quantity * 3, so quantity 1
      // gives 2 to 3 instances and quantity 4 gives 4 to 12.
      options.push_back(
          {"aws-ec2",
           0.8,
           "higher",
           "EC2 with Auto Scaling across multiple AZs for high availability",
           Json{{"instance_type", ec2_instance_type(env, p, m, c)},
                {"min_size", std::max<long long>(quantity, 2)},
                {"max_size", quantity * 3},
                {"desired_capacity", std::max<long long>(quantity, 2)},
                {"enable_detailed_monitoring", true},
                {"enable_ebs_optimization", true},
                {"multi_az", true}},
           {"Set up Auto Scaling Group across multiple AZs",
            "Configure Application Load Balancer with health checks", "Set up CloudWatch detailed monitoring",
            "Configure automated patching", "Set up deployment automation with rollback",
            "Configure backup and disaster recovery"}});
      break;
    // Staging keeps the dyno quantity as it is, with max_size twice that and monitoring off.
    case Env::staging:
      if (p.compute_strategy == "managed") {
        options.push_back({"aws-ecs-fargate",
                           0.9,
                           "similar",
                           "Managed container service with basic monitoring",
                           Json{{"cpu", fargate.cpu},
                                {"memory", fargate.memory},
                                {"desired_count", quantity},
                                {"container_port", 8080},
                                {"enable_logging", true},
                                {"enable_monitoring", false}},
                           {"Create Docker container image", "Set up ECR repository",
                            "Configure load balancer", "Set up basic deployment pipeline"}});
      }
      options.push_back(
          {"aws-ec2",
           0.8,
           "similar",
           "EC2 instances with basic auto-scaling",
           Json{{"instance_type", ec2_instance_type(env, p, m, c)},
                {"min_size", quantity},
                {"max_size", quantity * 2},
                {"desired_capacity", quantity},
                {"enable_detailed_monitoring", false}},
           {"Set up Auto Scaling Group", "Configure Load Balancer", "Set up basic monitoring"}});
      break;
    case Env::development:
      if (p.compute_strategy == "managed") {
        // Development ignores the dyno's size and quantity: one task with CPU 256 and memory 512,
        // or one t3.micro spot instance.
        options.push_back(
            {"aws-ecs-fargate",
             0.9,
             "lower",
             "Minimal Fargate setup for development",
             Json{{"cpu", 256},
                  {"memory", 512},
                  {"desired_count", 1},
                  {"container_port", 8080},
                  {"enable_logging", false},
                  {"enable_monitoring", false}},
             {"Create Docker container image", "Set up ECR repository", "Configure basic networking"}});
      }
      options.push_back({"aws-ec2-spot",
                         0.8,
                         "much lower",
                         "Spot instances for development (can be interrupted)",
                         Json{{"instance_type", "t3.micro"},
                              {"min_size", 1},
                              {"max_size", 1},
                              {"desired_capacity", 1},
                              {"spot_price", "auto"},
                              {"enable_detailed_monitoring", false}},
                         {"Set up Spot Fleet request", "Configure basic load balancer",
                          "Accept interruption risk for dev environment"}});
      break;
  }
  // stable_sort keeps insertion order among equal confidences; with managed compute Fargate (0.9)
  // comes first, otherwise EC2 (0.8) leads.
  std::stable_sort(options.begin(), options.end(), [](const AWSServiceOption& a, const AWSServiceOption& b) {
    return a.confidence > b.confidence;
  });
  return options;
}

// When metadata says nothing, the process is web, the quantity is 1 and the size is standard-1x.
ServiceMapping map_dyno(Env env, const UserPreferences& p, const CloudResource& r) {
  const std::string process_type = text_member(r.metadata, "process_type", "web");
  const long long quantity = number_member(r.metadata, "quantity", 1);
  const std::string size_name = text_member(r.configuration, "dyno_size", "standard-1x");
  const DynoSize size = dyno_size(size_name);
  // The best option is copied, so the edits below change only this mapping.
  AWSServiceOption best = dyno_options(env, p, process_type, quantity, size).front();
  // An unknown size is never guessed: the operator sets CPU and memory.
  if (!size.known) {
    // For a name outside the table, such as "standard-3x", dyno_size returns placeholder numbers,
    // so each sizing key the option actually has is nulled and a marker, a note and a leading
    // manual step replace them.
    for (const char* key : {"cpu", "memory", "memory_size", "instance_type"})
      if (best.configuration_transformations.contains(key)) best.configuration_transformations[key] = nullptr;
    best.configuration_transformations["unknown_dyno_size"] = size_name;
    best.notes += " (dyno size '" + size_name + "' is unknown: set its CPU and memory)";
    best.manual_steps.insert(best.manual_steps.begin(), "Choose CPU and memory for the " + process_type +
                                                            " process: dyno size '" + size_name +
                                                            "' is not known");
  }
  // Only web processes take HTTP traffic; what the others become decides whether the
  // infrastructure gets a load balancer, a plain service or a schedule for them.
  const std::string role = process_role(process_type);
  // The raw process type is kept next to its derived role, e.g. "clock" with role "worker".
  best.configuration_transformations["process_type"] = process_type;
  best.configuration_transformations["role"] = role;
  if (role == "scheduled")
    best.manual_steps.push_back("Set the schedule of the " + process_type + " task (EventBridge Scheduler)");
  // The source name carries the process type, e.g. heroku-dyno-worker.
  return make_mapping("heroku-dyno-" + process_type, best.service_name, MappingStrategy::FUNCTIONAL_MATCH,
                      best.confidence, best.notes, best.configuration_transformations, best.manual_steps,
                      best.cost_impact);
}

// Heroku Scheduler runs one-off commands on a timetable; the API does not list its jobs, so the
// schedules are recreated by hand as EventBridge Scheduler entries that start ECS tasks.
ServiceMapping map_scheduler_addon(const CloudResource& r) {
  // Strategy, confidence and cost are fixed; only the add-on's name is taken from the resource.
  return make_mapping("heroku-scheduler", "aws-eventbridge-scheduler", MappingStrategy::FUNCTIONAL_MATCH, 0.8,
                      "EventBridge Scheduler starts each job as an ECS task",
                      Json{{"addon", r.name}, {"target", "ecs-run-task"}, {"launch_type", "FARGATE"}},
                      {"List the jobs and schedules of the Heroku Scheduler add-on",
                       "Create one EventBridge schedule per job",
                       "Point each schedule at the job's ECS task definition and command"},
                      "similar");
}

// An add-on no table knows is a third-party service, not a dyno: it keeps running where it is
// until someone chooses its replacement.
ServiceMapping map_unknown_addon(const CloudResource& r) {
  // Named after the add-on service when metadata has a non-empty one, else after the resource; the
  // plan goes into the configuration as given, or as null when absent.
  const std::string service = text_member(r.metadata, "addon_service", "");
  return make_mapping("heroku-addon-" + (service.empty() ? r.name : service), "manual-review",
                      MappingStrategy::NO_EQUIVALENT, 0.5,
                      "No AWS equivalent is chosen automatically for this add-on",
                      Json{{"addon", r.name}, {"plan", r.metadata.value("plan", Json())}},
                      {"Review what the " + r.name + " add-on provides",
                       "Keep its provider account or choose an AWS replacement",
                       "Move its config vars to the new environment"},
                      "similar");
}

// Any addon_service key, even an empty or null value, marks a COMPUTE resource as an add-on rather
// than a dyno.
bool is_addon(const CloudResource& r) {
  return r.metadata.is_object() && r.metadata.contains("addon_service");
}

// The source's major version ("16" of "16.4"); RDS then runs its current minor of that major.
// Null when the scan does not say: the stack asks for it rather than guess (an older major
// would be a downgrade the data cannot take).
Json postgres_major(const CloudResource& r) {
  // Keeps the leading digits only: "16.4" gives "16", "9.6.24" gives "9", and "v16" or an absent
  // version gives null. The major stays a string.
  const std::string version = text_member(r.metadata, "postgres_version", "");
  std::string major;
  for (char c : version) {
    if (c < '0' || c > '9') break;
    major += c;
  }
  return major.empty() ? Json() : Json(major);
}

ServiceMapping with_source_version(ServiceMapping m, const CloudResource& r) {
  const Json major = postgres_major(r);
  // Always replaces the tier's placeholder version, even with null; the step asking for the
  // version goes first, ahead of the export and import steps.
  m.configuration_transformations["engine_version"] = major;
  if (major.is_null())
    m.manual_steps_required.insert(m.manual_steps_required.begin(),
                                   "Set postgres_engine_version to the major version of " + r.name +
                                       " (heroku pg:info, or orvane data discover)");
  return m;
}

// Declared ahead so that map_postgres can wrap it.
ServiceMapping map_postgres_tier(Env env, const UserPreferences& p, const CloudResource& r);

ServiceMapping map_postgres(Env env, const UserPreferences& p, const CloudResource& r) {
  return with_source_version(map_postgres_tier(env, p, r), r);
}

// Aurora needs all three of production, the aurora strategy and prefer_managed_services. Otherwise
// the plan tier picks the class, raised one step for production, while development always uses
// db.t3.micro; for plan heroku-postgresql:standard-0 production gets db.t3.medium and staging
// db.t3.small.
ServiceMapping map_postgres_tier(Env env, const UserPreferences& p, const CloudResource& r) {
  const std::string plan = text_member(r.metadata, "plan", "");
  const std::string base_class = rds_instance_class(plan);
  if (env == Env::production && p.database_strategy == "aurora" && p.prefer_managed_services) {
    return make_mapping(
        "heroku-postgresql", "aws-rds-aurora-postgresql", MappingStrategy::FUNCTIONAL_MATCH, 0.9,
        "Aurora PostgreSQL with Multi-AZ for production HA",
        Json{{"engine", "aurora-postgresql"},
             {"engine_version", "13.7"},
             {"instance_class", "db.r6g.large"},
             {"storage_encrypted", true},
             {"backup_retention_period", 30},
             {"preferred_backup_window", "03:00-04:00"},
             {"multi_az", true},
             {"deletion_protection", true},
             {"enable_performance_insights", true},
             {"enable_cloudwatch_logs", true}},
        {"Export data from Heroku Postgres", "Create Aurora cluster with read replicas",
         "Set up automated backups and point-in-time recovery", "Configure monitoring and alerting",
         "Import data to Aurora", "Update application connection strings", "Test failover scenarios"},
        "much higher");
  }
  if (env == Env::production) {
    return make_mapping("heroku-postgresql", "aws-rds-postgresql", MappingStrategy::FUNCTIONAL_MATCH, 0.9,
                        "RDS PostgreSQL with Multi-AZ for production",
                        Json{{"engine", "postgres"},
                             {"engine_version", "13.7"},
                             {"instance_class", raise_instance_class(base_class)},
                             {"allocated_storage", 100},
                             {"storage_type", "gp3"},
                             {"storage_encrypted", true},
                             {"backup_retention_period", 30},
                             {"multi_az", true},
                             {"deletion_protection", true},
                             {"enable_performance_insights", true}},
                        {"Export data from Heroku Postgres", "Create RDS instance with Multi-AZ",
                         "Configure automated backups", "Set up read replica if needed", "Import data to RDS",
                         "Update application connection strings"},
                        "higher");
  }
  if (env == Env::staging) {
    return make_mapping("heroku-postgresql", "aws-rds-postgresql", MappingStrategy::FUNCTIONAL_MATCH, 0.9,
                        "RDS PostgreSQL for staging environment",
                        Json{{"engine", "postgres"},
                             {"engine_version", "13.7"},
                             {"instance_class", base_class},
                             {"allocated_storage", 20},
                             {"storage_type", "gp2"},
                             {"storage_encrypted", true},
                             {"backup_retention_period", 7},
                             {"multi_az", false}},
                        {"Export data from Heroku Postgres", "Create RDS instance", "Import data to RDS",
                         "Update application connection strings"},
                        "similar");
  }
  // Development is the only tier that turns deletion protection off and sets skip_final_snapshot,
  // so destroying it keeps no final snapshot.
  return make_mapping(
      "heroku-postgresql", "aws-rds-postgresql", MappingStrategy::FUNCTIONAL_MATCH, 0.9,
      "Minimal RDS PostgreSQL for development",
      Json{{"engine", "postgres"},
           {"engine_version", "13.7"},
           {"instance_class", "db.t3.micro"},
           {"allocated_storage", 20},
           {"storage_type", "gp2"},
           {"storage_encrypted", true},  // as every Heroku Postgres tier is
           {"backup_retention_period", 1},
           {"multi_az", false},
           {"deletion_protection", false},
           {"skip_final_snapshot", true}},
      {"Create basic RDS instance", "Import sample/test data", "Update application connection strings"},
      "much lower");
}

// Every Env value is handled, so configuration, cost and notes are always assigned; production
// uses two nodes with automatic failover.
ServiceMapping map_redis(Env env) {
  Json configuration;
  std::string cost, notes;
  switch (env) {
    case Env::production:
      configuration = Json{
          {"node_type", "cache.r6g.large"}, {"num_cache_nodes", 2}, {"engine_version", "6.2"}, {"port", 6379},
          {"automatic_failover", true},     {"multi_az", true},     {"snapshot_retention", 5}};
      cost = "higher", notes = "ElastiCache Redis cluster with Multi-AZ for production";
      break;
    case Env::staging:
      configuration = Json{{"node_type", "cache.t3.small"}, {"num_cache_nodes", 1},
                           {"engine_version", "6.2"},       {"port", 6379},
                           {"automatic_failover", false},   {"multi_az", false}};
      cost = "similar", notes = "Single ElastiCache Redis instance for staging";
      break;
    case Env::development:
      configuration = Json{{"node_type", "cache.t3.micro"}, {"num_cache_nodes", 1},
                           {"engine_version", "6.2"},       {"port", 6379},
                           {"automatic_failover", false},   {"multi_az", false}};
      cost = "lower", notes = "Minimal ElastiCache Redis for development";
      break;
  }
  return make_mapping("heroku-redis", "aws-elasticache-redis", MappingStrategy::EXACT_MATCH, 0.95, notes,
                      configuration,
                      {"Create ElastiCache Redis cluster", "Update application Redis connection strings",
                       "Configure security groups for Redis access"},
                      cost);
}

// Absent or null is false and a boolean is taken as it is; strings, objects and arrays count when
// non-empty, and any other value, such as the number 0, counts as a certificate.
bool has_ssl_cert(const CloudResource& r) {
  auto it = r.configuration.find("ssl_cert");
  if (it == r.configuration.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_string() || it->is_object() || it->is_array()) return !it->empty();
  return true;
}

// One Route 53 mapping per app however many DNS resources it has, plus at most one CloudFront
// mapping, added when any of them has a certificate.
void map_dns(const std::vector<const CloudResource*>& members, std::vector<ServiceMapping>& out) {
  std::vector<const CloudResource*> domains;
  for (const auto* r : members)
    if (r->service_type == ServiceType::DNS) domains.push_back(r);
  if (domains.empty()) return;
  out.push_back(
      make_mapping("heroku-domains", "aws-route53", MappingStrategy::FUNCTIONAL_MATCH, 0.9,
                   "Route 53 manages DNS and domain routing",
                   Json{{"hosted_zone", true}, {"record_types", Json::array({"A", "AAAA", "CNAME"})}},
                   {"Create Route 53 hosted zone", "Update domain nameservers",
                    "Create DNS records pointing to AWS resources"},
                   "similar"));
  if (std::any_of(domains.begin(), domains.end(), [](const CloudResource* d) { return has_ssl_cert(*d); })) {
    out.push_back(
        make_mapping("heroku-ssl", "aws-cloudfront", MappingStrategy::FUNCTIONAL_MATCH, 0.8,
                     "CloudFront provides CDN and SSL termination",
                     Json{{"origin_type", "ALB"}, {"ssl_certificate", "ACM"}, {"cache_behavior", "default"}},
                     {"Request SSL certificate via ACM", "Create CloudFront distribution",
                      "Configure origin to point to load balancer"},
                     "lower"));
  }
}

// Both flags are read strictly as booleans; custom vars alone give only Parameter Store, while
// has_database_url adds Secrets Manager as well.
void map_config(const CloudResource& r, std::vector<ServiceMapping>& out) {
  const bool database_url = flag_member(r.configuration, "has_database_url");
  const bool custom_vars = flag_member(r.configuration, "has_custom_vars");
  if (database_url || custom_vars) {
    out.push_back(make_mapping(
        "heroku-config-vars", "aws-ssm-parameter-store", MappingStrategy::FUNCTIONAL_MATCH, 0.9,
        "Parameter Store for application configuration",
        Json{{"parameter_type", "SecureString"}, {"tier", "Standard"}},
        {"Create parameters in Parameter Store", "Update application to read from Parameter Store",
         "Set up IAM roles for parameter access"},
        "lower"));
  }
  if (database_url) {
    out.push_back(make_mapping("heroku-secrets", "aws-secrets-manager", MappingStrategy::FUNCTIONAL_MATCH,
                               0.8, "Secrets Manager for database credentials and API keys",
                               Json{{"secret_type", "database"}, {"rotation_enabled", true}},
                               {"Create secrets in Secrets Manager", "Configure automatic rotation if needed",
                                "Update application to read from Secrets Manager"},
                               "higher"));
  }
}

// Starts from the development values and overrides them for production (90 days) and staging (30
// days); the app name goes into the log group and the metrics namespace, e.g.
// /aws/application/shop.
void map_monitoring(Env env, const std::string& app, std::vector<ServiceMapping>& out) {
  int retention = 7;
  std::string logs_notes = "Minimal CloudWatch Logs for development";
  std::string metrics_notes = "Basic CloudWatch Metrics for development";
  std::string cost = "lower";
  if (env == Env::production) {
    retention = 90, cost = "higher";
    logs_notes = "CloudWatch Logs with 90-day retention for production";
    metrics_notes = "Detailed CloudWatch Metrics with alarms for production";
  } else if (env == Env::staging) {
    retention = 30, cost = "similar";
    logs_notes = "CloudWatch Logs with 30-day retention for staging";
    metrics_notes = "Basic CloudWatch Metrics for staging";
  }
  out.push_back(make_mapping("heroku-logs", "aws-cloudwatch-logs", MappingStrategy::FUNCTIONAL_MATCH, 0.9,
                             logs_notes,
                             Json{{"log_group", "/aws/application/" + app}, {"retention_days", retention}},
                             {"Configure application logging to CloudWatch", "Set up log groups and streams",
                              "Install CloudWatch agent if using EC2"},
                             cost));
  std::vector<std::string> steps =
      env == Env::production
          ? std::vector<std::string>{"Set up custom metrics collection", "Create CloudWatch dashboards",
                                     "Configure alarms for key metrics"}
          : std::vector<std::string>{"Use basic metrics", "Create CloudWatch dashboards",
                                     "Set up basic monitoring"};
  out.push_back(make_mapping(
      "heroku-metrics", "aws-cloudwatch-metrics", MappingStrategy::FUNCTIONAL_MATCH, 0.8, metrics_notes,
      Json{{"namespace", "Application/" + app}, {"custom_metrics", env == Env::production}}, steps, cost));
}

// Pointers into source_snapshot.resources, valid only during map_infrastructure; `app` stays null
// for a dependency id that never appears as a COMPUTE resource without dependencies.
struct Group {
  const CloudResource* app = nullptr;
  std::vector<const CloudResource*> members;
};

}  // namespace

// Order matters: exact "web" first, then any name containing scheduler or cron, then exact
// "release". So "Web" is web, "cron-job" is scheduled, and "webhooks" and "clock" are workers.
std::string process_role(const std::string& process_type) {
  const std::string type = text::lower(process_type);
  if (type == "web") return "web";
  if (text::contains(type, "scheduler") || text::contains(type, "cron")) return "scheduled";
  if (type == "release") return "one_off";
  return "worker";
}

// The lookup is case-insensitive, so "Standard-2X" finds standard-2x.
DynoSize dyno_size(const std::string& size) {
  // Memory and dedicated vCPUs as Heroku documents them; Private and Shield sizes match the
  // Standard and Performance sizes of the same memory.
  static const std::map<std::string, DynoSize> sizes{
      {"eco", {512, 1, 256}},
      {"basic", {512, 1, 256}},
      {"free", {512, 1, 256}},
      {"hobby", {512, 1, 256}},
      {"standard-1x", {512, 1, 256}},
      {"standard-2x", {1024, 2, 512}},
      {"performance-m", {2560, 2, 2048}},
      {"performance-l", {14336, 8, 8192}},
      {"performance-l-ram", {30720, 4, 4096}},
      {"performance-xl", {63488, 8, 8192}},
      {"performance-2xl", {129024, 16, 16384}},
      {"private-s", {1024, 2, 512}},
      {"private-m", {2560, 2, 2048}},
      {"private-l", {14336, 8, 8192}},
      {"private-l-ram", {30720, 4, 4096}},
      {"private-xl", {63488, 8, 8192}},
      {"private-2xl", {129024, 16, 16384}},
      {"shield-s", {1024, 2, 512}},
      {"shield-m", {2560, 2, 2048}},
      {"shield-l", {14336, 8, 8192}},
      {"shield-l-ram", {30720, 4, 4096}},
      {"shield-xl", {63488, 8, 8192}},
      {"shield-2xl", {129024, 16, 16384}},
  };
  auto it = sizes.find(text::lower(size));
  if (it != sizes.end()) return it->second;
  // An unknown name gets the same numbers as standard-1x but is flagged as not known, which
  // map_dyno uses to null out the sizing.
  return {512, 1, 256, false};
}

// Listed by ascending CPU, which fargate_size relies on to return the smallest entry that fits.
const std::vector<FargateCpuSize>& fargate_cpu_sizes() {
  static const std::vector<FargateCpuSize> sizes{{256, 512, 2048, 512},       {512, 1024, 4096, 1024},
                                                 {1024, 2048, 8192, 1024},    {2048, 4096, 16384, 1024},
                                                 {4096, 8192, 30720, 1024},   {8192, 16384, 61440, 4096},
                                                 {16384, 32768, 122880, 8192}};
  return sizes;
}

// Takes the first entry whose CPU and max_memory both cover the dyno, with memory_for choosing the
// memory from the dyno's; if none covers it, the largest entry at its max_memory is returned.
FargateSize fargate_size(const DynoSize& size) {
  for (const auto& s : fargate_cpu_sizes())
    if (s.cpu >= size.fargate_cpu && s.max_memory >= size.memory_mb)
      return {s.cpu, s.memory_for(size.memory_mb)};
  const auto& largest = fargate_cpu_sizes().back();
  return {largest.cpu, largest.max_memory};
}

// Returns the text after the first colon, or the whole plan when there is none, so
// "heroku-postgresql:standard-0" gives "standard-0".
std::string plan_tier(const std::string& plan) {
  const auto colon = plan.find(':');
  return colon == std::string::npos ? plan : plan.substr(colon + 1);
}

// Unlisted tiers, an empty plan included, fall back to db.t3.small; the tier match is
// case-insensitive.
std::string rds_instance_class(const std::string& plan) {
  static const std::map<std::string, std::string> classes{
      {"hobby-dev", "db.t3.micro"},   {"hobby-basic", "db.t3.micro"}, {"standard-0", "db.t3.small"},
      {"standard-2", "db.t3.medium"}, {"standard-4", "db.t3.large"},  {"standard-8", "db.t3.xlarge"}};
  auto it = classes.find(text::lower(plan_tier(plan)));
  return it == classes.end() ? "db.t3.small" : it->second;
}

// One size up per call; db.t3.xlarge moves to the db.r6g family, and any class not listed, such as
// db.r6g.xlarge, comes back unchanged.
std::string raise_instance_class(const std::string& instance_class) {
  static const std::map<std::string, std::string> steps{{"db.t3.micro", "db.t3.small"},
                                                        {"db.t3.small", "db.t3.medium"},
                                                        {"db.t3.medium", "db.t3.large"},
                                                        {"db.t3.large", "db.t3.xlarge"},
                                                        {"db.t3.xlarge", "db.r6g.xlarge"}};
  auto it = steps.find(instance_class);
  return it == steps.end() ? instance_class : it->second;
}

std::vector<ServiceMapping> HerokuAWSMapper::map_infrastructure(const InfrastructureSnapshot& source_snapshot,
                                                                CloudProvider target_provider,
                                                                const UserPreferences& user_preferences) {
  // Any provider other than AWS throws InvalidValueError before the snapshot is read.
  if (target_provider != CloudProvider::AWS)
    throw InvalidValueError("This mapper only supports AWS as target provider");

  // `order` records each group id at its first mention, whether as an app or as a dependency, and
  // that order fixes the order of the output.
  std::vector<std::string> order;
  std::map<std::string, Group> groups;
  auto group_of = [&](const std::string& id) -> Group& {
    auto [it, inserted] = groups.try_emplace(id);
    if (inserted) order.push_back(id);
    return it->second;
  };
  for (const auto& r : source_snapshot.resources) {
    // A COMPUTE resource without dependencies is an app and anchors the group under its id; other
    // resources without dependencies are dropped. A resource with several dependencies joins each
    // of their groups and is mapped once per group.
    if (r.dependencies.empty()) {
      if (r.service_type == ServiceType::COMPUTE) group_of(r.id).app = &r;
      continue;
    }
    for (const auto& dependency : r.dependencies) group_of(dependency).members.push_back(&r);
  }

  const Env env = environment_of(user_preferences);
  std::vector<ServiceMapping> out;
  for (const auto& key : order) {
    // The key came from `order`, so operator[] finds an existing group; a group that never got an
    // app, such as one keyed by a non-app dependency, yields nothing.
    const Group& group = groups[key];
    if (!group.app) continue;
    // The passes run in a fixed order per app: dynos, add-ons, Postgres, Redis, DNS, config, then
    // monitoring, which is added for every app.
    for (const auto* r : group.members)
      if (r->service_type == ServiceType::COMPUTE && !is_addon(*r))
        out.push_back(map_dyno(env, user_preferences, *r));
    // A compute add-on whose service mentions scheduler becomes EventBridge Scheduler; every other
    // compute add-on goes to manual review.
    for (const auto* r : group.members)
      if (r->service_type == ServiceType::COMPUTE && is_addon(*r))
        out.push_back(text::contains(addon_service(*r), "scheduler") ? map_scheduler_addon(*r)
                                                                     : map_unknown_addon(*r));
    // Only databases whose add-on service contains postgresql, and caches whose service contains
    // redis, are mapped; other resources of those types produce no mapping.
    for (const auto* r : group.members)
      if (r->service_type == ServiceType::DATABASE && text::contains(addon_service(*r), "postgresql"))
        out.push_back(map_postgres(env, user_preferences, *r));
    for (const auto* r : group.members)
      if (r->service_type == ServiceType::CACHE && text::contains(addon_service(*r), "redis"))
        out.push_back(map_redis(env));
    map_dns(group.members, out);
    for (const auto* r : group.members)
      if (r->service_type == ServiceType::SECURITY) map_config(*r, out);
    map_monitoring(env, group.app->name, out);
  }
  return out;
}

// Runs a fresh mapper with AWS as the target, so this path never raises the provider error.
std::vector<ServiceMapping> HerokuAWSMapper::get_mapping_recommendations(
    const InfrastructureSnapshot& snapshot, const UserPreferences& preferences) {
  return HerokuAWSMapper().map_infrastructure(snapshot, CloudProvider::AWS, preferences);
}

// The caller owns the returned mapper.
std::unique_ptr<HerokuAWSMapper> create_heroku_aws_mapper() { return std::make_unique<HerokuAWSMapper>(); }

}  // namespace orvane::migrate
