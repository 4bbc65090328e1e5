/*
 * Turns a migration plan's dms section and its source and target connections into a Terraform
 * module (main.tf, variables.tf, outputs.tf) and the two JSON files the task reads.
 * write_terraform runs every check that throws UsageError first (the dms section, both connection
 * URLs, that the table mappings select exactly the plan's tables, and the identifiers and
 * migration type inside main_tf) and only then creates the directory and writes files. main_tf
 * emits optional service roles, the subnet group, the replication instance, one endpoint per side
 * and a task created but not started; variables_tf declares every var main.tf references, and
 * outputs_tf exposes the ARNs.
 */
#include "data/dms/terraform_writer.h"

#include <set>

#include "core/error.h"
#include "core/fs.h"
#include "data/dms/plan_section.h"
#include "db/connection_url.h"
#include "terraform/hcl_writer.h"

namespace orvane::data::dms {

namespace {

using terraform::HclWriter;

// Every value taken from the plan goes through q as an HCL string literal; references such as
// var.x or resource attributes are written bare so Terraform evaluates them.
std::string q(std::string_view s) { return terraform::string_literal(s); }

// A missing key, a value that is not a string, and an empty string all give the same UsageError,
// so callers can rely on non-empty text.
std::string section_text(const Json& section, const char* key) {
  if (!section.contains(key) || !section[key].is_string() || section[key].get<std::string>().empty())
    throw UsageError(std::string("the plan's dms section has no '") + key + "' text");
  return section[key].get<std::string>();
}

// Only positive integers pass: 0, -5 and 20.5 are all refused.
long long section_number(const Json& section, const char* key) {
  if (!section.contains(key) || !section[key].is_number_integer() || section[key].get<long long>() <= 0)
    throw UsageError(std::string("the plan's dms section has no positive whole number '") + key + "'");
  return section[key].get<long long>();
}

// The identifiers go into resource arguments as quoted strings; DMS's own rules keep them to
// letters, digits and hyphens, and checking here gives the error before terraform runs.
std::string checked_identifier(const Json& section, const char* key) {
  // Rules checked: at most 63 characters, a letter first, no hyphen last, no "--", and only
  // letters, digits and hyphens; "orv-1" passes while "1orv", "orv-" and "orv--x" fail.
  const std::string id = section_text(section, key);
  bool ok = id.size() <= 63 && std::isalpha(static_cast<unsigned char>(id.front())) && id.back() != '-' &&
            id.find("--") == std::string::npos;
  for (unsigned char c : id) ok = ok && (std::isalnum(c) || c == '-');
  if (!ok) {
    throw UsageError("the plan's dms." + std::string(key) + " '" + id +
                     "' is not a DMS identifier (letters, digits and single hyphens, starting with a letter, "
                     "at most 63 characters)");
  }
  return id;
}

struct Side {
  std::string name;  // "source" or "target"
  db::DatabaseUrl url;
};

// The connection must contain "://" and have scheme postgresql or postgres, then a host and a
// database; the placeholder target gets its own message so the user knows which option sets it.
Side side_of(const Json& plan, const std::string& name) {
  if (!plan.contains(name) || !plan[name].is_object() || !plan[name].contains("connection") ||
      !plan[name]["connection"].is_string())
    throw UsageError("the migration plan has no '" + name + ".connection' text");
  const std::string connection = plan[name]["connection"].get<std::string>();
  if (connection.find("://") == std::string::npos)
    throw UsageError("the plan's " + name +
                     " connection must be a postgresql:// URL to describe a DMS endpoint");
  Side side{name, db::DatabaseUrl::parse(connection)};
  if (side.url.scheme != "postgresql" && side.url.scheme != "postgres")
    throw UsageError("the plan's " + name +
                     " is not a PostgreSQL database; DMS endpoints here are PostgreSQL");
  if (name == "target" && side.url.host == "target" && side.url.database.empty())
    throw UsageError(
        "the plan's target is still the placeholder postgresql://target: give it with "
        "data plan --target-url or edit target.connection");
  if (side.url.host.empty() || side.url.database.empty())
    throw UsageError("the plan's " + name + " connection names no host or no database");
  return side;
}

// The plan's tables and the selection rules must agree, or the verdict would compare tables
// that DMS never copied.
void check_mappings(const Json& plan, const Json& mappings) {
  // Compared as sets of (schema, table) pairs, so rule order and repeated rules do not matter.
  std::set<std::pair<std::string, std::string>> planned, selected;
  // The expected pairs come from the mappings the plan's own tables would generate, read back
  // through their object-locator fields.
  const Json expected = table_mappings(planned_tables(plan));
  for (const auto& t : expected["rules"])
    planned.insert({t["object-locator"]["schema-name"].get<std::string>(),
                    t["object-locator"]["table-name"].get<std::string>()});
  if (!mappings.is_object() || !mappings.contains("rules") || !mappings["rules"].is_array())
    throw UsageError("the plan's dms.table_mappings has no 'rules' list");
  for (const auto& rule : mappings["rules"]) {
    // Only selection rules with action include count; exclude and transformation rules are
    // ignored, and a locator with a wildcard such as "%" is kept as the literal text, so it does
    // not match a planned table name.
    if (!rule.is_object() || rule.value("rule-type", std::string()) != "selection") continue;
    if (rule.value("rule-action", std::string()) != "include") continue;
    const Json locator = rule.value("object-locator", Json::object());
    selected.insert(
        {locator.value("schema-name", std::string()), locator.value("table-name", std::string())});
  }
  // For example, a plan copying a.t1 and a.t2 whose mappings include only a.t1 is refused here.
  if (planned != selected) {
    throw UsageError(
        "the plan's dms.table_mappings do not select the tables its data phases copy: "
        "make the plan again with data plan --engine dms, or edit both alike");
  }
}

void endpoint(HclWriter& w, const std::string& identifier, const Side& side) {
  const std::string& n = side.name;
  const std::string secret = "var." + n + "_secrets_manager_arn";
  // Prefix of a conditional: with no secret ARN the value is the plan's own, otherwise null so DMS
  // reads it from the secret; the port line becomes, e.g., var.source_secrets_manager_arn == null
  // ? 5432 : null.
  const std::string from_secret = secret + " == null ? ";
  w.open("resource \"aws_dms_endpoint\" " + q(n));
  w.attr("endpoint_id", q(identifier + "-" + n));
  w.attr("endpoint_type", q(n));
  w.attr("engine_name", q("postgres"));
  w.attr("database_name", q(side.url.database));
  w.raw("# With a Secrets Manager secret, host, port, user and password come from the secret.");
  w.attr("server_name", from_secret + q(side.url.host) + " : null");
  // 5432 is written when the URL gives no port.
  w.attr("port", from_secret + std::to_string(side.url.port.value_or(5432)) + " : null");
  w.attr("username", from_secret + "var." + n + "_username : null");
  // The password never comes from the plan: it is always the variable, which defaults to null.
  w.attr("password", "var." + n + "_password");
  w.attr("secrets_manager_arn", secret);
  // The reverse conditional: the access role is set only when a secret is used.
  w.attr("secrets_manager_access_role_arn", from_secret + "null : var.secrets_manager_access_role_arn");
  w.attr("ssl_mode", "var.ssl_mode");
  w.blank();
  w.open("lifecycle");
  w.open("precondition");
  // True only when exactly one of the two is null, so giving both or neither fails at plan time.
  w.attr("condition", "(var." + n + "_password == null) != (" + secret + " == null)");
  w.attr("error_message", q("Set exactly one of " + n + "_password and " + n + "_secrets_manager_arn."));
  w.close();
  w.close();
  w.close();
}

// DMS needs these two account-wide roles under exactly these names: without dms-vpc-role it
// cannot create a replication instance in a VPC, without dms-cloudwatch-logs-role the task's logs
// go nowhere.
void service_role(HclWriter& w, const std::string& resource, const std::string& name,
                  const std::string& policy) {
  w.open("resource \"aws_iam_role\" " + q(resource));
  // count of 0 or 1 lets accounts that already have the roles skip them; a created role is then
  // addressed with [0].
  w.attr("count", "var.create_dms_service_roles ? 1 : 0");
  w.attr("name", q(name));
  w.attr("assume_role_policy",
         "jsonencode({ Version = \"2012-10-17\", Statement = [{ Effect = \"Allow\", Action = "
         "\"sts:AssumeRole\", Principal = { Service = \"dms.amazonaws.com\" } }] })");
  w.close();
  w.blank();
  w.open("resource \"aws_iam_role_policy_attachment\" " + q(resource));
  w.attr("count", "var.create_dms_service_roles ? 1 : 0");
  w.attr("role", "aws_iam_role." + resource + "[0].name");
  w.attr("policy_arn", q("arn:aws:iam::aws:policy/service-role/" + policy));
  w.close();
  w.blank();
}

std::string main_tf(const Json& section, const Side& source, const Side& target) {
  // Both identifiers are checked before any HCL is written, so a bad one throws with nothing
  // produced.
  const std::string id = checked_identifier(section, "identifier");
  const std::string task_id = checked_identifier(section, "replication_task_id");
  const std::string migration_type = section_text(section, "migration_type");
  if (migration_type != "full-load" && migration_type != "full-load-and-cdc")
    throw UsageError("the plan's dms.migration_type must be full-load or full-load-and-cdc, not " +
                     migration_type);
  HclWriter w;
  terraform::write_aws_provider(w, ">= 1.3", ">= 5.0");
  w.blank();
  service_role(w, "dms_vpc", "dms-vpc-role", "AmazonDMSVPCManagementRole");
  service_role(w, "dms_cloudwatch_logs", "dms-cloudwatch-logs-role", "AmazonDMSCloudWatchLogsRole");
  w.open("resource \"aws_dms_replication_subnet_group\" \"main\"");
  w.attr("replication_subnet_group_id", q(id));
  w.attr("replication_subnet_group_description", q("Subnets of the " + id + " replication instance"));
  w.attr("subnet_ids", "var.subnet_ids");
  w.attr("depends_on", "[aws_iam_role_policy_attachment.dms_vpc]");
  w.close();
  w.blank();
  w.open("resource \"aws_dms_replication_instance\" \"main\"");
  w.attr("replication_instance_id", q(id));
  w.attr("replication_instance_class", q(section_text(section, "replication_instance_class")));
  w.attr("allocated_storage", std::to_string(section_number(section, "allocated_storage")));
  w.attr("replication_subnet_group_id", "aws_dms_replication_subnet_group.main.id");
  w.attr("vpc_security_group_ids", "var.vpc_security_group_ids");
  // Not public: the instance reaches the databases only through the given subnets and security
  // groups.
  w.attr("publicly_accessible", "false");
  w.attr("multi_az", "var.multi_az");
  w.attr("apply_immediately", "true");
  w.attr("depends_on",
         "[aws_iam_role_policy_attachment.dms_vpc, aws_iam_role_policy_attachment.dms_cloudwatch_logs]");
  w.close();
  w.blank();
  endpoint(w, id, source);
  w.blank();
  endpoint(w, id, target);
  w.blank();
  w.raw("# Started by `orvane data migrate --engine dms`, after the schema is in place on the target.");
  w.open("resource \"aws_dms_replication_task\" \"main\"");
  w.attr("replication_task_id", q(task_id));
  w.attr("migration_type", q(migration_type));
  w.attr("replication_instance_arn", "aws_dms_replication_instance.main.replication_instance_arn");
  w.attr("source_endpoint_arn", "aws_dms_endpoint.source.endpoint_arn");
  w.attr("target_endpoint_arn", "aws_dms_endpoint.target.endpoint_arn");
  // Both JSON files are read relative to the module, from the files write_terraform places beside
  // main.tf.
  w.attr("table_mappings", "file(\"${path.module}/table-mappings.json\")");
  w.attr("replication_task_settings", "file(\"${path.module}/task-settings.json\")");
  // Created stopped; the migrate command starts it once the schema is on the target.
  w.attr("start_replication_task", "false");
  w.close();
  return w.file_text();
}

// default_value is inserted as an HCL expression, so callers quote text defaults with q
// (q("require")) and pass "[]", "true" or "null" bare.
void variable(HclWriter& w, const std::string& name, const std::string& type, const std::string& description,
              const std::optional<std::string>& default_value = std::nullopt, bool sensitive = false) {
  w.open("variable " + q(name));
  w.attr("description", q(description));
  w.attr("type", type);
  if (default_value) w.attr("default", *default_value);
  if (sensitive) w.attr("sensitive", "true");
  w.close();
  w.blank();
}

std::string variables_tf(const Side& source, const Side& target) {
  HclWriter w;
  variable(w, "aws_region", "string", "Region of the replication instance");
  variable(w, "subnet_ids", "list(string)",
           "Subnets (two availability zones or more) from which the instance reaches both databases");
  variable(w, "vpc_security_group_ids", "list(string)",
           "Security groups of the replication instance; they must reach both databases' ports",
           std::string("[]"));
  variable(w, "create_dms_service_roles", "bool",
           "Create dms-vpc-role and dms-cloudwatch-logs-role (false when the account already has them)",
           std::string("true"));
  variable(w, "multi_az", "bool", "Run a standby replication instance in a second zone",
           std::string("false"));
  variable(w, "ssl_mode", "string", "SSL mode of both endpoints: none, require, verify-ca or verify-full",
           q("require"));
  for (const Side* side : {&source, &target}) {
    const std::string& n = side->name;
    // The plan's user becomes the default when the URL has one; otherwise the variable has no
    // default and must be supplied.
    variable(w, n + "_username", "string", "User of the " + n + " database",
             side->url.user.empty() ? std::optional<std::string>() : q(side->url.user));
    // Defaults to null and is marked sensitive; the endpoint precondition requires it or the
    // side's secret ARN.
    variable(w, n + "_password", "string",
             "Password of the " + n + " database user (or set " + n + "_secrets_manager_arn)",
             std::string("null"), true);
    variable(w, n + "_secrets_manager_arn", "string",
             "Secrets Manager secret holding the " + n + " database's host, port, user and password",
             std::string("null"));
  }
  variable(w, "secrets_manager_access_role_arn", "string",
           "Role that lets DMS read the endpoints' Secrets Manager secrets", std::string("null"));
  return w.file_text();
}

std::string outputs_tf() {
  HclWriter w;
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"replication_task_arn", "aws_dms_replication_task.main.replication_task_arn"},
           {"replication_instance_arn", "aws_dms_replication_instance.main.replication_instance_arn"},
           {"source_endpoint_arn", "aws_dms_endpoint.source.endpoint_arn"},
           {"target_endpoint_arn", "aws_dms_endpoint.target.endpoint_arn"}}) {
    w.open("output " + q(name));
    w.attr("value", value);
    w.close();
    w.blank();
  }
  return w.file_text();
}

