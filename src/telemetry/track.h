#pragma once
/// Command tracking. Builds without telemetry get a pass-through: the command runs unchanged.
#include <functional>
#include <string>

namespace orvane::telemetry {

/// Wraps one command callback so its invocation and outcome are reported under `tool` (a tool
/// id such as "orvane" or "lumeth") and `command`. Exceptions pass through unchanged.
std::function<void()> track(const std::string& tool, const std::string& command, std::function<void()> fn);

/// Whether this build reports telemetry at all.
bool telemetry_built();

/// Whether telemetry is built and the user has not opted out.
bool telemetry_enabled();

}  // namespace orvane::telemetry
