#pragma once
/// Blocking HTTP client on libcurl.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace orvane::net {

/// A request that got no complete answer: DNS, refused or reset connection, TLS, time-out, an
/// answer cut short. `transient()` says whether sending it again may succeed (not for TLS
/// verification, a bad URL or the command's deadline).
class TransportError : public Error {
 public:
  TransportError(const std::string& message, bool transient, ErrorKind kind = ErrorKind::network)
      : Error(message, kind), transient_(transient) {}
  bool transient() const noexcept { return transient_; }

 private:
  bool transient_;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  std::chrono::milliseconds timeout{30000};  ///< whole request; also caps the connect phase
  /// PEM file of the certificate authorities to trust; empty: `CURL_CA_BUNDLE`, then
  /// `SSL_CERT_FILE`, then the system's store.
  std::string ca_file{};
  bool follow_redirects = false;  ///< follow 3xx Location answers (up to 10 hops)
  /// When set, the body of a 2xx answer is handed over in pieces as it arrives instead of being
  /// kept in HttpResponse::body (other answers are still kept, to read their errors). An
  /// exception thrown by the sink aborts the transfer and reaches the caller of send().
  std::function<void(std::string_view)> body_sink{};
};

struct HttpResponse {
  long status = 0;
  std::map<std::string, std::string> headers;  ///< names lower-cased
  std::string body{};
  std::string url;  ///< scheme, host and path of the request (no query), for messages
  /// Parses the body as JSON; throws Error (kind parse) naming the URL.
  Json json() const;
  bool ok() const { return status >= 200 && status < 300; }
};

/// Sends requests; safe to use from several threads at once. Transport failures (DNS, refused connection,
/// TLS, time-out) throw TransportError (kind network) with a clear message naming the host; any HTTP
/// status is returned, not thrown. Time-outs are cut to what the command's deadline leaves
/// (net/deadline.h).
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResponse send(const HttpRequest& request);
};

/// Percent-encodes one URL component (RFC 3986 unreserved characters kept).
std::string url_encode(std::string_view s);
/// Percent-encodes every segment of a path, keeping the "/" between them.
std::string url_encode_path(std::string_view path);

}  // namespace orvane::net
