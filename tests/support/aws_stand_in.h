#pragma once
/// An AWS endpoint that answers chosen operations itself and passes every other request on to a
/// real emulator (moto_server), for the few operations the emulator lacks.
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "http_fake.h"

namespace orvane::testing {

/// Serves like HttpFake: routes added with on()/respond() and JSON-protocol operations added
/// with on_target() are answered here; any other request is forwarded unchanged (method,
/// target, headers, body) to `upstream` and its answer returned.
class AwsStandIn : public HttpFake {
 public:
  /// `upstream` as "http://127.0.0.1:<port>".
  explicit AwsStandIn(const std::string& upstream);

  /// Answers POST "/" requests whose X-Amz-Target ends in ".<operation>" (JSON 1.1 protocol,
  /// e.g. CloudTrail's "LookupEvents") with `body`.
  void on_target(const std::string& operation, std::string body);
  /// The same with a handler, which may call forward() to ask the emulator first.
  void on_target(const std::string& operation, Handler handler);
  /// Rewrites the emulator's answer to every forwarded JSON-protocol request before it is
  /// returned (operation name, answer to edit).
  void on_forwarded(std::function<void(const std::string& operation, httplib::Response&)> filter);

  /// Sends `req` on to the emulator and puts its answer in `res`.
  void forward(const httplib::Request& req, httplib::Response& res) const;

 private:
  std::mutex mutex_;
  std::map<std::string, Handler> targets_;  ///< operation -> handler
  std::function<void(const std::string&, httplib::Response&)> filter_;
  std::string upstream_host_;
  int upstream_port_ = 0;
};

}  // namespace orvane::testing
