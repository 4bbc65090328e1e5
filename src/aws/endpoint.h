#pragma once
/// Where each AWS service is reached and under which name its requests are signed.
#include <string>

namespace orvane::aws {

/// The fixed facts about one AWS service that the client layer needs.
struct ServiceInfo {
  std::string id;               ///< short name, e.g. "s3", "bedrock-runtime"
  std::string endpoint_prefix;  ///< host prefix, e.g. "monitoring" for CloudWatch
  std::string signing_name;     ///< SigV4 service name, e.g. "bedrock" for Bedrock Runtime
  std::string env_name;         ///< suffix of AWS_ENDPOINT_URL_<NAME>, e.g. "BEDROCK_RUNTIME"
  std::string api_version;      ///< for the query protocols
  bool global = false;          ///< one endpoint for the whole partition (IAM)
};

/// The services this library talks to.
namespace services {
const ServiceInfo& ec2();
const ServiceInfo& s3();
const ServiceInfo& iam();
const ServiceInfo& sts();
const ServiceInfo& cloudtrail();
const ServiceInfo& guardduty();
const ServiceInfo& cloudwatch();
const ServiceInfo& rds();
const ServiceInfo& dms();
const ServiceInfo& bedrock_runtime();
}  // namespace services

/// A resolved endpoint.
struct Endpoint {
  std::string url;             ///< scheme, host, optional port and base path; no trailing "/"
  std::string signing_region;  ///< region the requests are signed for
  bool overridden = false;     ///< true when it came from AWS_ENDPOINT_URL[_<SERVICE>]
};

/// The endpoint for `service` in `region`: AWS_ENDPOINT_URL_<SERVICE>, else AWS_ENDPOINT_URL
/// (both ignored when AWS_IGNORE_CONFIGURED_ENDPOINT_URLS is "true"), else the public regional
/// endpoint (the partition-wide one for global services). Throws UsageError for a malformed
/// override.
Endpoint resolve_endpoint(const ServiceInfo& service, const std::string& region);

}  // namespace orvane::aws
