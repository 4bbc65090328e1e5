#pragma once
/// Turns a result document of any of the suite's tools into a dashboard scan record.
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::sync {

/// At most this many findings travel with one scan record.
inline constexpr std::size_t kMaxFindings = 100;

/// The tool identifiers the dashboard accepts.
const std::vector<std::string>& tool_identifiers();

/// The tool that wrote `document`, from its top-level keys; none when no rule applies.
std::optional<std::string> detect_tool(const Json& document);

/// `resources_scanned`, `issues_found`, `critical`, `high`, `medium`, `low`.
Json extract_summary(const Json& document);

/// Finding records (`id`, `resource_type`, `resource_id`, `issue`, `severity`, `remediation`),
/// all of them; build_payload() caps the list.
Json extract_findings(const Json& document);

/// The scan record: `tool`, `provider`, `status` "completed", `summary`, the first
/// kMaxFindings findings.
Json build_payload(const Json& document, const std::string& tool, const std::string& provider);

}  // namespace orvane::sync
