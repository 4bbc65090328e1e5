#pragma once
/// What every `data migrate` path shares, whichever engine copies the rows: the copy's progress
/// events, the verdict table and the tables a plan copies.
#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/engine/migrator.h"
#include "data/engine/verifier.h"
#include "progress/emitter.h"

namespace orvane::data {

/// Rows-per-second progress events of a copy, at most once a second per table and once when a
/// table is done.
class CopyReporter {
 public:
  explicit CopyReporter(progress::ProgressEmitter& emitter);

  void report(const std::string& table, long long table_copied, long long table_total, long long phase_copied,
              long long phase_total);

 private:
  using Clock = std::chrono::steady_clock;
  progress::ProgressEmitter& emitter_;
  Clock::time_point started_;
  Clock::time_point last_{};
  std::set<std::string> finished_;
};

/// The PASS/FAIL table of a verdict: one row per table and per sequence.
void print_verdict(std::ostream& out, const Verdict& verdict);
/// "" when every table was read back in full, else how many were sampled and how: the tail of the
/// verdict's success line.
std::string sampled_note(const Verdict& verdict);

/// The tables the plan's data phases copy, in plan order, each once: those they did copy once
/// the engine ran them.
std::vector<TableName> copied_tables(MigrationEngine& engine, const std::vector<PlanPhase>& phases);

}  // namespace orvane::data
