#pragma once
/// Monthly cost estimates of a plan's AWS deployment, priced with the shared price tables.
#include <string>
#include <vector>

#include "zelkora/models/mosaic.h"

namespace orvane::zelkora {

/// One service's monthly figures in dollars with two decimals ("7.59"); "-" when not priced.
struct ServiceCost {
  std::string service;
  std::string compute;
  std::string database;
  std::string monthly;
};

/// The estimate of the deployment `zelkora assemble --target aws` writes.
struct CostEstimate {
  bool available = false;  ///< false when no estimate was made
  std::vector<ServiceCost> services;
  std::string monthly_total;  ///< "0.00" for an empty plan
  std::string annual_total;
  std::vector<std::string> notes;  ///< what is priced and how, and warnings of the estimate
};

/// Prices each service's compute and, when it owns tables, its database.
CostEstimate estimate_plan_cost(const MosaicPlan& plan);

}  // namespace orvane::zelkora
