#pragma once
/// Fixed on-demand price tables of AWS (us-east-1) and GCP, asked by resource kind and size. No
/// pricing-service call: estimates are reproducible and work offline.
#include <optional>
#include <string>
#include <string_view>

#include "pricing/money.h"

namespace orvane::pricing {

/// Whose table prices a resource.
enum class Cloud { aws, gcp };

/// The table of a provider name: "aws" has its own, every other provider is priced with GCP's.
Cloud cloud_for(std::string_view provider);

/// What is priced: instances and databases by the hour, volumes and object storage by the
/// gigabyte-month.
enum class ResourceKind { instance, database, volume, object_storage };

/// The table's rate of `size` for `kind`: the instance type or database class ("t3.micro",
/// "db.t3.micro", "e2-micro") per hour, the volume type ("gp2", "gp3", "pd-standard", "pd-ssd")
/// or storage class ("standard") per gigabyte-month; absent when the table lacks it.
std::optional<Money> rate(Cloud cloud, ResourceKind kind, std::string_view size);

/// The hours of a priced month.
Money hours_per_month();

/// The monthly price of one resource of `kind` and `size`: instances and databases running
/// `hours_per_month()`, volumes and object storage holding `gigabytes`. Absent when the table
/// lacks the size.
std::optional<Money> monthly_price(Cloud cloud, ResourceKind kind, std::string_view size,
                                   Money gigabytes = {});

/// Twelve months of `monthly`.
Money annual(Money monthly);

/// "Monthly costs exceed $1000: ${total}" when `monthly_total` is above $1000, else absent.
std::optional<std::string> high_cost_warning(Money monthly_total);

}  // namespace orvane::pricing
