#pragma once
/// The verification report `verify scan` writes, and the type counts it announces.
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::verify {

/// A scanned resource's type: its `type`, else `resource_type`, else `service_type` (the
/// migration tool's Heroku records), else "unknown".
std::string scanned_type(const Json& resource);

/// Lines "{type}: {count}" for the five most common types (largest count first; equal counts in
/// the order first met), then "... and {k} more types" when there are more.
std::vector<std::string> type_summary(const Json& resources);

/// {provider, region, tool "verify", resources, summary{resources_scanned}}; a resource that is
/// not a map is written as its text form.
Json build_report(const std::string& provider, const std::string& region, const Json& resources);

}  // namespace orvane::verify
