#pragma once
/// One check's line on the terminal, with the check's suppressed findings marked rather than
/// counted, so that it agrees with the suppressed list the command reports at the end.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "progress/emitter.h"
#include "progress/findings.h"

namespace orvane::progress {

/// How many findings still count and how many a suppression entry accepted.
struct FindingTally {
  std::size_t open = 0;
  std::size_t suppressed = 0;
};

FindingTally tally(const std::vector<Finding>& findings);

/// `line` followed by " (suppressed: {reason})" when `finding` is suppressed, else `line`.
std::string marked(std::string line, const Finding& finding);

/// " ({n} suppressed)" when some are, else "": what a check line adds to its open count.
std::string suppressed_note(const FindingTally& tally);

/// At most `limit` lines, then one line counting the rest ("... and 3 more").
std::vector<std::string> first_lines(const std::vector<std::string>& lines, std::size_t limit = 5);

/// What one check reports: `clean` (when not empty) as a success without findings; while some
/// count, an event at `level` (warning or error) "{label}: {open_count}"; when every finding is
/// suppressed, an info "{label}: 0 ({n} suppressed)". The findings' `lines` (one per finding, in
/// the same order) are its children, the first `limit` of them, each suppressed one marked.
struct CheckLine {
  std::string label;
  std::string clean;
  EventLevel level = EventLevel::warning;
  std::size_t limit = 5;
};
void report_check(ProgressEmitter& emitter, std::string_view category, const CheckLine& check,
                  const std::vector<Finding>& findings, const std::vector<std::string>& lines);

/// A check that reports each finding on its own line: its message at `level`, or, once suppressed,
/// as an info line marked with the reason.
void report_finding(ProgressEmitter& emitter, std::string_view category, const Finding& finding,
                    EventLevel level = EventLevel::warning);

/// Emits `message` at `level` (debug to error) through the emitter's shortcuts.
void emit_at(ProgressEmitter& emitter, EventLevel level, std::string_view category, std::string message,
             EventFields fields = {});

}  // namespace orvane::progress
