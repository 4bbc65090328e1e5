/*
 * Builds the prompt texts for each step of the decomposition analysis from JSON analysis data and
 * service boundaries. Each public method lays out a list of sections and hands it to prompt(),
 * which joins the non-empty ones with blank lines. An optional block that returns "" therefore
 * leaves no trace. Values are read through the prompt_text helpers, whose get_or returns a
 * reference to the fallback when a key is missing or null. The fallbacks here are therefore
 * namespace-level or function-static objects that outlive that reference. The shape constants are
 * sample JSON shown to the model to describe the expected answer.
 */
#include "zelkora/ai/prompt_templates.h"

#include <algorithm>

#include "core/text.h"
#include "zelkora/ai/prompt_text.h"

namespace orvane::zelkora {

namespace {

using prompt_text::count;
using prompt_text::get_or;
using prompt_text::join_list;
using prompt_text::json_block;
using prompt_text::value_text;

// These are static because get_or hands back a reference to the fallback, and a temporary would
// leave that reference dangling.
const Json kEmptyMap = Json::object();
const Json kEmptyList = Json::array();
const Json kNull;

// A prompt is its sections separated by blank lines, with a line break at each end. Empty
// sections (an absent optional block) leave no gap behind.
std::string prompt(const std::vector<std::string>& sections) {
  // Example: sections {"A", "", "B"} give "\nA\n\nB\n", and a list with no non-empty section gives
  // "\n\n".
  std::string out = "\n";
  bool first = true;
  for (const auto& section : sections) {
    // Empty sections are skipped before first is cleared, so a leading empty section adds no blank
    // line.
    if (section.empty()) continue;
    if (!first) out += "\n\n";
    out += section;
    first = false;
  }
  return out + "\n";
}

// The // notes and "a|b" alternatives in these shapes are guidance text for the model, so the
// shapes are not valid JSON and are only ever embedded as text.
constexpr const char* kBoundaryShape = R"({
    "name": "ServiceName",
    "type": "core|supporting|generic",  // Based on DDD
    "components": ["list", "of", "code", "components"],
    "database_tables": ["list", "of", "tables"],
    "api_endpoints": ["list", "of", "endpoints"],
    "dependencies": ["other", "services", "it", "depends", "on"],
    "estimated_loc": 1000,  // Rough estimate
    "confidence": 0.8,  // 0.0 to 1.0
    "reasoning": "Brief explanation of why this boundary makes sense"
})";

constexpr const char* kHerokuShape = R"({
    "process_boundaries": [
        {
            "process_name": "web",
            "suggested_service": "API Gateway",
            "reasoning": "Why this makes a good service boundary"
        }
    ],
    "addon_dependencies": {
        "heroku-postgresql": ["OrderService", "UserService"],
        "heroku-redis": ["CacheService", "SessionService"]
    },
    "suggested_services": [
        {
            "name": "ServiceName",
            "from_process": "worker",
            "aws_equivalent": "ECS Task or Lambda",
            "migration_complexity": "low|medium|high"
        }
    ],
    "migration_notes": ["Important considerations for migration"]
})";

constexpr const char* kValidationShape = R"({
    "is_valid": true/false,
    "issues": [
        {
            "severity": "critical|high|medium|low",
            "type": "circular_dependency|distributed_transaction|data_consistency|etc",
            "description": "Clear description of the issue",
            "affected_services": ["Service1", "Service2"],
            "recommendation": "How to fix this issue"
        }
    ],
    "warnings": ["List of warnings that don't block decomposition"],
    "suggestions": ["Optimization suggestions"],
    "overall_score": 0.75  // 0.0 to 1.0, how good is this decomposition
})";

