/*
 * Tests time formatting and ISO parsing under a fixed time zone. Each test sets TZ and calls
 * tzset() in the fixture constructor, and the destructor drops the override and calls tzset()
 * again. It also checks that an installed Clock drives now() until it is removed.
 */
#include "core/time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "core/error.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using std::chrono::microseconds;

// A fixed zone without tzdata: UTC+1, summer time UTC+2.
class TimeTest : public ::testing::Test {
 protected:
  TimeTest() {
    tz_.emplace("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
  }
  ~TimeTest() override {
    tz_.reset();
    tzset();
  }
  // Builds a point from UTC seconds plus microseconds; the microseconds may be negative, as in
  // utc(0, -1).
  static TimePoint utc(long long seconds, long long micros = 0) {
    return TimePoint(microseconds(seconds * 1000000 + micros));
  }

 private:
  std::optional<orvane::testing::ScopedEnv> tz_;
};

TEST_F(TimeTest, IsoFormsShowMicrosecondsOnlyWhenPresent) {
  EXPECT_EQ(iso_utc(utc(0)), "1970-01-01T00:00:00");
  EXPECT_EQ(iso_utc(utc(1704103200, 123456)), "2024-01-01T10:00:00.123456");
  EXPECT_EQ(iso_utc(utc(1704103200, 5)), "2024-01-01T10:00:00.000005");
  // One microsecond before the epoch goes down into the previous second, not toward zero.
  EXPECT_EQ(iso_utc(utc(0, -1)), "1969-12-31T23:59:59.999999");
  // 1704103200 is 10:00 UTC on that day, so local time is one hour ahead in winter; 1719835200 is
  // 12:00 UTC in July and two hours ahead.
  EXPECT_EQ(iso_local(utc(1704103200)), "2024-01-01T11:00:00");
  EXPECT_EQ(iso_local(utc(1719835200)), "2024-07-01T14:00:00");  // summer time
  EXPECT_EQ(format_utc(utc(1704103200), "%Y%m%d-%H%M%S"), "20240101-100000");
  EXPECT_EQ(format_local(utc(1704103200), "%H:%M:%S"), "11:00:00");
}

TEST_F(TimeTest, ParsesIsoTextWithAndWithoutOffsets) {
  struct Row {
    const char* text;
    TimePoint expected;
  };
  const std::vector<Row> rows = {
      {"2024-01-01T10:00:00Z", utc(1704103200)},
      {"2024-01-01T12:30:00+02:30", utc(1704103200)},
      {"2024-01-01T05:00:00-0500", utc(1704103200)},
      {"2024-01-01T10:00Z", utc(1704103200)},
      {"2024-01-01T10:00:00.5Z", utc(1704103200, 500000)},
      {"2024-01-01T10:00:00.1234567Z", utc(1704103200, 123456)},
      {"2024-01-01T11:00:00", utc(1704103200)},  // local time
      {"2024-01-01 11:00:00.000001", utc(1704103200, 1)},
      {"2024-01-01", utc(1704103200 - 11 * 3600)},
      {"2024-02-29T00:00:00Z", utc(1709164800)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // A date alone is local midnight, which is 23:00 UTC the day before, hence 11 hours before
    // 10:00 UTC. Fractions past six digits are cut: .1234567 gives 123456.
    EXPECT_EQ(parse_iso(row.text), row.expected);
  }
  const TimePoint t = utc(1719835200, 42);
  // Local text carrying microseconds parses back to the same point.
  EXPECT_EQ(parse_iso(iso_local(t)), t);
}

TEST_F(TimeTest, RejectsOtherText) {
  for (const char* text :
       {"", "x", "2024-13-01", "2023-02-29", "2024-01-01T25:00", "2024-01-01T10", "2024-01-01T10:00:00+",
        "2024-01-01T10:00:00 junk", "2024-01-01T10:00:00.Z", "24-01-01"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse_iso(text), InvalidValueError);
  }
}

TEST_F(TimeTest, InstalledClockDrivesNow) {
  struct FixedClock : Clock {
    TimePoint now() const override { return TimePoint(microseconds(1234567)); }
  } fixed;
  set_clock(&fixed);
  EXPECT_EQ(now(), TimePoint(microseconds(1234567)));
  // system_clock() returns whichever clock is installed; after set_clock(nullptr), now() again
  // reads a real time past 2024.
  EXPECT_EQ(&system_clock(), &fixed);
  set_clock(nullptr);
  EXPECT_GT(now(), utc(1704103200));
}

}  // namespace
}  // namespace orvane
