#pragma once
/// Date-times: ISO 8601 text forms, microsecond precision, and an injectable clock.
#include <chrono>
#include <memory>
#include <string>

namespace orvane {

using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

/// Current time, truncated to microseconds.
TimePoint now();

/// "YYYY-MM-DDTHH:MM:SS" in local time, with ".ffffff" only when the microseconds are not zero.
std::string iso_local(TimePoint t);
/// The same in UTC, without a zone suffix.
std::string iso_utc(TimePoint t);

/// Parses ISO 8601 text ("YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.f...]]", optional "Z" or
/// "+HH:MM" offset; without one, local time). Throws InvalidValueError on other text.
TimePoint parse_iso(const std::string& text);

/// strftime-style formatting in local time (e.g. "%Y%m%d-%H%M%S", "%H:%M:%S").
std::string format_local(TimePoint t, const char* format);
/// strftime-style formatting in UTC.
std::string format_utc(TimePoint t, const char* format);

/// A source of the current time that tests can replace.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

/// The process-wide clock (the system clock unless a test installed another).
const Clock& system_clock();

/// Installs `clock` as the process-wide clock used by now() and system_clock(); nullptr restores
/// the system clock. The caller keeps `clock` alive while it is installed.
void set_clock(const Clock* clock);

}  // namespace orvane
