#pragma once
/// What codifying a scan document produces, worked out once so that the configuration, the
/// import blocks, the import script, the guide and the coverage report agree with each other.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::codify {

/// One resource block of main.tf and how to import it.
struct ImportTarget {
  std::string address;      ///< "aws_vpc.main"
  std::string id;           ///< the import id
  std::string provider;     ///< "aws.eu_west_3" for a resource of another region, else ""
  std::string record_type;  ///< type of the scanned record the block comes from
};

/// An id the configuration needs that no generated block provides: a variable defaulting to it.
struct InputVariable {
  std::string name;  ///< "existing_vpc_0abc"
  std::string id;
  std::string kind;  ///< what the id names ("aws_vpc", "aws_kms_key", ...)
};

/// A scanned resource, or one part of it, that got no block, and why.
struct SkippedResource {
  std::string type;
  std::string id;
  std::string reason;
};

/// A provider configuration for a region other than the scan's.
struct ProviderAlias {
  std::string alias;  ///< "eu_west_3"
  std::string region;
};

/// The codified form of a scan document.
struct Codification {
  std::string region;                 ///< the scan's region: the default provider's
  std::vector<std::string> sections;  ///< main.tf sections, in dependency order
  std::vector<ImportTarget> imports;  ///< one per block, in the order of main.tf
  std::vector<InputVariable> inputs;
  std::vector<ProviderAlias> aliases;
  std::vector<SkippedResource> skipped;
  std::vector<std::optional<std::string>> labels;  ///< per record; nullopt: no block
  std::map<std::string, int> scanned;              ///< records per type
  std::map<std::string, int> generated;            ///< blocks per Terraform type

  /// coverage.json: `scanned` and `generated` (type -> count) and `skipped` ({type, id, reason}).
  Json coverage() const;
};

/// Choices of the user that change what is codified.
struct CodifyOptions {
  /// Also codify what AWS made for itself (default VPCs, their subnets, default security groups,
  /// main route tables, default network ACLs, AWS-managed keys): left out by default so that no
  /// `terraform destroy` can reach them by surprise.
  bool include_defaults = false;
};

/// True for a record of AWS's own defaults: `properties.is_default` (default VPCs and catalogue
/// types), a subnet `default_for_az`, or a security group named "default".
bool is_aws_default(const Json& record);

/// Codifies a scan document (`resources`, optional `region`, default "us-east-1"). Throws
/// UsageError for a document that is not an object, `resources` that is not a list, or a record
/// without `id`.
Codification codify_document(const Json& scan_document, const CodifyOptions& options = {});

}  // namespace orvane::codify
