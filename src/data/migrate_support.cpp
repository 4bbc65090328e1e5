#include "data/migrate_support.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "db/connection_url.h"
#include "progress/command.h"
#include "term/table.h"

namespace orvane::data {

namespace {
const std::set<std::string> kPhaseTypes = {"schema", "data", "indexes", "constraints", "sequences"};
}  // namespace

std::string phase_label(const Json& phase, std::size_t number) {
  if (phase.is_object() && phase.contains("name") && phase["name"].is_string())
    return phase["name"].get<std::string>();
  return "Phase " + std::to_string(number);
}

void require_postgresql_connection(const std::string& connection) {
  const std::string scheme = db::url_scheme(connection);
  if (!scheme.empty() && scheme != "postgresql" && scheme != "postgres") {
    throw Error(scheme + " databases are not supported: the data tool copies PostgreSQL databases only",
                ErrorKind::usage);
  }
}

void check_plan(const Json& plan) {
  if (!plan.is_object()) throw Error("the migration plan is not a JSON object", ErrorKind::usage);
  for (const char* side : {"source", "target"}) {
    if (!plan.contains(side) || !plan[side].is_object()) {
      throw Error(std::string("the migration plan has no '") + side + "' section", ErrorKind::usage);
    }
    for (const char* key : {"type", "connection"}) {
      if (!plan[side].contains(key) || !plan[side][key].is_string()) {
        throw Error(std::string("the migration plan has no '") + side + "." + key + "' text",
                    ErrorKind::usage);
      }
    }
    const std::string type = plan[side]["type"].get<std::string>();
    if (type == "mysql") throw Error("MySQL adapter not yet implemented");
    if (type != "postgresql") throw Error("Unknown database type: " + type, ErrorKind::usage);
    require_postgresql_connection(plan[side]["connection"].get<std::string>());
  }
  if (!plan.contains("strategy") || !plan["strategy"].is_string()) {
    throw Error("the migration plan has no 'strategy' text", ErrorKind::usage);
  }
  if (!plan.contains("phases") || !plan["phases"].is_array()) {
    throw Error("the migration plan has no 'phases' list", ErrorKind::usage);
  }
  for (const auto& phase : plan["phases"]) {
    if (!phase.is_object()) throw Error("a phase of the migration plan is not an object", ErrorKind::usage);
    const std::string type = phase.value("type", std::string());
    if (!kPhaseTypes.count(type)) throw Error("Unknown phase type: " + type, ErrorKind::usage);
  }
}

CopyReporter::CopyReporter(progress::ProgressEmitter& emitter) : emitter_(emitter), started_(Clock::now()) {}

void CopyReporter::report(const std::string& table, long long table_copied, long long table_total,
                          long long phase_copied, long long phase_total) {
  const auto now = Clock::now();
  const bool done = table_copied >= table_total;
  if (!done && now - last_ < std::chrono::seconds(1)) return;
  if (done && finished_.count(table)) return;
  if (done) finished_.insert(table);
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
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
  return " (" + std::to_string(sampled) + (sampled == 1 ? " table" : " tables") +
         " sampled: " + sample_description() + ", as --check sample asks)";
}

std::vector<TableName> copied_tables(MigrationEngine& engine, const Json& phases) {
  std::vector<TableName> tables;
  for (const auto& phase : phases) {
    if (phase.value("type", std::string()) != "data") continue;
    for (auto& table : engine.tables_of(phase)) {
      if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(std::move(table));
    }
  }
  return tables;
}

bool has_phase(const Json& phases, const std::string& type) {
  for (const auto& phase : phases) {
    if (phase.value("type", std::string()) == type) return true;
  }
  return false;
}

}  // namespace orvane::data
