/*
 * Prepares and runs the Terraform CLI for tests. terraform_provider_mirror finds a local folder
 * that holds the aws provider. TerraformWorkspace writes a CLI configuration that installs
 * hashicorp providers from that folder, and points TF_DATA_DIR into the scratch folder so plugin
 * data stays out of the workspace. point_at_emulator writes an override file that sends every aws
 * provider block, aliased ones included, to one endpoint. Each command then runs through
 * run_process with the workspace's environment.
 */
#include "terraform_cli.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace orvane::testing {

std::optional<std::filesystem::path> terraform_provider_mirror() {
  // Well-known plugin roots are checked first, and a root counts only if it holds
  // registry.terraform.io/hashicorp/aws.
  for (const char* root :
       {"/opt/tf-plugins", "/usr/share/terraform/plugins", "/usr/local/share/terraform/plugins"})
    if (std::filesystem::exists(std::filesystem::path(root) / "registry.terraform.io/hashicorp/aws"))
      return root;
  // Otherwise the root filesystem is searched once, skipping /proc and staying on one device, and
  // -quit stops at the first match. The mirror is the part of that path before
  // /registry.terraform.io/, so /x/plugins/registry.terraform.io/hashicorp/aws/... gives
  // /x/plugins; a match outside that layout gives nullopt.
  const auto found = run_process({"find", "/", "-xdev", "-path", "/proc", "-prune", "-o", "-name",
                                  "terraform-provider-aws*", "-print", "-quit"});
  const std::string path = found.out.substr(0, found.out.find('\n'));
  const auto at = path.find("/registry.terraform.io/");
  if (at == std::string::npos) return std::nullopt;
  return path.substr(0, at);
}

namespace {

// filesystem_mirror serves hashicorp providers from the mirror. direct excludes every
// registry.terraform.io provider, so none of them is ever downloaded from the registry.
std::string cli_configuration(const std::filesystem::path& mirror) {
  return "provider_installation {\n"
         "  filesystem_mirror {\n"
         "    path    = \"" +
         mirror.string() +
         "\"\n"
         "    include = [\"registry.terraform.io/hashicorp/*\"]\n"
         "  }\n"
         "  direct {\n"
         "    exclude = [\"registry.terraform.io/*/*\"]\n"
         "  }\n"
         "}\n";
}

// The aliases of `provider "aws"` blocks in the folder's files, so each gets its own override.
std::set<std::string> aws_provider_aliases(const std::filesystem::path& dir) {
  // Reads only the .tf files directly in dir, not subfolders. The first alias of each matched
  // block is collected, and the set drops duplicates across files.
  static const std::regex kBlock(R"(provider\s+"aws"\s*\{([^}]*)\})");
  static const std::regex kAlias(R"re(alias\s*=\s*"([^"]+)")re");
  std::set<std::string> aliases;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".tf") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    for (std::sregex_iterator it(body.begin(), body.end(), kBlock), end; it != end; ++it) {
      std::smatch alias;
      const std::string block = (*it)[1];
      if (std::regex_search(block, alias, kAlias)) aliases.insert(alias[1]);
    }
  }
  return aliases;
}

// The services the suite's generated stacks use, by the provider's endpoint names.
const char* const kEmulatedServices[] = {"acm",
                                         "appautoscaling",
                                         "autoscaling",
                                         "cloudfront",
                                         "cloudtrail",
                                         "cloudwatch",
                                         "dms",
                                         "dynamodb",
                                         "ec2",
                                         "ecr",
                                         "ecs",
                                         "elasticache",
                                         "elbv2",
                                         "events",
                                         "iam",
                                         "kms",
                                         "lambda",
                                         "logs",
                                         "rds",
                                         "route53",
                                         "s3",
                                         "scheduler",
                                         "secretsmanager",
                                         "sns",
                                         "sqs",
                                         "ssm",
                                         "sts"};

// The keys of the environment (those of a MotoAccount, for one), else moto's default account.
std::string emulator_keys() {
  // Fixed keys are used when the access key or secret is missing, or the key is empty. The token
  // line is added only when the session token is set and not empty.
  const char* key = std::getenv("AWS_ACCESS_KEY_ID");
  const char* secret = std::getenv("AWS_SECRET_ACCESS_KEY");
  const char* token = std::getenv("AWS_SESSION_TOKEN");
  if (key == nullptr || secret == nullptr || *key == '\0')
    return "  access_key                  = \"testing\"\n  secret_key                  = \"testing\"\n";
  std::string keys = "  access_key                  = \"" + std::string(key) + "\"\n" +
                     "  secret_key                  = \"" + std::string(secret) + "\"\n";
  if (token != nullptr && *token != '\0')
    keys += "  token                       = \"" + std::string(token) + "\"\n";
  return keys;
}

// An empty alias gives the default provider. Credential, metadata and account-id checks are
// skipped so the provider calls only the endpoints, and path-style S3 keeps bucket names out of
// the host name. Every listed service gets the same endpoint.
std::string emulator_provider_block(const std::string& alias, const std::string& endpoint) {
  std::string block = "provider \"aws\" {\n";
  if (!alias.empty()) block += "  alias = \"" + alias + "\"\n";
  block += emulator_keys() +
           "  skip_credentials_validation = true\n"
           "  skip_metadata_api_check     = true\n"
           "  skip_requesting_account_id  = true\n"
           "  s3_use_path_style           = true\n"
           "  endpoints {\n";
  for (const char* service : kEmulatedServices)
    block += "    " + std::string(service) + " = \"" + endpoint + "\"\n";
  block += "  }\n}\n";
  return block;
}

}  // namespace

