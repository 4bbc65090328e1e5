#pragma once
/// The prompts sent to the AI model during a decomposition analysis.
#include <string>
#include <vector>

#include "core/json.h"
#include "zelkora/models/service_boundary.h"

namespace orvane::zelkora {

/// Builds the prompt texts. Every prompt starts and ends with a line break; JSON placed in a
/// prompt is written with two-space indentation and non-ASCII characters escaped. Stateless.
class PromptTemplates {
 public:
  /// The system prompt that goes with the boundary detection prompt.
  static std::string get_system_prompt();

  /// Asks for 3-7 service boundaries as a JSON array. `context` is the analysis context of
  /// LLMAnalyzer::prepare_analysis_context (total_loc, primary_language, frameworks,
  /// api_endpoints, source_structure, dependencies, and optionally database and runtime).
  static std::string get_boundary_detection_prompt(const Json& context);

  /// Asks for decomposition insights from a Heroku analysis (procfile, addons, ...) and the
  /// source analysis (total_loc, structure), as a JSON object.
  static std::string get_heroku_analysis_prompt(const Json& heroku_config, const Json& source_analysis);

  /// Asks whether `boundaries` have design problems, as a JSON object. `context` may hold
  /// `database` (with `tables`) and `api_endpoints`; missing entries count as none.
  static std::string get_validation_prompt(const std::vector<ServiceBoundary>& boundaries,
                                           const Json& context);

  /// Asks for a phased migration plan onto `target_platform` ("aws", shown upper-cased).
  static std::string get_migration_strategy_prompt(const std::vector<ServiceBoundary>& boundaries,
                                                   const std::string& target_platform);

  /// Asks for a 2-3 paragraph explanation of why `service_name` is a separate service.
  static std::string get_explanation_prompt(const std::string& service_name, const Json& context);

  /// Asks for monthly cost estimates and an ROI timeline comparing two infrastructures.
  static std::string get_cost_comparison_prompt(const Json& current_infra, const Json& proposed_infra);

  /// The "Database Structure:" block of the boundary prompt; "" unless `context` has a
  /// non-empty `database` map.
  static std::string add_database_context(const Json& context);

  /// The "Runtime Patterns (from logs/traces):" block; "" unless `context` has a non-empty
  /// `runtime` map.
  static std::string add_runtime_context(const Json& context);
};

}  // namespace orvane::zelkora
