#pragma once
/// The time stamp forms AWS services use on the wire.
#include <string>
#include <string_view>

#include "core/time.h"

namespace orvane::aws {

/// Parses an AWS time stamp: ISO 8601 ("2024-03-01T09:15:00Z", fractions and "+hh:mm" offsets
/// allowed), an HTTP date ("Fri, 01 Mar 2024 09:15:00 GMT") or epoch seconds ("1709284500.5").
/// Throws Error (kind parse) on other text.
TimePoint parse_timestamp(std::string_view text);

/// "2024-03-01T09:15:00Z" (UTC, whole seconds), the form query requests send.
std::string format_iso8601(TimePoint t);
/// "20240301T091500Z", the SigV4 request time.
std::string format_amz_date(TimePoint t);
/// Seconds since the epoch as a number, the form JSON requests send.
double to_epoch_seconds(TimePoint t);
/// The time `seconds` after the epoch (to the microsecond).
TimePoint from_epoch_seconds(double seconds);

}  // namespace orvane::aws