constexpr const char* kStrategyShape = R"({
    "phases": [
        {
            "phase_number": 1,
            "name": "Phase Name",
            "duration_weeks": 2,
            "services_to_extract": ["Service1"],
            "description": "What happens in this phase",
            "prerequisites": ["What must be done before this phase"],
            "risks": ["Key risks in this phase"],
            "rollback_strategy": "How to rollback if needed",
            "success_criteria": ["Measurable success criteria"]
        }
    ],
    "timeline": {
        "total_weeks": 12,
        "team_size_required": 4,
        "parallel_tracks": ["Track 1 services", "Track 2 services"]
    },
    "risks": [
        {
            "risk": "Description",
            "probability": "low|medium|high",
            "impact": "low|medium|high",
            "mitigation": "How to mitigate"
        }
    ],
    "rollback_plan": {
        "trigger_conditions": ["When to rollback"],
        "rollback_duration": "2 days",
        "data_considerations": ["Data rollback strategy"]
    },
    "dependencies": [
        {
            "phase": 1,
            "depends_on": "Infrastructure setup",
            "lead_time_days": 5
        }
    ],
    "cost_estimate": {
        "development_hours": 480,
        "infrastructure_monthly": 2000,
        "additional_tools": ["Tool names and costs"]
    }
})";

// Table entries are bare names; a table record that carries its name is read for it.
std::string table_name(const Json& table) {
  // Example: {"name": "orders", "rows": 5} gives "orders", and a bare "orders" is returned as is.
  // An object without a name is written out whole by value_text.
  if (table.is_object() && table.contains("name")) return value_text(table["name"]);
  return value_text(table);
}

}  // namespace

std::string PromptTemplates::get_system_prompt() {
  // The empty first and last entries make the joined text start and end with a line break, like
  // the prompts built by prompt().
  return text::join(
      {
          "",
          "You are an expert software architect specializing in microservices decomposition.",
          "You have deep experience with:",
          "- Domain-Driven Design (DDD) and bounded contexts",
          "- Database design and data consistency patterns",
          "- Distributed systems and their trade-offs",
          "- Cloud-native architectures (AWS, GCP, Azure)",
          "- Migration strategies from monoliths to microservices",
          "",
          "Your goal is to provide actionable, practical advice for decomposing monolithic ",
          "applications into microservices. Always consider:",
          "1. Business domain boundaries",
          "2. Data consistency requirements",
          "3. Team organization and Conway's Law",
          "4. Performance implications",
          "5. Operational complexity",
          "",
          "Provide responses in structured JSON format when requested.",
          "Be specific and avoid overly generic advice.",
          "",
      },
      "\n");
}

std::string PromptTemplates::get_boundary_detection_prompt(const Json& context) {
  // Static so the reference get_or returns stays valid. A missing or null total_loc or
  // primary_language prints as "unknown".
  static const Json unknown = "unknown";
  // Frameworks are listed comma-separated, while endpoints are only counted, so 42 endpoints print
  // as "- API Endpoints: 42". A non-list value counts as 0.
  std::string app_context =
      "Application Context:\n"
      "- Total Lines of Code: " +
      value_text(get_or(context, "total_loc", unknown)) + "\n" +
      "- Primary Language: " + value_text(get_or(context, "primary_language", unknown)) + "\n" +
      "- Frameworks: " + join_list(get_or(context, "frameworks", kEmptyList)) + "\n" +
      "- API Endpoints: " + std::to_string(count(get_or(context, "api_endpoints", kEmptyList)));
  // The database and runtime blocks return "" when that data is absent, and prompt() then drops
  // them with no extra blank line.
  return prompt({
      "Analyze the following monolithic application structure and identify natural service boundaries.",
      app_context,
      "Code Structure:\n" + json_block(get_or(context, "source_structure", kEmptyMap)),
      "Dependencies:\n" + json_block(get_or(context, "dependencies", kEmptyMap)),
      add_database_context(context),
      add_runtime_context(context),
      std::string(
          "Based on this analysis, identify 3-7 natural service boundaries. For each boundary, provide:\n"
          "Return a JSON array with the following structure for each service:\n") +
          kBoundaryShape,
      "Focus on:\n"
      "1. High cohesion within services\n"
      "2. Low coupling between services\n"
      "3. Clear data ownership\n"
      "4. Business capability alignment\n"
      "5. Team autonomy",
      "IMPORTANT: Return ONLY the JSON array, no additional text.",
  });
}

