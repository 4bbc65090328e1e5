/*
 * Shared pieces of the migrate command. A reporter throttles per-row copy progress into emitter
 * events, the verdict is drawn as a PASS/FAIL table with an optional note on sampled tables, and
 * the tables a plan copies are listed.
 */
#include "data/migrate_support.h"

#include <algorithm>

#include "core/text.h"
#include "progress/command.h"
#include "term/table.h"

namespace orvane::data {

CopyReporter::CopyReporter(progress::ProgressEmitter& emitter) : emitter_(emitter), started_(Clock::now()) {}

void CopyReporter::report(const std::string& table, long long table_copied, long long table_total,
                          long long phase_copied, long long phase_total) {
  const auto now = Clock::now();
  const bool done = table_copied >= table_total;
  // `last_` is shared by all tables, so unfinished progress is limited to one event a second
  // overall; a table's completion always passes.
  if (!done && now - last_ < std::chrono::seconds(1)) return;
  // Completion is reported once per table, even when the caller reports the finished count
  // repeatedly.
  if (done && finished_.count(table)) return;
  if (done) finished_.insert(table);
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  // The rate covers the whole phase since the reporter was made, not just this table: 120,000 rows
  // after 4 seconds reads as 30,000 rows/s.
  const auto rate = static_cast<long long>(seconds > 0 ? phase_copied / seconds : 0);
  emitter_.progress("migrate",
                    table + ": " + text::thousands(table_copied) + " of " + text::thousands(table_total) +
                        " rows (" + text::thousands(rate) + " rows/s)",
                    static_cast<double>(phase_copied),
                    static_cast<double>(std::max(phase_total, phase_copied)),
                    progress::with_details(Json{{"table", table},
                                                {"table_rows_copied", table_copied},
                                                {"table_rows", table_total},
                                                {"rows_per_second", rate}}));
}

void print_verdict(std::ostream& out, const Verdict& verdict) {
  term::Table table("Verification");
  table.add_column("Object", "cyan")
      .add_column("Source", "")
      .add_column("Target", "")
      .add_column("Check", "");
  for (const auto& t : verdict.tables) {
    table.add_row({t.table, text::thousands(t.source_rows) + " rows",
                   t.target_rows ? text::thousands(*t.target_rows) + " rows" : "missing",
                   std::string(t.equal() ? "PASS" : "FAIL") + (t.sampled ? " (sampled)" : "")});
  }
  for (const auto& s : verdict.sequences) {
    table.add_row({s.sequence, "next " + s.source_next, s.target_next ? "next " + *s.target_next : "missing",
                   (s.equal() ? "PASS" : "FAIL")});
  }
  out << table.render();
}

std::string sampled_note(const Verdict& verdict) {
  const auto sampled = std::count_if(verdict.tables.begin(), verdict.tables.end(),
                                     [](const TableCheck& t) { return t.sampled; });
  if (sampled == 0) return "";
  // With two sampled tables this gives " (2 tables sampled: every key and 1 in 64 rows, as --check
  // sample asks)".
  return " (" + std::to_string(sampled) + (sampled == 1 ? " table" : " tables") +
         " sampled: " + sample_description() + ", as --check sample asks)";
}

std::vector<TableName> copied_tables(MigrationEngine& engine, const std::vector<PlanPhase>& phases) {
  // Once the engine has copied tables, that list wins; before that, the plan's data phases stand
  // in for it.
  if (!engine.copied().empty()) return engine.copied();
  std::vector<TableName> tables;
  for (const auto& phase : phases) {
    if (phase.type != PhaseType::data) continue;
    for (auto& table : engine.tables_of(phase)) {
      // A linear search drops repeats while keeping first-seen plan order.
      if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(std::move(table));
    }
  }
  return tables;
}

}  // namespace orvane::data
