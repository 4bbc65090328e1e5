/*
 * Turns a check's findings into terminal events. tally splits findings into open and suppressed
 * counts, marked appends a suppression reason to a line, and first_lines caps how many children
 * are shown. report_check combines these into one event per check, while report_finding sends one
 * event per finding. Both go through emit_at, which picks the emitter method for a level, so
 * suppressed findings drop to info with their reason rather than vanish.
 */
#include "progress/check_lines.h"

namespace orvane::progress {

FindingTally tally(const std::vector<Finding>& findings) {
  FindingTally out;
  // A finding whose suppression reason is set counts as suppressed and any other as open, so open
  // plus suppressed equals findings.size().
  for (const Finding& finding : findings) ++(finding.suppressed ? out.suppressed : out.open);
  return out;
}

std::string marked(std::string line, const Finding& finding) {
  // The reason is read only when it is set, so an unsuppressed finding gets its line back
  // unchanged.
  if (finding.suppressed) line += " (suppressed: " + *finding.suppressed + ")";
  return line;
}

std::string suppressed_note(const FindingTally& tally) {
  return tally.suppressed > 0 ? " (" + std::to_string(tally.suppressed) + " suppressed)" : "";
}

std::vector<std::string> first_lines(const std::vector<std::string>& lines, std::size_t limit) {
  // Copies at most `limit` lines: with limit 5 and 8 lines, five are copied and the next line adds
  // "... and 3 more". With limit 0 and 3 lines, only "... and 3 more" is returned.
  std::vector<std::string> out(lines.begin(), lines.begin() + std::min(limit, lines.size()));
  if (lines.size() > limit) out.push_back("... and " + std::to_string(lines.size() - limit) + " more");
  return out;
}

void emit_at(ProgressEmitter& emitter, EventLevel level, std::string_view category, std::string message,
             EventFields fields) {
  // Each of the five levels maps to the emitter shortcut of the same name, so level-specific
  // handling such as warning notes still applies.
  switch (level) {
    case EventLevel::debug:
      return emitter.debug(category, std::move(message), std::move(fields));
    case EventLevel::info:
      return emitter.info(category, std::move(message), std::move(fields));
    case EventLevel::success:
      return emitter.success(category, std::move(message), std::move(fields));
    case EventLevel::warning:
      return emitter.warning(category, std::move(message), std::move(fields));
    case EventLevel::error:
      return emitter.error(category, std::move(message), std::move(fields));
  }
}

void report_finding(ProgressEmitter& emitter, std::string_view category, const Finding& finding,
                    EventLevel level) {
  // A suppressed finding is lowered to info whatever `level` was asked. It is marked as a result
  // so the terminal listener keeps it on the output stream with the other findings.
  emit_at(emitter, finding.suppressed ? EventLevel::info : level, category, marked(finding.message, finding),
          {.result = true});
}

void report_check(ProgressEmitter& emitter, std::string_view category, const CheckLine& check,
                  const std::vector<Finding>& findings, const std::vector<std::string>& lines) {
  // With no findings only the clean message is emitted, and nothing at all when `clean` is empty.
  if (findings.empty()) {
    if (!check.clean.empty()) emitter.success(category, check.clean);
    return;
  }
  std::vector<std::string> shown;
  // Findings and lines are paired by index and the loop stops at the shorter list, so unpaired
  // entries are not shown.
  for (std::size_t i = 0; i < findings.size() && i < lines.size(); ++i)
    shown.push_back(marked(lines[i], findings[i]));
  const FindingTally counts = tally(findings);
  // Three findings, all suppressed, give info "label: 0 (3 suppressed)". One open of three gives
  // check.level with "label: 1 (2 suppressed)".
  emit_at(emitter, counts.open > 0 ? check.level : EventLevel::info, category,
          check.label + ": " + std::to_string(counts.open) + suppressed_note(counts),
          {.children = first_lines(shown, check.limit), .result = true});
}

}  // namespace orvane::progress