std::string PromptTemplates::get_heroku_analysis_prompt(const Json& heroku_config,
                                                        const Json& source_analysis) {
  // Static for the same reference-lifetime reason; a missing or null total_loc prints as "0".
  static const Json zero = 0;
  // heroku_config is written out whole, and its procfile and addons entries are then repeated as
  // sections of their own.
  return prompt({
      "Analyze this Heroku application configuration to inform microservices decomposition.",
      "Heroku Configuration:\n" + json_block(heroku_config),
      "Source Analysis:\n- Total LOC: " + value_text(get_or(source_analysis, "total_loc", zero)) +
          "\n- File structure: " + json_block(get_or(source_analysis, "structure", kEmptyMap)),
      "Procfile indicates the following processes:\n" +
          json_block(get_or(heroku_config, "procfile", kEmptyMap)),
      "Add-ons in use:\n" + json_block(get_or(heroku_config, "addons", kEmptyList)),
      "Based on the Heroku configuration, provide insights for decomposition:",
      std::string("Return a JSON object with:\n") + kHerokuShape,
      "Consider:\n"
      "1. Each Procfile entry could be a separate service\n"
      "2. Background workers are natural service candidates\n"
      "3. Scheduled jobs could become Lambda functions\n"
      "4. Add-ons suggest data boundaries\n"
      "5. Dyno scaling patterns indicate load characteristics",
      "Return ONLY the JSON object.",
  });
}

std::string PromptTemplates::get_validation_prompt(const std::vector<ServiceBoundary>& boundaries,
                                                   const Json& context) {
  // Only name, components, tables and dependencies are shown. Size and confidence are left out of
  // the validation prompt.
  Json services = Json::array();
  for (const auto& b : boundaries)
    services.push_back({{"name", b.name},
                        {"components", b.components},
                        {"database_tables", b.database_tables},
                        {"dependencies", b.dependencies}});
  const Json& database = get_or(context, "database", kEmptyMap);
  // Callers hand either the endpoints themselves or the whole source analysis that holds them.
  const Json* endpoints = &get_or(context, "api_endpoints", kNull);
  // get_or yields kNull for both a missing and a null entry, so this one check covers both cases
  // before the lookup moves to context.source. Example: {"source": {"api_endpoints": [a, b]}}
  // gives "Total endpoints: 2".
  if (endpoints->is_null())
    endpoints = &get_or(get_or(context, "source", kEmptyMap), "api_endpoints", kEmptyList);
  // count gives 0 for a missing or non-list tables entry, so a context without database data reads
  // "Total tables: 0".
  return prompt({
      "Validate the following proposed microservices architecture for potential issues.",
      "Proposed Services:\n" + json_block(services),
      "Application Context:\n- Total tables: " +
          std::to_string(count(get_or(database, "tables", kEmptyList))) +
          "\n- Total endpoints: " + std::to_string(count(*endpoints)),
      "Check for the following issues and anti-patterns:\n"
      "1. Circular dependencies: Do any services depend on each other in a cycle?\n"
      "2. Distributed transactions: Will any business operation need a transaction across services?\n"
      "3. Data consistency: Where could data drift apart between services?\n"
      "4. Chatty communication: Will any services need to call each other too often?\n"
      "5. Shared database tables: Is any table used by more than one service?\n"
      "6. Service size: Are any services too large (>10k LOC) or too small (<500 LOC)?",
      std::string("Return a JSON object:\n") + kValidationShape,
      "Be specific about issues and provide actionable recommendations.",
      "Return ONLY the JSON object.",
  });
}

