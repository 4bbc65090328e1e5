#include "migrate/generator/terraform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <set>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "migrate/mapper/heroku_aws.h"
#include "terraform/hcl_writer.h"

namespace orvane::migrate {
namespace {

using terraform::HclWriter;

std::string q(std::string_view s) { return terraform::string_literal(s); }

// cpu and memory are written as quoted strings whatever type the plan gave them.
std::string as_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number()) return text::shortest(value.get<double>());
  return value.dump();
}

std::optional<long long> as_whole_number(const Json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (d == static_cast<double>(static_cast<long long>(d))) return static_cast<long long>(d);
    return std::nullopt;
  }
  if (value.is_string()) {
    const std::string s = value.get<std::string>();
    if (s.empty() || s.size() > 18 ||
        !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::nullopt;
    return std::stoll(s);
  }
  return std::nullopt;
}

// Unquoted numbers come from the plan; anything that is not a whole number is refused rather
// than written into the file as code.
long long whole_member(const Json& mapping, const char* key, long long fallback, const std::string& service) {
  auto it = mapping.find(key);
  if (it == mapping.end() || it->is_null()) return fallback;
  auto number = as_whole_number(*it);
  if (!number) throw InvalidValueError("mapping '" + service + "': " + key + " must be a whole number");
  return *number;
}

std::string text_member(const Json& mapping, const char* key, const std::string& fallback) {
  auto it = mapping.find(key);
  if (it == mapping.end() || it->is_null()) return fallback;
  return as_text(*it);
}

// Resource labels must be Terraform identifiers and unique within the file.
std::string label_for(const std::string& name, std::set<std::string>& used) {
  std::string label;
  for (unsigned char c : name)
    label += (std::isalnum(c) || c == '_' || c == '-') ? static_cast<char>(c) : '-';
  if (label.empty()) label = "service";
  if (!(std::isalpha(static_cast<unsigned char>(label[0])) || label[0] == '_')) label = "svc-" + label;
  std::string unique = label;
  for (int n = 2; used.count(unique); ++n) unique = label + "-" + std::to_string(n);
  used.insert(unique);
  return unique;
}

std::string providers_tf() {
  HclWriter w;
  w.open("terraform");
  w.attr("required_version", q(">= 1.0"));
  w.open("required_providers");
  w.open_attr("aws", "{");
  w.attr("source", q("hashicorp/aws"));
  w.attr("version", q("~> 5.0"));
  w.close();
  w.close();
  w.close();
  w.blank();
  w.open("provider \"aws\"");
  w.attr("region", "var.aws_region");
  w.close();
  return w.str();
}

std::string variables_tf() {
  HclWriter w;
  const std::vector<std::array<const char*, 3>> variables{
      {"aws_region", "AWS region for resources", "us-west-2"},
      {"environment", "Environment name", "production"},
      {"project_name", "Project name for resource naming", "migrated-app"}};
  bool first = true;
  for (const auto& [name, description, fallback] : variables) {
    if (!first) w.blank();
    first = false;
    w.open(std::string("variable \"") + name + "\"");
    w.attr("description", q(description));
    w.attr("type", "string");
    w.attr("default", q(fallback));
    w.close();
  }
  return w.str();
}

