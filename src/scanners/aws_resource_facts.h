#pragma once
/// Records of the resource kinds beyond instances, VPCs, subnets and bucket names: security
/// groups with their rules, database instances, IAM users, and what each bucket is configured
/// with. Every listing follows its pages to the end.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::aws {
class Session;
struct Tag;
}  // namespace orvane::aws

namespace orvane::scanners {

/// Decides from a resource's tags whether its record is kept (the scanner's tag filters).
using TagFilter = std::function<bool(const std::vector<aws::Tag>&)>;

/// "aws_security_group" records: attributes `description`, `vpc_id`, `ingress_rules` (each
/// {protocol, from_port, to_port, cidr_blocks, ipv6_cidr_blocks, security_groups,
/// prefix_list_ids} and `description` when its sources carry one: a permission whose sources
/// are described differently gives one rule per description); properties `group_name`,
/// `egress_rules`, `tags`.
std::vector<Json> scan_security_groups(const std::shared_ptr<aws::Session>& session, const TagFilter& keep);

/// The facts of one bucket, read in the bucket's own region: properties `region`, `encryption`
/// ({algorithm, kms_key_id, bucket_key_enabled}, or null without default encryption),
/// `versioning` ("Enabled", "Suspended", or null when never set), `public_access_block` (the four
/// settings, or null), `policy_is_public` (null without a policy), `acl_grants` ({grantee,
/// permission}), `tags`. `session_for(region)` gives a session of that region.
Json bucket_properties(const std::string& bucket, const std::string& region,
                       const std::function<std::shared_ptr<aws::Session>(const std::string&)>& session_for);

/// "aws_db_instance" records (id: the instance identifier): attributes `instance_class`,
/// `engine`, `engine_version`, `allocated_storage`, `storage_encrypted`, `publicly_accessible`,
/// `vpc_security_group_ids`, `db_subnet_group_name`, `state`; properties `kms_key_id`,
/// `multi_az`, `backup_retention_period`, `deletion_protection`, `storage_type`, `db_name`,
/// `username`, `availability_zone`, `endpoint`, `vpc_id`, `tags`.
std::vector<Json> scan_db_instances(const std::shared_ptr<aws::Session>& session, const TagFilter& keep);

/// "aws_iam_user" records (id and name: the user name): attribute `arn`; properties `path`,
/// `create_date`, `password_last_used`, `console_access` (has a console password), `mfa_enabled`,
/// `mfa_devices`, `access_keys` (each {access_key_id, status, create_date, last_used_date,
/// last_used_service}), `tags`.
std::vector<Json> scan_iam_users(const std::shared_ptr<aws::Session>& session, const TagFilter& keep);

}  // namespace orvane::scanners
