#include "codify/terraform_generator.h"

#include <map>

#include "codify/resource_labels.h"
#include "core/escape.h"
#include "core/fs.h"
#include "core/text.h"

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
  
  default_tags {
    tags = {
      ManagedBy = "Terraform"
      CreatedBy = "Pellory"
      Environment = var.environment
    }
  }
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

struct Variable {
  const char* name;
  const char* description;
  const char* type;
  const char* default_value;  // HCL text, nullptr for none
};

std::string variables_text(const std::vector<Variable>& variables) {
  std::vector<std::string> blocks;
  for (const auto& v : variables) {
    std::string block = std::string("variable \"") + v.name + "\" {\n";
    block += std::string("  description = \"") + v.description + "\"\n";
    block += std::string("  type        = ") + v.type + "\n";
    if (v.default_value) block += std::string("  default     = ") + v.default_value + "\n";
    blocks.push_back(block + "}");
  }
  return text::join(blocks, "\n\n") + "\n";
}

const Json& attributes_of(const Json& record) {
  static const Json empty = Json::object();
  const auto it = record.find("attributes");
  return it != record.end() && it->is_object() ? *it : empty;
}

// Attribute as text; absent or null gives the default.
std::string attr_text(const Json& attributes, const char* key, const std::string& fallback) {
  const auto it = attributes.find(key);
  if (it == attributes.end() || it->is_null()) return fallback;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string attr_bool(const Json& attributes, const char* key, bool fallback) {
  const auto it = attributes.find(key);
  bool value = fallback;
  if (it != attributes.end()) {
    if (it->is_boolean()) {
      value = it->get<bool>();
    } else if (it->is_string()) {
      const std::string s = text::lower(it->get<std::string>());
      if (s == "true") value = true;
      if (s == "false") value = false;
    }
  }
  return value ? "true" : "false";
}

std::string quoted(const std::string& s) { return escape::hcl_quoted(s); }

std::string name_tag(const Json& record, const std::string& label) {
  return record.contains("name") ? field_text(record, "name") : label;
}

std::string tags_block(const std::string& name, const std::string& id) {
  return "  tags = merge(\n"
         "    var.tags,\n"
         "    {\n"
         "      Name = " +
         quoted(name) +
         "\n"
         "      ImportedFrom = " +
         quoted(id) +
         "\n"
         "    }\n"
         "  )\n";
}

std::string vpc_block(const Json& r, const std::string& label) {
  const Json& a = attributes_of(r);
  return "\nresource \"aws_vpc\" \"" + label +
         "\" {\n"
         "  cidr_block           = " +
         quoted(attr_text(a, "cidr_block", "10.0.0.0/16")) +
         "\n"
         "  enable_dns_support   = " +
         attr_bool(a, "enable_dns_support", true) +
         "\n"
         "  enable_dns_hostnames = " +
         attr_bool(a, "enable_dns_hostnames", true) +
         "\n"
         "  \n" +
         tags_block(name_tag(r, label), field_text(r, "id")) + "}";
}

std::string subnet_block(const Json& r, const std::string& label) {
  const Json& a = attributes_of(r);
  return "\nresource \"aws_subnet\" \"" + label +
         "\" {\n"
         "  vpc_id            = " +
         TerraformGenerator::_get_resource_reference(attr_text(a, "vpc_id", ""), "aws_vpc") +
         "\n"
         "  cidr_block        = " +
         quoted(attr_text(a, "cidr_block", "10.0.1.0/24")) +
         "\n"
         "  availability_zone = " +
         quoted(attr_text(a, "availability_zone", "us-east-1a")) +
         "\n"
         "  \n"
         "  map_public_ip_on_launch = " +
         attr_bool(a, "map_public_ip_on_launch", false) +
         "\n"
         "  \n" +
         tags_block(name_tag(r, label), field_text(r, "id")) + "}";
}

std::string security_group_block(const Json& r, const std::string& label) {
  const Json& a = attributes_of(r);
  const std::string name = name_tag(r, label);
  return "\nresource \"aws_security_group\" \"" + label +
         "\" {\n"
         "  name        = " +
         quoted(name) +
         "\n"
         "  description = " +
         quoted(attr_text(a, "description", "Security group imported by Pellory")) +
         "\n"
         "  vpc_id      = " +
         TerraformGenerator::_get_resource_reference(attr_text(a, "vpc_id", ""), "aws_vpc") +
         "\n"
         "  \n" +
         tags_block(name, field_text(r, "id")) + "}";
}

std::string security_group_list(const Json& attributes) {
  const auto it = attributes.find("security_groups");
  if (it == attributes.end() || it->is_null()) return "[]";
  std::vector<std::string> ids;
  if (it->is_array()) {
    for (const auto& id : *it) ids.push_back(quoted(id.is_string() ? id.get<std::string>() : id.dump()));
  } else {
    ids.push_back(quoted(it->is_string() ? it->get<std::string>() : it->dump()));
  }
  return "[" + text::join(ids, ", ") + "]";
}

std::string instance_block(const Json& r, const std::string& label) {
  const Json& a = attributes_of(r);
  return "\nresource \"aws_instance\" \"" + label +
         "\" {\n"
         "  ami           = " +
         quoted(attr_text(a, "ami_id", "ami-PLACEHOLDER")) +
         " # TODO: Verify AMI ID\n"
         "  instance_type = " +
         quoted(attr_text(a, "instance_type", "t2.micro")) +
         "\n"
         "  subnet_id     = " +
         TerraformGenerator::_get_resource_reference(attr_text(a, "subnet_id", ""), "aws_subnet") +
         "\n"
         "  \n"
         "  # TODO: Replace security group IDs with references after import\n"
         "  vpc_security_group_ids = " +
         security_group_list(a) +
         "\n"
         "  \n" +
         tags_block(name_tag(r, label), field_text(r, "id")) +
         "  \n"
         "  lifecycle {\n"
         "    ignore_changes = [ami]  # AMI might change, ignore for imports\n"
         "  }\n"
         "}";
}

std::string bucket_block(const Json& r, const std::string& label) {
  const std::string id = field_text(r, "id");
  return "\nresource \"aws_s3_bucket\" \"" + label +
         "\" {\n"
         "  bucket = " +
         quoted(id) +
         "\n"
         "  \n" +
         tags_block(name_tag(r, label), id) +
         "}\n"
         "\n"
         "resource \"aws_s3_bucket_acl\" \"" +
         label +
         "_acl\" {\n"
         "  bucket = aws_s3_bucket." +
         label +
         ".id\n"
         "  acl    = \"private\"\n"
         "}\n"
         "\n"
         "resource \"aws_s3_bucket_versioning\" \"" +
         label +
         "_versioning\" {\n"
         "  bucket = aws_s3_bucket." +
         label +
         ".id\n"
         "  \n"
         "  versioning_configuration {\n"
         "    status = \"Enabled\"\n"
         "  }\n"
         "}";
}

using BlockBuilder = std::string (*)(const Json&, const std::string&);

struct Section {
  const char* type;
  const char* header;
  BlockBuilder builder;
};

const Section kSections[] = {
    {"aws_vpc", "# VPC Resources\n# Generated by Pellory", vpc_block},
    {"aws_subnet", "# Subnet Resources", subnet_block},
    {"aws_security_group", "# Security Group Resources", security_group_block},
    {"aws_iam_role", nullptr, nullptr},
    {"aws_iam_policy", nullptr, nullptr},
    {"aws_instance", "# EC2 Instance Resources", instance_block},
    {"aws_rds_instance", nullptr, nullptr},
    {"aws_s3_bucket", "# S3 Bucket Resources", bucket_block},
};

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

TerraformGenerator::TerraformGenerator(std::string provider) : provider_(std::move(provider)) {}

std::string TerraformGenerator::_sanitize_resource_name(std::string_view name) {
  return sanitize_resource_name(name);
}

std::string TerraformGenerator::_get_resource_reference(std::string_view resource_id,
                                                        std::string_view resource_type) {
  if (resource_id.empty()) return "\"\"";
  return escape::hcl_quoted(resource_id) + "  # TODO: Replace with " + std::string(resource_type) +
         ".name.id reference";
}

std::vector<std::pair<std::string, std::string>> TerraformGenerator::render(const Json& scan_document) const {
  const Json& resources = scan_resources(scan_document);
  const auto labels = assign_labels(resources);

  // Records grouped by type, record order kept within a group.
  std::map<std::string, std::vector<std::size_t>> by_type;
  for (std::size_t i = 0; i < resources.size(); ++i) by_type[field_text(resources[i], "type")].push_back(i);

  std::vector<std::string> sections;
  for (const auto& section : kSections) {
    const auto group = by_type.find(section.type);
    if (group == by_type.end() || section.builder == nullptr) continue;
    std::vector<std::string> parts{section.header};
    for (const std::size_t i : group->second) {
      if (labels[i]) parts.push_back(section.builder(resources[i], *labels[i]));
    }
    sections.push_back(text::join(parts, "\n"));
  }

  std::vector<std::string> outputs{"# Outputs for imported resources\n# Generated by Pellory\n"};
  int vpcs = 0, instances = 0;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const std::string type = field_text(resources[i], "type");
    if (type == "aws_vpc" && vpcs < 3) {
      ++vpcs;
      outputs.push_back(vpc_outputs(*labels[i]));
    }
  }
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const std::string type = field_text(resources[i], "type");
    if (type == "aws_instance" && labels[i] && instances < 3) {
      ++instances;
      outputs.push_back(instance_output(*labels[i]));
    }
  }

  std::string provider_tf, variables_tf, template_text;
  if (provider_ == "aws") {
    provider_tf = kAwsProvider;
    variables_tf = variables_text({{"aws_region", "AWS region for resources", "string", "\"us-east-1\""},
                                   {"environment", "Environment name", "string", "\"production\""},
                                   {"project_name", "Project name", "string", "\"infrastructure\""},
                                   {"tags", "Additional tags for resources", "map(string)", "{}"}});
    template_text = kAwsTemplate;
  } else {
    provider_tf = provider_ == "gcp" ? kGcpProvider : "";
    variables_tf = variables_text({{"gcp_project", "GCP project ID", "string", nullptr},
                                   {"gcp_region", "GCP region", "string", "\"us-central1\""},
                                   {"environment", "Environment name", "string", "\"production\""}});
    template_text = kGcpTemplate;
  }
  return {{"provider.tf", provider_tf},
          {"variables.tf", variables_tf},
          {"main.tf", text::join(sections, "\n\n")},
          {"outputs.tf", text::join(outputs, "\n")},
          {"terraform.tfvars.template", template_text}};
}

std::vector<std::string> TerraformGenerator::generate(const Json& scan_document,
                                                      const std::filesystem::path& output_dir,
                                                      std::ostream& out) {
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
