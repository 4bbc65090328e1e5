#pragma once
/// Blocking HTTP client on libcurl.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace orvane::net {

struct HttpRequest {
  std::string method = "GET";
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  std::chrono::milliseconds timeout{30000};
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
/// TLS, time-out) throw Error of kind network with a clear message naming the host; any HTTP status is
/// returned, not thrown.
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
