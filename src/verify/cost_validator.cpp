/*
 * Prices resource records from the fixed tables in pricing and builds the JSON that the cost
 * command reports. estimate_cost runs each record through monthly_cost, which picks a price table
 * by the record's type and provider and reads disk sizes through gigabytes; records with no price
 * go to the unpriced list instead of the total. compare_costs works on two results of
 * estimate_cost and validate_cost_threshold on one, both reading monthly_total through monthly_of.
 * find_savings stands apart and flags resources by type and attributes. Sums are kept as Money and
 * turned into doubles only when written to the JSON.
 */
#include "verify/cost_validator.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/json_index.h"
#include "core/text.h"
#include "pricing/price_tables.h"
#include "verify/records.h"

namespace orvane::verify {
namespace {

using pricing::Cloud;
using pricing::monthly_price;
using pricing::ResourceKind;

// Every S3 bucket is priced as 100 GB of standard storage, whatever the record says.
const Money kBucketGigabytes = Money::parse("100");

// Sizes are quantities, not money, but the same exact decimal form serves both.
Money gigabytes(const Json& record) {
  // An absent or null size defaults to 30 GB; a JSON number is parsed from its dumped text, so
  // Money reads the same digits the document holds.
  const Json* size = attribute(record, "size");
  if (!size || size->is_null()) return Money::parse("30");
  if (size->is_number_integer() || size->is_number_unsigned() || size->is_number_float())
    return Money::parse(size->dump());
  if (size->is_string()) {
    // A string is accepted only as plain digits with at most one dot, such as "12.5"; "1e3", "-5"
    // or an empty string reach the throw below.
    const std::string text = size->get<std::string>();
    if (!text.empty() && text.find_first_not_of("0123456789.") == std::string::npos &&
        std::count(text.begin(), text.end(), '.') <= 1)
      return Money::parse(text);
  }
  throw InvalidValueError("resource '" + record_id(record) + "': size " + size->dump() + " is not a number");
}

Money monthly_of(const Json& estimate) {
  // A missing, non-object or non-numeric total counts as zero, so a malformed estimate is compared
  // and checked as $0.
  if (!estimate.is_object() || !estimate.contains("monthly_total") || !estimate["monthly_total"].is_number())
    return {};
  return Money::from_double(estimate["monthly_total"].get<double>());
}

std::string one_decimal(double value) { return text::fixed(value, 1); }

// The size a record is priced by, with the same defaults as its price.
std::string priced_size(const Json& record, const std::string& provider) {
  // Mirrors the defaults monthly_cost uses, so the unpriced warning names the size that was looked
  // up; any cloud other than AWS reports machine_type, defaulting to e2-micro.
  if (pricing::cloud_for(provider) != Cloud::aws) return attribute_text(record, "machine_type", "e2-micro");
  if (record_type(record) == "aws_db_instance")
    return attribute_text(record, "instance_class", "db.t3.micro");
  return attribute_text(record, "instance_type", "t3.micro");
}

}  // namespace

// Gives nullopt only when an instance, database or GCP machine size is missing from the table;
// types the branches below do not match give zero, which estimate_cost leaves out of the
// breakdown.
std::optional<Money> CostValidator::monthly_cost(const Json& record, const std::string& provider) const {
  const std::string type = record_type(record);
  const std::string lowered = text::lower(type);
  // A size the table lacks has no price: it is neither priced as another size nor counted as free.
  if (pricing::cloud_for(provider) == Cloud::aws) {
    if (type == "aws_instance")
      return monthly_price(Cloud::aws, ResourceKind::instance,
                           attribute_text(record, "instance_type", "t3.micro"));
    if (type == "aws_db_instance")
      return monthly_price(Cloud::aws, ResourceKind::database,
                           attribute_text(record, "instance_class", "db.t3.micro"));
    if (type == "aws_s3_bucket")
      return *monthly_price(Cloud::aws, ResourceKind::object_storage, "standard", kBucketGigabytes);
    // Any AWS type whose lowercased name contains "volume" is priced as a disk; only type gp3 gets
    // the gp3 rate, and every other value, an absent one included, gets gp2.
    if (type == "aws_ebs_volume" || text::contains(lowered, "volume")) {
      const char* volume_type = attribute_text(record, "type") == "gp3" ? "gp3" : "gp2";
      return *monthly_price(Cloud::aws, ResourceKind::volume, volume_type, gigabytes(record));
    }
    return Money{};
  }
  // Every provider that cloud_for does not map to AWS is priced with the GCP tables; the instance
  // test runs first, so a type containing both "instance" and "disk" is priced as an instance.
  if (text::contains(lowered, "instance"))
    return monthly_price(Cloud::gcp, ResourceKind::instance,
                         attribute_text(record, "machine_type", "e2-micro"));
  if (text::contains(lowered, "disk")) {
    const char* disk_type = attribute_text(record, "type") == "pd-ssd" ? "pd-ssd" : "pd-standard";
    return *monthly_price(Cloud::gcp, ResourceKind::volume, disk_type, gigabytes(record));
  }
  return Money{};
}

Json CostValidator::estimate_cost(const Json& resources, const std::string& provider) const {
  Money total;
  JsonObjectBuilder breakdown;
  Json unpriced = Json::array();
  Json warnings = Json::array();
  for (const auto& record : as_list(resources)) {
    // Records without a usable id all share the key "unknown" in the breakdown, the unpriced list
    // and the warnings.
    const std::string key = record.is_object() && record.contains("id") && !record["id"].is_null()
                                ? record_id(record)
                                : "unknown";
    const std::optional<Money> priced = monthly_cost(record, provider);
    if (!priced) {
      const std::string size = priced_size(record, provider);
      unpriced.push_back(Json{{"resource", key}, {"type", record_type(record)}, {"size", size}});
      warnings.push_back(Json{{"type", "unpriced"},
                              {"message", "No price for " + record_type(record) + " " + size + " (" + key +
                                              "): not included in the total"},
                              {"severity", "warning"}});
      continue;
    }
    const Money cost = *priced;
    // Zero-cost records stay out of the breakdown and the total and raise no warning.
    if (cost <= Money{}) continue;
    const std::string name = record.is_object() && record.contains("name") && !record["name"].is_null()
                                 ? text_form(record["name"])
                                 : "N/A";
    breakdown.set(key, Json{{"type", record_type(record)},
                            {"monthly_cost", cost.to_double()},
                            {"annual_cost", pricing::annual(cost).to_double()},
                            {"name", name}});
    total = total + cost;
  }
  // The high-cost warning is placed first, ahead of every unpriced warning.
  if (const auto warning = pricing::high_cost_warning(total))
    warnings.insert(warnings.begin(),
                    Json{{"type", "high_cost"}, {"message", *warning}, {"severity", "warning"}});
  return Json{{"provider", provider},
              {"monthly_total", total.to_double()},
              {"annual_total", pricing::annual(total).to_double()},
              {"breakdown", breakdown.take()},
              {"warnings", std::move(warnings)},
              {"unpriced", std::move(unpriced)}};
}

Json CostValidator::compare_costs(const Json& current, const Json& proposed) const {
  const Money now = monthly_of(current), next = monthly_of(proposed);
  const Money difference = next - now;
  // The percentage is only for display and for messages; with no current cost it is 0 instead of a
  // division by zero.
  const double percentage = now > Money{} ? difference.to_double() / now.to_double() * 100.0 : 0.0;
  // The bands are decided on the exact amounts: p > 20 exactly when difference * 5 > current.
  const __int128 d = difference.micros, c = now.micros;
  Json result = {{"current_monthly", now.to_double()},           {"proposed_monthly", next.to_double()},
                 {"difference_monthly", difference.to_double()}, {"difference_percentage", percentage},
                 {"recommendation", "MINIMAL_CHANGE"},           {"details", Json::array()}};
  Json detail;
  // With a current cost of $100: proposed $125 gives d*5 = 125 > 100, HIGH; $115 gives 75, then
  // d*10 = 150 > 100, MODERATE; $120 gives exactly 100, so 20% falls to MODERATE; $85 gives d*10 =
  // -150 < -100, COST_SAVINGS. A current cost of zero or less always ends in MINIMAL_CHANGE.
  if (c > 0 && d * 5 > c) {
    result["recommendation"] = "HIGH_COST_INCREASE";
    detail = {{"severity", "warning"},
              {"message", "Costs will increase by " + one_decimal(percentage) + "%"}};
  } else if (c > 0 && d * 10 > c) {
    result["recommendation"] = "MODERATE_COST_INCREASE";
    detail = {{"severity", "info"},
              {"message", "Moderate cost increase of " + one_decimal(percentage) + "%"}};
  } else if (c > 0 && d * 10 < -c) {
    result["recommendation"] = "COST_SAVINGS";
    detail = {{"severity", "success"},
              {"message", "Cost savings of " + one_decimal(std::fabs(percentage)) + "%"}};
  } else {
    detail = {{"severity", "info"}, {"message", "Minimal cost impact"}};
  }
  result["details"].push_back(std::move(detail));
  // Both estimates must carry an object breakdown, or no per-resource details are added.
  const auto breakdown = [](const Json& estimate) -> const Json* {
    if (!estimate.is_object() || !estimate.contains("breakdown") || !estimate["breakdown"].is_object())
      return nullptr;
    return &estimate["breakdown"];
  };
  const Json* before = breakdown(current);
  const Json* after = breakdown(proposed);
  if (before && after) {
    const Money limit = Money::parse("50");
    const auto cost_of = [](const Json& entry) {
      return entry.is_object() && entry.contains("monthly_cost") && entry["monthly_cost"].is_number()
                 ? Money::from_double(entry["monthly_cost"].get<double>())
                 : Money{};
    };
    // Indexes the current breakdown once so each proposed id is found without a scan; ids present
    // in only one estimate are skipped.
    const JsonMemberIndex earlier(*before);
    for (const auto& [id, entry] : after->items()) {
      const Json* was = earlier.find(id);
      if (!was) continue;
      const Money old_cost = cost_of(*was), new_cost = cost_of(entry);
      const Money change = new_cost - old_cost;
      // The change must exceed $50 in either direction: $100 to $160 adds a detail, $100 to $150
      // does not.
      if ((change.micros < 0 ? Money{-change.micros} : change) > limit) {
        result["details"].push_back(Json{{"resource", id},
                                         {"current", old_cost.to_double()},
                                         {"proposed", new_cost.to_double()},
                                         {"change", change.to_double()}});
      }
    }
  }
  return result;
}

Json CostValidator::find_savings(const Json& resources, const std::string& provider) const {
  Json result = {{"total_potential_savings", 0.0},
                 {"recommendations", Json::array()},
                 {"quick_wins", Json::array()},
                 {"long_term", Json::array()}};
  Money total;
  for (const auto& record : as_list(resources)) {
    const std::string type = text::lower(record_type(record));
    const std::string id = record_id(record);
    // Sizes are matched by substring, so t3.large and m5.8xlarge count as large while t3.micro is
    // skipped; each large instance adds a flat $50 to the total.
    if (text::contains(type, "instance")) {
      // The attribute read depends on the provider string being exactly "aws", not on cloud_for as
      // elsewhere.
      const std::string size = attribute_text(record, provider == "aws" ? "instance_type" : "machine_type");
      bool large = false;
      for (const char* marker : {"xlarge", "large", "8", "16"}) large = large || text::contains(size, marker);
      if (!large) continue;
      Json item = {{"resource", id},          {"type", "oversized_instance"},
                   {"current_type", size},    {"recommended_type", "Consider smaller instance"},
                   {"potential_savings", 50}, {"action", "Review instance utilization metrics"},
                   {"effort", "medium"},      {"risk", "medium"}};
      total = total + Money::parse("50");
      result["recommendations"].push_back(item);
      result["long_term"].push_back(std::move(item));
    } else if (text::contains(type, "volume") || text::contains(type, "disk")) {
      const Json* attached = attribute(record, "attached");
      // Only a volume whose attached attribute is present and exactly false is flagged; a missing
      // attribute skips the volume.
      if (!attached || *attached != false) continue;
      const Cloud cloud = pricing::cloud_for(provider);
      // The saving is priced as gp2 or pd-standard whatever the volume's own type, with the size
      // default from gigabytes.
      const Money cost = *monthly_price(cloud, ResourceKind::volume,
                                        cloud == Cloud::aws ? "gp2" : "pd-standard", gigabytes(record));
      Json item = {{"resource", id},
                   {"type", "unattached_volume"},
                   {"current_cost", cost.to_double()},
                   {"potential_savings", cost.to_double()},
                   {"action", "Delete unattached volume"},
                   {"effort", "low"},
                   {"risk", "low"}};
      total = total + cost;
      result["recommendations"].push_back(item);
      result["quick_wins"].push_back(std::move(item));
    } else if (text::contains(type, "snapshot")) {
      const Json* age = attribute(record, "age_days");
      // A missing or non-numeric age counts as 0 and is skipped; snapshot items add nothing to
      // total_potential_savings.
      const Json age_days = age && age->is_number() ? *age : Json(0);
      if (age_days.get<double>() <= 30) continue;
      Json item = {
          {"resource", id},       {"type", "old_snapshot"},
          {"age_days", age_days}, {"action", "Delete snapshot older than " + text_form(age_days) + " days"},
          {"effort", "low"},      {"risk", "low"}};
      result["recommendations"].push_back(item);
      result["quick_wins"].push_back(std::move(item));
    }
  }
  result["total_potential_savings"] = total.to_double();
  return result;
}

Json CostValidator::validate_cost_threshold(const Json& estimation, double threshold) const {
  // A total of 120.5 against a threshold of 100 fails with difference 20.50; a total equal to the
  // threshold passes.
  const Money actual = monthly_of(estimation), limit = Money::from_double(threshold);
  const Money difference = actual - limit;
  const bool passed = actual <= limit;
  const std::string message =
      passed ? "Costs within threshold ($" + actual.two_decimals() + " <= $" + limit.two_decimals() + ")"
             : "Costs exceed threshold by $" + difference.two_decimals() + " ($" + actual.two_decimals() +
                   " > $" + limit.two_decimals() + ")";
  return Json{{"passed", passed},
              {"threshold", threshold},
              {"actual", actual.to_double()},
              {"difference", difference.to_double()},
              {"message", message}};
}

}  // namespace orvane::verify
