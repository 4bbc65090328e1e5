// The AI analysis client against fake OpenAI, Anthropic and Bedrock endpoints.
#include "zelkora/ai/llm_analyzer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_llm_api.h"
#include "fault_server.h"
#include "moto_server.h"
#include "temp_dir.h"

namespace orvane::zelkora {
namespace {

using testing::FakeLLMApi;
using testing::ScopedEnv;

// Clears every provider variable, then sets the given ones.
struct ProviderEnv {
  ProviderEnv(std::optional<std::string> openai, std::optional<std::string> anthropic,
              std::optional<std::string> region)
      : openai_("OPENAI_API_KEY", openai),
        anthropic_("ANTHROPIC_API_KEY", anthropic),
        region_("AWS_REGION", region) {}
  ScopedEnv openai_, anthropic_, region_;
};

// Only the first entry is complete. The second holds nothing but a confidence, showing which
// fields the parser defaults and that both confidences are overwritten.
const char* kTwoServices = R"([
  {"name": "OrderService", "type": "supporting", "components": ["orders", "cart"], "database_tables": ["orders"],
   "api_endpoints": ["/orders"], "dependencies": ["UserService", "PaymentService"], "estimated_loc": 5000,
   "confidence": 0.95, "reasoning": "ignored"},
  {"confidence": 0.2}
])";

class AnalyzerTest : public ::testing::Test {
 protected:
  // fake_ is declared first, so it is built before env_ and the URL members read its keys and base
  // URLs. Members are always initialised in declaration order.
  AnalyzerTest()
      : env_(fake_.openai_key(), fake_.anthropic_key(), std::nullopt),
        openai_url_("OPENAI_BASE_URL", fake_.openai_base_url()),
        anthropic_url_("ANTHROPIC_BASE_URL", fake_.anthropic_base_url()) {}

  // The injected sleep records each requested delay instead of waiting, so retry tests run at once
  // and can assert the backoff. Printed errors go to out_.
  LLMAnalyzer make(std::optional<LLMConfig> config = std::nullopt) {
    return LLMAnalyzer(std::move(config), {.out = &out_, .sleep = [this](std::chrono::milliseconds d) {
                                             sleeps_.push_back(d);
                                           }});
  }

  FakeLLMApi fake_;
  ProviderEnv env_;
  ScopedEnv openai_url_, anthropic_url_;
  std::ostringstream out_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

// The rows check precedence: OpenAI key first, then Anthropic, then Bedrock through the region
// alone. An empty OPENAI_API_KEY is passed over like an unset one, and Bedrock gets no api_key.
TEST(LLMConfigTest, ProviderComesFromTheFirstSetVariable) {
  struct Row {
    std::optional<std::string> openai, anthropic, region;
    std::string provider, model;
  };
  std::vector<Row> rows = {
      {"sk-o", "sk-a", "eu-west-1", "openai", "gpt-4-turbo-preview"},
      {"", "sk-a", "eu-west-1", "anthropic", "claude-3-sonnet-20240229"},
      {std::nullopt, std::nullopt, "eu-west-1", "bedrock", "anthropic.claude-3-sonnet-20240229-v1:0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.provider);
    ProviderEnv env(row.openai, row.anthropic, row.region);
    LLMConfig config = LLMAnalyzer::get_default_config();
    EXPECT_EQ(config.provider, row.provider);
    EXPECT_EQ(config.model, row.model);
    EXPECT_EQ(config.api_key.has_value(), row.provider != "bedrock");
    EXPECT_EQ(config.temperature, 0.3);
    EXPECT_EQ(config.max_tokens, 4000);
  }
  // With every value empty or unset, construction throws with the message below. An unknown
  // provider name in an explicit config throws as well.
  ProviderEnv none("", std::nullopt, "");
  try {
    LLMAnalyzer analyzer;
    FAIL() << "constructed without a provider";
  } catch (const LLMConfigurationError& e) {
    EXPECT_STREQ(
        e.what(),
        "No LLM provider configured. Set OPENAI_API_KEY, ANTHROPIC_API_KEY, or configure AWS Bedrock.");
  }
  EXPECT_THROW(LLMAnalyzer(LLMConfig{.provider = "cohere", .model = "m"}), LLMConfigurationError);
}

TEST_F(AnalyzerTest, OpenAIBoundariesAreParsedRescoredAndCached) {
  fake_.push_reply(kTwoServices);
  LLMAnalyzer analyzer = make();
  Json source = {{"total_loc", 12000}, {"language", "python"}, {"frameworks", {"flask", "celery"}}};
  auto boundaries = analyzer.analyze_service_boundaries(source);
  ASSERT_EQ(boundaries.size(), 2u);
  const ServiceBoundary& order = boundaries[0];
  EXPECT_EQ(order.name, "OrderService");
  // The reply's "supporting" type and its reasoning are not carried over: the boundary comes back
  // as CORE with empty reasoning.
  EXPECT_EQ(order.type, ServiceType::CORE);
  EXPECT_EQ(order.reasoning, "");
  EXPECT_EQ(order.components, (std::vector<std::string>{"orders", "cart"}));
  EXPECT_EQ(order.api_endpoints, std::vector<std::string>{"/orders"});
  EXPECT_EQ(order.estimated_loc, 5000);
  // The model's 0.95 is replaced by the structural score. The same shape gives the same value in
  // the confidence-score test, and the double is compared exactly.
  EXPECT_EQ(order.confidence.value(), 0.8999999999999999);
  // The bare second entry gets the name "Unknown" and the 0.5 an empty boundary scores.
  EXPECT_EQ(boundaries[1].name, "Unknown");
  EXPECT_EQ(boundaries[1].confidence.value(), 0.5);

  auto calls = fake_.calls();
  ASSERT_EQ(calls.size(), 1u);
  const Json& body = calls[0].body;
  EXPECT_EQ(body["model"], "gpt-4-turbo-preview");
  EXPECT_EQ(body["temperature"], 0.3);
  EXPECT_EQ(body["max_tokens"], 4000);
  ASSERT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][0]["role"], "system");
  EXPECT_EQ(body["messages"][0]["content"], PromptTemplates::get_system_prompt());
  EXPECT_EQ(body["messages"][1]["role"], "user");
  // Frameworks are joined with ", " into the user prompt.
  EXPECT_NE(calls[0].prompt.find("- Frameworks: flask, celery\n"), std::string::npos);

