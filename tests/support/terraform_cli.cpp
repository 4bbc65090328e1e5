#include "terraform_cli.h"

#include <chrono>
#include <string>

#include "temp_dir.h"

namespace orvane::testing {

std::optional<std::filesystem::path> terraform_provider_mirror() {
  for (const char* root :
       {"/opt/tf-plugins", "/usr/share/terraform/plugins", "/usr/local/share/terraform/plugins"})
    if (std::filesystem::exists(std::filesystem::path(root) / "registry.terraform.io/hashicorp/aws"))
      return root;
  const auto found = run_process({"find", "/", "-xdev", "-path", "/proc", "-prune", "-o", "-name",
                                  "terraform-provider-aws*", "-print", "-quit"});
  const std::string path = found.out.substr(0, found.out.find('\n'));
  const auto at = path.find("/registry.terraform.io/");
  if (at == std::string::npos) return std::nullopt;
  return path.substr(0, at);
}

ProcessResult terraform_init_and_validate(const std::filesystem::path& dir,
                                          const std::filesystem::path& mirror,
                                          const std::filesystem::path& scratch) {
  write_text(scratch / "terraformrc",
             "provider_installation {\n"
             "  filesystem_mirror {\n"
             "    path    = \"" +
                 mirror.string() +
                 "\"\n"
                 "    include = [\"registry.terraform.io/hashicorp/*\"]\n"
                 "  }\n"
                 "  direct {\n"
                 "    exclude = [\"registry.terraform.io/*/*\"]\n"
                 "  }\n"
                 "}\n");
  ProcessOptions options{.working_dir = dir,
                         .extra_env = {{"TF_CLI_CONFIG_FILE", (scratch / "terraformrc").string()},
                                       {"TF_IN_AUTOMATION", "1"},
                                       {"CHECKPOINT_DISABLE", "1"},
                                       {"TF_DATA_DIR", (scratch / "tf-data").string()}}};
  options.timeout = std::chrono::minutes(4);
  ProcessResult init =
      run_process({"terraform", "init", "-backend=false", "-input=false", "-no-color"}, options);
  if (init.exit_code != 0) return init;
  return run_process({"terraform", "validate", "-no-color"}, options);
}

}  // namespace orvane::testing
