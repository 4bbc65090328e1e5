#pragma once
/// Amazon Bedrock Runtime model invocation.
#include "aws/protocols.h"

namespace orvane::aws {

struct InvokeModelResult {
  std::string body;  ///< the model's answer as sent (JSON text for the JSON content type)
  std::string content_type;
};

class BedrockRuntimeClient {
 public:
  explicit BedrockRuntimeClient(std::shared_ptr<Session> session);
  /// InvokeModel: sends `body` (the model's own request document) to `model_id`.
  InvokeModelResult invoke_model(const std::string& model_id, const std::string& body,
                                 const std::string& content_type = "application/json",
                                 const std::string& accept = "application/json");
  RestJsonClient& raw() { return client_; }

 private:
  RestJsonClient client_;
};

}  // namespace orvane::aws
