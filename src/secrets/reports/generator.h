#pragma once
/// Migration checklists for people to work through, from a manifest document.
#include <string>

#include "core/json.h"
#include "core/time.h"

namespace orvane::secrets {

/// Turns a manifest document (as read from disk) and a target provider into a checklist. It
/// reads no secret values and writes none: its sample commands carry fixed placeholders.
class ReportGenerator {
 public:
  explicit ReportGenerator(const Clock& clock = system_clock());

  /// The checklist text for `target_provider` ("aws", "gcp", "azure" or "vault") in `format`:
  /// "markdown" (no final line feed), "html" (a complete page rendering the Markdown content,
  /// every manifest text HTML-escaped) or "json". Throws UsageError "Unsupported format: {format}"
  /// for any other format.
  std::string generate_checklist(const Json& manifest, const std::string& target_provider,
                                 const std::string& format = "markdown") const;

 private:
  const Clock& clock_;
};

}  // namespace orvane::secrets
