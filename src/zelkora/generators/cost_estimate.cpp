/*
 * Prices a plan's AWS deployment with the shared price tables. Each service costs one fixed
 * compute instance, plus one fixed database class when it owns tables; the service figures are
 * summed into monthly and annual totals, with notes on what is priced and any high-cost warning.
 */
#include "zelkora/generators/cost_estimate.h"

#include "pricing/price_tables.h"

namespace orvane::zelkora {
namespace {

using pricing::Cloud;
using pricing::Money;
using pricing::ResourceKind;

// The price tables know EC2 and RDS, not Fargate: a service's two tasks (0.25 vCPU and
// 512 MiB each) are priced as the smallest instance that holds them.
constexpr const char* kComputeType = "t3.micro";
constexpr const char* kDatabaseClass = "db.t3.micro";

}  // namespace

CostEstimate estimate_plan_cost(const MosaicPlan& plan) {
  // The lookups are dereferenced directly, so both types must be in the AWS tables.
  const Money compute = *pricing::monthly_price(Cloud::aws, ResourceKind::instance, kComputeType);
  const Money db = *pricing::monthly_price(Cloud::aws, ResourceKind::database, kDatabaseClass);
  CostEstimate estimate;
  estimate.available = true;
  Money monthly;
  for (const auto& s : plan.zelkorae) {
    Money total = compute;
    std::string database = "-";
    // A service without tables shows "-" and pays compute only.
    if (!s.database_tables.empty()) {
      database = db.two_decimals();
      total = total + db;
    }
    // With compute c and database d, two services of which one owns tables come to 2c + d a month.
    monthly = monthly + total;
    estimate.services.push_back({s.name, compute.two_decimals(), database, total.two_decimals()});
  }
  estimate.monthly_total = monthly.two_decimals();
  estimate.annual_total = pricing::annual(monthly).two_decimals();
  estimate.notes.push_back(
      std::string("Compute is priced as one ") + kComputeType +
      " instance per service, the capacity of its two Fargate tasks (0.25 vCPU and 512 MiB "
      "each); a service that owns tables gets one " +
      kDatabaseClass + " database. Prices are on-demand us-east-1 rates for 730 hours a month.");
  estimate.notes.push_back(
      "Not priced: the application load balancer, NAT, data transfer, storage and logs.");
  // The warning is added only when the price tables return one for this monthly total.
  if (const auto warning = pricing::high_cost_warning(monthly)) estimate.notes.push_back(*warning);
  return estimate;
}

}  // namespace orvane::zelkora
