#pragma once
/// Coverage of each control's required evidence types by an evidence summary document.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "comply/evidence/collector.h"
#include "core/json.h"

namespace orvane::comply {

/// The coverage of one control.
struct ControlCoverage {
  std::string control_id;
  std::size_t evidence_count = 0;
  std::set<std::string> collected_types;
  std::vector<std::string> missing_types;  ///< required types not collected, in catalogue order
  double coverage = 100;                   ///< percent; 100 when nothing is required
  /// Why the scan could not collect this control (its `not_collected` entry); such a control
  /// covers nothing, whatever it requires.
  std::optional<std::string> not_collected;
};

/// Every control of the summary, in ascending identifier order, and the overall figure.
struct CoverageAnalysis {
  std::vector<ControlCoverage> controls;
  std::size_t fully_covered = 0;
  double overall = 0;  ///< fully covered ÷ controls × 100; 0 with no controls
};

/// Evidence summary (build_evidence_summary), built by `comply scan`.
struct SummaryInput {
  std::string framework;  ///< the command-line value, e.g. "soc2"
  std::string provider;
  std::string environment;
  std::string bucket;
  TimePoint scan_time;
};

/// The evidence summary document of a scan: scan_id, framework, provider, environment, bucket,
/// scan_timestamp, evidence_collected, controls_covered (ascending) and evidence_summary.
Json build_evidence_summary(const SummaryInput& input, const std::vector<Evidence>& records);

/// Writes `summary` as "evidence-summary-{scan_id}.json" into `dir` and returns the path. A name
/// already taken (two scans in one second) gets "-2", "-3", ... appended to the scan id, in the
/// document as in the file name; the file is created exclusively. Throws Error (kind io).
std::filesystem::path write_evidence_summary(const std::filesystem::path& dir, Json& summary);

/// Groups the document's `evidence_summary` entries by control and measures each control
/// against the catalogue. A control listed in `not_collected` and without evidence is a control
/// of the analysis at 0 %, so a partial scan never reads as fully covered. Throws Error (kind parse) for a
/// document that is not an object, an `evidence_summary` that is not a list, or an entry without text
/// `control_id` and `evidence_type`.
CoverageAnalysis analyze_coverage(const Json& summary);

}  // namespace orvane::comply
