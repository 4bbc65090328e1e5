#pragma once
/// A small HTTP server on a free loopback port for tests that stand in for remote APIs.
#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

/// One request as the fake server received it.
struct RecordedRequest {
  std::string method;
  std::string path;                                ///< decoded path without the query
  std::string target;                              ///< path and query exactly as sent
  std::multimap<std::string, std::string> params;  ///< decoded query (and form) parameters
  std::map<std::string, std::string> headers;      ///< names lower-cased
  std::string body;
  /// Value of a header (name in any case), or "" when absent.
  std::string header(const std::string& name) const;
};

/// Serves registered handlers on 127.0.0.1 in a background thread; stops in the destructor.
/// Routes may be added at any time; unmatched requests get 404. Every request is recorded.
class HttpFake {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  HttpFake();
  ~HttpFake();
  HttpFake(const HttpFake&) = delete;
  HttpFake& operator=(const HttpFake&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:<port>"
  std::string url() const;

  /// Handles `method` requests whose path matches the regular expression `path` in full
  /// (capture groups are in request.matches). Later routes win over earlier ones.
  void on(const std::string& method, const std::string& path, Handler handler);
  /// Answers `method path` with a fixed status and body.
  void respond(const std::string& method, const std::string& path, int status, std::string body,
               std::string content_type = "application/json");

  /// Everything received so far, oldest first.
  std::vector<RecordedRequest> requests() const;
  /// The most recent request; throws when none has arrived.
  RecordedRequest last_request() const;
  void clear_requests();

 private:
  struct Route;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Route>> routes_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace orvane::testing