  // Same prompts again: answered from the cache, not by another request.
  EXPECT_EQ(analyzer.analyze_service_boundaries(source), boundaries);
  EXPECT_EQ(fake_.calls().size(), 1u);
  // Without a system prompt there is no system message.
  fake_.push_reply("plain text");
  EXPECT_EQ(analyzer.call_llm("hello"), "plain text");
  EXPECT_EQ(fake_.calls().back().body["messages"].size(), 1u);
}

TEST_F(AnalyzerTest, AnthropicRequestsAndUnparsableReplies) {
  LLMAnalyzer analyzer = make(LLMConfig{.provider = "anthropic",
                                        .model = "claude-x",
                                        .api_key = fake_.anthropic_key(),
                                        .temperature = 0.1,
                                        .max_tokens = 100});
  fake_.push_reply("Looks fine to me!");
  // A reply that is not JSON is kept as raw_response with a warning, and the result still says
  // valid.
  Json validation = analyzer.validate_boundaries({ServiceBoundary{.name = "A"}}, Json::object());
  EXPECT_EQ(validation,
            Json::parse(R"({"is_valid": true, "warnings": ["Could not parse LLM validation response"],
                                       "raw_response": "Looks fine to me!"})"));
  auto call = fake_.calls().at(0);
  EXPECT_EQ(call.body["model"], "claude-x");
  // Here the Anthropic body sends an empty system string and puts the prompt in a single user
  // message.
  EXPECT_EQ(call.body["system"], "");
  ASSERT_EQ(call.body["messages"].size(), 1u);
  EXPECT_EQ(call.body["messages"][0], (Json{{"role", "user"}, {"content", call.prompt}}));
  EXPECT_EQ(call.body["temperature"], 0.1);
  EXPECT_EQ(call.body["max_tokens"], 100);
  // The empty context puts zero tables into the prompt.
  EXPECT_NE(call.prompt.find("- Total tables: 0\n"), std::string::npos);
  EXPECT_EQ(fake_.requests().back().header("anthropic-version"), "2023-06-01");

  struct Row {
    std::string reply;
    Json expected;
  };
  // Parsed replies are reduced to is_valid, issues, warnings and suggestions. Missing keys are
  // defaulted and overall_score is dropped; a missing is_valid becomes false.
  std::vector<Row> rows = {
      {R"({"is_valid": true, "issues": [{"severity": "low"}], "overall_score": 0.7})",
       Json::parse(
           R"({"is_valid": true, "issues": [{"severity": "low"}], "warnings": [], "suggestions": []})")},
      {R"({"warnings": ["w"]})",
       Json::parse(R"({"is_valid": false, "issues": [], "warnings": ["w"], "suggestions": []})")},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].reply);
    fake_.push_reply(rows[i].reply);
    // The boundary name differs per row, so each prompt differs from the earlier ones and is not
    // answered from the cache.
    EXPECT_EQ(
        analyzer.validate_boundaries({ServiceBoundary{.name = "V" + std::to_string(i)}}, Json::object()),
        rows[i].expected);
  }

  // A fenced reply is not unwrapped: the whole text comes back as raw_strategy.
  fake_.push_reply("```json\n{}\n```");
  EXPECT_EQ(analyzer.generate_migration_strategy({}), (Json{{"raw_strategy", "```json\n{}\n```"}}));
  fake_.push_reply(R"({"phases": [{"phase_number": 1}], "cost_estimate": {"development_hours": 1}})");
  // The other platform changes the prompt. Of the parsed reply only phases is kept, the other
  // strategy keys get empty defaults and cost_estimate is dropped.
  EXPECT_EQ(analyzer.generate_migration_strategy({}, "gcp"),
            Json::parse(R"({"phases": [{"phase_number": 1}], "timeline": {}, "risks": [], "rollback_plan": {},
                            "dependencies": []})"));
  // A reply that parses as JSON but is not an object throws, while text that does not parse comes
  // back as raw_insights. The changed procfile keeps the second prompt from being answered by the
  // cache.
  fake_.push_reply("[1, 2]");
  EXPECT_THROW(analyzer.analyze_heroku_patterns({{"procfile", {{"web", "gunicorn app"}}}}, Json::object()),
               InvalidValueError);
  fake_.push_reply("not json");
  EXPECT_EQ(analyzer.analyze_heroku_patterns({{"procfile", {}}}, Json::object()),
            (Json{{"raw_insights", "not json"}}));
}