bool is_loopback(std::string host) {
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host == "localhost" || host.ends_with(".localhost") || host == "::1" || host.starts_with("127.");
}

}  // namespace

std::vector<std::string> unreachable_host_warnings(const Json& plan) {
  std::vector<std::string> warnings;
  for (const char* name : {"source", "target"}) {
    // side_of validates the connection here as well, so a plan write_terraform would refuse is
    // refused the same way.
    const Side side = side_of(plan, name);
    if (!is_loopback(side.url.host)) continue;
    warnings.push_back("The " + side.name + " endpoint's host " + side.url.host +
                       " is a loopback address, which DMS cannot reach: change server_name in main.tf "
                       "(or the plan's " +
                       side.name + ".connection) to an address the replication instance reaches");
  }
  return warnings;
}

Json task_settings(const std::string& migration_type) {
  // Built as one JSON value; only the CDC case below changes it.
  Json settings = {
      {"TargetMetadata",
       {{"SupportLobs", true}, {"FullLobMode", true}, {"LobChunkSize", 64}, {"LimitedSizeLobMode", false}}},
      // The schema phase created the tables and their primary keys; a restarted load empties
      // them first instead of doubling rows.
      {"FullLoadSettings",
       {{"TargetTablePrepMode", "TRUNCATE_BEFORE_LOAD"}, {"MaxFullLoadSubTasks", 8}, {"CommitRate", 10000}}},
      {"ValidationSettings",
       {{"EnableValidation", true}, {"ValidationMode", "ROW_LEVEL"}, {"ThreadCount", 5}}},
      {"ErrorBehavior",
       {{"DataErrorPolicy", "STOP_TASK"},
        {"DataTruncationErrorPolicy", "STOP_TASK"},
        {"TableErrorPolicy", "STOP_TASK"},
        {"FullLoadIgnoreConflicts", false}}},
      // CloudWatch logs of the task: without them a stopped task tells only its stop reason.
      {"Logging",
       {{"EnableLogging", true},
        {"LogComponents",
         Json::array({{{"Id", "SOURCE_UNLOAD"}, {"Severity", "LOGGER_SEVERITY_DEFAULT"}},
                      {{"Id", "TARGET_LOAD"}, {"Severity", "LOGGER_SEVERITY_DEFAULT"}},
                      {{"Id", "SOURCE_CAPTURE"}, {"Severity", "LOGGER_SEVERITY_DEFAULT"}},
                      {{"Id", "TARGET_APPLY"}, {"Severity", "LOGGER_SEVERITY_DEFAULT"}},
                      {{"Id", "TASK_MANAGER"}, {"Severity", "LOGGER_SEVERITY_DEFAULT"}}})}}}};
  // ApplyErrorEscalationPolicy is added only for full-load-and-cdc, the one type that applies
  // captured changes after the load.
  if (migration_type == "full-load-and-cdc")
    settings["ErrorBehavior"]["ApplyErrorEscalationPolicy"] = "STOP_TASK";
  return settings;
}

