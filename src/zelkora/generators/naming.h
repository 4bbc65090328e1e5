#pragma once
/// Names derived from service names for generated files: directory names, Terraform labels,
/// Kubernetes object names, code identifiers.
#include <string>
#include <string_view>
#include <vector>

#include "zelkora/models/mosaic.h"

namespace orvane::zelkora {

/// Kebab-case form of a service name, made of [a-z0-9-] only: "UserService" gives
/// "user-service", "Order_Payment" gives "order-payment"; a name without letters or digits
/// gives "service".
std::string service_slug(std::string_view name);

/// One distinct slug per service of the plan, in plan order; a slug already taken by an earlier
/// service gets "-2", "-3", ... appended.
std::vector<std::string> service_slugs(const MosaicPlan& plan);

/// A Terraform label or code identifier for a slug: "-" as "_", prefixed with "svc_" when it
/// does not start with a letter.
std::string identifier_for(std::string_view slug);

/// `slug` cut to at most `limit` characters without a trailing "-".
std::string truncated(std::string_view slug, std::size_t limit);

}  // namespace orvane::zelkora