// Two failures then a success: the waits double from one second, and each failed attempt prints
// one line.
TEST_F(AnalyzerTest, RetriesWithBackoffThenFailsCarryingTheLastError) {
  LLMAnalyzer analyzer = make();
  fake_.push_failure(500, "overloaded");
  fake_.push_failure(503, "still overloaded");
  fake_.push_reply("[]");
  EXPECT_TRUE(analyzer.analyze_service_boundaries(Json::object()).empty());
  using std::chrono::seconds;
  EXPECT_EQ(sleeps_, (std::vector<std::chrono::milliseconds>{seconds(1), seconds(2)}));
  EXPECT_EQ(out_.str(),
            "Error calling LLM: OpenAI API answered 500: overloaded\n"
            "Error calling LLM: OpenAI API answered 503: still overloaded\n");

  out_.str("");
  sleeps_.clear();
  // Three failures use up every attempt. The key inside each error body lets the output be checked
  // for redaction.
  for (int i = 0; i < 3; ++i)
    fake_.push_failure(500, "down " + std::to_string(i) + " key " + fake_.openai_key());
  try {
    analyzer.call_llm("another prompt");
    FAIL() << "no error after three failures";
  } catch (const Error& e) {
    // The thrown error carries the last failure's text.
    EXPECT_NE(std::string(e.what()).find("down 2"), std::string::npos) << e.what();
  }
  // Six requests in all, three per call. There is no wait after the final failure, so only two
  // sleeps are recorded.
  EXPECT_EQ(fake_.calls().size(), 6u);
  EXPECT_EQ(sleeps_.size(), 2u);
  std::string printed = out_.str();
  // The key appears as <redacted> in printed lines.
  EXPECT_EQ(printed.find(fake_.openai_key()), std::string::npos) << printed;
  EXPECT_NE(printed.find("Error calling LLM: OpenAI API answered 500: down 0 key <redacted>\n"),
            std::string::npos)
      << printed;

  // A failed call leaves nothing in the cache: the next attempt asks again.
  fake_.push_reply("now it works");
  EXPECT_EQ(analyzer.call_llm("another prompt"), "now it works");
}

// Both providers' 429 with Retry-After is waited out inside one attempt: the analyzer sees the
// answer, not an error.
TEST_F(AnalyzerTest, ProvidersRetryAfterIsHonoured) {
  for (const std::string provider : {"openai", "anthropic"}) {
    SCOPED_TRACE(provider);
    // A proxy in front of the fake answers the first request with a throttle and a zero
    // Retry-After, then forwards.
    testing::FaultServer proxy(testing::FaultServer::forward_to(fake_.url()), testing::Fault::throttle_once);
    proxy.set_retry_after("0");
    ScopedEnv openai("OPENAI_BASE_URL", proxy.url() + "/v1");
    ScopedEnv anthropic("ANTHROPIC_BASE_URL", proxy.url());
    fake_.push_reply("fine");
    LLMAnalyzer analyzer =
        make(provider == "openai"
                 ? LLMConfig{.provider = "openai", .model = "m", .api_key = fake_.openai_key()}
                 : LLMConfig{.provider = "anthropic", .model = "m", .api_key = fake_.anthropic_key()});
    EXPECT_EQ(analyzer.call_llm("hello " + provider), "fine");
    // Two requests reached the proxy: the throttled one and its repeat.
    EXPECT_EQ(proxy.faults(), 1);
    EXPECT_EQ(proxy.requests().size(), 2u);
    EXPECT_TRUE(out_.str().empty()) << out_.str();
    EXPECT_TRUE(sleeps_.empty());
  }
}

