#pragma once
/// An HTTP server that injects transport and service faults in front of a real service (a proxy
/// to moto_server) or a plain fake: a 500 or a 429 with Retry-After on the first arrival of
/// each call, 500 on every call, no answer at all, or an answer cut off in the middle of its
/// body. A "call" is the method, target and body of a request, so a client's retry of the same
/// call is let through.
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plain_http_server.h"

namespace orvane::testing {

enum class Fault {
  none,
  error_once,     ///< 500 on the first arrival of each call
  throttle_once,  ///< 429 with "Retry-After" on the first arrival of each call
  error_always,   ///< 500 on every request
  hang,           ///< never answers (until the server stops)
  cut_once,       ///< the first answer of each call stops after half its body
};

class FaultServer {
 public:
  using Upstream = std::function<PlainReply(const RecordedRequest&)>;
  /// Serves `upstream`'s answers with `fault` injected.
  explicit FaultServer(Upstream upstream, Fault fault = Fault::none);
  /// An upstream that forwards each request to the server at `url` ("http://host:port").
  static Upstream forward_to(const std::string& url);
  /// Forwards to `url` but answers every EC2 call 403 UnauthorizedOperation, as AWS does to
  /// credentials without EC2 rights: a service error that no retry changes.
  static Upstream denying_ec2(const std::string& url);

  std::string url() const { return server_.url(); }
  /// Changes the fault; calls already faulted once count as new again.
  void set_fault(Fault fault);
  /// The seconds a 429 asks to wait (default 1).
  void set_retry_after(std::string value);
  /// Faults injected so far.
  int faults() const { return faults_; }
  /// Every request received, faulted or not.
  std::vector<RecordedRequest> requests() const { return server_.requests(); }

 private:
  PlainReply answer(const RecordedRequest& request);

  Upstream upstream_;
  mutable std::mutex mutex_;
  Fault fault_;
  std::string retry_after_ = "1";
  std::set<std::string> seen_;
  std::atomic<int> faults_{0};
  PlainHttpServer server_;  ///< last: stops before the members its handler reads
};

}  // namespace orvane::testing
