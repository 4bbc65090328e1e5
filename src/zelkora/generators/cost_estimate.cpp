#include "zelkora/generators/cost_estimate.h"

#if ORVANE_ZELKORA_HAVE_VERIFY
#include "verify/cost_validator.h"
#endif

namespace orvane::zelkora {

#if ORVANE_ZELKORA_HAVE_VERIFY
namespace {

// The price tables know EC2 and RDS, not Fargate: a service's two tasks (0.25 vCPU and
// 512 MiB each) are priced as the smallest instance that holds them.
constexpr const char* kComputeType = "t3.micro";
constexpr const char* kDatabaseClass = "db.t3.micro";

Json compute_record(const ServiceBoundary& s) {
  return {{"id", s.name + "/compute"},
          {"type", "aws_instance"},
          {"name", s.name},
          {"attributes", {{"instance_type", kComputeType}}}};
}

Json database_record(const ServiceBoundary& s) {
  return {{"id", s.name + "/database"},
          {"type", "aws_db_instance"},
          {"name", s.name},
          {"attributes", {{"instance_class", kDatabaseClass}}}};
}

}  // namespace

CostEstimate estimate_plan_cost(const MosaicPlan& plan) {
  const verify::CostValidator validator;
  CostEstimate estimate;
  estimate.available = true;
  Json records = Json::array();
  for (const auto& s : plan.zelkorae) {
    const verify::Money compute = validator.monthly_cost(compute_record(s), "aws");
    records.push_back(compute_record(s));
    verify::Money total = compute;
    std::string database = "-";
    if (!s.database_tables.empty()) {
      const verify::Money db = validator.monthly_cost(database_record(s), "aws");
      records.push_back(database_record(s));
      database = db.two_decimals();
      total = total + db;
    }
    estimate.services.push_back({s.name, compute.two_decimals(), database, total.two_decimals()});
  }
  const Json result = validator.estimate_cost(records, "aws");
  estimate.monthly_total = verify::Money::from_double(result["monthly_total"].get<double>()).two_decimals();
  estimate.annual_total = verify::Money::from_double(result["annual_total"].get<double>()).two_decimals();
  estimate.notes.push_back(
      std::string("Compute is priced as one ") + kComputeType +
      " instance per service, the capacity of its two Fargate tasks (0.25 vCPU and 512 MiB "
      "each); a service that owns tables gets one " +
      kDatabaseClass + " database. Prices are on-demand us-east-1 rates for 730 hours a month.");
  estimate.notes.push_back(
      "Not priced: the application load balancer, NAT, data transfer, storage and logs.");
  for (const auto& warning : result["warnings"])
    if (warning.contains("message")) estimate.notes.push_back(warning["message"].get<std::string>());
  return estimate;
}

#else

CostEstimate estimate_plan_cost(const MosaicPlan&) {
  CostEstimate estimate;
  estimate.notes.push_back(
      "Monthly cost estimates are not available in this build: the price tables of the verification tool "
      "are not built in.");
  return estimate;
}

#endif

}  // namespace orvane::zelkora
