#pragma once
/// The migration Terraform generator: an AWS stack for a migration plan, one file per concern
/// (providers, variables, VPC, compute, database, cache, DNS, config, storage, outputs) plus a
/// README.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::migrate {

/// One generated file.
struct TerraformFile {
  std::string name;
  std::string content;
  std::optional<std::string> directory;  ///< subdirectory of the output directory, when set
};

/// The smallest memory (MiB) Fargate accepts for `cpu` units that is not below `memory`; `memory`
/// unchanged when `cpu` is not a Fargate size or `memory` is above what that size allows.
long long fargate_memory(long long cpu, long long memory);

/// Translates a plan document's mappings into the members the generator reads: a Fargate dyno
/// mapping becomes {source_type "web_dyno" / "worker_dyno" / "scheduled_dyno" / "one_off_dyno",
/// source_name, cpu, memory, desired_count, container_port, health_check_grace_period, app,
/// command}; every other mapping keeps its `source_service` as `source_type` with its
/// configuration as `settings`. After each app's mappings come the facts of its scan that no
/// mapping carries: {source_type "app_domains", app, domains} (custom domains only, when the
/// plan maps domains) and {source_type "app_config_vars", app, config_var_names} (names, never
/// values). Returns {"mappings": [...]}.
Json terraform_input_from_plan(const Json& plan_document);

/// One app's stack: the app, the stack's name (the app, made fit for AWS names, and the
/// environment: "shop-prod") and the generator's input for it, holding `stack` {app, name,
/// environment, region} and the app's `mappings`.
struct TerraformStack {
  std::string app, name;
  Json input;
};
/// The plan's mappings split into one stack per app, in plan order, so that every name a stack
/// gives AWS starts with its own app and environment and stacks apply side by side. The region
/// is the Heroku region's AWS counterpart (us: us-east-1, eu: eu-west-1, ...), else the
/// preferences' region.
std::vector<TerraformStack> terraform_stacks_from_plan(const Json& plan_document);
/// The AWS region nearest a Heroku region or private-space region; "" when unknown.
std::string aws_region_of_heroku(const std::string& heroku_region);

/// Writes Terraform for a plan map holding `mappings` as `terraform_input_from_plan` makes them.
class TerraformGenerator {
 public:
  /// `out` receives the "✅ Generated: {path}" lines (standard output when null).
  explicit TerraformGenerator(std::filesystem::path output_dir = "terraform", std::ostream* out = nullptr);

  /// Builds the files without writing them. Throws InvalidValueError for a mapping whose
  /// container_port or desired_count is not a whole number.
  std::vector<TerraformFile> build(const Json& migration_plan) const;
  /// Builds the files, writes them and README.md into the output directory (created with
  /// missing parents, existing files replaced) and returns the files built (README excluded).
  /// The names written are recorded in .orvane-generated.json there, so a later run can remove
  /// what this plan no longer has. File-system errors propagate.
  std::vector<TerraformFile> generate(const Json& migration_plan);

  const std::filesystem::path& output_dir() const { return output_dir_; }
  /// Files of an earlier generate into the same directory that the last `generate` removed
  /// because the new plan has none of them. Files the generator did not write are never removed.
  const std::vector<std::string>& removed() const { return removed_; }

 private:
  std::vector<std::string> removed_;
  std::filesystem::path output_dir_;
  std::ostream* out_;
  std::vector<TerraformFile> files_;
};

}  // namespace orvane::migrate