TEST_F(AnalyzerTest, BedrockInvokeModelWithTheRegionFromTheEnvironment) {
  // Clears both keys and AWS_REGION, so Bedrock is chosen only through the fake AWS environment.
  ProviderEnv only_region(std::nullopt, std::nullopt, std::nullopt);
  testing::FakeAwsEnvironment aws("http://127.0.0.1:9");
  ScopedEnv endpoint("AWS_ENDPOINT_URL_BEDROCK_RUNTIME", fake_.url());
  LLMAnalyzer analyzer = make();
  EXPECT_EQ(analyzer.config().provider, "bedrock");
  // The reply has a name and one component only, so its confidence comes from that shape alone.
  fake_.push_reply(R"([{"name": "Catalog", "components": ["products"]}])");
  auto boundaries = analyzer.analyze_service_boundaries({{"total_loc", 300}});
  ASSERT_EQ(boundaries.size(), 1u);
  EXPECT_EQ(boundaries[0].confidence.value(), 0.6);  // 0.5 + 0.1 + 0.1 - 0.1
  auto call = fake_.calls().at(0);
  // The model id from the default config reaches the Bedrock call.
  EXPECT_EQ(call.model, "anthropic.claude-3-sonnet-20240229-v1:0");
  EXPECT_EQ(call.body["anthropic_version"], "bedrock-2023-05-31");
  EXPECT_EQ(call.body["system"], PromptTemplates::get_system_prompt());
  EXPECT_EQ(call.body["messages"][0]["role"], "user");
  EXPECT_EQ(call.body["temperature"], 0.3);
  EXPECT_EQ(call.body["max_tokens"], 4000);
  // The signature's credential scope names us-east-1 and the bedrock service.
  EXPECT_NE(fake_.requests().back().header("authorization").find("/us-east-1/bedrock/aws4_request"),
            std::string::npos);
}

TEST(BoundaryReplyTest, OnlyAWholeJsonArrayGivesBoundaries) {
  // An empty array, a fenced array, text before an array or a lone object all yield an empty list
  // without error.
  for (std::string reply :
       {"[]", "```json\n[{\"name\": \"A\"}]\n```", "Here: [{\"name\": \"A\"}]", "{\"name\": \"A\"}"}) {
    SCOPED_TRACE(reply);
    EXPECT_TRUE(LLMAnalyzer::parse_boundary_response(reply).empty());
  }
  // An element that is not an object throws, and so does a confidence outside 0.0 to 1.0, with the
  // message below.
  EXPECT_THROW(LLMAnalyzer::parse_boundary_response(R"([{"name": "A"}, "B"])"), InvalidValueError);
  try {
    LLMAnalyzer::parse_boundary_response(R"([{"name": "A", "confidence": 1.5}])");
    FAIL() << "confidence out of range accepted";
  } catch (const InvalidValueError& e) {
    EXPECT_STREQ(e.what(), "Confidence must be between 0.0 and 1.0");
  }
}

// The confidences set on the input (0.1 and 1.0) are ignored. Only components, tables,
// dependencies and estimated size decide the score.
TEST(ConfidenceScoreTest, StructureReplacesTheModelsConfidence) {
  struct Row {
    const char* label;
    ServiceBoundary boundary;
    double expected;
  };
  // Eleven dependencies make the third row too coupled.
  std::vector<std::string> many(11, "S");
  std::vector<Row> rows = {
      {"well shaped",
       {.name = "A",
        .components = {"a", "b"},
        .database_tables = {"t"},
        .dependencies = {"B", "C"},
        .estimated_loc = 5000,
        .confidence = ConfidenceLevel(0.1)},
       0.8999999999999999},
      {"empty", {.name = "B", .confidence = ConfidenceLevel(1.0)}, 0.5},
      {"too coupled", {.name = "C", .dependencies = many, .estimated_loc = 700}, 0.3},
      {"boundaries of the size band", {.name = "D", .components = {"d"}, .estimated_loc = 10000}, 0.7},
  };
  std::vector<ServiceBoundary> boundaries;
  for (const auto& row : rows) boundaries.push_back(row.boundary);
  // Scores are written into the vector in place.
  LLMAnalyzer::add_confidence_scores(boundaries);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(boundaries[i].confidence.value(), rows[i].expected);
  }
}

}  // namespace
}  // namespace orvane::zelkora
