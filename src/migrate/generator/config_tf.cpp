/*
 * Turns the apps' config var names into Terraform stores and a shell script that fills them.
 * config_entries gathers one entry per name from the app_config_vars mappings, with a unique label
 * and a placement. config_tf writes a Secrets Manager secret or an SSM parameter per entry, an IAM
 * policy on the task execution role that lets it read them all, and a config_stores output.
 * put_config_script reads that output after apply and puts each value. config_arn serves both the
 * policy and the output, so entries must come from config_entries for their labels to match the
 * resources.
 */
#include <set>

#include "core/escape.h"
#include "core/text.h"
#include "migrate/generator/hcl_parts.h"
#include "migrate/generator/stack_files.h"
#include "terraform/labels.h"

namespace orvane::migrate::stack {

using hcl::q;
using scanners::ConfigVarPlacement;
using terraform::HclWriter;

namespace {

// Value every new parameter starts with; the lifecycle block written with it keeps Terraform from
// setting it back after the script has overwritten it.
constexpr const char* kUnsetValue = "unset: run put-config.sh";

// Turns each line break into a space so a name placed after "#" cannot begin a new line of HCL or
// shell, e.g. "a\nb" becomes "a b".
std::string one_line_text(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' || c == '\r' ? ' ' : c;
  return out;
}

// The store named in the comment above each resource; the empty return is reached only for a value
// outside the three cases.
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
  // Only app and name are escaped; the prefix keeps its interpolation, so app "web" and name
  // "API_KEY" give "/${var.environment}/web/API_KEY".
  return hcl::interpolated("/${var.environment}/", entry.app + "/" + entry.name);
}

// Sorts the ARNs by placement so each action is granted only on its own kind of store. A statement
// with no resources is left out, so entries that are all parameters give a policy with one
// statement.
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

// Keeps only object mappings whose source_type is app_config_vars and whose config_var_names is an
// array; non-string and empty names are skipped, and a missing app becomes "app". The labels set
// spans every app, so the same name in two apps gets two labels, the second with "-2" appended by
// label_for.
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

// The same reference appears in the read policy and, for secrets, as the id in the output, so both
// point at the resource config_tf writes under that label.
std::string config_arn(const ConfigEntry& entry) {
  return entry.placement == ConfigVarPlacement::secret ? "aws_secretsmanager_secret." + entry.label + ".arn"
                                                       : "aws_ssm_parameter." + entry.label + ".arn";
}

// The header comment is written even when there are no entries, so the file is never empty.
std::string config_tf(const std::vector<ConfigEntry>& entries) {
  HclWriter w;
  w.raw("# The apps' config vars by name: Terraform creates the stores and never holds a value, so");
  w.raw("# none reaches the state. put-config.sh fills them in after apply.");
  for (const auto& e : entries) {
    w.blank();
    w.raw("# " + one_line_text(e.name) + " (" + store_text(e.placement) + ")");
    if (e.placement == ConfigVarPlacement::secret) {
      w.open("resource \"aws_secretsmanager_secret\" \"" + e.label + "\"");
      w.attr("name", address(e));
      w.close();
    } else {
      // A parameter cannot exist without a value: it starts with a placeholder that the script
      // overwrites, and Terraform leaves the value alone from then on.
      w.open("resource \"aws_ssm_parameter\" \"" + e.label + "\"");
      w.attr("name", address(e));
      // Secrets never reach this branch, so the type is only String for plain parameters and
      // SecureString for secure ones.
      w.attr("type", q(e.placement == ConfigVarPlacement::plain_parameter ? "String" : "SecureString"));
      w.attr("value", q(kUnsetValue));
      w.open("lifecycle");
      w.attr("ignore_changes", "[value, insecure_value]");
      w.close();
      w.close();
    }
  }
  // With no entries, both the policy and the output would list nothing, so the file ends after its
  // header.
  if (entries.empty()) return w.str();
  read_policy(w, entries);
  w.blank();
  w.open("output \"config_stores\"");
  w.attr("description", q("Where put-config.sh puts each config var"));
  // Maps each config var name to its store, id and type. For a secret the id is its ARN and the
  // type is empty; for a parameter the id is its name and the type String or SecureString. The
  // script reads these three fields per name and passes them to put.
  w.open_attr("value", "{");
  for (const auto& e : entries) {
    const bool secret = e.placement == ConfigVarPlacement::secret;
    w.attr(q(e.name), std::string("{ store = ") + (secret ? q("secretsmanager") : q("ssm")) + ", id = " +
                          (secret ? config_arn(e) : "aws_ssm_parameter." + e.label + ".name") + ", type = " +
                          q(secret                                               ? ""
                            : e.placement == ConfigVarPlacement::plain_parameter ? "String"
                                                                                 : "SecureString") +
                          " }");
  }
  w.close();
  w.close();
  return w.str();
}

// Builds a POSIX sh script as text. For each name, value_of tries the environment variable first,
// then a URL built for the new database or cache when `database` or `cache` is set, then the
// Heroku API.
std::string put_config_script(const std::string& app, bool database, bool cache) {
  std::string s;
  s += "#!/bin/sh\n";
  s += "# Puts the config var values of " + one_line_text(app) +
       " into the stores this stack created; run it\n";
  s += "# after `terraform apply`, from any directory. Each value comes from an environment variable of\n";
  s += "# the same name, else from the Heroku API (HEROKU_API_KEY, HEROKU_API_URL)";
  // The sentence ends with ";" followed by the DATABASE_URL note only when the stack has a
  // database, otherwise with ".".
  s +=
      database
          ? ";\n# DATABASE_URL is built from the new database's endpoint and its managed master secret (run\n"
            "# the script again after that secret rotates).\n"
          : ".\n";
  s += "# Values stay in memory and travel on standard input: none is printed, written to a file,\n";
  s += "# put on a command line or passed through Terraform. Needs terraform, aws, jq and curl.\n";
  // set -eu stops the script on a failing command or an unset variable. The cd makes terraform
  // output read this stack's state whatever the caller's working directory.
  s += "set -eu\n";
  s += "cd \"$(dirname \"$0\")\"\n";
  s += "app=" + escape::shell(app) + "\n";
  s += "heroku_api=${HEROKU_API_URL:-https://api.heroku.com}\n";
  s += "stores=$(terraform output -json config_stores)\n";
  s += "heroku_vars=''\n";
  s += "heroku_read=no\n";
  // heroku_value reads the config vars from the API only while heroku_read is still no and
  // HEROKU_API_KEY is set. The key reaches curl on standard input as a header (-H @-), not as an
  // argument. A failed request warns and leaves heroku_vars empty, and jq prints nothing for a
  // name the app lacks.
  s += R"sh(
heroku_value() {
  if [ "$heroku_read" = no ] && [ -n "${HEROKU_API_KEY:-}" ]; then
    heroku_read=yes
    heroku_vars=$(printf 'Authorization: Bearer %s
' "$HEROKU_API_KEY" |
      curl -fsS -H @- -H 'Accept: application/vnd.heroku+json; version=3' "$heroku_api/apps/$app/config-vars") ||
      { echo "Could not read the config vars of $app from the Heroku API" >&2; heroku_vars=''; }
  fi
  [ -n "$heroku_vars" ] || return 0
  printf '%s' "$heroku_vars" | jq -r --arg n "$1" '.[$n] // empty'
}
)sh";
  // Builds the database URL from the managed master secret's username and password, each
  // URI-encoded by jq's @uri, with the database_endpoint output, port 5432 and the database
  // "application". Both Terraform outputs must exist in the stack.
  if (database)
    s += R"sh(
database_url() {
  secret=$(terraform output -raw database_master_secret_arn)
  host=$(terraform output -raw database_endpoint)
  aws secretsmanager get-secret-value --secret-id "$secret" --query SecretString --output text |
    jq -r --arg host "$host" '"postgres://\(.username | @uri):\(.password | @uri)@\($host):5432/application"'
}
)sh";
  // printenv succeeds for a variable that is set but empty, so that empty value is used and the
  // loop below reports the name as not set.
  s += R"sh(
