#pragma once
/// Fake AI provider APIs on one loopback port for tests: OpenAI Chat Completions
/// (POST /v1/chat/completions), Anthropic Messages (POST /v1/messages) and the Bedrock Runtime
/// InvokeModel stand-in (POST /model/{id}/invoke, reached through AWS_ENDPOINT_URL_BEDROCK_RUNTIME).
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "http_fake.h"

namespace orvane::testing {

/// One well-formed, authorised model call as the fake received it.
struct LLMCall {
  std::string provider;  ///< "openai", "anthropic" or "bedrock"
  std::string model;     ///< the body's model, or the model id of the Bedrock path
  std::string system;    ///< the system prompt ("" when none was sent)
  std::string prompt;    ///< the user message
  Json body;             ///< the whole request body
};

/// Serves the three APIs until destroyed. Each call takes the oldest queued answer; without
/// one, the newest matching `reply_when` rule answers, else the default reply. Requests with a
/// wrong key (or, for Bedrock, without a SigV4 signature) get 401/403 and take no answer.
class FakeLLMApi {
 public:
  explicit FakeLLMApi(std::string openai_key = "sk-test-openai-0123456789",
                      std::string anthropic_key = "sk-ant-test-0123456789");

  /// "http://127.0.0.1:<port>"
  std::string url() const { return http_.url(); }
  /// Value for OPENAI_BASE_URL ("<url>/v1").
  std::string openai_base_url() const { return url() + "/v1"; }
  /// Value for ANTHROPIC_BASE_URL.
  std::string anthropic_base_url() const { return url(); }
  const std::string& openai_key() const { return openai_key_; }
  const std::string& anthropic_key() const { return anthropic_key_; }

  /// Queues a successful answer whose text is `text`.
  void push_reply(std::string text);
  /// Queues a failure: HTTP `status` with an error body in the provider's shape.
  void push_failure(int status,
                    std::string message = "The server had an error while processing your request");
  /// Calls whose user prompt contains `needle` are answered with `text`.
  void reply_when(std::string needle, std::string text);
  /// The answer when nothing else applies (initially "[]").
  void set_default_reply(std::string text);

  /// Accepted calls, oldest first (failed answers included).
  std::vector<LLMCall> calls() const;
  /// Every request received, including rejected ones.
  std::vector<RecordedRequest> requests() const { return http_.requests(); }

 private:
  struct Answer {
    int status = 200;
    std::string text;
  };
  // Records the call and picks its answer.
  Answer answer(LLMCall call);
  std::string openai_key_, anthropic_key_;
  mutable std::mutex mutex_;
  std::deque<Answer> queue_;
  std::vector<std::pair<std::string, std::string>> rules_;
  std::string default_reply_ = "[]";
  std::vector<LLMCall> calls_;
  HttpFake http_;
};

}  // namespace orvane::testing
