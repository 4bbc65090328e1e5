/*
 * Telemetry-free builds: track() returns the callback itself, and both telemetry checks always
 * report false.
 */
#include "telemetry/track.h"

namespace orvane::telemetry {

std::function<void()> track(const std::string&, const std::string&, std::function<void()> fn) { return fn; }

bool telemetry_built() { return false; }

bool telemetry_enabled() { return false; }

}  // namespace orvane::telemetry
