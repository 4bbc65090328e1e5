#pragma once
/// CI gates: `--fail-on SEVERITY` (and percentage floors) turn findings into a distinct exit
/// status, so pipelines can tell "found problems" (2) from "the tool failed" (1).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "progress/emitter.h"
#include "progress/findings.h"

namespace orvane::progress {

/// Exit status of a command whose findings reached its gate.
inline constexpr int kGateTrippedExit = 2;

/// Severities in rising order; "info" never trips a gate.
enum class Severity { info, low, medium, high, critical };

/// "critical", "high", "medium", "low", "info" (any case; "moderate" reads as medium, "warning"
/// as low, "error" as high); nullopt for anything else.
std::optional<Severity> parse_severity(std::string_view text);

/// The values `--fail-on` accepts, highest first.
const std::vector<std::string>& fail_on_choices();

/// Help text of `--fail-on`.
inline constexpr const char* kFailOnHelp =
    "Exit with status 2 when a finding is at or above this severity (default: never)";

/// Collects the findings that reach a command's gate and ends the command with status 2 once its
/// normal output is done. Without a gate nothing ever trips.
class Gate {
 public:
  /// `fail_on` is a value of fail_on_choices(), or absent for no gate.
  explicit Gate(const std::optional<std::string>& fail_on);
  /// A gate that trips on any finding offered to it (drift found, a budget exceeded, a floor missed).
  static Gate any_finding(bool enabled);

  bool active() const { return threshold_.has_value(); }
  /// Records `finding` when its severity is at or above the gate; returns whether it tripped.
  bool offer(std::string_view severity, const std::string& finding);
  /// Offers "severity file:line: message" at its severity; a suppressed finding is never offered.
  bool offer(const Finding& finding);
  bool tripped() const { return !tripped_.empty(); }
  const std::vector<std::string>& tripped_findings() const { return tripped_; }

  /// When tripped: one warning event naming the gate, the tripping findings as its children.
  void report(ProgressEmitter& emitter, const std::string& gate_name) const;
  /// Throws CommandExit(kGateTrippedExit) when tripped; call after the command's output.
  void exit_if_tripped() const;

 private:
  Gate() = default;
  std::optional<Severity> threshold_;
  std::vector<std::string> tripped_;
};

}  // namespace orvane::progress
