#include "verify/cost_validator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/error.h"
#include "core/text.h"
#include "verify/records.h"

namespace orvane::verify {
namespace {

using Table = std::map<std::string, Money>;

const Table& aws_prices() {
  static const Table table = [] {
    Table t;
    for (const auto& [key, price] :
         std::initializer_list<std::pair<const char*, const char*>>{{"t2.micro", "0.0116"},
                                                                    {"t2.small", "0.023"},
                                                                    {"t2.medium", "0.0464"},
                                                                    {"t3.micro", "0.0104"},
                                                                    {"t3.small", "0.0208"},
                                                                    {"t3.medium", "0.0416"},
                                                                    {"m5.large", "0.096"},
                                                                    {"m5.xlarge", "0.192"},
                                                                    {"db.t3.micro", "0.017"},
                                                                    {"db.t3.small", "0.034"},
                                                                    {"db.m5.large", "0.171"},
                                                                    {"ebs_gp2", "0.10"},
                                                                    {"ebs_gp3", "0.08"},
                                                                    {"s3_standard", "0.023"}})
      t[key] = Money::parse(price);
    return t;
  }();
  return table;
}

const Table& gcp_prices() {
  static const Table table = [] {
    Table t;
    for (const auto& [key, price] :
         std::initializer_list<std::pair<const char*, const char*>>{{"e2-micro", "0.0084"},
                                                                    {"e2-small", "0.0168"},
                                                                    {"e2-medium", "0.0336"},
                                                                    {"n2-standard-2", "0.0971"},
                                                                    {"pd-standard", "0.04"},
                                                                    {"pd-ssd", "0.17"}})
      t[key] = Money::parse(price);
    return t;
  }();
  return table;
}

const Money kHoursPerMonth = Money::parse("730");
const Money kBucketGigabytes = Money::parse("100");
const Money kThousand = Money::parse("1000");

std::optional<Money> price(const Table& table, const std::string& key) {
  const auto it = table.find(key);
  return it == table.end() ? std::nullopt : std::optional<Money>(it->second);
}

// Sizes are quantities, not money, but the same exact decimal form serves both.
Money gigabytes(const Json& record) {
  const Json* size = attribute(record, "size");
  if (!size || size->is_null()) return Money::parse("30");
  if (size->is_number_integer() || size->is_number_unsigned() || size->is_number_float())
    return Money::parse(size->dump());
  if (size->is_string()) {
    const std::string text = size->get<std::string>();
    if (!text.empty() && text.find_first_not_of("0123456789.") == std::string::npos &&
        std::count(text.begin(), text.end(), '.') <= 1)
      return Money::parse(text);
  }
  throw InvalidValueError("resource '" + record_id(record) + "': size " + size->dump() + " is not a number");
}

Money monthly_of(const Json& estimate) {
  if (!estimate.is_object() || !estimate.contains("monthly_total") || !estimate["monthly_total"].is_number())
    return {};
  return Money::from_double(estimate["monthly_total"].get<double>());
}

std::string one_decimal(double value) { return text::fixed(value, 1); }

}  // namespace

Money Money::parse(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  __int128 whole = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    whole = whole * 10 + (text[i] - '0');
  __int128 fraction = 0;
  int digits = 0;
  bool round_up = false;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      if (digits < 6) {
        fraction = fraction * 10 + (text[i] - '0');
        ++digits;
      } else if (digits == 6) {
        round_up = text[i] >= '5';
        ++digits;
      }
    }
  }
  if (i != text.size()) {
    // Exponent forms ("1e-05") come from floating-point numbers; they round like one.
    return from_double(std::strtod(text.c_str(), nullptr));
  }
  for (int d = std::min(digits, 6); d < 6; ++d) fraction *= 10;
  __int128 micros = whole * 1000000 + fraction + (round_up ? 1 : 0);
  return Money{static_cast<std::int64_t>(negative ? -micros : micros)};
}

Money Money::from_double(double dollars) {
  return Money{static_cast<std::int64_t>(std::llround(dollars * 1e6))};
}

std::string Money::two_decimals() const {
  const bool negative = micros < 0;
  const std::int64_t magnitude = negative ? -micros : micros;
  const std::int64_t cents = (magnitude + 5000) / 10000;
  std::string fraction = std::to_string(cents % 100);
  if (fraction.size() < 2) fraction.insert(0, "0");
  return std::string(negative && cents != 0 ? "-" : "") + std::to_string(cents / 100) + "." + fraction;
}