std::string vpc_tf() {
  HclWriter w;
  w.open("resource \"aws_vpc\" \"main\"");
  w.attr("cidr_block", q("10.0.0.0/16"));
  w.attr("enable_dns_hostnames", "true");
  w.attr("enable_dns_support", "true");
  w.open_attr("tags", "{");
  w.attr("Name", "\"${var.project_name}-vpc\"");
  w.attr("Environment", "var.environment");
  w.close();
  w.close();
  w.blank();
  w.open("resource \"aws_internet_gateway\" \"main\"");
  w.attr("vpc_id", "aws_vpc.main.id");
  w.open_attr("tags", "{");
  w.attr("Name", "\"${var.project_name}-igw\"");
  w.close();
  w.close();
  w.blank();
  w.open("resource \"aws_subnet\" \"public\"");
  w.attr("count", "2");
  w.attr("vpc_id", "aws_vpc.main.id");
  w.attr("cidr_block", "\"10.0.${count.index + 1}.0/24\"");
  w.attr("availability_zone", "data.aws_availability_zones.available.names[count.index]");
  w.attr("map_public_ip_on_launch", "true");
  w.open_attr("tags", "{");
  w.attr("Name", "\"${var.project_name}-public-${count.index + 1}\"");
  w.close();
  w.close();
  w.blank();
  w.open("resource \"aws_subnet\" \"private\"");
  w.attr("count", "2");
  w.attr("vpc_id", "aws_vpc.main.id");
  w.attr("cidr_block", "\"10.0.${count.index + 10}.0/24\"");
  w.attr("availability_zone", "data.aws_availability_zones.available.names[count.index]");
  w.open_attr("tags", "{");
  w.attr("Name", "\"${var.project_name}-private-${count.index + 1}\"");
  w.close();
  w.close();
  w.blank();
  w.open("data \"aws_availability_zones\" \"available\"");
  w.attr("state", q("available"));
  w.close();
  return w.str();
}

// The process roles a dyno mapping can carry: web (with a port), worker (a service without one),
// scheduled (a task definition that a schedule starts) and one_off (a task definition alone).
enum class Role { web, worker, scheduled, one_off };

std::optional<Role> role_of(const std::string& source_type) {
  if (source_type == "web_dyno") return Role::web;
  if (source_type == "worker_dyno") return Role::worker;
  if (source_type == "scheduled_dyno") return Role::scheduled;
  if (source_type == "one_off_dyno") return Role::one_off;
  return std::nullopt;
}

void scheduled_task(HclWriter& w, const std::string& label, const std::string& name);

void process_service(HclWriter& w, const Json& mapping, Role role, std::set<std::string>& labels) {
  const std::string name = text::replace_all(text_member(mapping, "source_name", "web"), "_", "-");
  const std::string label = label_for(name, labels);
  const std::string cpu = text_member(mapping, "cpu", "256");
  std::string memory = text_member(mapping, "memory", "512");
  const std::string image = text_member(mapping, "container_image", "nginx:latest");
  const long long port = whole_member(mapping, "container_port", 80, name);
  const long long desired = whole_member(mapping, "desired_count", 2, name);

  const std::string shown = text::replace_all(text::replace_all(name, "\n", " "), "\r", " ");
  w.blank();
  switch (role) {
    case Role::web:
      w.raw("# ECS Service for " + shown);
      break;
    case Role::worker:
      w.raw("# ECS Service for " + shown + " (worker: no listener)");
      break;
    case Role::scheduled:
      w.raw("# Scheduled ECS task for " + shown + " (EventBridge Scheduler runs it)");
      break;
    case Role::one_off:
      w.raw("# One-off ECS task for " + shown + " (run it with ecs run-task at each release)");
      break;
  }
  auto cpu_units = as_whole_number(Json(cpu));
  auto memory_mib = as_whole_number(Json(memory));
  if (cpu_units && memory_mib) {
    const long long raised = fargate_memory(*cpu_units, *memory_mib);
    if (raised != *memory_mib) {
      w.raw("# Memory raised from " + memory + " to " + std::to_string(raised) +
            " MiB: Fargate needs at least " + std::to_string(raised) + " MiB for " + cpu + " CPU units");
      memory = std::to_string(raised);
    }
  }
  w.open("resource \"aws_ecs_task_definition\" \"" + label + "\"");
  w.attr("family", q(name));
  w.attr("network_mode", q("awsvpc"));
  w.attr("requires_compatibilities", "[\"FARGATE\"]");
  w.attr("cpu", q(cpu));
  w.attr("memory", q(memory));
  w.open_attr("container_definitions", "jsonencode([");
  w.open("");
  w.attr("name", q(name));
  w.attr("image", q(image));
  if (role == Role::web) {
    w.open_attr("portMappings", "[");
    w.open("");
    w.attr("containerPort", std::to_string(port));
    w.close();
    w.close("]");
  }
  w.close();
  w.close("])");
  w.close();
  if (role == Role::scheduled) {
    scheduled_task(w, label, name);
    return;
  }
  if (role == Role::one_off) return;
  w.blank();
  w.open("resource \"aws_ecs_service\" \"" + label + "\"");
  w.attr("name", q(name));
  w.attr("cluster", "aws_ecs_cluster.main.id");
  w.attr("task_definition", "aws_ecs_task_definition." + label + ".arn");
  w.attr("desired_count", std::to_string(desired));
  w.attr("launch_type", q("FARGATE"));
  w.open("network_configuration");
  w.attr("subnets", "aws_subnet.private[*].id");
  w.close();
  w.close();
}

