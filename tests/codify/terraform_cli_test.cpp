// The generated configuration is accepted by the real terraform with the local provider mirror.
#include <gtest/gtest.h>

#include <sstream>

#include "codify/terraform_generator.h"
#include "codify_test_support.h"
#include "core/process.h"
#include "temp_dir.h"

namespace orvane::codify {
namespace {

using orvane::testing::TempDir;

// The mirror root is the folder above registry.terraform.io that holds hashicorp/aws.
std::optional<std::filesystem::path> provider_mirror() {
  // Known roots are tried first, and a root qualifies when it holds
  // registry.terraform.io/hashicorp/aws.
  for (const char* root :
       {"/opt/tf-plugins", "/usr/share/terraform/plugins", "/usr/local/share/terraform/plugins"}) {
    if (std::filesystem::exists(std::filesystem::path(root) / "registry.terraform.io/hashicorp/aws"))
      return root;
  }
  // Otherwise searches the root file system for a provider binary, staying on one device, pruning
  // /proc and stopping at the first hit.
  const auto found = run_process({"find", "/", "-xdev", "-path", "/proc", "-prune", "-o", "-name",
                                  "terraform-provider-aws*", "-print", "-quit"});
  // Only the first line of output counts. The root is everything before /registry.terraform.io/,
  // and no hit or a hit outside that layout gives nullopt.
  std::string path = found.out.substr(0, found.out.find('\n'));
  const auto at = path.find("/registry.terraform.io/");
  if (at == std::string::npos) return std::nullopt;
  return path.substr(0, at);
}

TEST(TerraformCli, GeneratedConfigurationValidates) {
  if (!find_executable("terraform")) GTEST_SKIP() << "terraform is not installed on this machine";
  const auto mirror = provider_mirror();
  if (!mirror) GTEST_SKIP() << "no local hashicorp/aws provider mirror (terraform-provider-aws*) found";

  TempDir dir;
  std::ostringstream out;
  TerraformGenerator().generate(
      read_json_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "examples/codify/scan.json"), dir / "tf",
      out);
  // A CLI config that installs hashicorp providers from the mirror only and forbids direct
  // downloads of any registry provider, so init never reaches the network.
  orvane::testing::write_text(dir / "terraformrc",
                              "provider_installation {\n"
                              "  filesystem_mirror {\n"
                              "    path    = \"" +
                                  mirror->string() +
                                  "\"\n"
                                  "    include = [\"registry.terraform.io/hashicorp/*\"]\n"
                                  "  }\n"
                                  "  direct {\n"
                                  "    exclude = [\"registry.terraform.io/*/*\"]\n"
                                  "  }\n"
                                  "}\n");
  // TF_DATA_DIR keeps terraform's working data out of the generated folder. CHECKPOINT_DISABLE and
  // TF_IN_AUTOMATION turn off version checks and interactive hints.
  ProcessOptions options{.working_dir = dir / "tf",
                         .extra_env = {{"TF_CLI_CONFIG_FILE", (dir / "terraformrc").string()},
                                       {"TF_IN_AUTOMATION", "1"},
                                       {"CHECKPOINT_DISABLE", "1"},
                                       {"TF_DATA_DIR", (dir / "tf-data").string()}}};
  options.timeout = std::chrono::minutes(4);
  // -backend=false skips backend setup, and validate needs only the installed providers.
  const auto init =
      run_process({"terraform", "init", "-backend=false", "-input=false", "-no-color"}, options);
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  const auto validate = run_process({"terraform", "validate", "-no-color"}, options);
  EXPECT_EQ(validate.exit_code, 0) << validate.out << validate.err;
}

}  // namespace
}  // namespace orvane::codify
