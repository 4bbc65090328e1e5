/*
 * Turns a migration plan into a set of Terraform files and writes them to disk. `build` always
 * emits the providers, backend, variables, VPC, storage and outputs files. It adds compute,
 * database, cache, DNS and config files only when the plan's mappings call for them, and fills an
 * Outputs value so that outputs.tf references only resources that were generated. `generate` runs
 * `build`, deletes files that the previous run's manifest lists but the new plan lacks, writes
 * every file and README.md, and only then rewrites the manifest, so the old manifest is read
 * before it is replaced. `fargate_memory` reads the same Fargate size table the mapper uses.
 */
#include "migrate/generator/terraform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <set>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "migrate/generator/hcl_parts.h"
#include "migrate/generator/stack_files.h"
#include "migrate/mapper/heroku_aws.h"
#include "terraform/hcl_writer.h"

namespace orvane::migrate {
namespace {

using terraform::HclWriter;

using hcl::has_setting;
using hcl::q;
using hcl::setting;

std::string providers_tf() {
  HclWriter w;
  // Both version constraints are fixed strings, so every generated stack pins the same Terraform
  // and AWS provider ranges.
  terraform::write_aws_provider(w, ">= 1.0", "~> 5.0");
  return w.str();
}

// Emits three string variables whose defaults come from the stack's region, environment and name,
// with the third column of each row as the fallback.
std::string variables_tf(const Json& stack) {
  HclWriter w;
  const std::vector<std::array<std::string, 3>> variables{
      {"aws_region", "AWS region for resources", hcl::text_member(stack, "region", "us-west-2")},
      {"environment", "Environment name", hcl::text_member(stack, "environment", "production")},
      {"project_name", "Project name for resource naming", hcl::text_member(stack, "name", "migrated-app")}};
  bool first = true;
  for (const auto& [name, description, fallback] : variables) {
    // A blank line separates consecutive variable blocks without putting one before the first
    // block.
    if (!first) w.blank();
    first = false;
    w.open("variable \"" + name + "\"");
    w.attr("description", q(description));
    w.attr("type", "string");
    w.attr("default", q(fallback));
    w.close();
  }
  return w.str();
}

// State holds every resource's attributes, so it lives in a private, encrypted S3 bucket with a
// lock file beside it; the operator names the bucket and region at `terraform init`.
std::string backend_tf(const Json& stack) {
  // The state key is prefixed by the stack name, e.g. shop-prod/terraform.tfstate, so stacks with
  // different names keep separate state objects in one bucket.
  const std::string key = hcl::text_member(stack, "name", "migrated-app") + "/terraform.tfstate";
  HclWriter w;
  w.raw("# terraform init -backend-config=\"bucket=<state bucket>\" -backend-config=\"region=<region>\"");
  w.open("terraform");
  w.open("backend \"s3\"");
  w.attr("key", q(key));
  w.attr("encrypt", "true");
  w.attr("use_lockfile", "true");
  w.close();
  w.close();
  return w.str();
}

// The database follows the plan's mapping (engine and version, class, storage, backups, Multi-AZ,
// deletion protection, final snapshot); a mapping without settings gets the starting values.
// Unless the plan asks to skip it, a final snapshot is kept when the database is destroyed.
std::string database_tf(const Json& mapping) {
  const Json settings = hcl::settings_of(mapping);
  // A mapping with no settings at all counts as not coming from the plan; that only changes the
  // default of skip_final_snapshot below.
  const bool from_plan = !settings.empty();
  const bool aurora = settings.value("engine", "") == "aurora-postgresql";
  // Held as literal HCL text: a mapping with settings but no such key yields "false" (snapshot
  // kept), the development tier's skip_final_snapshot true yields "true", and a mapping without
  // settings yields "true".
  const std::string skip_final = setting(settings, "skip_final_snapshot", from_plan ? "false" : "true");
  HclWriter w;
  // The database sits in the private subnets and takes connections from the services only.
  hcl::security_group(w, "postgres", "PostgreSQL from the services", {5432, 5432},
                      {"security_groups", "[aws_security_group.service.id]"});
  w.blank();
  hcl::private_subnet_group(w, "aws_db_subnet_group", "postgres");
  w.blank();
  // Writes the attributes that aws_rds_cluster and aws_db_instance share; with `cluster` set it
  // uses the cluster's attribute names and leaves out instance class, storage, Multi-AZ and
  // Performance Insights, which Aurora sets per instance or through the instance count.
  auto common = [&](bool cluster) {
    // Either the plan's engine_version or a reference to the variable declared below when the plan
    // has none, so this test and the one guarding that declaration must stay in step.
    w.attr("engine_version", has_setting(settings, "engine_version") ? setting(settings, "engine_version", "")
                                                                     : "var.postgres_engine_version");
    if (!cluster) {
      w.attr("auto_minor_version_upgrade", "true");
      // Defaults are passed as HCL expressions, which is why string defaults are quoted and
      // numeric ones are bare.
      w.attr("instance_class", setting(settings, "instance_class", q("db.t3.medium")));
      w.attr("allocated_storage", setting(settings, "allocated_storage", "100"));
      if (has_setting(settings, "storage_type"))
        w.attr("storage_type", setting(settings, "storage_type", ""));
    }
    w.attr("storage_encrypted", setting(settings, "storage_encrypted", "true"));
    // RDS keeps the master password in Secrets Manager itself: no password is typed, and none
    // reaches Terraform's state.
    w.attr(cluster ? "database_name" : "db_name", q("application"));
    w.attr(cluster ? "master_username" : "username", q("dbadmin"));
    w.attr("manage_master_user_password", "true");
    if (has_setting(settings, "backup_retention_period"))
      w.attr("backup_retention_period", setting(settings, "backup_retention_period", ""));
    if (has_setting(settings, "preferred_backup_window"))
      w.attr("preferred_backup_window", setting(settings, "preferred_backup_window", ""));
    if (!cluster && has_setting(settings, "multi_az")) w.attr("multi_az", setting(settings, "multi_az", ""));
    if (has_setting(settings, "deletion_protection"))
      w.attr("deletion_protection", setting(settings, "deletion_protection", ""));
    if (!cluster && has_setting(settings, "enable_performance_insights"))
      w.attr("performance_insights_enabled", setting(settings, "enable_performance_insights", ""));
    w.attr("db_subnet_group_name", "aws_db_subnet_group.postgres.name");
    w.attr("vpc_security_group_ids", "[aws_security_group.postgres.id]");
    w.attr("skip_final_snapshot", skip_final);
    // Any value other than the exact text "true" keeps a final snapshot, and Terraform then needs
    // an identifier to name it.
    if (skip_final != "true") w.attr("final_snapshot_identifier", "\"${var.project_name}-postgres-final\"");
  };
  // Declared without a default, so Terraform requires a value at plan time instead of using a
  // chosen version.
  if (!has_setting(settings, "engine_version")) {
    // No version is guessed: an older major than the source's cannot take its data.
    w.open("variable \"postgres_engine_version\"");
    w.attr("description", q("Major PostgreSQL version of the Heroku database (heroku pg:info)"));
    w.attr("type", "string");
    w.close();
    w.blank();
  }
  if (aurora) {
    w.open("resource \"aws_rds_cluster\" \"postgres\"");
    w.attr("cluster_identifier", "\"${var.project_name}-postgres\"");
    w.attr("engine", q("aurora-postgresql"));
    common(true);
    w.close();
    w.blank();
    // Multi-AZ for Aurora means a second instance in another zone.
    w.open("resource \"aws_rds_cluster_instance\" \"postgres\"");
    // The default is false, so count is 2 only when the plan sets multi_az to true; the
    // identifiers then become <project>-postgres-1 and <project>-postgres-2 through count.index +
    // 1.
    w.attr("count", settings.value("multi_az", false) ? "2" : "1");
    w.attr("identifier", "\"${var.project_name}-postgres-${count.index + 1}\"");
    w.attr("cluster_identifier", "aws_rds_cluster.postgres.id");
    w.attr("instance_class", setting(settings, "instance_class", q("db.r6g.large")));
    // Engine and version are read from the cluster, so its instances cannot disagree with it.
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
  return w.str();
}

// The bucket name gets its unique suffix from AWS (bucket_prefix), so the configuration needs no
// provider beyond hashicorp/aws.
std::string storage_tf() {
  HclWriter w;
  w.open("resource \"aws_s3_bucket\" \"app_storage\"");
  w.attr("bucket_prefix", "\"${var.project_name}-storage-\"");
  terraform::write_tags(w, hcl::environment_tags("storage"));
  w.close();
  return w.str();
}

// Set by `build` as it decides which files to emit; `outputs_tf` reads the flags so that it never
// references a resource that was not generated.
struct Outputs {
  bool alb = false, database = false, aurora = false, cache = false;
};

// Each output gets a blank line before it because the vpc_id block, written first without this
// helper, needs none.
void output(HclWriter& w, const std::string& name, const std::string& description, const std::string& value) {
  w.blank();
  w.open("output \"" + name + "\"");
  w.attr("description", q(description));
  w.attr("value", value);
  w.close();
}

std::string outputs_tf(const Outputs& with) {
  HclWriter w;
  w.open("output \"vpc_id\"");
  w.attr("description", q("ID of the VPC"));
  w.attr("value", "aws_vpc.main.id");
  w.close();
  // try() turns the DNS name into an empty string when aws_lb.main cannot be evaluated, so this
  // output does not fail the plan in that case.
  if (with.alb) output(w, "alb_dns_name", "DNS name of the load balancer", "try(aws_lb.main.dns_name, \"\")");
  if (with.database) {
    output(w, "database_endpoint", "Address of the PostgreSQL database",
           with.aurora ? "aws_rds_cluster.postgres.endpoint" : "aws_db_instance.postgres.address");
    // master_user_secret has an element because the database sets manage_master_user_password; the
    // Aurora flag must match the resource type that database_tf chose.
    output(w, "database_master_secret_arn", "Secrets Manager secret that RDS keeps the master login in",
           with.aurora ? "aws_rds_cluster.postgres.master_user_secret[0].secret_arn"
                       : "aws_db_instance.postgres.master_user_secret[0].secret_arn");
  }
  if (with.cache)
    output(w, "redis_endpoint", "Primary address of the Redis replication group",
           "aws_elasticache_replication_group.redis.primary_endpoint_address");
  return w.str();
}

}  // namespace

// Looks for the entry with exactly this CPU; when memory exceeds that entry's max_memory, or the
// CPU (say 300) matches no entry, the memory comes back unchanged.
long long fargate_memory(long long cpu, long long memory) {
  for (const auto& size : fargate_cpu_sizes()) {
    if (size.cpu != cpu) continue;
    if (memory > size.max_memory) return memory;
    return size.memory_for(memory);
  }
  return memory;
}

TerraformGenerator::TerraformGenerator(std::filesystem::path output_dir, std::ostream* out)
    : output_dir_(std::move(output_dir)), out_(out) {}

std::vector<TerraformFile> TerraformGenerator::build(const Json& migration_plan) const {
  // An absent, non-object or non-array input degrades to an empty list of mappings, which still
  // yields the fixed files.
  Json mappings = Json::array();
  if (migration_plan.is_object()) {
    auto it = migration_plan.find("mappings");
    if (it != migration_plan.end() && it->is_array()) mappings = *it;
  }
  // Returns the first object mapping whose source_type satisfies `matches`; non-object entries are
  // skipped.
  auto first_of = [&](auto&& matches) {
    return std::find_if(mappings.begin(), mappings.end(), [&](const Json& m) {
      return m.is_object() && matches(hcl::text_member(m, "source_type", ""));
    });
  };
  // Without a "stack" member the fixed files fall back to their default region, environment and
  // name.
  const Json stack = migration_plan.is_object() && migration_plan.contains("stack") ? migration_plan["stack"]
                                                                                    : Json::object();
  std::vector<TerraformFile> files;
  files.push_back({"providers.tf", providers_tf(), std::nullopt});
  files.push_back({"backend.tf", backend_tf(stack), std::nullopt});
  files.push_back({"variables.tf", variables_tf(stack), std::nullopt});
  files.push_back({"vpc.tf", stack::vpc_tf(), std::nullopt});
  Outputs outputs;
  // Any mapping at all turns on compute.tf and the load balancer output, even when the plan holds
  // only a database.
  outputs.alb = !mappings.empty();
  const auto config = stack::config_entries(mappings);
  if (outputs.alb) files.push_back({"compute.tf", stack::compute_tf(mappings, config), std::nullopt});
  // Only the first mapping whose lowercased source_type contains "postgres" becomes database.tf;
  // any later Postgres mapping gets no file.
  const auto database =
      first_of([](const std::string& type) { return text::contains(text::lower(type), "postgres"); });
  if (database != mappings.end()) {
    files.push_back({"database.tf", database_tf(*database), std::nullopt});
    outputs.database = true;
    // Repeats database_tf's own Aurora test, so the outputs point at aws_rds_cluster or
    // aws_db_instance just as that file does.
    outputs.aurora = hcl::settings_of(*database).value("engine", "") == "aurora-postgresql";
  }
  const auto cache = first_of([](const std::string& type) { return type == "heroku-redis"; });
  if (cache != mappings.end()) {
    files.push_back({"cache.tf", stack::cache_tf(*cache), std::nullopt});
    outputs.cache = true;
  }
  // Any app_domains mapping triggers dns.tf, which is then built from all mappings.
  if (first_of([](const std::string& type) { return type == "app_domains"; }) != mappings.end())
    files.push_back({"dns.tf", stack::dns_tf(mappings), std::nullopt});
  if (!config.empty()) {
    files.push_back({"config.tf", stack::config_tf(config), std::nullopt});
    // Must come after the database and cache steps because the script takes their flags; it is
    // written for the first config entry's app.
    files.push_back({"put-config.sh",
                     stack::put_config_script(config.front().app, outputs.database, outputs.cache),
                     std::nullopt});
  }
  files.push_back({"storage.tf", storage_tf(), std::nullopt});
  // Built last because it reads every flag set above.
  files.push_back({"outputs.tf", outputs_tf(outputs), std::nullopt});
  return files;
}

namespace {

// Kept in the output directory; the names it lists are the ones written by the last generate, and
// it does not list itself.
constexpr const char* kManifestName = ".orvane-generated.json";

// The files an earlier generate recorded in `dir`. Only plain names count: a manifest edited to
// point elsewhere must not make the generator delete anything outside its own directory.
std::vector<std::string> recorded_files(const std::filesystem::path& dir, std::ostream& out) {
  std::vector<std::string> names;
  const auto path = dir / kManifestName;
  std::error_code ec;
  // No manifest, or an error while checking for one, is treated as a first run: nothing is
  // recorded and nothing will be removed.
  if (!std::filesystem::exists(path, ec)) return names;
  try {
    const Json manifest = parse_json(fs::read_file(path));
    // at() throws for a manifest without "files" and get() throws for a non-string entry; the
    // catch then keeps the names gathered before the failure and only prints a warning.
    for (const auto& name : manifest.at("files")) {
      const std::string text = name.get<std::string>();
      // Rejects names that could reach outside the directory or name it, so "../x", "sub/a.tf" and
      // "a\b" are all skipped.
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
  // Cleared on every run, so removed() reports only this generate's deletions.
  removed_.clear();
  std::ostream& out = out_ ? *out_ : std::cout;
  fs::ensure_dir(output_dir_);
  // Files of an earlier plan left beside the new ones would still be applied: remove those this
  // generator wrote before (and only those) when the new plan has no such file.
  std::set<std::string> written{"README.md"};
  // README.md is always counted as written and so is never removed; files placed in a subdirectory
  // are left out, so they are neither recorded nor ever removed.
  for (const auto& file : files_)
    if (!file.directory) written.insert(file.name);
  for (const auto& name : recorded_files(output_dir_, out)) {
    if (written.count(name)) continue;
    const auto path = output_dir_ / name;
    std::error_code ec;
    // Missing paths and anything that is not a regular file, such as a directory, are skipped;
    // remove itself throws if the deletion fails.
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
    // Adds owner and group execute bits to whatever permissions the write left, so put-config.sh
    // can be run directly.
    if (file.name.ends_with(".sh"))
      std::filesystem::permissions(path,
                                   std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec,
                                   std::filesystem::perm_options::add);
    out << "✅ Generated: " << path.string() << "\n";
  }
  // README.md is written after the plan's files and is never in files_, so the returned list
  // leaves it out.
  fs::write_file(
      output_dir_ / "README.md",
      "# Terraform Configuration\nGenerated by Orvane\n\n## Usage\n1. terraform init\n2. terraform plan\n"
      "3. terraform apply\n");
  out << "✅ Generated: " << (output_dir_ / "README.md").string() << "\n";
  // Written only after every file above succeeded, so an exception midway leaves the previous
  // manifest in place; the names come from a std::set and are therefore sorted.
  Json manifest = Json::object();
  manifest["generated_by"] = "orvane migrate generate";
  manifest["files"] = Json::array();
  for (const auto& name : written) manifest["files"].push_back(name);
  fs::write_file(output_dir_ / kManifestName, to_document(manifest) + "\n");
  return files_;
}

}  // namespace orvane::migrate