value_of() {
  if printenv "$1" >/dev/null 2>&1; then printenv "$1"; return; fi
)sh";
  // Heroku's own add-on URLs point at Heroku: these are built for the new stores instead.
  if (database) s += "  if [ \"$1\" = DATABASE_URL ]; then database_url; return; fi\n";
  if (cache)
    s += "  case \"$1\" in REDIS_URL | REDIS_TLS_URL)\n"
         "    redis=$(terraform output -raw redis_endpoint) && printf 'rediss://%s:6379' \"$redis\"\n"
         "    return ;;\n"
         "  esac\n";
  s += R"sh(  heroku_value "$1"
}

put() { # store id type, the value on standard input
  case "$1" in
    secretsmanager) aws secretsmanager put-secret-value --secret-id "$2" --secret-string file:///dev/stdin >/dev/null ;;
    ssm) aws ssm put-parameter --name "$2" --type "$3" --overwrite --value file:///dev/stdin >/dev/null ;;
  esac
}

printf '%s' "$stores" | jq -r 'to_entries[] | [.key, .value.store, .value.id, .value.type] | @tsv' | {
  missing=0
  while IFS="$(printf '	')" read -r name store id type; do
    value=$(value_of "$name")
    if [ -z "$value" ]; then
      echo "not set: $name (no environment variable and no Heroku value)" >&2
      missing=$((missing + 1))
      continue
    fi
    printf '%s' "$value" | put "$store" "$id" "$type"
    echo "put: $name"
  done
  if [ "$missing" -gt 0 ]; then
    echo "$missing config vars are not set; set them and run again" >&2
    exit 1
  fi
}
)sh";
  return s;
}

}  // namespace orvane::migrate::stack
