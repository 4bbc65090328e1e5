/*
 * Converts between microsecond TimePoints and calendar text. Output splits a time into whole
 * seconds and a non-negative fraction, breaks the seconds down with gmtime_r or localtime_r, and
 * prints the fields. parse_iso reads text through IsoReader, checks each field's range, then
 * converts with days_from_civil when an offset or Z is given and with mktime for local time. now()
 * asks whichever clock set_clock last installed, falling back to a SystemClock.
 */
#include "core/time.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "core/error.h"

namespace orvane {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() const override {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  }
};

const SystemClock real_clock;
// Atomic so a clock installed on one thread is read whole by now() on another; nullptr means
// real_clock.
std::atomic<const Clock*> installed_clock{nullptr};

// Whole seconds and the microseconds within them, rounding towards the past so times before
// 1970 still get a fraction in [0, 1e6).
std::pair<std::time_t, long> split_seconds(TimePoint t) {
  // C++ division truncates towards zero: -1 µs first gives 0 s and -1 µs, which the correction
  // turns into -1 s and 999999 µs.
  const auto us = t.time_since_epoch().count();
  long long seconds = us / 1000000;
  long long micros = us % 1000000;
  if (micros < 0) {
    micros += 1000000;
    --seconds;
  }
  return {static_cast<std::time_t>(seconds), static_cast<long>(micros)};
}

std::tm broken_down(std::time_t seconds, bool utc) {
  std::tm tm{};
  // Both return null when the seconds cannot be broken down into std::tm; that becomes
  // InvalidValueError instead of unset fields.
  if (utc ? !gmtime_r(&seconds, &tm) : !localtime_r(&seconds, &tm)) {
    throw InvalidValueError("time out of range: " + std::to_string(seconds));
  }
  return tm;
}

std::string iso(TimePoint t, bool utc) {
  const auto [seconds, micros] = split_seconds(t);
  const std::tm tm = broken_down(seconds, utc);
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // Writes the fraction after the n characters already printed; whole seconds get none.
  if (micros != 0) std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), ".%06ld", micros);
  return buffer;
}

std::string format(TimePoint t, const char* pattern, bool utc) {
  // The time is broken down before the pattern is checked, so an unrepresentable time throws even
  // for an empty pattern.
  const std::tm tm = broken_down(split_seconds(t).first, utc);
  if (!pattern || !*pattern) return {};
  // strftime gives 0 both for "too small" and for an empty result; grow a few times, then accept.
  for (std::size_t size = 128; size <= 65536; size *= 4) {
    std::string buffer(size, '\0');
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), pattern, &tm);
    if (n > 0) {
      buffer.resize(n);
      return buffer;
    }
  }
  return {};
}

// 1900 is not a leap year; 2000 is.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12; parse_iso checks that before calling.
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long days_from_civil(int y, int m, int d) {
  // Years are counted from March so February's leap day falls at the end; for 1970-01-01: y 1969,
  // era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Cursor over the text for parse_iso; it keeps a reference, so the text must outlive it. peek()
// gives '\0' at the end, which no accept or digit test matches.
class IsoReader {
 public:
  explicit IsoReader(const std::string& text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool accept(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Needs exactly count digits; on failure the cursor stays past those read, and parse_iso then
  // throws.
  bool digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    return true;
  }
  // Fraction digits after the point, truncated to microseconds.
  bool fraction(long& micros) {
    micros = 0;
    int count = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      if (count < 6) micros = micros * 10 + (text_[pos_] - '0');
      ++count;
      ++pos_;
    }
    // Pads to six places, so ".5" gives 500000; digits past the sixth are consumed but dropped, so
    // ".1234567" gives 123456.
    for (int i = count; i < 6; ++i) micros *= 10;
    return count > 0;
  }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace

const Clock& system_clock() {
  const Clock* clock = installed_clock.load();
  return clock ? *clock : real_clock;
}

void set_clock(const Clock* clock) { installed_clock.store(clock); }

TimePoint now() { return system_clock().now(); }

std::string iso_local(TimePoint t) { return iso(t, false); }
std::string iso_utc(TimePoint t) { return iso(t, true); }

std::string format_local(TimePoint t, const char* format_text) { return format(t, format_text, false); }
std::string format_utc(TimePoint t, const char* format_text) { return format(t, format_text, true); }

TimePoint parse_iso(const std::string& text) {
  const auto invalid = [&]() { return InvalidValueError("invalid ISO 8601 date-time: '" + text + "'"); };
  IsoReader in(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long micros = 0;
  if (!in.digits(4, year) || !in.accept('-') || !in.digits(2, month) || !in.accept('-') ||
      !in.digits(2, day)) {
    throw invalid();
  }
  // Rejects dates such as 2023-02-29 that the digit grammar alone accepts.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) throw invalid();
  bool has_offset = false;
  int offset_minutes = 0;
  if (!in.at_end()) {
    // Text with no time part means local midnight of that date.
    if (!(in.accept('T') || in.accept('t') || in.accept(' '))) throw invalid();
    if (!in.digits(2, hour) || !in.accept(':') || !in.digits(2, minute)) throw invalid();
    if (in.accept(':')) {
      if (!in.digits(2, second)) throw invalid();
      // A fraction is allowed only after seconds, with a dot or comma, and the separator needs at
      // least one digit.
      if ((in.accept('.') || in.accept(',')) && !in.fraction(micros)) throw invalid();
    }
    if (hour > 23 || minute > 59 || second > 59) throw invalid();
    if (in.accept('Z') || in.accept('z')) {
      has_offset = true;
    } else if (in.peek() == '+' || in.peek() == '-') {
      const int sign = in.peek() == '-' ? -1 : 1;
      in.accept(in.peek());
      int offset_hours = 0, offset_mins = 0;
      if (!in.digits(2, offset_hours)) throw invalid();
      if (in.accept(':')) {
        if (!in.digits(2, offset_mins)) throw invalid();
      } else if (!in.at_end() && !in.digits(2, offset_mins)) {
        throw invalid();
      }
      if (offset_hours > 23 || offset_mins > 59) throw invalid();
      has_offset = true;
      // "-03:00" gives sign -1 and offset -180 minutes.
      offset_minutes = sign * (offset_hours * 60 + offset_mins);
    }
    if (!in.at_end()) throw invalid();
  }
  long long seconds = 0;
  if (has_offset) {
    // The offset is subtracted to reach UTC: 10:00+02:00 becomes 08:00Z.
    seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
              offset_minutes * 60LL;
  } else {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies.
    tm.tm_isdst = -1;
    const std::time_t local = std::mktime(&tm);
    // mktime also returns -1 as a real result one second before the epoch, so -1 is accepted when
    // the date is 1969-12-31.
    if (local == static_cast<std::time_t>(-1) && !(year == 1969 && month == 12 && day == 31)) throw invalid();
    seconds = local;
  }
  // micros is never negative and adds to the whole seconds, matching split_seconds' rounding
  // towards the past.
  return TimePoint(std::chrono::microseconds(seconds * 1000000 + micros));
}

}  // namespace orvane
