/*
 * Sends one prompt to a language model through one of three transports and returns the reply text.
 * The OpenAI and Anthropic clients build a JSON body and pass it to post_json. post_json adds the
 * JSON headers and the shared timeout, sends the request, turns failures into errors with the API
 * key scrubbed out, and parses the reply. The Bedrock client builds the same Anthropic-style body
 * but sends it through the AWS runtime client. Both Anthropic-style replies are read by
 * first_text_block. The keyed clients check their key at construction, so a missing key fails
 * before any request is made.
 */
#include "zelkora/ai/llm_clients.h"

#include <chrono>
#include <cstdlib>

#include "aws/bedrock.h"
#include "aws/client.h"
#include "core/error.h"
#include "core/text.h"
#include "net/retry_after.h"

namespace orvane::zelkora {

namespace {

// Long answers (up to max_tokens) take a while to generate; a request is not retried for
// being slow, so the limit is generous.
constexpr std::chrono::milliseconds kRequestTimeout{180000};

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  std::string out = value && *value ? value : fallback;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Providers sometimes quote part of the credential back in their error text.
std::string scrub(std::string text, const std::optional<std::string>& key) {
  // An absent or empty key is skipped, so the text comes back unchanged.
  if (key && !key->empty()) text = text::replace_all(std::move(text), *key, "<redacted>");
  return text;
}

// Called in each keyed constructor to fail early, and again in complete to read the header value.
const std::string& require_key(const LLMConfig& config) {
  if (!config.api_key || config.api_key->empty())
    throw LLMConfigurationError("No API key configured for the " + config.provider + " provider");
  return *config.api_key;
}

// The message of an error answer: {"error": {"message": ...}} for both providers, else the
// start of the body.
std::string error_text(const net::HttpResponse& response) {
  // A body that is not JSON parses to a discarded value and falls through to the raw-text branch
  // below.
  Json body = parse_json_or_discarded(response.body);
  if (body.is_object() && body.contains("error")) {
    const Json& error = body["error"];
    if (error.is_object() && error.contains("message") && error["message"].is_string())
      return error["message"].get<std::string>();
    if (error.is_string()) return error.get<std::string>();
  }
  std::string text = text::trim(response.body);
  // Raw bodies are cut to 300 characters plus "...". An all-blank body gives "no answer body".
  if (text.size() > 300) text = text.substr(0, 300) + "...";
  return text.empty() ? "no answer body" : text;
}

Json post_json(net::HttpClient& http, const std::string& provider, const std::string& url,
               std::vector<std::pair<std::string, std::string>> headers, const Json& body,
               const std::optional<std::string>& key) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = std::move(headers);
  // Appended after the caller's headers, so every request carries them whatever headers the client
  // passes.
  request.headers.emplace_back("Content-Type", "application/json");
  request.headers.emplace_back("Accept", "application/json");
  request.body = body.dump();
  request.timeout = kRequestTimeout;
  net::HttpResponse response;
  try {
    response = net::send_honouring_retry_after(http, request);
  } catch (const Error& e) {
    throw Error(scrub(e.what(), key), e.kind());
  }
  // Any non-success status becomes a ServiceError carrying the status code and the provider's own
  // message, scrubbed of the key.
  if (!response.ok())
    throw ServiceError(
        provider, "",
        scrub(provider + " API answered " + std::to_string(response.status) + ": " + error_text(response),
              key),
        static_cast<int>(response.status));
  Json reply = parse_json_or_discarded(response.body);
  // A successful status with a non-JSON body is a parse error, not a service error.
  if (reply.is_discarded()) throw Error(provider + " API answer is not JSON", ErrorKind::parse);
  return reply;
}

// content[0].text of an Anthropic-style answer (Messages API and Bedrock alike).
std::string first_text_block(const Json& reply, const std::string& provider) {
  // Only the first block is read. An empty content array, or a first block without a string
  // "text", is a parse error.
  if (reply.is_object() && reply.contains("content") && reply["content"].is_array() &&
      !reply["content"].empty()) {
    const Json& block = reply["content"][0];
    if (block.is_object() && block.contains("text") && block["text"].is_string())
      return block["text"].get<std::string>();
  }
  throw Error(provider + " answer has no text content", ErrorKind::parse);
}

// Shared by the Anthropic and Bedrock clients. The system prompt is always sent, even when empty,
// and the model is left out because the two transports pass it in different places.
Json anthropic_body(const LLMConfig& config, const std::string& prompt, const std::string& system_prompt) {
  return Json{{"messages", Json::array({{{"role", "user"}, {"content", prompt}}})},
              {"system", system_prompt},
              {"temperature", config.temperature},
              {"max_tokens", config.max_tokens}};
}

}  // namespace

