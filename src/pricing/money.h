#pragma once
/// Exact amounts of US dollars for price tables and cost estimates.
#include <compare>
#include <cstdint>
#include <string>

namespace orvane::pricing {

/// An exact amount of US dollars in millionths (micro-dollars), so sums never drift.
struct Money {
  std::int64_t micros = 0;

  /// Parses a decimal text such as "0.0116" (at most six decimals kept, the rest rounded).
  static Money parse(const std::string& text);
  /// The nearest amount to a floating-point number of dollars (estimates come back as such).
  static Money from_double(double dollars);
  double to_double() const { return static_cast<double>(micros) / 1e6; }
  /// The amount rounded half away from zero to two decimals, e.g. "1234.57" or "-0.50".
  std::string two_decimals() const;

  Money operator+(Money other) const { return {micros + other.micros}; }
  Money operator-(Money other) const { return {micros - other.micros}; }
  /// The amount times an exact decimal quantity (hours, gigabytes), rounded to a micro-dollar.
  Money times(Money quantity) const;
  auto operator<=>(const Money&) const = default;
};

}  // namespace orvane::pricing
