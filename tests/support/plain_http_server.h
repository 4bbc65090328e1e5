#pragma once
/// A minimal HTTP/1.1 server on a free loopback port, one thread per connection, for fakes whose
/// requests httplib refuses before any handler sees them: the Heroku API's list paging sends
/// `Range: id ]{last}..; max=200`, which httplib answers 416 because it is not a byte range.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_fake.h"

namespace orvane::testing {

struct PlainReply {
  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers = {};
  std::string content_type = "application/json";
  /// Injected faults: never answer (until the server stops), or send the headers and only the
  /// first `cut_after` bytes of the body, then close the connection.
  bool hang = false;
  std::optional<std::size_t> cut_after = std::nullopt;
};

class PlainHttpServer {
 public:
  using Handler = std::function<PlainReply(const RecordedRequest&)>;
  /// Starts serving at once; `handler` may be called from several threads.
  explicit PlainHttpServer(Handler handler);
  /// Stops accepting and waits for the connections in progress.
  ~PlainHttpServer();
  PlainHttpServer(const PlainHttpServer&) = delete;
  PlainHttpServer& operator=(const PlainHttpServer&) = delete;

  /// "http://127.0.0.1:<port>"
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  /// Everything received so far, oldest first.
  std::vector<RecordedRequest> requests() const;

 private:
  void serve(int connection);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace orvane::testing
