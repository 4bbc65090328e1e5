// The price tables asked by resource kind and size.
#include "pricing/price_tables.h"

#include <gtest/gtest.h>

namespace orvane::pricing {
namespace {

// The expected monthly figures imply an hourly rate times 730 hours for instances and databases
// (7.592 / 730 = 0.0104 for t3.micro). Volumes are priced per gigabyte: gp2 at 30 GB gives 3 and
// at 10.5 GB gives 1.05, so 0.10 per GB. A size missing from its kind's table gives no price.
TEST(PriceTables, MonthlyPriceByKindAndSize) {
  struct Row {
    Cloud cloud;
    ResourceKind kind;
    std::string size;
    std::string gigabytes;
    std::optional<std::string> monthly;  // exact decimal, absent when not in the table
  };
  const std::vector<Row> rows = {
      {Cloud::aws, ResourceKind::instance, "t3.micro", "0", "7.592"},
      {Cloud::aws, ResourceKind::instance, "m5.xlarge", "0", "140.16"},
      {Cloud::aws, ResourceKind::instance, "c5.large", "0", std::nullopt},
      // Each kind has its own table: a database class is not an instance type and back.
      {Cloud::aws, ResourceKind::instance, "db.t3.micro", "0", std::nullopt},
      {Cloud::aws, ResourceKind::database, "t3.micro", "0", std::nullopt},
      {Cloud::aws, ResourceKind::database, "db.t3.micro", "0", "12.41"},
      {Cloud::aws, ResourceKind::database, "db.m5.large", "0", "124.83"},
      {Cloud::aws, ResourceKind::volume, "gp2", "30", "3"},
      {Cloud::aws, ResourceKind::volume, "gp3", "100", "8"},
      {Cloud::aws, ResourceKind::volume, "gp2", "10.5", "1.05"},
      {Cloud::aws, ResourceKind::object_storage, "standard", "100", "2.3"},
      {Cloud::gcp, ResourceKind::instance, "n2-standard-2", "0", "70.883"},
      {Cloud::gcp, ResourceKind::instance, "t3.micro", "0", std::nullopt},
      {Cloud::gcp, ResourceKind::volume, "pd-ssd", "30", "5.1"},
      {Cloud::gcp, ResourceKind::database, "db.t3.micro", "0", std::nullopt},
      {Cloud::gcp, ResourceKind::object_storage, "standard", "100", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    // Kinds billed by the hour pass "0" gigabytes; only volumes and object storage use the
    // gigabyte amount.
    const auto price = monthly_price(row.cloud, row.kind, row.size, Money::parse(row.gigabytes));
    ASSERT_EQ(price.has_value(), row.monthly.has_value());
    if (row.monthly) {
      EXPECT_EQ(*price, Money::parse(*row.monthly));
    }
  }
  // rate returns the hourly figure, and t2.micro is in the table even though no row above uses it.
  EXPECT_EQ(rate(Cloud::aws, ResourceKind::instance, "t2.micro"), Money::parse("0.0116"));
  EXPECT_EQ(hours_per_month(), Money::parse("730"));
}

TEST(PriceTables, ProviderNamesChooseATable) {
  // The match is exact and case-sensitive: "AWS" is not "aws" and falls through to GCP.
  EXPECT_EQ(cloud_for("aws"), Cloud::aws);
  EXPECT_EQ(cloud_for("gcp"), Cloud::gcp);
  EXPECT_EQ(cloud_for("heroku"), Cloud::gcp);  // everything but AWS is priced with GCP's rules
  EXPECT_EQ(cloud_for("AWS"), Cloud::gcp);
}

TEST(PriceTables, AnnualTotalsAndTheHighCostWarning) {
  // A year is twelve months: 84.68 × 12 = 1016.16.
  EXPECT_EQ(annual(Money::parse("84.68")), Money::parse("1016.16"));
  EXPECT_FALSE(high_cost_warning(Money::parse("1000")));
  // The warning appears only above 1000 itself. 1000.004 is above, so it warns, but the amount
  // shown is rounded to "1000.00".
  EXPECT_EQ(high_cost_warning(Money::parse("1000.004")), "Monthly costs exceed $1000: $1000.00");
  EXPECT_EQ(high_cost_warning(Money::parse("1016.16")), "Monthly costs exceed $1000: $1016.16");
}

}  // namespace
}  // namespace orvane::pricing