// EventBridge Scheduler starts the task on Fargate; the schedule itself is the operator's to set
// (the platform does not say when such a process ran).
void scheduled_task(HclWriter& w, const std::string& label, const std::string& name) {
  w.blank();
  w.open("variable \"" + label + "_schedule\"");
  w.attr("description", q("When the " + name + " task runs (EventBridge Scheduler expression)"));
  w.attr("type", "string");
  w.attr("default", q("rate(1 hour)"));
  w.close();
  w.blank();
  w.open("resource \"aws_scheduler_schedule\" \"" + label + "\"");
  w.attr("name", "\"${var.project_name}-" + label + "\"");
  w.attr("schedule_expression", "var." + label + "_schedule");
  w.open("flexible_time_window");
  w.attr("mode", q("OFF"));
  w.close();
  w.open("target");
  w.attr("arn", "aws_ecs_cluster.main.arn");
  w.attr("role_arn", "aws_iam_role.scheduler.arn");
  w.open("ecs_parameters");
  w.attr("task_definition_arn", "aws_ecs_task_definition." + label + ".arn");
  w.attr("launch_type", q("FARGATE"));
  w.open("network_configuration");
  w.attr("subnets", "aws_subnet.private[*].id");
  w.close();
  w.close();
  w.close();
  w.close();
}

// `key = jsonencode({...})` holding an IAM policy with one Allow statement of `members`.
void allow_policy(HclWriter& w, const std::string& key,
                  const std::vector<std::pair<std::string, std::string>>& members) {
  w.open_attr(key, "jsonencode({");
  w.attr("Version", q("2012-10-17"));
  w.open_attr("Statement", "[");
  w.open("");
  w.attr("Effect", q("Allow"));
  for (const auto& [name, value] : members) w.attr(name, value);
  w.close();
  w.close("]");
  w.close("})");
}

// The role EventBridge Scheduler takes to start scheduled tasks.
void scheduler_role(HclWriter& w) {
  w.blank();
  w.open("resource \"aws_iam_role\" \"scheduler\"");
  w.attr("name_prefix", "\"${var.project_name}-scheduler-\"");
  allow_policy(w, "assume_role_policy",
               {{"Action", q("sts:AssumeRole")}, {"Principal", "{ Service = \"scheduler.amazonaws.com\" }"}});
  w.close();
  w.blank();
  w.open("resource \"aws_iam_role_policy\" \"scheduler_run_task\"");
  w.attr("role", "aws_iam_role.scheduler.id");
  allow_policy(w, "policy", {{"Action", "[\"ecs:RunTask\", \"iam:PassRole\"]"}, {"Resource", q("*")}});
  w.close();
}

std::string compute_tf(const Json& mappings) {
  HclWriter w;
  w.open("resource \"aws_ecs_cluster\" \"main\"");
  w.attr("name", "\"${var.project_name}-cluster\"");
  w.open("setting");
  w.attr("name", q("containerInsights"));
  w.attr("value", q("enabled"));
  w.close();
  w.close();
  w.blank();
  w.open("resource \"aws_lb\" \"main\"");
  w.attr("name", "\"${var.project_name}-alb\"");
  w.attr("internal", "false");
  w.attr("load_balancer_type", q("application"));
  w.attr("subnets", "aws_subnet.public[*].id");
  w.close();
  std::set<std::string> labels;
  bool scheduled = false;
  for (const auto& mapping : mappings) {
    if (!mapping.is_object()) continue;
    const auto role = role_of(text_member(mapping, "source_type", ""));
    if (!role) continue;
    process_service(w, mapping, *role, labels);
    scheduled |= *role == Role::scheduled;
  }
  if (scheduled) scheduler_role(w);
  return w.str();
}

