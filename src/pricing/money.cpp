/*
 * Converts between decimal texts, doubles and Money's whole count of micro-dollars. It also does
 * the rounding for display and multiplication. __int128 intermediates hold the product of two
 * micro amounts before it is scaled back.
 */
#include "pricing/money.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace orvane::pricing {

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
        // Only the seventh decimal decides rounding: "0.0000015" gives 1 micro plus 1, so 2.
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
  // "1.5" gives whole 1 and fraction 5, scaled to 500000, so 1500000 micros.
  __int128 micros = whole * 1000000 + fraction + (round_up ? 1 : 0);
  return Money{static_cast<std::int64_t>(negative ? -micros : micros)};
}

Money Money::from_double(double dollars) {
  return Money{static_cast<std::int64_t>(std::llround(dollars * 1e6))};
}

std::string Money::two_decimals() const {
  const bool negative = micros < 0;
  const std::int64_t magnitude = negative ? -micros : micros;
  // Adding half a cent rounds the magnitude half away from zero: -500000 micros gives 50 cents,
  // shown as "-0.50".
  const std::int64_t cents = (magnitude + 5000) / 10000;
  std::string fraction = std::to_string(cents % 100);
  if (fraction.size() < 2) fraction.insert(0, "0");
  return std::string(negative && cents != 0 ? "-" : "") + std::to_string(cents / 100) + "." + fraction;
}

Money Money::times(Money quantity) const {
  const __int128 product = static_cast<__int128>(micros) * quantity.micros;
  const __int128 half = product >= 0 ? 500000 : -500000;
  // Two micro amounts multiply to 1e12 per dollar, so dividing by 1e6 gives micros again. 11600
  // (0.0116) times 730000000 (730) gives 8468000, that is $8.468.
  return Money{static_cast<std::int64_t>((product + half) / 1000000)};
}

}  // namespace orvane::pricing