Money Money::times(Money quantity) const {
  const __int128 product = static_cast<__int128>(micros) * quantity.micros;
  const __int128 half = product >= 0 ? 500000 : -500000;
  return Money{static_cast<std::int64_t>((product + half) / 1000000)};
}

Money CostValidator::monthly_cost(const Json& record, const std::string& provider) const {
  const std::string type = record_type(record);
  const std::string lowered = text::lower(type);
  if (provider == "aws") {
    const Table& prices = aws_prices();
    if (type == "aws_instance") {
      const auto rate = price(prices, attribute_text(record, "instance_type", "t3.micro"));
      return rate.value_or(prices.at("t3.medium")).times(kHoursPerMonth);
    }
    if (type == "aws_db_instance") {
      const auto rate = price(prices, attribute_text(record, "instance_class", "db.t3.micro"));
      return rate ? rate->times(kHoursPerMonth) : Money{};
    }
    if (type == "aws_s3_bucket") return prices.at("s3_standard").times(kBucketGigabytes);
    if (type == "aws_ebs_volume" || text::contains(lowered, "volume")) {
      const Money rate =
          attribute_text(record, "type") == "gp3" ? prices.at("ebs_gp3") : prices.at("ebs_gp2");
      return rate.times(gigabytes(record));
    }
    return {};
  }
  const Table& prices = gcp_prices();
  if (text::contains(lowered, "instance")) {
    const auto rate = price(prices, attribute_text(record, "machine_type", "e2-micro"));
    return rate ? rate->times(kHoursPerMonth) : Money{};
  }
  if (text::contains(lowered, "disk")) {
    const Money rate =
        attribute_text(record, "type") == "pd-ssd" ? prices.at("pd-ssd") : prices.at("pd-standard");
    return rate.times(gigabytes(record));
  }
  return {};
}

Json CostValidator::estimate_cost(const Json& resources, const std::string& provider) const {
  Money total;
  Json breakdown = Json::object();
  for (const auto& record : as_list(resources)) {
    const Money cost = monthly_cost(record, provider);
    if (cost <= Money{}) continue;
    const std::string key = record.is_object() && record.contains("id") && !record["id"].is_null()
                                ? record_id(record)
                                : "unknown";
    const std::string name = record.is_object() && record.contains("name") && !record["name"].is_null()
                                 ? text_form(record["name"])
                                 : "N/A";
    breakdown[key] = Json{{"type", record_type(record)},
                          {"monthly_cost", cost.to_double()},
                          {"annual_cost", cost.times(Money::parse("12")).to_double()},
                          {"name", name}};
    total = total + cost;
  }
  Json warnings = Json::array();
  if (total > kThousand) {
    warnings.push_back(Json{{"type", "high_cost"},
                            {"message", "Monthly costs exceed $1000: $" + total.two_decimals()},
                            {"severity", "warning"}});
  }
  return Json{{"provider", provider},
              {"monthly_total", total.to_double()},
              {"annual_total", total.times(Money::parse("12")).to_double()},
              {"breakdown", std::move(breakdown)},
              {"warnings", std::move(warnings)}};
}

Json CostValidator::compare_costs(const Json& current, const Json& proposed) const {
  const Money now = monthly_of(current), next = monthly_of(proposed);
  const Money difference = next - now;
  const double percentage = now > Money{} ? difference.to_double() / now.to_double() * 100.0 : 0.0;
  // The bands are decided on the exact amounts: p > 20 exactly when difference * 5 > current.
  const __int128 d = difference.micros, c = now.micros;
  Json result = {{"current_monthly", now.to_double()},           {"proposed_monthly", next.to_double()},
                 {"difference_monthly", difference.to_double()}, {"difference_percentage", percentage},
                 {"recommendation", "MINIMAL_CHANGE"},           {"details", Json::array()}};
  Json detail;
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
    for (const auto& [id, entry] : after->items()) {
      if (!before->contains(id)) continue;
      const Money old_cost = cost_of((*before)[id]), new_cost = cost_of(entry);
      const Money change = new_cost - old_cost;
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
    if (text::contains(type, "instance")) {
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
      if (!attached || *attached != false) continue;
      const Money rate = provider == "aws" ? aws_prices().at("ebs_gp2") : gcp_prices().at("pd-standard");
      const Money cost = rate.times(gigabytes(record));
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
