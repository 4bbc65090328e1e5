#pragma once
/// Terraform configurations as resource records, so that the rules judge code and live
/// accounts alike: the same types, the attribute names the scanner uses, and companion
/// resources (a bucket's public access block, a group's separate rules, a VPC's flow log)
/// folded into the record they configure.
#include <filesystem>

#include "core/json.h"

namespace orvane::rules {

/// Records of the `resource` blocks in the .tf files of `dir` and of every local module it
/// calls (source "./..." or "../..."), descended recursively; ids are Terraform addresses
/// ("module.net.aws_vpc.main") and each record has `source` {file, line}. Arguments whose value
/// only Terraform knows (references, calls) are {"unknown": expression text}. Files that do not
/// parse are skipped and named in `errors` when given.
Json terraform_records(const std::filesystem::path& dir, std::vector<std::string>* errors = nullptr);

/// Records of a `terraform show -json` plan: the planned values of the root module and of
/// every child module, folded the same way.
Json plan_records(const Json& plan);

/// True for a value that only Terraform knows.
bool is_unknown(const Json& value);

}  // namespace orvane::rules
