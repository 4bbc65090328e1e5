#pragma once
/// Differences between a Terraform state file and the live AWS account: drifted, missing and
/// unmanaged resources, and `terraform import` commands for the unmanaged ones.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.h"

namespace orvane::verify {

/// Reads AWS through EC2 and S3 clients of one region with the default credential chain.
class DriftDetector {
 public:
  /// {has_drift, drifted_resources[{type, id, name, changes}], missing_resources[{type, id[,
  /// error]}], unmanaged_resources (empty), not_checked[{type, id, reason}], summary{total_resources,
  /// drifted, missing, unmanaged, not_checked}} for the instances, security groups, buckets and
  /// VPCs of the state. A resource the credentials may not read (access denied) is "not checked
  /// (no access)", never missing. Provider "aws" checks; any other provider checks nothing.
  /// Throws Error naming the file when the state cannot be read or is not JSON; per-resource AWS
  /// failures never throw.
  Json detect_drift(const std::filesystem::path& state_file, const std::string& provider = "aws",
                    const std::string& region = "us-east-1") const;

  /// Instances ({type "aws_instance", id, state, tags}) and VPCs ({type "aws_vpc", id, cidr,
  /// tags}) of the region that the state (when given) does not manage; the default VPC and
  /// terminated or shutting-down instances are never listed. Every page is read. AWS failures throw.
  Json find_unmanaged_resources(const std::string& provider = "aws", const std::string& region = "us-east-1",
                                const std::optional<std::filesystem::path>& state_file = std::nullopt) const;

  /// A bash script with one `terraform import ADDRESS ID` line per unmanaged instance, VPC or
  /// security group, both arguments single shell-quoted. Lines joined by "\n", no final newline.
  std::string generate_import_commands(const Json& unmanaged_resources) const;
};

/// The Terraform address part for a resource name: the label codify generates for it.
std::string import_name(const std::string& name);

}  // namespace orvane::verify