std::vector<std::filesystem::path> write_terraform(const Json& plan, const std::filesystem::path& dir) {
  if (!plan.is_object() || !plan.contains("dms") || !plan["dms"].is_object())
    throw UsageError("the migration plan has no dms section: make it with data plan --engine dms");
  const Json& section = plan["dms"];
  const Side source = side_of(plan, "source");
  const Side target = side_of(plan, "target");
  // table_mappings must exist before check_mappings reads them.
  if (!section.contains("table_mappings")) throw UsageError("the plan's dms section has no 'table_mappings'");
  check_mappings(plan, section["table_mappings"]);
  const std::string main = main_tf(section, source, target);

  fs::ensure_dir(dir);
  // table-mappings.json is the plan's own mappings as given, written only after check_mappings
  // found they select the planned tables.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"main.tf", main},
      {"variables.tf", variables_tf(source, target)},
      {"outputs.tf", outputs_tf()},
      {"table-mappings.json", to_document(section["table_mappings"]) + "\n"},
      {"task-settings.json", to_document(task_settings(section_text(section, "migration_type"))) + "\n"}};
  // Paths are returned in the order of the list above.
  std::vector<std::filesystem::path> written;
  for (const auto& [name, text] : files) {
    fs::write_file(dir / name, text);
    written.push_back(dir / name);
  }
  return written;
}

}  // namespace orvane::data::dms
