/*
 * Builds the six files of a codified Terraform directory. render runs codify_document once to get
 * the resource sections, import targets, input variables, provider aliases, labels and region. It
 * adds fixed provider and template texts chosen by provider_, variables defaulting to the scan's
 * region, and outputs for the first few VPCs and instances. generate renders everything first and
 * only then creates the directory and writes each file, so an invalid document leaves the disk
 * untouched.
 */
#include "codify/terraform_generator.h"

#include "codify/codification.h"
#include "codify/resource_labels.h"
#include "core/escape.h"
#include "core/fs.h"
#include "core/text.h"
#include "terraform/hcl_writer.h"

namespace orvane::codify {
namespace {

const char* const kAwsProvider = R"(terraform {
  required_version = ">= 1.0"
  
  required_providers {
    aws = {
      source  = "hashicorp/aws"
      version = "~> 5.0"
    }
  }
  
  # Uncomment to use S3 backend for state storage
  # backend "s3" {
  #   bucket = "your-terraform-state-bucket"
  #   key    = "pellory/terraform.tfstate"
  #   region = "us-east-1"
  # }
}

provider "aws" {
  region = var.aws_region
  
  # No default_tags: they would change the tags of every imported resource.
}
)";

const char* const kGcpProvider = R"(terraform {
  required_version = ">= 1.0"
  
  required_providers {
    google = {
      source  = "hashicorp/google"
      version = "~> 5.0"
    }
  }
}

provider "google" {
  project = var.gcp_project
  region  = var.gcp_region
}
)";

const char* const kAwsTemplate = R"(# Terraform Variables
# Rename this file to terraform.tfvars and fill in the values

aws_region    = "us-east-1"
environment   = "production"
project_name  = "my-project"

tags = {
  Owner       = "your-name"
  Team        = "your-team"
  CostCenter  = "your-cost-center"
}
)";

const char* const kGcpTemplate = R"(# Terraform Variables
# Rename this file to terraform.tfvars and fill in the values

gcp_project  = "your-project-id"
gcp_region   = "us-central1"
environment  = "production"
)";

// One fixed variable block; a null default_value leaves the block without a default, so Terraform
// asks for the value, as with gcp_project.
struct Variable {
  const char* name;
  const char* description;
  const char* type;
  const char* default_value;  // HCL text, nullptr for none
};

// The variables of ids the configuration needs but the scan did not generate, defaulting to them.
std::string input_variables_text(const std::vector<InputVariable>& inputs) {
  std::string text;
  for (const auto& input : inputs) {
    // Each input becomes a variable whose default is the outside id itself, so a plan works
    // without a tfvars entry. The description and the default both go through hcl_quoted, so
    // characters in ids are escaped.
    text += "\nvariable \"" + input.name + "\" {\n" + "  description = " +
            escape::hcl_quoted(input.kind + " " + input.id + ", used here but not generated from the scan") +
            "\n  type        = string\n  default     = " + escape::hcl_quoted(input.id) + "\n}\n";
  }
  return text;
}

std::string aliases_text(const std::vector<ProviderAlias>& aliases) {
  std::string text;
  for (const auto& a : aliases)
    text += "\nprovider \"aws\" {\n  alias  = " + escape::hcl_quoted(a.alias) +
            "\n  region = " + escape::hcl_quoted(a.region) + "\n}\n";
  return text;
}

std::string imports_text(const std::vector<ImportTarget>& imports) {
  std::string text =
      "# Import blocks for the scanned resources, in dependency order: `terraform plan` shows what\n"
      "# would be imported and `terraform apply` imports it.\n";
  for (const auto& target : imports) {
    terraform::HclWriter hcl;
    hcl.open("import");
    // An empty provider means the scan's own region, which the default provider serves, so the
    // attribute is left out.
    if (!target.provider.empty()) hcl.attr("provider", target.provider);
    hcl.attr("to", target.address);
    // `to` and `provider` are written bare as references, while the id is a quoted string.
    hcl.attr("id", escape::hcl_quoted(target.id));
    hcl.close();
    text += "\n" + hcl.str() + "\n";
  }
  return text;
}

std::string variables_text(const std::vector<Variable>& variables) {
  std::vector<std::string> blocks;
  for (const auto& v : variables) {
    std::string block = std::string("variable \"") + v.name + "\" {\n";
    block += std::string("  description = \"") + v.description + "\"\n";
    block += std::string("  type        = ") + v.type + "\n";
    if (v.default_value) block += std::string("  default     = ") + v.default_value + "\n";
    blocks.push_back(block + "}");
  }
  // Blocks are separated by a blank line, and the text ends with one line feed.
  return text::join(blocks, "\n\n") + "\n";
}

std::string vpc_outputs(const std::string& label) {
  return "\noutput \"vpc_" + label +
         "_id\" {\n"
         "  description = \"ID of VPC " +
         label +
         "\"\n"
         "  value       = aws_vpc." +
         label +
         ".id\n"
         "}\n"
         "\n"
         "output \"vpc_" +
         label +
         "_cidr\" {\n"
         "  description = \"CIDR block of VPC " +
         label +
         "\"\n"
         "  value       = aws_vpc." +
         label +
         ".cidr_block\n"
         "}";
}