// A setting of the plan's database mapping: its configuration value as HCL, or `fallback` when the
// plan does not say. Texts are quoted; booleans and whole numbers are written as they are.
std::string setting(const Json& settings, const char* key, const std::string& fallback) {
  auto it = settings.find(key);
  if (it == settings.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
  if (auto number = as_whole_number(*it); number && !it->is_string()) return std::to_string(*number);
  if (it->is_string()) return q(it->get<std::string>());
  throw InvalidValueError(std::string("database setting ") + key + " must be text, a number or a boolean");
}

bool has_setting(const Json& settings, const char* key) {
  auto it = settings.find(key);
  return it != settings.end() && !it->is_null();
}

// The database follows the plan's mapping (engine and version, class, storage, backups, Multi-AZ,
// deletion protection, final snapshot); a mapping without settings gets the starting values.
// Unless the plan asks to skip it, a final snapshot is kept when the database is destroyed.
std::string database_tf(const Json& mapping) {
  const Json settings =
      mapping.contains("settings") && mapping["settings"].is_object() ? mapping["settings"] : Json::object();
  const bool from_plan = !settings.empty();
  const bool aurora = settings.value("engine", "") == "aurora-postgresql";
  const std::string skip_final = setting(settings, "skip_final_snapshot", from_plan ? "false" : "true");
  HclWriter w;
  auto common = [&](bool cluster) {
    w.attr("engine_version", setting(settings, "engine_version", q("14.7")));
    if (!cluster) {
      w.attr("instance_class", setting(settings, "instance_class", q("db.t3.medium")));
      w.attr("allocated_storage", setting(settings, "allocated_storage", "100"));
      if (has_setting(settings, "storage_type"))
        w.attr("storage_type", setting(settings, "storage_type", ""));
    }
    w.attr("storage_encrypted", setting(settings, "storage_encrypted", "true"));
    if (cluster) {
      w.attr("database_name", q("application"));
      w.attr("master_username", q("dbadmin"));
      w.attr("master_password", "var.db_password");
    } else {
      w.attr("db_name", q("application"));
      w.attr("username", q("dbadmin"));
      w.attr("password", "var.db_password");
    }
    if (has_setting(settings, "backup_retention_period"))
      w.attr("backup_retention_period", setting(settings, "backup_retention_period", ""));
    if (has_setting(settings, "preferred_backup_window"))
      w.attr("preferred_backup_window", setting(settings, "preferred_backup_window", ""));
    if (!cluster && has_setting(settings, "multi_az")) w.attr("multi_az", setting(settings, "multi_az", ""));
    if (has_setting(settings, "deletion_protection"))
      w.attr("deletion_protection", setting(settings, "deletion_protection", ""));
    if (!cluster && has_setting(settings, "enable_performance_insights"))
      w.attr("performance_insights_enabled", setting(settings, "enable_performance_insights", ""));
    w.attr("skip_final_snapshot", skip_final);
    if (skip_final != "true") w.attr("final_snapshot_identifier", "\"${var.project_name}-postgres-final\"");
  };
  if (aurora) {
    w.open("resource \"aws_rds_cluster\" \"postgres\"");
    w.attr("cluster_identifier", "\"${var.project_name}-postgres\"");
    w.attr("engine", q("aurora-postgresql"));
    common(true);
    w.close();
    w.blank();
    // Multi-AZ for Aurora means a second instance in another zone.
    w.open("resource \"aws_rds_cluster_instance\" \"postgres\"");
    w.attr("count", settings.value("multi_az", false) ? "2" : "1");
    w.attr("identifier", "\"${var.project_name}-postgres-${count.index + 1}\"");
    w.attr("cluster_identifier", "aws_rds_cluster.postgres.id");
    w.attr("instance_class", setting(settings, "instance_class", q("db.r6g.large")));
    w.attr("engine", "aws_rds_cluster.postgres.engine");
    w.attr("engine_version", "aws_rds_cluster.postgres.engine_version");
    if (has_setting(settings, "enable_performance_insights"))
      w.attr("performance_insights_enabled", setting(settings, "enable_performance_insights", ""));
    w.close();
  } else {
    w.open("resource \"aws_db_instance\" \"postgres\"");
    w.attr("identifier", "\"${var.project_name}-postgres\"");
    w.attr("engine", q("postgres"));
    common(false);
    w.close();
  }
  w.blank();
  w.open("variable \"db_password\"");
  w.attr("type", "string");
  w.attr("sensitive", "true");
  w.close();
  return w.str();
}

// The bucket name gets its unique suffix from AWS (bucket_prefix), so the configuration needs no
// provider beyond hashicorp/aws.
std::string storage_tf() {
  HclWriter w;
  w.open("resource \"aws_s3_bucket\" \"app_storage\"");
  w.attr("bucket_prefix", "\"${var.project_name}-storage-\"");
  w.open_attr("tags", "{");
  w.attr("Name", "\"${var.project_name}-storage\"");
  w.attr("Environment", "var.environment");
  w.close();
  w.close();
  return w.str();
}

std::string outputs_tf(bool with_alb) {
  HclWriter w;
  w.open("output \"vpc_id\"");
  w.attr("description", q("ID of the VPC"));
  w.attr("value", "aws_vpc.main.id");
  w.close();
  if (with_alb) {
    w.blank();
    w.open("output \"alb_dns_name\"");
    w.attr("description", q("DNS name of the load balancer"));
    w.attr("value", "try(aws_lb.main.dns_name, \"\")");
    w.close();
  }
  return w.str();
}

}  // namespace

