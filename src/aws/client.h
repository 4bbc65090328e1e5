#pragma once
/// The session shared by service clients and the base every service client builds on.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aws/credentials.h"
#include "aws/endpoint.h"
#include "aws/retry.h"
#include "core/error.h"
#include "core/time.h"
#include "net/http.h"

namespace orvane::aws {

/// How to reach AWS. Empty fields fall back to the standard sources.
struct ClientConfig {
  std::string region{};   ///< empty: AWS_REGION, AWS_DEFAULT_REGION, the profile, "us-east-1"
  std::string profile{};  ///< empty: AWS_PROFILE, AWS_DEFAULT_PROFILE, "default"
  std::optional<Credentials> credentials{};  ///< fixed credentials instead of the chain
  std::shared_ptr<net::HttpClient> http{};   ///< default: a plain libcurl client
  std::chrono::milliseconds timeout{60000};  ///< per request
  const Clock* clock = nullptr;              ///< default: the process clock
  RetryConfig retry{};                       ///< unset parts: environment, profile, standard mode
  std::string ca_bundle{};  ///< empty: AWS_CA_BUNDLE, the profile's `ca_bundle`, then net's defaults
};

/// One region, one credential source and one HTTP client, shared by the clients made from it.
/// Nothing is resolved over the network until the first call; safe to share between threads.
class Session {
 public:
  explicit Session(ClientConfig config = {});

  const std::string& region() const { return region_; }
  /// The profile name in effect (explicit, AWS_PROFILE, or "default").
  const std::string& profile() const { return profile_; }
  /// Credentials from the configuration or the chain, resolved on first use and again when
  /// temporary ones are about to expire. Throws Error of kind no_credentials.
  Credentials credentials();
  net::HttpClient& http() { return *config_.http; }
  TimePoint now() const;
  std::chrono::milliseconds timeout() const { return config_.timeout; }
  const RetryPolicy& retry() const { return retry_; }
  const std::string& ca_bundle() const { return ca_bundle_; }

 private:
  ClientConfig config_;
  std::string region_;
  std::string profile_;
  RetryPolicy retry_;
  std::string ca_bundle_;
  std::mutex mutex_;
  std::optional<Credentials> cached_;
};

/// A creates a session from a configuration (convenience for one-off clients).
std::shared_ptr<Session> make_session(ClientConfig config = {});

/// One request to a service, before the endpoint is applied and the request is signed.
struct ServiceRequest {
  std::string method = "POST";
  std::string path = "/";                                    ///< percent-encoded, relative to the endpoint
  std::vector<std::pair<std::string, std::string>> query{};  ///< raw names and values
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  /// When set, the body of a successful answer is handed over in pieces instead of kept.
  std::function<void(std::string_view)> body_sink{};
  /// Virtual-hosted S3: prepended to the endpoint's host (e.g. "bucket.").
  std::string host_prefix{};
};

/// Code and message of an error answer, as a protocol reads them.
struct ErrorInfo {
  std::string code;
  std::string message;
};

/// Base of the service clients: resolves the endpoint, signs with SigV4 and sends, retrying
/// throttling, 5xx and transport failures as the session's retry policy says. An answer outside
/// 2xx becomes ServiceError (service id, AWS error code, message, HTTP status); transport
/// failures stay Error of kind network; missing credentials Error of kind no_credentials.
/// Secrets never appear in messages.
class ServiceClient {
 public:
  ServiceClient(std::shared_ptr<Session> session, const ServiceInfo& service);
  virtual ~ServiceClient() = default;

  const ServiceInfo& service() const { return service_; }
  const Endpoint& endpoint() const { return endpoint_; }
  const std::string& region() const { return session_->region(); }
  Session& session() { return *session_; }

  /// Sends `request` for `operation` (named in log lines only) and returns the 2xx answer.
  net::HttpResponse send(ServiceRequest request, const std::string& operation);
  /// The full URL `request` would go to (endpoint, host prefix, path and encoded query).
  std::string url_for(const ServiceRequest& request) const;

 protected:
  /// Reads the code and message of an error answer; the protocol's own format.
  virtual ErrorInfo parse_error(const net::HttpResponse& response) const = 0;
  /// True for S3's signing rules.
  virtual bool s3_signing() const { return false; }

 private:
  net::HttpResponse send_once(const ServiceRequest& request,
                              const std::function<void(std::string_view)>& sink,
                              const std::string& operation);

  std::shared_ptr<Session> session_;
  const ServiceInfo& service_;
  Endpoint endpoint_;
};

/// A service's error answer to one operation: ServiceError plus the operation's name, so that a
/// caller can say which call failed without quoting the answer's body.
class OperationError : public ServiceError {
 public:
  OperationError(const std::string& service, const std::string& operation, const std::string& code,
                 const std::string& message, int http_status)
      : ServiceError(service, code, message, http_status), operation_(operation) {}
  const std::string& operation() const noexcept { return operation_; }

 private:
  std::string operation_;
};

/// One clean line saying why an AWS call failed: "iam ListUsers: AccessDenied" for an error
/// answer (service, operation, code; never the answer's body, which may be a whole HTML page),
/// else the failure's own message on one line.
std::string failure_reason(const std::exception& error);

/// Reason phrase for an HTTP status ("Not Found"), the code of error answers without a body.
std::string http_reason(long status);

}  // namespace orvane::aws
