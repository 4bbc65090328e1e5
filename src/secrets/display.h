#pragma once
/// The closing displays of the `secrets` commands.
#include <iosfwd>
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::secrets {

/// The "Secret Discovery Summary" table of a manifest document; `verbose` adds "Secrets by Type"
/// and "Secrets by Classification". Counts come from the document, 0 when missing.
void print_scan_summary(std::ostream& out, const Json& manifest, bool verbose);

/// A blank line, `title` in `style`, and one "   • {item}" line per item (nothing when empty).
void print_bullets(std::ostream& out, const std::string& title, const std::string& style,
                   const std::vector<std::string>& items);

/// The audit display: issues, warnings, the first five passes and the score.
void print_audit(std::ostream& out, const Json& result, double score);

/// The readiness display: the verdict, then issues and warnings.
void print_validation(std::ostream& out, const Json& result);

}  // namespace orvane::secrets