long long fargate_memory(long long cpu, long long memory) {
  struct Size {
    long long cpu, min, max, step;
  };
  static const Size sizes[] = {{256, 512, 2048, 512},       {512, 1024, 4096, 1024},
                               {1024, 2048, 8192, 1024},    {2048, 4096, 16384, 1024},
                               {4096, 8192, 30720, 1024},   {8192, 16384, 61440, 4096},
                               {16384, 32768, 122880, 8192}};
  for (const auto& size : sizes) {
    if (size.cpu != cpu) continue;
    if (memory > size.max) return memory;
    if (memory <= size.min) return size.min;
    long long steps = (memory - size.min + size.step - 1) / size.step;
    return size.min + steps * size.step;
  }
  return memory;
}

Json terraform_input_from_plan(const Json& plan_document) {
  Json mappings = Json::array();
  auto it = plan_document.find("mappings");
  if (it != plan_document.end() && it->is_array()) {
    for (const auto& mapping : *it) {
      if (!mapping.is_object()) continue;
      const std::string source = mapping.value("source_service", "");
      const std::string target = mapping.value("target_service", "");
      const std::string dyno_prefix = "heroku-dyno-";
      Json entry = Json::object();
      auto found = mapping.find("configuration_transformations");
      const Json config = found != mapping.end() && found->is_object() ? *found : Json::object();
      if (source.rfind(dyno_prefix, 0) == 0 && target == "aws-ecs-fargate") {
        const std::string process_type = source.substr(dyno_prefix.size());
        // Plans written before roles were recorded name only the process type.
        const std::string role = config.value("role", process_role(process_type));
        entry["source_type"] = role == "web"         ? "web_dyno"
                               : role == "scheduled" ? "scheduled_dyno"
                               : role == "one_off"   ? "one_off_dyno"
                                                     : "worker_dyno";
        entry["source_name"] = process_type;
        for (const char* key : {"cpu", "memory", "desired_count", "container_port"})
          if (config.contains(key) && !config[key].is_null()) entry[key] = config[key];
      } else {
        entry["source_type"] = source;
        if (!config.empty()) entry["settings"] = config;
      }
      mappings.push_back(std::move(entry));
    }
  }
  return Json{{"mappings", std::move(mappings)}};
}

