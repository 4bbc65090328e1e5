/*
 * Maps severity words to Severity and keeps a threshold gate that collects findings at or above
 * it. The constructor parses the --fail-on value; an absent or unrecognised value leaves no
 * threshold, so nothing trips. Each offer compares a finding's severity and records its text;
 * report then emits one warning listing them, and exit_if_tripped throws CommandExit with status
 * 2, so callers report first and exit after their output.
 */
#include "progress/gate.h"

#include "core/error.h"
#include "core/text.h"

namespace orvane::progress {

std::optional<Severity> parse_severity(std::string_view text) {
  const std::string word = text::lower(std::string(text));
  if (word == "critical") return Severity::critical;
  // Linter-style words are accepted: "error" counts as high, "warning" as low.
  if (word == "high" || word == "error") return Severity::high;
  if (word == "medium" || word == "moderate") return Severity::medium;
  if (word == "low" || word == "warning") return Severity::low;
  if (word == "info" || word == "informational") return Severity::info;
  return std::nullopt;
}

const std::vector<std::string>& fail_on_choices() {
  static const std::vector<std::string> choices = {"critical", "high", "medium", "low"};
  return choices;
}

Gate::Gate(const std::optional<std::string>& fail_on) {
  // An unrecognised text gives nullopt, leaving the gate inactive instead of throwing.
  if (fail_on) threshold_ = parse_severity(*fail_on);
}

bool Gate::offer(const Finding& finding) {
  if (finding.suppressed) return false;
  // The recorded text reads like "high main.tf:3: message".
  return offer(finding.severity, finding.severity + " " + located(finding));
}

Gate Gate::any_finding(bool enabled) {
  Gate gate;
  // Only this gate can trip on info findings.
  if (enabled) gate.threshold_ = Severity::info;
  return gate;
}

bool Gate::offer(std::string_view severity, const std::string& finding) {
  if (!threshold_) return false;
  // A finding of unknown severity is counted as high rather than let through unseen.
  Severity level = parse_severity(severity).value_or(Severity::high);
  // With a medium threshold, low (below it) passes and critical is recorded; info passes every
  // threshold except info itself.
  if (level < *threshold_ || (level == Severity::info && *threshold_ != Severity::info)) return false;
  tripped_.push_back(finding);
  return true;
}

void Gate::report(ProgressEmitter& emitter, const std::string& gate_name) const {
  if (!tripped()) return;
  // result = true puts the warning with the report on standard output.
  emitter.warning("complete",
                  std::to_string(tripped_.size()) + " finding(s) at or above the gate (" + gate_name + ")",
                  {.children = tripped_, .result = true});
}

void Gate::exit_if_tripped() const {
  if (tripped()) throw CommandExit(kGateTrippedExit);
}

}  // namespace orvane::progress
