#include <set>

#include "core/text.h"
#include "migrate/generator/hcl_parts.h"
#include "migrate/generator/stack_files.h"
#include "terraform/labels.h"

namespace orvane::migrate::stack {

using hcl::q;
using scanners::ConfigVarPlacement;
using terraform::HclWriter;

namespace {

const char* store_text(ConfigVarPlacement placement) {
  switch (placement) {
    case ConfigVarPlacement::secret:
      return "Secrets Manager";
    case ConfigVarPlacement::secure_parameter:
      return "Parameter Store, SecureString";
    case ConfigVarPlacement::plain_parameter:
      return "Parameter Store, String";
  }
  return "";
}

// The address the secrets inventory recommends for the same name: /{environment}/{app}/{name}.
std::string address(const ConfigEntry& entry) {
  return hcl::interpolated("/${var.environment}/", entry.app + "/" + entry.name);
}

void read_policy(HclWriter& w, const std::vector<ConfigEntry>& entries) {
  std::vector<std::string> parameters, secrets;
  for (const auto& e : entries)
    (e.placement == ConfigVarPlacement::secret ? secrets : parameters).push_back(config_arn(e));
  std::vector<hcl::Statement> statements;
  if (!parameters.empty())
    statements.push_back(
        {{"Action", q("ssm:GetParameters")}, {"Resource", "[" + text::join(parameters, ", ") + "]"}});
  if (!secrets.empty())
    statements.push_back({{"Action", q("secretsmanager:GetSecretValue")},
                          {"Resource", "[" + text::join(secrets, ", ") + "]"}});
  w.blank();
  w.raw("# The execution role hands these values to the containers at start.");
  w.open("resource \"aws_iam_role_policy\" \"task_execution_config\"");
  w.attr("role", "aws_iam_role.task_execution.id");
  hcl::allow_policy(w, "policy", statements);
  w.close();
}

}  // namespace

std::vector<ConfigEntry> config_entries(const Json& mappings) {
  std::vector<ConfigEntry> entries;
  std::set<std::string> labels;
  for (const auto& mapping : mappings) {
    if (!mapping.is_object() || hcl::text_member(mapping, "source_type", "") != "app_config_vars") continue;
    const std::string app = hcl::text_member(mapping, "app", "app");
    auto names = mapping.find("config_var_names");
    if (names == mapping.end() || !names->is_array()) continue;
    for (const auto& name : *names) {
      if (!name.is_string() || name.get<std::string>().empty()) continue;
      const std::string text = name.get<std::string>();
      entries.push_back({app, text, hcl::label_for("config_" + terraform::resource_label(text), labels),
                         scanners::config_var_placement(text)});
    }
  }
  return entries;
}

std::string config_arn(const ConfigEntry& entry) {
  return entry.placement == ConfigVarPlacement::secret ? "aws_secretsmanager_secret." + entry.label + ".arn"
                                                       : "aws_ssm_parameter." + entry.label + ".arn";
}

std::string config_tf(const std::vector<ConfigEntry>& entries) {
  HclWriter w;
  w.raw("# The apps' config vars by name. Each value is a sensitive variable for the operator to set");
  w.raw("# (a tfvars file or TF_VAR_ variables); no value is copied from Heroku.");
  for (const auto& e : entries) {
    w.blank();
    w.open("variable \"" + e.label + "\"");
    w.attr("description", q(e.name + " of " + e.app + " (" + store_text(e.placement) + ")"));
    w.attr("type", "string");
    w.attr("sensitive", "true");
    w.close();
    w.blank();
    if (e.placement == ConfigVarPlacement::secret) {
      w.open("resource \"aws_secretsmanager_secret\" \"" + e.label + "\"");
      w.attr("name", address(e));
      w.close();
      w.blank();
      w.open("resource \"aws_secretsmanager_secret_version\" \"" + e.label + "\"");
      w.attr("secret_id", "aws_secretsmanager_secret." + e.label + ".id");
      w.attr("secret_string", "var." + e.label);
      w.close();
    } else {
      w.open("resource \"aws_ssm_parameter\" \"" + e.label + "\"");
      w.attr("name", address(e));
      w.attr("type", q(e.placement == ConfigVarPlacement::plain_parameter ? "String" : "SecureString"));
      w.attr("value", "var." + e.label);
      w.close();
    }
  }
  if (!entries.empty()) read_policy(w, entries);
  return w.str();
}

}  // namespace orvane::migrate::stack