TerraformGenerator::TerraformGenerator(std::filesystem::path output_dir, std::ostream* out)
    : output_dir_(std::move(output_dir)), out_(out) {}

std::vector<TerraformFile> TerraformGenerator::build(const Json& migration_plan) const {
  Json mappings = Json::array();
  if (migration_plan.is_object()) {
    auto it = migration_plan.find("mappings");
    if (it != migration_plan.end() && it->is_array()) mappings = *it;
  }
  std::vector<TerraformFile> files;
  files.push_back({"providers.tf", providers_tf(), std::nullopt});
  files.push_back({"variables.tf", variables_tf(), std::nullopt});
  files.push_back({"vpc.tf", vpc_tf(), std::nullopt});
  const bool with_compute = !mappings.empty();
  if (with_compute) files.push_back({"compute.tf", compute_tf(mappings), std::nullopt});
  const auto database = std::find_if(mappings.begin(), mappings.end(), [](const Json& m) {
    return m.is_object() && text::contains(text::lower(text_member(m, "source_type", "")), "postgres");
  });
  if (database != mappings.end()) files.push_back({"database.tf", database_tf(*database), std::nullopt});
  files.push_back({"storage.tf", storage_tf(), std::nullopt});
  files.push_back({"outputs.tf", outputs_tf(with_compute), std::nullopt});
  return files;
}

namespace {

constexpr const char* kManifestName = ".orvane-generated.json";

// The files an earlier generate recorded in `dir`. Only plain names count: a manifest edited to
// point elsewhere must not make the generator delete anything outside its own directory.
std::vector<std::string> recorded_files(const std::filesystem::path& dir, std::ostream& out) {
  std::vector<std::string> names;
  const auto path = dir / kManifestName;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return names;
  try {
    const Json manifest = parse_json(fs::read_file(path));
    for (const auto& name : manifest.at("files")) {
      const std::string text = name.get<std::string>();
      if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos ||
          text.find('\\') != std::string::npos)
        continue;
      names.push_back(text);
    }
  } catch (const std::exception& e) {
    out << "⚠️  Ignored " << path.string() << ": " << e.what() << "\n";
  }
  return names;
}

}  // namespace

std::vector<TerraformFile> TerraformGenerator::generate(const Json& migration_plan) {
  files_ = build(migration_plan);
  removed_.clear();
  std::ostream& out = out_ ? *out_ : std::cout;
  fs::ensure_dir(output_dir_);
  // Files of an earlier plan left beside the new ones would still be applied: remove those this
  // generator wrote before (and only those) when the new plan has no such file.
  std::set<std::string> written{"README.md"};
  for (const auto& file : files_)
    if (!file.directory) written.insert(file.name);
  for (const auto& name : recorded_files(output_dir_, out)) {
    if (written.count(name)) continue;
    const auto path = output_dir_ / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    std::filesystem::remove(path);
    removed_.push_back(name);
    out << "🗑️  Removed: " << path.string() << " (written by an earlier generate, not in this plan)\n";
  }
  for (const auto& file : files_) {
    std::filesystem::path dir = file.directory ? output_dir_ / *file.directory : output_dir_;
    if (file.directory) fs::ensure_dir(dir);
    const auto path = dir / file.name;
    fs::write_file(path, file.content);
    out << "✅ Generated: " << path.string() << "\n";
  }
  fs::write_file(
      output_dir_ / "README.md",
      "# Terraform Configuration\nGenerated by Orvane\n\n## Usage\n1. terraform init\n2. terraform plan\n"
      "3. terraform apply\n");
  out << "✅ Generated: " << (output_dir_ / "README.md").string() << "\n";
  Json manifest = Json::object();
  manifest["generated_by"] = "orvane migrate generate";
  manifest["files"] = Json::array();
  for (const auto& name : written) manifest["files"].push_back(name);
  fs::write_file(output_dir_ / kManifestName, to_document(manifest) + "\n");
  return files_;
}

}  // namespace orvane::migrate
