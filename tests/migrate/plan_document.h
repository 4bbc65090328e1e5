#pragma once
// Helpers of the migration Terraform tests: a plan document as `migrate map` writes it, and
// generated text compared without terraform fmt's alignment.
#include <string>

#include "core/json.h"
#include "migrate/mapper/heroku_aws.h"

namespace orvane::migrate {

/// The plan document of `snapshot` mapped to AWS with `preferences`.
inline Json plan_document(const InfrastructureSnapshot& snapshot, const UserPreferences& preferences) {
  MigrationPlan plan;
  plan.plan_id = "plan";
  plan.source_snapshot = snapshot;
  plan.mappings = HerokuAWSMapper().map_infrastructure(snapshot, CloudProvider::AWS, preferences);
  plan.user_preferences = preferences;
  return parse_json(plan.to_json());
}

/// The text with runs of spaces made single, so checks do not depend on terraform fmt's alignment.
inline std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  return out;
}

}  // namespace orvane::migrate
