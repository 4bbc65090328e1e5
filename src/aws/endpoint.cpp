/*
 * Maps a ServiceInfo and a region to the URL and signing region its requests use. The services
 * accessors hold each service's fixed names; resolve_endpoint first validates the region, then
 * prefers the AWS_ENDPOINT_URL environment overrides, and otherwise builds the public host from
 * the region's partition.
 */
#include "aws/endpoint.h"

#include <cstdlib>

#include "core/error.h"

namespace orvane::aws {

namespace services {
// Each accessor builds its ServiceInfo once, on first call, and returns the same reference
// afterwards; the fields are id, endpoint prefix, signing name, env suffix, API version and, for
// IAM only, the global flag.
const ServiceInfo& ec2() {
  static const ServiceInfo info{"ec2", "ec2", "ec2", "EC2", "2016-11-15"};
  return info;
}
const ServiceInfo& s3() {
  static const ServiceInfo info{"s3", "s3", "s3", "S3", "2006-03-01"};
  return info;
}
const ServiceInfo& iam() {
  static const ServiceInfo info{"iam", "iam", "iam", "IAM", "2010-05-08", true};
  return info;
}
const ServiceInfo& sts() {
  static const ServiceInfo info{"sts", "sts", "sts", "STS", "2011-06-15"};
  return info;
}
const ServiceInfo& cloudtrail() {
  static const ServiceInfo info{"cloudtrail", "cloudtrail", "cloudtrail", "CLOUDTRAIL", "2013-11-01"};
  return info;
}
const ServiceInfo& guardduty() {
  static const ServiceInfo info{"guardduty", "guardduty", "guardduty", "GUARDDUTY", "2017-11-28"};
  return info;
}
const ServiceInfo& cloudwatch() {
  static const ServiceInfo info{"cloudwatch", "monitoring", "monitoring", "CLOUDWATCH", "2010-08-01"};
  return info;
}
const ServiceInfo& rds() {
  static const ServiceInfo info{"rds", "rds", "rds", "RDS", "2014-10-31"};
  return info;
}
const ServiceInfo& dms() {
  static const ServiceInfo info{"dms", "dms", "dms", "DATABASE_MIGRATION_SERVICE", "2016-01-01"};
  return info;
}
const ServiceInfo& bedrock_runtime() {
  static const ServiceInfo info{"bedrock-runtime", "bedrock-runtime", "bedrock", "BEDROCK_RUNTIME",
                                "2023-09-30"};
  return info;
}
}  // namespace services

namespace {

// An unset variable and an empty one both read as "", so callers cannot tell them apart.
std::string env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string checked_override(const std::string& variable, std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  auto scheme = url.find("://");
  if (scheme == std::string::npos || scheme == 0 || scheme + 3 >= url.size() ||
      url.find_first_of("?#") != std::string::npos) {
    throw UsageError("Invalid endpoint URL in " + variable + ": " + url);
  }
  return url;
}

struct Partition {
  std::string name;
  std::string dns_suffix;
  std::string global_region;
};

// Chosen by region prefix: "cn-" and "us-gov-" regions get their own partitions, and every other
// region falls into "aws".
Partition partition_of(const std::string& region) {
  if (region.rfind("cn-", 0) == 0) return {"aws-cn", "amazonaws.com.cn", "cn-north-1"};
  if (region.rfind("us-gov-", 0) == 0) return {"aws-us-gov", "amazonaws.com", "us-gov-west-1"};
  return {"aws", "amazonaws.com", "us-east-1"};
}

}  // namespace

Endpoint resolve_endpoint(const ServiceInfo& service, const std::string& region) {
  // The region becomes part of a host name, so only the characters region names use are allowed.
  bool valid = !region.empty() && region.size() <= 64;
  for (char c : region) valid = valid && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
  if (!valid) throw UsageError("Invalid region: " + region);
  // Only the exact value "true" disables the overrides; the service-specific variable wins over
  // the generic one, and either keeps the given region for signing.
  if (env("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS") != "true") {
    std::string specific = "AWS_ENDPOINT_URL_" + service.env_name;
    if (std::string url = env(specific); !url.empty()) {
      return {checked_override(specific, url), region, true};
    }
    if (std::string url = env("AWS_ENDPOINT_URL"); !url.empty()) {
      return {checked_override("AWS_ENDPOINT_URL", url), region, true};
    }
  }
  Partition partition = partition_of(region);
  if (service.global) {
    if (partition.name == "aws")
      return {"https://" + service.endpoint_prefix + ".amazonaws.com", "us-east-1"};
    if (partition.name == "aws-cn") {
      return {"https://" + service.endpoint_prefix + ".cn-north-1.amazonaws.com.cn", "cn-north-1"};
    }
    return {"https://" + service.endpoint_prefix + ".us-gov.amazonaws.com", "us-gov-west-1"};
  }
  return {"https://" + service.endpoint_prefix + "." + region + "." + partition.dns_suffix, region};
}

}  // namespace orvane::aws
