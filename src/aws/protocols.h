#pragma once
/// The generic call layer of each AWS wire protocol; the typed service clients sit on top.
#include <string>
#include <utility>
#include <vector>

#include "aws/client.h"
#include "aws/xml.h"
#include "core/json.h"

namespace orvane::aws {

/// Form parameters of a query-protocol call, in order.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

/// A filter of the EC2 Describe* calls.
struct Filter {
  std::string name;
  std::vector<std::string> values;
};

/// Appends `name.1=v1&name.2=v2...` (EC2 lists).
void add_ec2_list(QueryParams& params, const std::string& name, const std::vector<std::string>& values);
/// Appends `name.member.1=v1...` (query-protocol lists).
void add_member_list(QueryParams& params, const std::string& name, const std::vector<std::string>& values);
/// Appends `Filter.N.Name` and `Filter.N.Value.M`.
void add_filters(QueryParams& params, const std::vector<Filter>& filters);

/// The query protocol (IAM, STS, CloudWatch) and its EC2 dialect: a form-encoded POST with
/// Action and Version, answered in XML.
class QueryClient : public ServiceClient {
 public:
  QueryClient(std::shared_ptr<Session> session, const ServiceInfo& service, bool ec2_dialect);
  /// Calls `action`; the result node is `<ActionResult>` (query) or the root element (EC2).
  XmlResult call(const std::string& action, const QueryParams& params = {});

 protected:
  ErrorInfo parse_error(const net::HttpResponse& response) const override;

 private:
  bool ec2_;
};

/// The AWS JSON protocol, 1.1 (CloudTrail) or 1.0 (SQS, DynamoDB): POST "/" with X-Amz-Target.
class JsonClient : public ServiceClient {
 public:
  JsonClient(std::shared_ptr<Session> session, const ServiceInfo& service, std::string target_prefix,
             std::string json_version = "1.1");
  /// Calls `operation` with `input` (an object) and returns the answer's object.
  Json call(const std::string& operation, const Json& input = Json::object());

 protected:
  ErrorInfo parse_error(const net::HttpResponse& response) const override;

 private:
  std::string target_prefix_;
  std::string content_type_;
};

/// The REST-JSON protocol (GuardDuty, Bedrock Runtime): method and path per operation.
class RestJsonClient : public ServiceClient {
 public:
  using ServiceClient::ServiceClient;
  /// Sends `body` (none when null) as JSON and reads the answer as JSON ({} when empty).
  Json call(const std::string& operation, const std::string& method, const std::string& path,
            const Json& body = nullptr, std::vector<std::pair<std::string, std::string>> query = {});
  /// Sends a raw request (blob payloads) and returns the 2xx answer.
  net::HttpResponse call_raw(const std::string& operation, ServiceRequest request) {
    return send(std::move(request), operation);
  }

 protected:
  ErrorInfo parse_error(const net::HttpResponse& response) const override;
};

/// Reads an XML error answer (query, EC2 and S3 forms): the first Error element's Code and Message.
ErrorInfo parse_xml_error(const std::string& body);
/// Reads a JSON error answer: X-Amzn-ErrorType or __type/code (without namespace), message.
ErrorInfo parse_json_error(const net::HttpResponse& response);

}  // namespace orvane::aws