std::string PromptTemplates::get_migration_strategy_prompt(const std::vector<ServiceBoundary>& boundaries,
                                                           const std::string& target_platform) {
  // Only name, size, dependencies and confidence go into the strategy prompt.
  Json services = Json::array();
  for (const auto& b : boundaries)
    services.push_back({{"name", b.name},
                        {"estimated_loc", b.estimated_loc},
                        {"dependencies", b.dependencies},
                        {"confidence", b.confidence.value()}});
  // The platform is upper-cased for display, so "aws" reads "AWS".
  return prompt({
      "Create a detailed migration strategy for decomposing a monolith into the following services:",
      "Target Platform: " + text::upper(target_platform),
      "Services to create:\n" + json_block(services),
      "Generate a phased migration plan that minimizes risk and maintains system availability.",
      std::string("Return a JSON object with:\n") + kStrategyShape,
      "Consider:\n"
      "1. Start with the least risky extractions\n"
      "2. Maintain backward compatibility\n"
      "3. Use feature flags for gradual rollout\n"
      "4. Set up monitoring before migration\n"
      "5. Plan for data migration and synchronization",
      "Return ONLY the JSON object.",
  });
}

std::string PromptTemplates::get_explanation_prompt(const std::string& service_name, const Json& context) {
  // service_name is placed between single quotes as given, with no escaping. The whole context is
  // written as one indented JSON block.
  return prompt({
      "Explain why '" + service_name + "' was identified as a separate microservice.",
      "Context:\n" + json_block(context),
      "Consider:\n"
      "1. The business capability it represents\n"
      "2. The data it owns\n"
      "3. Its dependencies on other services\n"
      "4. How it can be deployed and scaled on its own\n"
      "5. The team that would own it",
      "Write the explanation in 2-3 paragraphs.",
  });
}

std::string PromptTemplates::get_cost_comparison_prompt(const Json& current_infra,
                                                        const Json& proposed_infra) {
  // Both infrastructures are written whole as JSON blocks. This prompt gives no sample answer
  // shape, only a request for a JSON object.
  return prompt({
      "Compare the running costs of the current infrastructure with the proposed microservices architecture.",
      "Current Infrastructure:\n" + json_block(current_infra),
      "Proposed Infrastructure:\n" + json_block(proposed_infra),
      "Estimate the monthly costs of:\n"
      "1. Compute\n"
      "2. Database\n"
      "3. Networking\n"
      "4. Monitoring and logging\n"
      "5. Additional tooling",
      "Return a JSON object with monthly cost estimates and ROI timeline.",
  });
}

std::string PromptTemplates::add_database_context(const Json& context) {
  const Json& database = get_or(context, "database", kEmptyMap);
  // A missing, null, non-object or empty database map yields "", which prompt() drops from the
  // boundary prompt.
  if (!database.is_object() || database.empty()) return "";
  const Json& tables = get_or(database, "tables", kEmptyList);
  std::vector<std::string> key_tables;
  // Only the first 10 tables are named, while the total counts all of them. With 25 tables the
  // block reads "Total Tables: 25" and names the first ten. A tables map is counted but names
  // nothing.
  if (tables.is_array())
    for (std::size_t i = 0; i < std::min<std::size_t>(tables.size(), 10); ++i)
      key_tables.push_back(table_name(tables[i]));
  // The block ends without a line break; prompt() supplies the blank line that separates it from
  // the next section.
  return "Database Structure:\n"
         "- Total Tables: " +
         std::to_string(count(tables)) + "\n" + "- Key Tables: " + text::join(key_tables, ", ") + "\n" +
         "- Foreign Key Relationships: " +
         std::to_string(count(get_or(database, "relationships", kEmptyList))) + "\n" +
         "- Access Patterns: " + json_block(get_or(database, "access_patterns", kEmptyMap));
}

std::string PromptTemplates::add_runtime_context(const Json& context) {
  const Json& runtime = get_or(context, "runtime", kEmptyMap);
  // Same rule as the database block: only a non-empty runtime map produces text.
  if (!runtime.is_object() || runtime.empty()) return "";
  // Each runtime sub-map is written as an indented JSON block after its label. A missing entry is
  // written as an empty map.
  return "Runtime Patterns (from logs/traces):\n"
         "- Call Patterns: " +
         json_block(get_or(runtime, "call_patterns", kEmptyMap)) + "\n" +
         "- Performance Hotspots: " + json_block(get_or(runtime, "performance_metrics", kEmptyMap)) + "\n" +
         "- Common Errors: " + json_block(get_or(runtime, "error_patterns", kEmptyMap));
}

}  // namespace orvane::zelkora
