#pragma once
/// AWS Security Token Service.
#include "aws/protocols.h"

namespace orvane::aws {

/// Who the credentials belong to.
struct CallerIdentity {
  std::string account;
  std::string arn;
  std::string user_id;
};

class StsClient {
 public:
  explicit StsClient(std::shared_ptr<Session> session);
  /// GetCallerIdentity.
  CallerIdentity get_caller_identity();
  QueryClient& raw() { return client_; }

 private:
  QueryClient client_;
};

}  // namespace orvane::aws
