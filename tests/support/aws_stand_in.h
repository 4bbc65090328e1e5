#pragma once
/// An AWS endpoint that answers chosen operations itself and passes every other request on to a
/// real emulator (moto_server), for the few operations the emulator lacks.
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

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> targets_;  ///< operation -> answer body
  std::string upstream_host_;
  int upstream_port_ = 0;
};

}  // namespace orvane::testing
