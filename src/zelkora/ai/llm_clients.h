#pragma once
/// The three provider transports of the AI analysis client.
#include <memory>
#include <string>

#include "net/http.h"
#include "zelkora/ai/llm_analyzer.h"

namespace orvane::aws {
class BedrockRuntimeClient;
}

namespace orvane::zelkora {

/// OPENAI_BASE_URL when set and not empty, else "https://api.openai.com/v1".
std::string openai_base_url();
/// ANTHROPIC_BASE_URL when set and not empty, else "https://api.anthropic.com".
std::string anthropic_base_url();

/// OpenAI Chat Completions: POST {base}/chat/completions with a bearer key. The reply is the
/// first choice's message content.
class OpenAIChatClient : public LLMClient {
 public:
  /// Throws LLMConfigurationError when `config` has no key.
  OpenAIChatClient(LLMConfig config, std::string base_url, std::shared_ptr<net::HttpClient> http = nullptr);
  std::string complete(const std::string& prompt, const std::string& system_prompt) override;

 private:
  LLMConfig config_;
  std::string base_url_;
  std::shared_ptr<net::HttpClient> http_;
};

/// Anthropic Messages: POST {base}/v1/messages with x-api-key and anthropic-version. The
/// reply is the text of the first content block.
class AnthropicMessagesClient : public LLMClient {
 public:
  /// Throws LLMConfigurationError when `config` has no key.
  AnthropicMessagesClient(LLMConfig config, std::string base_url,
                          std::shared_ptr<net::HttpClient> http = nullptr);
  std::string complete(const std::string& prompt, const std::string& system_prompt) override;

 private:
  LLMConfig config_;
  std::string base_url_;
  std::shared_ptr<net::HttpClient> http_;
};

/// Bedrock Runtime InvokeModel with an Anthropic Messages body, signed with the AWS
/// credential chain in the session's region (AWS_REGION). The reply is content[0].text of the
/// decoded answer body.
class BedrockInvokeClient : public LLMClient {
 public:
  explicit BedrockInvokeClient(LLMConfig config);
  ~BedrockInvokeClient() override;
  std::string complete(const std::string& prompt, const std::string& system_prompt) override;

 private:
  LLMConfig config_;
  std::unique_ptr<aws::BedrockRuntimeClient> client_;
};

}  // namespace orvane::zelkora
