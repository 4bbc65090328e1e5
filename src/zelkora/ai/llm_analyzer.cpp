/*
 * Sends decomposition prompts to the configured language model and turns its replies into service
 * boundaries and result maps. The constructor settles the settings (passed in, or read from the
 * environment) and a transport, which is either supplied in the options or built for the provider.
 * Every request goes through call_llm, which caches replies per (system prompt, prompt) pair and
 * retries failures with back-off, so the same prompt sent twice to one instance reaches the
 * provider only once. Replies that should be JSON are parsed as a whole: text that is not JSON
 * comes back raw under a named member, while JSON of the wrong shape throws.
 */
#include "zelkora/ai/llm_analyzer.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "core/log.h"
#include "core/text.h"
#include "net/deadline.h"
#include "zelkora/ai/llm_clients.h"
#include "zelkora/ai/prompt_text.h"

namespace orvane::zelkora {

namespace {

using prompt_text::count;
using prompt_text::get_or;
using prompt_text::value_text;

// Shared fallbacks for get_or, so that members missing from a reply or an analysis become an empty
// map or an empty list.
const Json kEmptyMap = Json::object();
const Json kEmptyList = Json::array();

// Total attempts per call_llm, the first one included; when this many have failed, the error is
// thrown.
constexpr int kMaxAttempts = 3;

// Exponential back-off: 1 s after the first failure, 2 s after the second, never above 10 s.
std::chrono::milliseconds backoff(int failed_attempts) {
  // The shift is capped at 4 and the result clamped to 10 s. Attempts 1 and 2 give 1 s and 2 s;
  // the third failure throws before any wait.
  long long seconds = 1LL << std::min(failed_attempts - 1, 4);
  return std::chrono::seconds(std::clamp(seconds, 1LL, 10LL));
}

std::string env(const char* name) {
  // An unset variable reads as empty, so get_default_config treats an unset variable and an empty
  // one alike.
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A reply that parses as JSON as a whole, or a discarded value.
Json parse_reply(const std::string& reply) { return parse_json_or_discarded(reply); }

// Called only after the discarded check, so JSON that parsed but is not a map is an error rather
// than raw text.
Json require_object(const Json& reply, const char* what) {
  if (!reply.is_object())
    throw InvalidValueError(std::string("AI reply to the ") + what + " is not a JSON object");
  return reply;
}

// A member missing from the reply takes `fallback`.
void copy_member(Json& out, const Json& reply, const char* key, const Json& fallback) {
  out[key] = get_or(reply, key, fallback);
}

}  // namespace

// The settings are resolved in the initializer list before the body runs, because
// initialize_client reads config_. A transport given in the options is shared with the caller;
// otherwise one is built here, and an unknown provider throws LLMConfigurationError.
LLMAnalyzer::LLMAnalyzer(std::optional<LLMConfig> config, LLMAnalyzerOptions options)
    : config_(config ? std::move(*config) : get_default_config()), options_(std::move(options)) {
  // A missing sleep is filled in here, so call_llm can call options_.sleep without checking it.
  if (!options_.sleep) options_.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  client_ = options_.client ? options_.client : std::shared_ptr<LLMClient>(initialize_client());
}

LLMAnalyzer::~LLMAnalyzer() = default;

LLMConfig LLMAnalyzer::get_default_config() {
  // The order sets precedence: with both OPENAI_API_KEY and ANTHROPIC_API_KEY set, OpenAI is used.
  // Bedrock needs only AWS_REGION and carries no key.
  if (std::string key = env("OPENAI_API_KEY"); !key.empty())
    return {.provider = "openai", .model = "gpt-4-turbo-preview", .api_key = key};
  if (std::string key = env("ANTHROPIC_API_KEY"); !key.empty())
    return {.provider = "anthropic", .model = "claude-3-sonnet-20240229", .api_key = key};
  if (!env("AWS_REGION").empty())
    return {
        .provider = "bedrock", .model = "anthropic.claude-3-sonnet-20240229-v1:0", .api_key = std::nullopt};
  throw LLMConfigurationError(
      "No LLM provider configured. Set OPENAI_API_KEY, ANTHROPIC_API_KEY, or configure AWS Bedrock.");
}

// Provider names are compared exactly, so any spelling other than these three falls through to the
// throw.
std::unique_ptr<LLMClient> LLMAnalyzer::initialize_client() const {
  if (config_.provider == "openai") return std::make_unique<OpenAIChatClient>(config_, openai_base_url());
  if (config_.provider == "anthropic")
    return std::make_unique<AnthropicMessagesClient>(config_, anthropic_base_url());
  if (config_.provider == "bedrock") return std::make_unique<BedrockInvokeClient>(config_);
  throw LLMConfigurationError("Unsupported provider: " + config_.provider);
}

std::string LLMAnalyzer::call_llm(const std::string& prompt,
                                  const std::optional<std::string>& system_prompt) {
  // An absent system prompt is keyed as the empty string, so nullopt and "" share one cache entry
  // and one provider call.
  std::pair<std::string, std::string> key{system_prompt.value_or(""), prompt};
  // Only successful replies are stored, so a call that failed earlier is tried again in full.
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;

  std::ostream& out = options_.out ? *options_.out : std::cout;
  for (int attempt = 1;; ++attempt) {
    try {
      // The client receives the empty string when there is no system prompt, which LLMClient
      // allows.
      std::string reply = client_->complete(prompt, key.first);
      cache_.emplace(std::move(key), reply);
      return reply;
    } catch (const std::exception& e) {
      std::string message = e.what();
      // The transports already keep the key out of their messages; this guards any other path.
      if (config_.api_key && !config_.api_key->empty())
        message = text::replace_all(message, *config_.api_key, "<redacted>");
      out << "Error calling LLM: " << message << std::endl;
      // Past the command's deadline another attempt could not even start.
      if (attempt == kMaxAttempts || net::deadline_passed()) {
        const auto* error = dynamic_cast<const Error*>(&e);
        throw Error("LLM call failed after " + std::to_string(attempt) + " attempts: " + message,
                    error ? error->kind() : ErrorKind::general);
      }
      // Reached only when attempt 1 or 2 failed with time still left, so the waits are 1 s and
      // then 2 s.
      options_.sleep(backoff(attempt));
    }
  }
}

Json LLMAnalyzer::prepare_analysis_context(const Json& source_analysis,
                                           const std::optional<Json>& database_analysis,
                                           const std::optional<Json>& logs_analysis) {
  // Defaults used when the source analysis lacks total_loc or language.
  static const Json zero = 0;
  static const Json unknown = "unknown";
  Json context = Json::object();
  context["source_structure"] = get_or(source_analysis, "structure", kEmptyMap);
  context["dependencies"] = get_or(source_analysis, "dependencies", kEmptyMap);
  context["api_endpoints"] = get_or(source_analysis, "api_endpoints", kEmptyList);
  context["total_loc"] = get_or(source_analysis, "total_loc", zero);
  context["primary_language"] = get_or(source_analysis, "language", unknown);
  context["frameworks"] = get_or(source_analysis, "frameworks", kEmptyList);
  // A database analysis that is absent, null or empty adds no database member. The logs analysis
  // is skipped only when absent or null, so an empty one still adds runtime, filled with default
  // members.
  if (database_analysis && !database_analysis->is_null() && !database_analysis->empty()) {
    context["database"] = {{"tables", get_or(*database_analysis, "tables", kEmptyList)},
                           {"relationships", get_or(*database_analysis, "relationships", kEmptyList)},
                           {"access_patterns", get_or(*database_analysis, "access_patterns", kEmptyMap)}};
  }
  if (logs_analysis && !logs_analysis->is_null()) {
    // The input keys performance and errors appear in the context as performance_metrics and
    // error_patterns.
    context["runtime"] = {{"call_patterns", get_or(*logs_analysis, "call_patterns", kEmptyMap)},
                          {"performance_metrics", get_or(*logs_analysis, "performance", kEmptyMap)},
                          {"error_patterns", get_or(*logs_analysis, "errors", kEmptyMap)}};
  }
  return context;
}

std::vector<ServiceBoundary> LLMAnalyzer::analyze_service_boundaries(
    const Json& source_analysis, const std::optional<Json>& database_analysis,
    const std::optional<Json>& logs_analysis) {
  Json context = prepare_analysis_context(source_analysis, database_analysis, logs_analysis);
  std::string reply =
      call_llm(templates_.get_boundary_detection_prompt(context), templates_.get_system_prompt());
  // The confidences parsed from the reply are replaced straight away, so the boundaries returned
  // carry the structural scores only.
  std::vector<ServiceBoundary> boundaries = parse_boundary_response(reply);
  add_confidence_scores(boundaries);
  return boundaries;
}

std::vector<ServiceBoundary> LLMAnalyzer::parse_boundary_response(const std::string& response) {
  std::vector<ServiceBoundary> out;
  Json reply = parse_reply(response);
  // Text that is not JSON and JSON that is not an array both end here: a warning is logged and no
  // boundaries are returned, with no throw. An element that is not a map does throw.
  if (!reply.is_array()) {
    get_logger("zelkora.llm").warning("AI boundary reply is not a JSON array; no boundaries taken from it");
    return out;
  }
  for (std::size_t i = 0; i < reply.size(); ++i) {
    const Json& element = reply[i];
    if (!element.is_object())
      throw InvalidValueError("AI boundary reply entry " + std::to_string(i + 1) + " is not a JSON object");
    // The model's own type and reasoning are not taken over: every boundary starts as core
    // with no reasoning, and its confidence is checked on its own so the range error reads
    // exactly as the confidence rule words it.
    Json map = Json::object();
    // A key the element lacks is left out of the map, so from_dict applies its own default for it.
    for (const char* key :
         {"components", "database_tables", "api_endpoints", "dependencies", "estimated_loc"})
      if (element.contains(key)) map[key] = element[key];
    map["name"] = get_or(element, "name", Json("Unknown"));
    ServiceBoundary boundary = ServiceBoundary::from_dict(map);
    // A missing confidence becomes 0.5 and a non-number throws; a number outside 0.0 to 1.0 is
    // rejected when the ConfidenceLevel is built.
    const Json confidence = get_or(element, "confidence", Json(0.5));
    if (!confidence.is_number())
      throw InvalidValueError("Service '" + boundary.name + "': 'confidence' must be a number");
    boundary.confidence = ConfidenceLevel(confidence.get<double>());
    out.push_back(std::move(boundary));
  }
  return out;
}

void LLMAnalyzer::add_confidence_scores(std::vector<ServiceBoundary>& boundaries) {
  for (auto& b : boundaries) {
    // The score always stays between 0.2 and 0.9. For example, components and tables present, 2
    // dependencies and 5000 lines give 0.5 + 0.4 = 0.9, while no components or tables, 12
    // dependencies and 300 lines give 0.5 - 0.2 - 0.1 = 0.2.
    double score = 0.5;
    if (!b.components.empty()) score += 0.1;
    if (!b.database_tables.empty()) score += 0.1;
    if (b.dependencies.size() < 3) score += 0.1;
    // Both bounds are exclusive: exactly 1000 or 10000 lines earn nothing.
    if (b.estimated_loc > 1000 && b.estimated_loc < 10000) score += 0.1;
    if (b.dependencies.size() > 10) score -= 0.2;
    if (b.estimated_loc < 500) score -= 0.1;
    b.confidence = ConfidenceLevel(std::clamp(score, 0.0, 1.0));
  }
}

Json LLMAnalyzer::analyze_heroku_patterns(const Json& heroku_config, const Json& source_analysis) {
  std::string reply = call_llm(templates_.get_heroku_analysis_prompt(heroku_config, source_analysis));
  Json parsed = parse_reply(reply);
  // Text that is not JSON at all comes back whole under raw_insights instead of throwing.
  if (parsed.is_discarded()) return {{"raw_insights", reply}};
  require_object(parsed, "Heroku analysis");
  Json out = Json::object();
  copy_member(out, parsed, "process_boundaries", kEmptyList);
  copy_member(out, parsed, "addon_dependencies", kEmptyMap);
  copy_member(out, parsed, "suggested_services", kEmptyList);
  copy_member(out, parsed, "migration_notes", kEmptyList);
  return out;
}

Json LLMAnalyzer::validate_boundaries(const std::vector<ServiceBoundary>& boundaries, const Json& context) {
  std::string reply = call_llm(templates_.get_validation_prompt(boundaries, context));
  Json parsed = parse_reply(reply);
  // A reply that cannot be parsed counts as valid with a warning, while a parsed map that lacks
  // is_valid counts as invalid.
  if (parsed.is_discarded())
    return {{"is_valid", true},
            {"warnings", {"Could not parse LLM validation response"}},
            {"raw_response", reply}};
  require_object(parsed, "validation");
  Json out = Json::object();
  copy_member(out, parsed, "is_valid", Json(false));
  copy_member(out, parsed, "issues", kEmptyList);
  copy_member(out, parsed, "warnings", kEmptyList);
  copy_member(out, parsed, "suggestions", kEmptyList);
  return out;
}

Json LLMAnalyzer::generate_migration_strategy(const std::vector<ServiceBoundary>& boundaries,
                                              const std::string& target_platform) {
  std::string reply = call_llm(templates_.get_migration_strategy_prompt(boundaries, target_platform));
  Json parsed = parse_reply(reply);
  // Same handling as the Heroku analysis: unparsable text goes under raw_strategy, and parsed JSON
  // must be a map.
  if (parsed.is_discarded()) return {{"raw_strategy", reply}};
  require_object(parsed, "migration strategy");
  Json out = Json::object();
  copy_member(out, parsed, "phases", kEmptyList);
  copy_member(out, parsed, "timeline", kEmptyMap);
  copy_member(out, parsed, "risks", kEmptyList);
  copy_member(out, parsed, "rollback_plan", kEmptyMap);
  copy_member(out, parsed, "dependencies", kEmptyList);
  return out;
}

std::string LLMAnalyzer::explain_boundary_decision(const ServiceBoundary& boundary, const Json& context) {
  static const Json unknown = "unknown";
  // Sent without a system prompt, so the cache key is this text alone: a boundary with the same
  // name, components and counts, in a context with the same total_loc, reuses the earlier
  // explanation. A missing total_loc is written as "unknown".
  std::string prompt =
      "\n" +
      prompt_text::indented(
          {
              "Explain why the following service boundary was identified:",
              "",
              "Service: " + boundary.name,
              "Components: " + text::join(boundary.components, ", "),
              "",
              "Context:",
              "- Total LOC: " + value_text(get_or(context, "total_loc", unknown)),
              "- Database tables involved: " + std::to_string(boundary.database_tables.size()),
              "- Dependencies: " + std::to_string(boundary.dependencies.size()),
              "",
              "Provide a clear, concise explanation that a software engineer would appreciate.",
              "Focus on:",
              "1. Business logic cohesion",
              "2. Data ownership",
              "3. Dependencies and coupling",
              "4. Deployment considerations",
          },
          "        ") +
      "\n        ";
  return call_llm(prompt);
}

std::string LLMAnalyzer::generate_executive_summary(const Json& analysis_results,
                                                    const std::vector<ServiceBoundary>& boundaries) {
  // Defaults written into the prompt when analysis_results lacks total_loc, database_tables or
  // platform.
  static const Json zero = 0;
  static const Json unknown = "Unknown";
  std::vector<std::string> names;
  // The names are joined in the order the boundaries are given, so a different order gives a
  // different prompt and a separate cache entry.
  for (const auto& b : boundaries) names.push_back(b.name);
  std::string prompt =
      "\n" +
      prompt_text::indented(
          {
              "Generate an executive summary for a monolith-to-microservices transformation:",
              "",
              "Current State:",
              "- Application size: " + value_text(get_or(analysis_results, "total_loc", zero)) +
                  " lines of code",
              "- Database tables: " + value_text(get_or(analysis_results, "database_tables", zero)),
              "- Current platform: " + value_text(get_or(analysis_results, "platform", unknown)),
              "",
              "Proposed Architecture:",
              "- Number of services: " + std::to_string(boundaries.size()),
              "- Service names: " + text::join(names, ", "),
              "",
              "Write a 2-3 paragraph executive summary that:",
              "1. Explains the business value",
              "2. Highlights key risks and mitigation",
              "3. Provides rough timeline and resource estimates",
              "",
              "Keep the language business-focused, not technical.",
          },
          "        ") +
      "\n        ";
  // Like explain_boundary_decision, this is sent with no system prompt, and the reply text is
  // returned as is.
  return call_llm(prompt);
}

}  // namespace orvane::zelkora