TerraformWorkspace::TerraformWorkspace(std::filesystem::path dir, std::filesystem::path mirror,
                                       std::filesystem::path scratch)
    : dir_(std::move(dir)), scratch_(std::move(scratch)) {
  // The CLI configuration is written before env_ points TF_CLI_CONFIG_FILE at it.
  // CHECKPOINT_DISABLE turns off version checks.
  write_text(scratch_ / "terraformrc", cli_configuration(mirror));
  env_ = {{"TF_CLI_CONFIG_FILE", (scratch_ / "terraformrc").string()},
          {"TF_IN_AUTOMATION", "1"},
          {"CHECKPOINT_DISABLE", "1"},
          {"TF_DATA_DIR", (scratch_ / "tf-data").string()}};
}

void TerraformWorkspace::point_at_emulator(const std::string& endpoint) {
  // One unaliased block plus one block per alias found. Terraform merges files whose names end in
  // _override.tf over the provider blocks with the same name and alias.
  std::string text = emulator_provider_block("", endpoint);
  for (const auto& alias : aws_provider_aliases(dir_))
    text += "\n" + emulator_provider_block(alias, endpoint);
  write_text(dir_ / "moto_override.tf", text);
}

ProcessResult TerraformWorkspace::init(bool with_backend) const {
  // -backend=false skips backend initialisation, which is enough for validate.
  return with_backend ? run({"init"}) : run({"init", "-backend=false"});
}

ProcessResult TerraformWorkspace::run(const std::vector<std::string>& args) const {
  std::vector<std::string> command{"terraform"};
  command.insert(command.end(), args.begin(), args.end());
  // The -input=false flag is left off for validate and added to every other subcommand; -no-color
  // keeps the output plain for assertions.
  if (args.empty() || args.front() != "validate") command.push_back("-input=false");
  command.push_back("-no-color");
  // Entries from env_ replace any caller value for the same key, and each command gets eight
  // minutes.
  ProcessOptions options{.working_dir = dir_};
  for (const auto& [key, value] : env_) options.extra_env[key] = value;
  options.timeout = std::chrono::minutes(8);
  return run_process(command, options);
}

ProcessResult terraform_init_and_validate(const std::filesystem::path& dir,
                                          const std::filesystem::path& mirror,
                                          const std::filesystem::path& scratch) {
  // Returns init's result as soon as init fails, so the caller sees init's output rather than the
  // validate failure it would cause.
  const TerraformWorkspace workspace(dir, mirror, scratch);
  ProcessResult init = workspace.init(false);
  if (init.exit_code != 0) return init;
  return workspace.run({"validate"});
}

ProcessResult terraform_fmt_check(const std::filesystem::path& dir) {
  // Reading the CLI configuration from /dev/null keeps any user configuration out. With -check, a
  // nonzero exit means some file needs formatting, and the diff is in the output.
  return run_process({"terraform", "fmt", "-check", "-recursive", "-diff", "-no-color"},
                     {.timeout = std::chrono::minutes(2),
                      .working_dir = dir,
                      .extra_env = {{"TF_CLI_CONFIG_FILE", "/dev/null"}, {"CHECKPOINT_DISABLE", "1"}}});
}

}  // namespace orvane::testing
