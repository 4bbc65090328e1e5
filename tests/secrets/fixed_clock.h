#pragma once
// A clock that always reads the same instant, so dates in tests are relative to a fixed "now".
#include <chrono>
#include <string>

#include "core/time.h"

namespace orvane::secrets::testing {

class FixedClock : public Clock {
 public:
  explicit FixedClock(TimePoint at) : at_(at) {}
  explicit FixedClock(const std::string& iso) : at_(parse_iso(iso)) {}
  TimePoint now() const override { return at_; }

 private:
  TimePoint at_;
};

/// 2026-03-01T09:30:00 UTC.
inline const FixedClock& fixed_clock() {
  static const FixedClock clock("2026-03-01T09:30:00Z");
  return clock;
}

/// `fixed_clock()` shifted by whole days (negative for the past), as ISO text with "Z".
inline std::string days_from_now(int days) {
  return iso_utc(fixed_clock().now() + std::chrono::days(days)) + "Z";
}

}  // namespace orvane::secrets::testing
