// Cost estimates from the price tables, comparisons, savings and budget checks.
#include "verify/cost_validator.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace orvane::verify {
namespace {

Json record(const std::string& id, const std::string& type, Json attributes = Json::object()) {
  return Json{{"id", id}, {"type", type}, {"name", id}, {"attributes", std::move(attributes)}};
}

Json estimate_of(double monthly) { return Json{{"monthly_total", monthly}}; }

TEST(CostValidator, MonthlyCostOfOneRecord) {
  const CostValidator v;
  struct Row {
    Json record;
    std::string provider;
    std::string cost;  // exact decimal; empty: no price
  };
  const std::vector<Row> rows = {
      {record("i", "aws_instance", {{"instance_type", "t2.micro"}}), "aws", "8.468"},
      {record("i", "aws_instance", {{"instance_type", "c5.large"}}), "aws", ""},  // no price, not t3.medium's
      {record("i", "aws_instance"), "aws", "7.592"},                              // t3.micro default
      {record("d", "aws_db_instance", {{"instance_class", "db.r5.large"}}), "aws", ""},
      {record("d", "aws_db_instance"), "aws", "12.41"},
      {record("b", "aws_s3_bucket", {{"size", 5000}}), "aws", "2.3"},
      {record("v", "aws_ebs_volume"), "aws", "3"},
      {record("v", "custom_volume", {{"size", 100}, {"type", "gp3"}}), "aws", "8"},
      {record("v", "aws_ebs_volume", {{"size", 10.5}}), "aws", "1.05"},
      {record("g", "google_compute_instance", {{"machine_type", "n2-standard-2"}}), "gcp", "70.883"},
      {record("g", "google_compute_instance", {{"machine_type", "n9-huge"}}), "gcp", ""},
      {record("g", "google_compute_disk", {{"type", "pd-ssd"}}), "gcp", "5.1"},
      {record("g", "aws_instance"), "gcp", "6.132"},  // other providers price with the GCP rules
      {record("x", "aws_vpc"), "aws", "0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.record.dump());
    const auto cost = v.monthly_cost(row.record, row.provider);
    if (row.cost.empty()) {
      EXPECT_FALSE(cost.has_value());
    } else {
      ASSERT_TRUE(cost.has_value());
      EXPECT_EQ(*cost, Money::parse(row.cost));
    }
  }
  EXPECT_THROW(v.monthly_cost(record("v", "aws_ebs_volume", {{"size", "big"}}), "aws"), Error);
}

TEST(CostValidator, EstimateSumsExactlyAndWarnsAboveOneThousand) {
  const CostValidator v;
  // 0.1 + 0.2 style sums stay exact: ten t2.micro instances are exactly 84.68.
  Json many = Json::array();
  for (int i = 0; i < 10; ++i)
    many.push_back(record("i-" + std::to_string(i), "aws_instance", {{"instance_type", "t2.micro"}}));
  const Json e = v.estimate_cost(many);
  EXPECT_EQ(Money::from_double(e["monthly_total"].get<double>()), Money::parse("84.68"));
  EXPECT_EQ(Money::from_double(e["annual_total"].get<double>()), Money::parse("1016.16"));
  EXPECT_EQ(e["breakdown"].size(), 10u);
  EXPECT_EQ(
      e["breakdown"]["i-0"],
      (Json{{"type", "aws_instance"}, {"monthly_cost", 8.468}, {"annual_cost", 101.616}, {"name", "i-0"}}));

  const Json costless =
      v.estimate_cost(Json::array({record("d", "aws_db_instance", {{"instance_class", "db.r5.large"}}),
                                   Json{{"type", "aws_s3_bucket"}}}));
  EXPECT_EQ(
      costless["breakdown"],
      (Json{{"unknown",
             {{"type", "aws_s3_bucket"}, {"monthly_cost", 2.3}, {"annual_cost", 27.6}, {"name", "N/A"}}}}));
  // The class without a price is listed with its class, and the total holds only what is priced.
  EXPECT_EQ(costless["unpriced"],
            Json::parse(R"([{"resource": "d", "type": "aws_db_instance", "size": "db.r5.large"}])"));
  EXPECT_EQ(costless["monthly_total"], 2.3);
  ASSERT_EQ(costless["warnings"].size(), 1u);
  EXPECT_EQ(costless["warnings"][0]["message"],
            "No price for aws_db_instance db.r5.large (d): not included in the total");

  struct Row {
    int gigabytes;  // gp2 volume: 0.10 a GB
    std::size_t warnings;
  };
  for (const auto& [gigabytes, warnings] : std::vector<Row>{{10000, 0}, {10001, 1}}) {
    SCOPED_TRACE(gigabytes);
    const Json r = v.estimate_cost(Json::array({record("v", "aws_ebs_volume", {{"size", gigabytes}})}));
    EXPECT_EQ(r["warnings"].size(), warnings);
  }
  const Json high =
      v.estimate_cost(Json::array({record("v", "aws_ebs_volume", {{"size", 10000}}),
                                   record("i", "aws_instance", {{"instance_type", "t2.micro"}})}));
  EXPECT_EQ(high["warnings"][0], (Json{{"type", "high_cost"},
                                       {"message", "Monthly costs exceed $1000: $1008.47"},
                                       {"severity", "warning"}}));
}

TEST(CostValidator, CompareBandsAndPerResourceDetails) {
  const CostValidator v;
  struct Row {
    double current, proposed;
    std::string recommendation, message;
  };
  const std::vector<Row> rows = {
      {100, 120.01, "HIGH_COST_INCREASE", "Costs will increase by 20.0%"},
      {100, 120, "MODERATE_COST_INCREASE", "Moderate cost increase of 20.0%"},
      {8.468, 10.1616, "MODERATE_COST_INCREASE", "Moderate cost increase of 20.0%"},
      {100, 110, "MINIMAL_CHANGE", "Minimal cost impact"},
      {100, 90, "MINIMAL_CHANGE", "Minimal cost impact"},
      {100, 80, "COST_SAVINGS", "Cost savings of 20.0%"},
      {0, 500, "MINIMAL_CHANGE", "Minimal cost impact"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.current) + " -> " + std::to_string(row.proposed));
    const Json r = v.compare_costs(estimate_of(row.current), estimate_of(row.proposed));
    EXPECT_EQ(r["recommendation"], row.recommendation);
    EXPECT_EQ(r["details"][0]["message"], row.message);
  }
  EXPECT_EQ(v.compare_costs(Json::object(), estimate_of(5))["difference_percentage"], 0.0);

  const Json before =
      v.estimate_cost(Json::array({record("a", "aws_instance", {{"instance_type", "t2.micro"}}),
                                   record("b", "aws_instance", {{"instance_type", "t2.micro"}})}));
  const Json after =
      v.estimate_cost(Json::array({record("b", "aws_instance", {{"instance_type", "m5.xlarge"}}),
                                   record("a", "aws_instance", {{"instance_type", "t2.small"}}),
                                   record("c", "aws_instance", {{"instance_type", "m5.xlarge"}})}));
  const Json r = v.compare_costs(before, after);
  ASSERT_EQ(r["details"].size(), 2u);
  EXPECT_EQ(r["details"][1]["resource"], "b");
  EXPECT_EQ(Money::from_double(r["details"][1]["change"].get<double>()), Money::parse("131.692"));
}

TEST(CostValidator, SavingsFindLargeInstancesUnattachedVolumesAndOldSnapshots) {
  const CostValidator v;
  const Json records = Json::array({
      record("small", "aws_instance", {{"instance_type", "t2.micro"}}),
      record("large", "aws_instance", {{"instance_type", "m5.large"}}),
      record("huge", "aws_instance", {{"instance_type", "m5.8xlarge"}}),
      record("loose", "aws_ebs_volume", {{"size", 50}, {"attached", false}, {"type", "gp3"}}),
      record("unknown", "aws_ebs_volume"),  // no `attached`: counted as attached
      record("old", "aws_ebs_snapshot", {{"age_days", 45}}),
      record("new", "aws_ebs_snapshot", {{"age_days", 30}}),
  });
  const Json r = v.find_savings(records);
  std::vector<std::string> found;
  for (const auto& item : r["recommendations"])
    found.push_back(item["resource"].get<std::string>() + ":" + item["type"].get<std::string>());
  EXPECT_EQ(found, (std::vector<std::string>{"large:oversized_instance", "huge:oversized_instance",
                                             "loose:unattached_volume", "old:old_snapshot"}));
  EXPECT_EQ(r["quick_wins"].size(), 2u);
  EXPECT_EQ(r["long_term"].size(), 2u);
  EXPECT_DOUBLE_EQ(r["quick_wins"][0]["potential_savings"].get<double>(), 5.0);  // gp2 rate whatever the type
  EXPECT_EQ(r["quick_wins"][1]["action"], "Delete snapshot older than 45 days");
  EXPECT_DOUBLE_EQ(r["total_potential_savings"].get<double>(), 105.0);

  const Json gcp = v.find_savings(
      Json::array({record("g", "google_compute_instance", {{"machine_type", "n2-standard-16"}})}), "gcp");
  EXPECT_EQ(gcp["long_term"][0]["current_type"], "n2-standard-16");
}

TEST(CostValidator, ThresholdPassesAtEqualityAndFormatsTwoDecimals) {
  const CostValidator v;
  const Json equal = v.validate_cost_threshold(estimate_of(100), 100);
  EXPECT_TRUE(equal["passed"].get<bool>());
  EXPECT_EQ(equal["message"], "Costs within threshold ($100.00 <= $100.00)");
  const Json over = v.validate_cost_threshold(estimate_of(112.345), 100);
  EXPECT_FALSE(over["passed"].get<bool>());
  EXPECT_EQ(over["message"], "Costs exceed threshold by $12.35 ($112.35 > $100.00)");
  EXPECT_TRUE(v.validate_cost_threshold(Json::object(), 0)["passed"].get<bool>());
}

}  // namespace
}  // namespace orvane::verify
