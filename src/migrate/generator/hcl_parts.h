#pragma once
/// Pieces the migration Terraform files share: reading a translated plan's members, labels,
/// quoted values and IAM policy documents.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "terraform/hcl_writer.h"
#include "terraform/network_blocks.h"

namespace orvane::migrate::hcl {

/// `text` as an HCL string literal.
std::string q(std::string_view text);
/// An HCL string "{prefix}{text}" whose `prefix` is written as it is (it may hold
/// interpolations such as ${var.environment}) and whose `text` is escaped.
std::string interpolated(std::string_view prefix, std::string_view text);

/// A member as text (numbers without decimals when whole), `fallback` when absent or null.
std::string text_member(const Json& mapping, const char* key, const std::string& fallback);
/// A whole number written as text or a number; nullopt for anything else.
std::optional<long long> as_whole_number(const Json& value);
/// A whole-number member, `fallback` when absent or null. Throws InvalidValueError naming
/// `service` and the key for anything that is not a whole number.
long long whole_member(const Json& mapping, const char* key, long long fallback, const std::string& service);
/// The `settings` map of a translated mapping (empty when it has none).
Json settings_of(const Json& mapping);
/// A setting as HCL: texts quoted, booleans and whole numbers as they are, `fallback` when the
/// plan does not say. Throws InvalidValueError for any other value.
std::string setting(const Json& settings, const char* key, const std::string& fallback);
bool has_setting(const Json& settings, const char* key);

/// A Terraform label for `name`, unique among `used` (which it extends).
std::string label_for(const std::string& name, std::set<std::string>& used);
/// `label` as the tail of an AWS resource name that allows only letters, digits and hyphens,
/// at most `width` characters.
std::string aws_name_part(const std::string& label, std::size_t width);

/// One statement of an IAM policy: its members as HCL (`Action`, `Resource`, `Principal`).
using Statement = std::vector<std::pair<std::string, std::string>>;
/// `key = jsonencode({...})` holding an IAM policy whose statements all Allow.
void allow_policy(terraform::HclWriter& w, const std::string& key, const std::vector<Statement>& statements);
/// `resource "aws_iam_role" "{label}"` that `service` (e.g. "ecs-tasks.amazonaws.com") may assume.
void service_role(terraform::HclWriter& w, const std::string& label, const std::string& name_part,
                  const std::string& service);
/// A security group in the VPC that lets TCP ports `from_port` to `to_port` in from `source`
/// (an HCL attribute: `cidr_blocks` or `security_groups` with its value) and everything out.
void security_group(terraform::HclWriter& w, const std::string& label, const std::string& description,
                    std::pair<long long, long long> ports, const std::pair<std::string, std::string>& source);

/// The tags `{ Name = "${var.project_name}-{suffix}" }`.
terraform::Tags name_tags(const std::string& suffix);
/// The tags `{ Name = "${var.project_name}-{suffix}", Environment = var.environment }`.
terraform::Tags environment_tags(const std::string& suffix);
/// `tags = { Name = "${var.project_name}-{suffix}" }`.
void name_tag(terraform::HclWriter& w, const std::string& suffix);
/// A subnet group of `resource_type` (aws_db_subnet_group, aws_elasticache_subnet_group) over the
/// private subnets, labelled and named after `label`.
void private_subnet_group(terraform::HclWriter& w, const std::string& resource_type,
                          const std::string& label);

}  // namespace orvane::migrate::hcl
