/*
 * Keeps built-in price tables as function-local static maps keyed by size, each built once from
 * decimal texts. table picks one by cloud and resource kind, and rate looks a size up in it.
 * monthly_price multiplies an hourly rate by 730 hours, or a per-gigabyte rate by the given
 * gigabytes; annual and high_cost_warning work on that result.
 */
#include "pricing/price_tables.h"

#include <map>
#include <utility>

namespace orvane::pricing {
namespace {

using Table = std::map<std::string, Money, std::less<>>;

// Each price text goes through Money::parse; a repeated size keeps the later price.
Table table_of(std::initializer_list<std::pair<const char*, const char*>> prices) {
  Table t;
  for (const auto& [size, price] : prices) t[size] = Money::parse(price);
  return t;
}

const Table& table(Cloud cloud, ResourceKind kind) {
  static const Table aws_instances = table_of({{"t2.micro", "0.0116"},
                                               {"t2.small", "0.023"},
                                               {"t2.medium", "0.0464"},
                                               {"t3.micro", "0.0104"},
                                               {"t3.small", "0.0208"},
                                               {"t3.medium", "0.0416"},
                                               {"m5.large", "0.096"},
                                               {"m5.xlarge", "0.192"}});
  static const Table aws_databases =
      table_of({{"db.t3.micro", "0.017"}, {"db.t3.small", "0.034"}, {"db.m5.large", "0.171"}});
  static const Table aws_volumes = table_of({{"gp2", "0.10"}, {"gp3", "0.08"}});
  static const Table aws_object_storage = table_of({{"standard", "0.023"}});
  static const Table gcp_instances = table_of(
      {{"e2-micro", "0.0084"}, {"e2-small", "0.0168"}, {"e2-medium", "0.0336"}, {"n2-standard-2", "0.0971"}});
  static const Table gcp_volumes = table_of({{"pd-standard", "0.04"}, {"pd-ssd", "0.17"}});
  // An empty table for kinds a cloud lacks, so rate answers nullopt for them.
  static const Table none;
  if (cloud == Cloud::aws) {
    switch (kind) {
      case ResourceKind::instance:
        return aws_instances;
      case ResourceKind::database:
        return aws_databases;
      case ResourceKind::volume:
        return aws_volumes;
      case ResourceKind::object_storage:
        return aws_object_storage;
    }
  }
  // Here GCP has no database or object-storage table, so those kinds get the empty one.
  switch (kind) {
    case ResourceKind::instance:
      return gcp_instances;
    case ResourceKind::volume:
      return gcp_volumes;
    default:
      return none;
  }
}

}  // namespace

// Any provider other than exactly "aws", including an empty or differently cased name, is priced
// with the GCP table.
Cloud cloud_for(std::string_view provider) { return provider == "aws" ? Cloud::aws : Cloud::gcp; }

std::optional<Money> rate(Cloud cloud, ResourceKind kind, std::string_view size) {
  const Table& prices = table(cloud, kind);
  const auto it = prices.find(size);
  if (it == prices.end()) return std::nullopt;
  return it->second;
}

Money hours_per_month() { return Money::parse("730"); }

std::optional<Money> monthly_price(Cloud cloud, ResourceKind kind, std::string_view size, Money gigabytes) {
  const auto hourly_or_monthly = rate(cloud, kind, size);
  if (!hourly_or_monthly) return std::nullopt;
  const bool by_the_hour = kind == ResourceKind::instance || kind == ResourceKind::database;
  // t3.micro: 0.0104 × 730 = 7.592; gp3 with 100 GB: 0.08 × 100 = 8.00. With the default of zero
  // gigabytes, a volume prices at 0.
  return hourly_or_monthly->times(by_the_hour ? hours_per_month() : gigabytes);
}

Money annual(Money monthly) { return monthly.times(Money::parse("12")); }

std::optional<std::string> high_cost_warning(Money monthly_total) {
  // Exactly $1000.00 gives no warning; only amounts above it do.
  if (monthly_total <= Money::parse("1000")) return std::nullopt;
  return "Monthly costs exceed $1000: $" + monthly_total.two_decimals();
}

}  // namespace orvane::pricing