std::string openai_base_url() { return env_or("OPENAI_BASE_URL", "https://api.openai.com/v1"); }
std::string anthropic_base_url() { return env_or("ANTHROPIC_BASE_URL", "https://api.anthropic.com"); }

OpenAIChatClient::OpenAIChatClient(LLMConfig config, std::string base_url,
                                   std::shared_ptr<net::HttpClient> http)
    : config_(std::move(config)),
      base_url_(std::move(base_url)),
      http_(http ? std::move(http) : std::make_shared<net::HttpClient>()) {
  // The result is discarded; the call is here only to throw LLMConfigurationError for a missing or
  // empty key.
  require_key(config_);
}

std::string OpenAIChatClient::complete(const std::string& prompt, const std::string& system_prompt) {
  Json messages = Json::array();
  // An empty system prompt adds no system message, so the list then holds only the user turn.
  if (!system_prompt.empty()) messages.push_back({{"role", "system"}, {"content", system_prompt}});
  messages.push_back({{"role", "user"}, {"content", prompt}});
  Json body = {{"model", config_.model},
               {"messages", messages},
               {"temperature", config_.temperature},
               {"max_tokens", config_.max_tokens}};
  Json reply = post_json(*http_, "OpenAI", base_url_ + "/chat/completions",
                         {{"Authorization", "Bearer " + require_key(config_)}}, body, config_.api_key);
  if (reply.is_object() && reply.contains("choices") && reply["choices"].is_array() &&
      !reply["choices"].empty()) {
    const Json& choice = reply["choices"][0];
    if (choice.is_object() && choice.contains("message") && choice["message"].is_object()) {
      // value() falls back to null when content is absent, so absent or null content ends in the
      // parse error below.
      const Json& content = choice["message"].value("content", Json());
      if (content.is_string()) return content.get<std::string>();
    }
  }
  throw Error("OpenAI answer has no message content", ErrorKind::parse);
}

AnthropicMessagesClient::AnthropicMessagesClient(LLMConfig config, std::string base_url,
                                                 std::shared_ptr<net::HttpClient> http)
    : config_(std::move(config)),
      base_url_(std::move(base_url)),
      http_(http ? std::move(http) : std::make_shared<net::HttpClient>()) {
  require_key(config_);
}

std::string AnthropicMessagesClient::complete(const std::string& prompt, const std::string& system_prompt) {
  Json body = {{"model", config_.model}};
  // update() merges the shared keys into the object that already holds the model.
  body.update(anthropic_body(config_, prompt, system_prompt));
  Json reply = post_json(*http_, "Anthropic", base_url_ + "/v1/messages",
                         {{"x-api-key", require_key(config_)}, {"anthropic-version", "2023-06-01"}}, body,
                         config_.api_key);
  return first_text_block(reply, "Anthropic");
}

BedrockInvokeClient::BedrockInvokeClient(LLMConfig config) : config_(std::move(config)) {
  aws::ClientConfig aws_config;
  // The region is set only when AWS_REGION is non-empty; otherwise it stays as aws::ClientConfig
  // sets it.
  if (const char* region = std::getenv("AWS_REGION"); region && *region) aws_config.region = region;
  aws_config.timeout = kRequestTimeout;
  client_ = std::make_unique<aws::BedrockRuntimeClient>(aws::make_session(std::move(aws_config)));
}

// Defined here because the header only forward-declares BedrockRuntimeClient, and unique_ptr needs
// the complete type to destroy it.
BedrockInvokeClient::~BedrockInvokeClient() = default;

std::string BedrockInvokeClient::complete(const std::string& prompt, const std::string& system_prompt) {
  // Bedrock takes the model as the invoke_model argument, so the body carries anthropic_version
  // instead.
  Json body = {{"anthropic_version", "bedrock-2023-05-31"}};
  body.update(anthropic_body(config_, prompt, system_prompt));
  aws::InvokeModelResult result = client_->invoke_model(config_.model, body.dump());
  Json reply = parse_json_or_discarded(result.body);
  if (reply.is_discarded()) throw Error("Bedrock answer body is not JSON", ErrorKind::parse);
  return first_text_block(reply, "Bedrock");
}

}  // namespace orvane::zelkora
