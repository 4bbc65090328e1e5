/*
 * Turns the AWS time stamp forms into TimePoints and formats TimePoints for the wire.
 * parse_timestamp chooses the form by its first character: digits with no '-' are epoch seconds, a
 * letter starts an HTTP date, and anything else is read as ISO 8601. HTTP dates read
 * fixed-position fields through digits and build the time with from_civil. Every parse failure is
 * rethrown as a parse Error that quotes the whole input.
 */
#include "aws/timestamp.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/error.h"

namespace orvane::aws {

namespace {

[[noreturn]] void bad(std::string_view text) {
  throw Error("Invalid time stamp: " + std::string(text), ErrorKind::parse);
}

TimePoint from_civil(int y, int mon, int d, int h, int min, int s, long micros, long offset_seconds) {
  std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mon)),
                                   std::chrono::day(static_cast<unsigned>(d))};
  // A second of 60 is let through for a leap second; adding it to the day rolls over into the next
  // minute.
  if (!date.ok() || h > 23 || min > 59 || s > 60) throw Error("Invalid date", ErrorKind::parse);
  auto days = std::chrono::sys_days(date);
  return std::chrono::time_point_cast<std::chrono::microseconds>(days) + std::chrono::hours(h) +
         std::chrono::minutes(min) + std::chrono::seconds(s) - std::chrono::seconds(offset_seconds) +
         std::chrono::microseconds(micros);
}

int digits(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) bad(text);
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) bad(text);
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

TimePoint parse_http_date(std::string_view text) {
  // "Fri, 01 Mar 2024 09:15:00 GMT"
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The HTTP form has a fixed length of 29. In "Fri, 01 Mar 2024 09:15:00 GMT" the day is at 5,
  // the month at 8, the year at 12, and the time at 17, 20 and 23.
  if (text.size() != 29 || text.substr(25) != " GMT") bad(text);
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (text.substr(8, 3) == months[i]) month = i + 1;
  }
  if (month == 0) bad(text);
  try {
    return from_civil(digits(text, 12, 4), month, digits(text, 5, 2), digits(text, 17, 2),
                      digits(text, 20, 2), digits(text, 23, 2), 0, 0);
  } catch (const Error&) {
    bad(text);
  }
}

}  // namespace

TimePoint parse_timestamp(std::string_view text) {
  if (text.empty()) bad(text);
  // The '-' test keeps ISO dates such as "2024-03-01T…", which also start with a digit, out of the
  // epoch branch.
  if (std::isdigit(static_cast<unsigned char>(text[0])) && text.find('-') == std::string_view::npos) {
    std::string copy(text);
    char* end = nullptr;
    double seconds = std::strtod(copy.c_str(), &end);
    // strtod must consume all the text, so "1709284500.5" passes and "17x" is rejected.
    if (end != copy.c_str() + copy.size()) bad(text);
    return from_epoch_seconds(seconds);
  }
  if (std::isalpha(static_cast<unsigned char>(text[0]))) return parse_http_date(text);
  // A time stamp without a zone would be read as local time; AWS always means UTC.
  std::string iso(text);
  if (iso.size() < 19 || iso.find('T') != 10) bad(text);
  // Z is appended only when the text has neither a trailing Z nor a +/- from index 19 on.
  // "2024-03-01T09:15:00" becomes UTC, and "…09:15:00+01:00" keeps its offset.
  if (iso.back() != 'Z' && iso.find_first_of("+-", 19) == std::string::npos) iso += 'Z';
  try {
    return orvane::parse_iso(iso);
  } catch (const Error&) {
    bad(text);
  }
}

std::string format_iso8601(TimePoint t) { return format_utc(t, "%Y-%m-%dT%H:%M:%SZ"); }

std::string format_amz_date(TimePoint t) { return format_utc(t, "%Y%m%dT%H%M%SZ"); }

double to_epoch_seconds(TimePoint t) { return static_cast<double>(t.time_since_epoch().count()) / 1e6; }

}  // namespace orvane::aws

namespace orvane::aws {

TimePoint from_epoch_seconds(double seconds) {
  // llround rounds to the nearest microsecond, so 1.5 becomes 1500000 µs.
  return TimePoint(std::chrono::microseconds(std::llround(seconds * 1e6)));
}

}  // namespace orvane::aws
