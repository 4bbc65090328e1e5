#pragma once
/// Asks a large language model (OpenAI, Anthropic or AWS Bedrock) for decomposition judgements.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "zelkora/ai/prompt_templates.h"
#include "zelkora/models/service_boundary.h"

namespace orvane::zelkora {

/// Provider settings. The key is held in memory only; it is never logged or written.
struct LLMConfig {
  std::string provider;  ///< "openai", "anthropic" or "bedrock"
  std::string model;
  std::optional<std::string> api_key;  ///< absent for Bedrock (AWS credential chain)
  double temperature = 0.3;
  int max_tokens = 4000;
};

/// No provider configured, or an unsupported provider: the AI analysis cannot run at all
/// (callers fall back to rule-based analysis on this error only).
class LLMConfigurationError : public Error {
 public:
  explicit LLMConfigurationError(const std::string& message) : Error(message, ErrorKind::usage) {}
};

/// One provider's transport: sends a prompt and returns the reply text, throwing on failure.
class LLMClient {
 public:
  virtual ~LLMClient() = default;
  /// `system_prompt` may be empty.
  virtual std::string complete(const std::string& prompt, const std::string& system_prompt) = 0;
};

/// How an analyzer reaches the outside; the defaults are the real ones.
struct LLMAnalyzerOptions {
  /// Where "Error calling LLM: {error}" lines go; null means standard output.
  std::ostream* out = nullptr;
  /// Waits between attempts of a failing call; null means a real sleep.
  std::function<void(std::chrono::milliseconds)> sleep{};
  /// Replaces the provider transport (for callers that bring their own); null means the
  /// transport of `LLMConfig::provider`.
  std::shared_ptr<LLMClient> client{};
};

/// The AI analysis client. One instance per analysis run; replies are cached per (system
/// prompt, prompt) pair for the instance's lifetime, in memory only.
class LLMAnalyzer {
 public:
  /// Settings from the environment when `config` is absent. Throws LLMConfigurationError when
  /// no provider is configured or the provider is unknown.
  explicit LLMAnalyzer(std::optional<LLMConfig> config = std::nullopt, LLMAnalyzerOptions options = {});
  ~LLMAnalyzer();
  LLMAnalyzer(const LLMAnalyzer&) = delete;
  LLMAnalyzer& operator=(const LLMAnalyzer&) = delete;

  const LLMConfig& config() const { return config_; }

  /// Proposed services from the model, re-scored. A reply that is not a JSON array gives none.
  /// Throws when the model call keeps failing or an array element is not an object or has a
  /// confidence outside 0.0 to 1.0.
  std::vector<ServiceBoundary> analyze_service_boundaries(
      const Json& source_analysis, const std::optional<Json>& database_analysis = std::nullopt,
      const std::optional<Json>& logs_analysis = std::nullopt);

  /// process_boundaries, addon_dependencies, suggested_services, migration_notes; or
  /// raw_insights with the reply when it is not JSON. Throws for JSON that is not an object.
  Json analyze_heroku_patterns(const Json& heroku_config, const Json& source_analysis);

  /// is_valid, issues, warnings, suggestions; for a reply that is not JSON: is_valid true, the
  /// warning "Could not parse LLM validation response" and raw_response.
  Json validate_boundaries(const std::vector<ServiceBoundary>& boundaries, const Json& context);

  /// phases, timeline, risks, rollback_plan, dependencies; or raw_strategy with the reply.
  Json generate_migration_strategy(const std::vector<ServiceBoundary>& boundaries,
                                   const std::string& target_platform = "aws");

  /// The model's explanation of one boundary, as replied.
  std::string explain_boundary_decision(const ServiceBoundary& boundary, const Json& context);

  /// A business-focused summary of the transformation. `analysis_results` may hold total_loc,
  /// database_tables and platform.
  std::string generate_executive_summary(const Json& analysis_results,
                                         const std::vector<ServiceBoundary>& boundaries);

  // Steps of the operations above, public so that each can be checked alone.

  /// Settings from OPENAI_API_KEY, ANTHROPIC_API_KEY or AWS_REGION (first set and non-empty
  /// wins); throws LLMConfigurationError when none is set.
  static LLMConfig get_default_config();

  /// The reply for (system prompt, prompt): from the cache, else from the provider with up to
  /// three attempts (1 s, then 2 s between them). Each failure is printed as
  /// "Error calling LLM: {error}"; after the third the last failure is thrown.
  std::string call_llm(const std::string& prompt,
                       const std::optional<std::string>& system_prompt = std::nullopt);

  /// The context map of the boundary prompt built from the three analyses.
  static Json prepare_analysis_context(const Json& source_analysis,
                                       const std::optional<Json>& database_analysis,
                                       const std::optional<Json>& logs_analysis);

  /// Boundaries from a reply that must be a JSON array as a whole; anything else gives none.
  static std::vector<ServiceBoundary> parse_boundary_response(const std::string& response);

  /// Replaces every boundary's confidence by the structural score (0.5 base, adjusted).
  static void add_confidence_scores(std::vector<ServiceBoundary>& boundaries);

 private:
  std::unique_ptr<LLMClient> initialize_client() const;

  LLMConfig config_;
  LLMAnalyzerOptions options_;
  std::shared_ptr<LLMClient> client_;
  PromptTemplates templates_;
  std::map<std::pair<std::string, std::string>, std::string> cache_;
};

}  // namespace orvane::zelkora