std::string instance_output(const std::string& label) {
  return "\noutput \"instance_" + label +
         "_id\" {\n"
         "  description = \"ID of instance " +
         label +
         "\"\n"
         "  value       = aws_instance." +
         label +
         ".id\n"
         "}";
}

}  // namespace

TerraformGenerator::TerraformGenerator(std::string provider, CodifyOptions options)
    : provider_(std::move(provider)), options_(options) {}

std::string TerraformGenerator::_sanitize_resource_name(std::string_view name) {
  return sanitize_resource_name(name);
}

std::string TerraformGenerator::_get_resource_reference(std::string_view resource_id,
                                                        std::string_view resource_type) {
  // An empty id gives the HCL empty string `""` without the trailing note.
  if (resource_id.empty()) return "\"\"";
  return escape::hcl_quoted(resource_id) + "  # TODO: Replace with " + std::string(resource_type) +
         ".name.id reference";
}

std::vector<std::pair<std::string, std::string>> TerraformGenerator::render(const Json& scan_document) const {
  // labels comes from the same codification run as the sections, so each label matches the block
  // written in main.tf.
  const Codification codified = codify_document(scan_document, options_);
  const Json& resources = scan_resources(scan_document);
  const auto& labels = codified.labels;

  // Each output text starts with a line feed, so joining with "\n" leaves a blank line between
  // blocks.
  std::vector<std::string> outputs{"# Outputs for imported resources\n# Generated by Pellory\n"};
  int vpcs = 0, instances = 0;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    // At most 3 VPCs and 3 instances get outputs, in record order, and a null label (terminated
    // instance) gets none. Example: with five VPCs, only the first three produce vpc_{label}_id
    // and vpc_{label}_cidr.
    if (field_text(resources[i], "type") == "aws_vpc" && labels[i] && vpcs < 3) {
      ++vpcs;
      outputs.push_back(vpc_outputs(*labels[i]));
    }
  }
  for (std::size_t i = 0; i < resources.size(); ++i) {
    if (field_text(resources[i], "type") == "aws_instance" && labels[i] && instances < 3) {
      ++instances;
      outputs.push_back(instance_output(*labels[i]));
    }
  }

  std::string provider_tf, variables_tf, template_text;
  if (provider_ == "aws") {
    provider_tf = kAwsProvider + aliases_text(codified.aliases);
    // The region is escaped but quoted here by hand, because variables_text inserts default_value
    // as raw HCL.
    const std::string region = "\"" + escape::hcl(codified.region) + "\"";
    // region.c_str() points into the local string, which lives until the end of this block, after
    // variables_text has copied the text.
    variables_tf = variables_text({{"aws_region", "AWS region for resources", "string", region.c_str()},
                                   {"environment", "Environment name", "string", "\"production\""},
                                   {"project_name", "Project name", "string", "\"infrastructure\""},
                                   {"tags", "Additional tags for resources", "map(string)", "{}"}});
    template_text = kAwsTemplate;
  } else {
    // Any provider other than "aws" gets the gcp variables and template, but only "gcp" also gets
    // a provider text.
    provider_tf = provider_ == "gcp" ? kGcpProvider : "";
    variables_tf = variables_text({{"gcp_project", "GCP project ID", "string", nullptr},
                                   {"gcp_region", "GCP region", "string", "\"us-central1\""},
                                   {"environment", "Environment name", "string", "\"production\""}});
    template_text = kGcpTemplate;
  }
  variables_tf += input_variables_text(codified.inputs);
  // This order is the write order, and generate returns the names in it.
  return {{"provider.tf", provider_tf},
          {"variables.tf", variables_tf},
          {"main.tf", text::join(codified.sections, "\n\n")},
          {"outputs.tf", text::join(outputs, "\n")},
          {"terraform.tfvars.template", template_text},
          {"imports.tf", imports_text(codified.imports)}};
}

Json TerraformGenerator::coverage(const Json& scan_document, const CodifyOptions& options) {
  // Runs codify_document again on its own, so the coverage report does not depend on an earlier
  // render.
  return codify_document(scan_document, options).coverage();
}

std::vector<std::string> TerraformGenerator::generate(const Json& scan_document,
                                                      const std::filesystem::path& output_dir,
                                                      std::ostream& out) {
  // Rendering comes before ensure_dir, so a UsageError from the document is thrown before the disk
  // is touched.
  const auto files = render(scan_document);
  fs::ensure_dir(output_dir);
  std::vector<std::string> names;
  for (const auto& [name, content] : files) {
    fs::write_file(output_dir / name, content);
    names.push_back(name);
  }
  out << "✅ Generated Terraform configuration in " << output_dir.string() << "/\n";
  return names;
}

}  // namespace orvane::codify
