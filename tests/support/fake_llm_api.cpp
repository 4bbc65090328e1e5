#include "fake_llm_api.h"

namespace orvane::testing {

namespace {

void send_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// The text of a message's content: a plain string or a list of text blocks.
std::string content_text(const Json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string out;
  if (content.is_array())
    for (const auto& block : content)
      if (block.is_object() && block.value("type", "") == "text") out += block.value("text", "");
  return out;
}

// Anthropic and Bedrock bodies: `system` beside one or more messages.
bool read_anthropic_body(const Json& body, LLMCall& call) {
  if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array() ||
      body["messages"].empty() || !body.contains("max_tokens"))
    return false;
  call.system = body.contains("system") ? content_text(body["system"]) : "";
  call.prompt = content_text(body["messages"].back().value("content", Json()));
  return true;
}

}  // namespace

FakeLLMApi::FakeLLMApi(std::string openai_key, std::string anthropic_key)
    : openai_key_(std::move(openai_key)), anthropic_key_(std::move(anthropic_key)) {
  http_.on("POST", "/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") != "Bearer " + openai_key_)
      return send_json(res, 401,
                       {{"error",
                         {{"message", "Incorrect API key provided"},
                          {"type", "invalid_request_error"},
                          {"code", "invalid_api_key"}}}});
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("model") || !body.contains("messages") ||
        !body["messages"].is_array())
      return send_json(res, 400, {{"error", {{"message", "model and messages are required"}}}});
    LLMCall call{.provider = "openai", .model = body.value("model", ""), .body = body};
    for (const auto& message : body["messages"]) {
      if (message.value("role", "") == "system") call.system = content_text(message.value("content", Json()));
      if (message.value("role", "") == "user") call.prompt = content_text(message.value("content", Json()));
    }
    Answer a = answer(std::move(call));
    if (a.status != 200)
      return send_json(res, a.status, {{"error", {{"message", a.text}, {"type", "server_error"}}}});
    send_json(res, 200,
              {{"id", "chatcmpl-fake"},
               {"object", "chat.completion"},
               {"model", body.value("model", "")},
               {"choices",
                {{{"index", 0},
                  {"message", {{"role", "assistant"}, {"content", a.text}}},
                  {"finish_reason", "stop"}}}}});
  });

  http_.on("POST", "/v1/messages", [this](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("x-api-key") != anthropic_key_)
      return send_json(res, 401,
                       {{"type", "error"},
                        {"error", {{"type", "authentication_error"}, {"message", "invalid x-api-key"}}}});
    if (req.get_header_value("anthropic-version").empty())
      return send_json(
          res, 400,
          {{"type", "error"},
           {"error",
            {{"type", "invalid_request_error"}, {"message", "anthropic-version header is required"}}}});
    Json body = Json::parse(req.body, nullptr, false);
    LLMCall call{
        .provider = "anthropic", .model = body.is_object() ? body.value("model", "") : "", .body = body};
    if (!read_anthropic_body(body, call) || call.model.empty())
      return send_json(res, 400,
                       {{"type", "error"},
                        {"error", {{"type", "invalid_request_error"}, {"message", "malformed request"}}}});
    Answer a = answer(std::move(call));
    if (a.status != 200)
      return send_json(res, a.status,
                       {{"type", "error"}, {"error", {{"type", "api_error"}, {"message", a.text}}}});
    send_json(res, 200,
              {{"id", "msg_fake"},
               {"type", "message"},
               {"role", "assistant"},
               {"content", {{{"type", "text"}, {"text", a.text}}}},
               {"stop_reason", "end_turn"}});
  });

  http_.on("POST", "/model/([^/]+)/invoke", [this](const httplib::Request& req, httplib::Response& res) {
    auto aws_error = [&res](int status, const std::string& type, const std::string& message) {
      res.set_header("x-amzn-ErrorType", type);
      send_json(res, status, {{"message", message}});
    };
    if (req.get_header_value("Authorization").rfind("AWS4-HMAC-SHA256 ", 0) != 0)
      return aws_error(403, "UnrecognizedClientException",
                       "The security token included in the request is invalid.");
    Json body = Json::parse(req.body, nullptr, false);
    LLMCall call{.provider = "bedrock", .model = req.matches[1].str(), .body = body};
    if (!read_anthropic_body(body, call) || body.value("anthropic_version", "").empty())
      return aws_error(400, "ValidationException", "Malformed input request");
    Answer a = answer(std::move(call));
    if (a.status != 200) return aws_error(a.status, "ServiceUnavailableException", a.text);
    send_json(res, 200,
              {{"id", "msg_bdrk_fake"},
               {"type", "message"},
               {"role", "assistant"},
               {"content", {{{"type", "text"}, {"text", a.text}}}},
               {"stop_reason", "end_turn"}});
  });
}

FakeLLMApi::Answer FakeLLMApi::answer(LLMCall call) {
  std::lock_guard lock(mutex_);
  Answer a{200, default_reply_};
  if (!queue_.empty()) {
    a = queue_.front();
    queue_.pop_front();
  } else {
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
      if (call.prompt.find(it->first) != std::string::npos) {
        a.text = it->second;
        break;
      }
  }
  calls_.push_back(std::move(call));
  return a;
}

void FakeLLMApi::push_reply(std::string text) {
  std::lock_guard lock(mutex_);
  queue_.push_back({200, std::move(text)});
}

void FakeLLMApi::push_failure(int status, std::string message) {
  std::lock_guard lock(mutex_);
  queue_.push_back({status, std::move(message)});
}

void FakeLLMApi::reply_when(std::string needle, std::string text) {
  std::lock_guard lock(mutex_);
  rules_.emplace_back(std::move(needle), std::move(text));
}

void FakeLLMApi::set_default_reply(std::string text) {
  std::lock_guard lock(mutex_);
  default_reply_ = std::move(text);
}

std::vector<LLMCall> FakeLLMApi::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace orvane::testing
