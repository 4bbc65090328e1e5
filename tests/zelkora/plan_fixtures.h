/*
 * Provides a service() builder with defaults of 2500 lines and 0.7 confidence, and shop_plan(), a
 * four-service domain plan with two migration phases. The plan mixes three route-parameter
 * syntaxes and gives OrderService a dependency on Inventory, which no service in the plan is
 * named. Consumers therefore meet both resolvable dependencies and ones outside the plan.
 */
#pragma once
// Small mosaic plans shared by the generator and command tests.
#include <string>
#include <vector>

#include "zelkora/models/mosaic.h"

namespace orvane::zelkora::fixtures {

// Sets only name, endpoints, dependencies, size and confidence. Components, tables, reasoning,
// type and team_ownership keep ServiceBoundary's defaults unless the caller assigns them.
inline ServiceBoundary service(std::string name, std::vector<std::string> endpoints = {},
                               std::vector<std::string> dependencies = {}, long long loc = 2500,
                               double confidence = 0.7) {
  ServiceBoundary s;
  s.name = std::move(name);
  s.api_endpoints = std::move(endpoints);
  s.dependencies = std::move(dependencies);
  s.estimated_loc = loc;
  s.confidence = ConfidenceLevel(confidence);
  return s;
}

// Orders calls Users and Payments; Payments calls Users; one name carries quotes, a newline and
// template syntax that must stay inert in every generated language.
inline MosaicPlan shop_plan() {
  MosaicPlan plan;
  // Angle-bracket converters are used here, with brace and colon parameters in OrderService below.
  ServiceBoundary users = service("UserService", {"/api/users", "/api/users/<int:user_id>"});
  users.components = {"directories/users"};
  users.database_tables = {"users", "sessions"};
  users.reasoning = "Identified based on domain pattern matching for user";
  ServiceBoundary orders = service("OrderService", {"/api/orders/{order_id}", "/api/orders/:id/items"},
                                   {"UserService", "PaymentService", "Inventory"});
  orders.components = {"directories/orders"};
  orders.database_tables = {"orders"};
  // PaymentService overrides the defaults with 1800 lines and 0.55 confidence, which falls in the
  // Low band.
  ServiceBoundary payments = service("PaymentService", {"/api/payments"}, {"UserService"}, 1800, 0.55);
  ServiceBoundary hostile =
      service("Evil\"Svc\n${path.module}'; rm -rf /", {"/x\"); import os #/<a>"}, {}, 400, 0.4);
  // The reasoning adds markup and a pipe character alongside the hostile name and endpoint.
  hostile.reasoning = "<script>alert(1)</script> | pipe";
  plan.zelkorae = {users, orders, payments, hostile};
  plan.pattern = "domain";
  // target_services is stored as null, so writers must handle a null metadata value.
  plan.metadata = Json{{"min_service_size", 1000}, {"max_coupling", 0.3}, {"target_services", nullptr}};
  // Phase 2 lists two services, so generators see phases of both one and several entries.
  plan.migration_phases = Json::array({Json{{"phase_number", 1},
                                            {"name", "Phase 1: Extract UserService"},
                                            {"services", {"UserService"}},
                                            {"duration_weeks", 2},
                                            {"risk_level", "low"},
                                            {"description", "Start with the users"}},
                                       Json{{"phase_number", 2},
                                            {"name", "Phase 2: Extract OrderService, PaymentService"},
                                            {"services", {"OrderService", "PaymentService"}},
                                            {"duration_weeks", 3},
                                            {"risk_level", "high"},
                                            {"description", "Orders and payments"}}});
  return plan;
}

}  // namespace orvane::zelkora::fixtures
