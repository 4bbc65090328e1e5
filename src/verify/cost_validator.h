#pragma once
/// Monthly cost estimates of resource records from fixed price tables, comparisons between
/// estimates, savings opportunities and budget checks. No cloud or pricing-service call.
#include <string>

#include "core/json.h"
#include "pricing/money.h"

namespace orvane::verify {

using pricing::Money;

/// Estimates over the shared price tables; providers other than AWS are priced with the GCP rules.
class CostValidator {
 public:
  /// {provider, monthly_total, annual_total, breakdown{id: {type, monthly_cost, annual_cost,
  /// name}}, warnings}: records costing nothing are left out of the breakdown; a total above
  /// $1000 a month gives the "high_cost" warning. Throws InvalidValueError for a size that is
  /// not a number.
  Json estimate_cost(const Json& resources, const std::string& provider = "aws") const;

  /// {current_monthly, proposed_monthly, difference_monthly, difference_percentage,
  /// recommendation, details}: the change in percent decides the recommendation; resources of
  /// both breakdowns whose cost changes by more than $50 add a detail each.
  Json compare_costs(const Json& current, const Json& proposed) const;

  /// {total_potential_savings, recommendations, quick_wins, long_term}: large instances,
  /// unattached volumes and snapshots older than 30 days.
  Json find_savings(const Json& resources, const std::string& provider = "aws") const;

  /// {passed, threshold, actual, difference, message}: passes when the monthly total is at most
  /// `threshold`.
  Json validate_cost_threshold(const Json& estimation, double threshold) const;

  /// Monthly cost of one record for `provider`.
  Money monthly_cost(const Json& record, const std::string& provider) const;
};

}  // namespace orvane::verify
