/*
 * Implements the "data" command group: discover reads a source database into a JSON document, plan
 * turns that document into a phased migration plan, migrate runs a plan's phases into PostgreSQL
 * and then verifies the copy, verify compares two databases on demand, and doctor reports what the
 * host can run. Each run_* function creates a progress emitter and reports its steps as events. On
 * any exception it hands fail_command a message with connection passwords redacted.
 * register_commands wires these to CLI11 subcommands whose options live in shared_ptrs, so the
 * callbacks outlive registration, and one quiet flag is shared by the whole group. Files pass
 * between the commands: discover's output is plan's --assessment, and plan's output is the --plan
 * of migrate and verify.
 */
#include "data/commands.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <set>

#include "core/document_kind.h"
#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "core/version.h"
#include "data/dms/dms_commands.h"
#include "data/dms/plan_section.h"
#include "data/engine/discovery.h"
#include "data/engine/migrator.h"
#include "data/engine/planner.h"
#include "data/engine/schema_dump.h"
#include "data/engine/verifier.h"
#include "data/migrate_support.h"
#include "db/connection_url.h"
#include "db/libpq.h"
#include "db/mariadb.h"
#include "progress/check_report.h"
#include "progress/command.h"
#include "term/style.h"
#include "term/table.h"

namespace orvane::data {
namespace {

using progress::emitter_for;
using progress::EventFields;
using progress::fail_command;
using progress::on_run;
using progress::with_details;

// Tool name under which every emitter in this group is created.
constexpr const char* kTool = "data";

// A phase that raised, or a data phase that left chunks behind, has failed.
std::optional<std::string> phase_failure(const Json& result) {
  // Any other status, or a missing one, counts as success; only the exact string
  // "completed_with_errors" yields a message.
  if (result.value("status", std::string()) != "completed_with_errors") return std::nullopt;
  std::vector<std::string> ids;
  if (result.contains("failed_chunk_ids")) {
    for (const auto& c : result["failed_chunk_ids"]) ids.push_back(c.value("chunk_id", std::string()));
  }
  // failed_chunks, when present, wins over the number of listed ids: ids ["a","b"] without
  // failed_chunks give "2 chunks failed: a, b", while failed_chunks 1 with ids ["a"] gives "1
  // chunk failed: a".
  const auto count = result.value("failed_chunks", static_cast<long long>(ids.size()));
  return std::to_string(count) + (count == 1 ? " chunk" : " chunks") + " failed: " + text::join(ids, ", ");
}

// The titled two-column tables the commands print after their events.
void print_summary_table(std::ostream& out, const std::string& title, const std::vector<std::string>& headers,
                         const std::vector<std::vector<std::string>>& rows) {
  // headers.at throws std::out_of_range if fewer than two headers are given; extra headers are
  // ignored and each row is added as it stands.
  term::Table table(title);
  table.add_column(headers.at(0), "cyan").add_column(headers.at(1), "green");
  for (const auto& row : rows) table.add_row(row);
  out << table.render();
}

// Per table: rows, chunks, retries by class, time and throughput of the copy.
void print_copy_summary(std::ostream& out, const Json& summary) {
  // An empty summary prints nothing, not even the title.
  if (summary.empty()) return;
  term::Table table("Copy Summary");
  table.add_column("Table", "cyan")
      .add_column("Rows")
      .add_column("Chunks")
      .add_column("Retries")
      .add_column("Seconds")
      .add_column("Rows/s")
      .add_column("MB/s");
  for (const auto& t : summary) {
    std::vector<std::string> retries;
    // Each retry class becomes "class count", so {"timeout": 2} gives "timeout 2"; a table with no
    // retries shows "0".
    for (const auto& [cls, n] : t["retries"].items())
      retries.push_back(cls + " " + std::to_string(n.get<int>()));
    std::string chunks = std::to_string(t["chunks"].get<long long>());
    // Failed chunks are appended to the chunk count, so 12 chunks with 1 failed shows "12 (1
    // failed)".
    if (t["failed_chunks"].get<long long>() > 0)
      chunks += " (" + std::to_string(t["failed_chunks"].get<long long>()) + " failed)";
    table.add_row({t["table"].get<std::string>(), text::thousands(t["rows"].get<long long>()), chunks,
                   retries.empty() ? "0" : text::join(retries, ", "),
                   text::fixed(t["seconds"].get<double>(), 2),
                   text::thousands(t["rows_per_second"].get<long long>()),
                   text::fixed(t["mb_per_second"].get<double>(), 2)});
  }
  out << table.render();
}

std::string libpq_version() {
  // libpq encodes its version as major times 10000 plus minor, so 160002 splits into "16.2".
  const int v = db::libpq().PQlibVersion();
  return std::to_string(v / 10000) + "." + std::to_string(v % 10000);
}

}  // namespace

void run_discover(const DiscoverOptions& options, std::ostream& out) {
  auto emitter = emitter_for(kTool, "discover", options.quiet);
  try {
    emitter->info("init", "Discovering database: " + db::display_source(options.source));
    emitter->info("connect", "Connecting to database...");
    // The source must pass the PostgreSQL check before the engine connects. The engine is then
    // called in the order connect, discover_schema, analyze_data.
    require_postgresql_connection(options.source);
    DiscoveryEngine engine;
    const Json connection = engine.connect(options.source);
    emitter->success("connect", "Connected to " + connection["engine"].get<std::string>() + " " +
                                    connection["version"].get<std::string>());
    emitter->info("scan", "Discovering schema...");
    const Json schema = engine.discover_schema();
    emitter->success("scan", "Found " + std::to_string(schema["table_count"].get<long long>()) + " tables");
    emitter->info("analyze", "Analyzing data distribution...");
    const Json data = engine.analyze_data();
    const long long rows = data["total_rows"].get<long long>();
    // Only the exact method "estimated" adds the "(estimated)" mark, both in the event and in the
    // summary table.
    const bool estimated = data["row_count_method"] == "estimated";
    emitter->success("analyze", "Total rows: " + text::thousands(rows) + (estimated ? " (estimated)" : ""));
    emitter->info("generate", "Saving to " + options.output + "...");
    // The saved document is taken from the engine after all three scans have run on it.
    write_json_file(options.output, engine.document(options.source));
    emitter->success("complete", "Discovery complete",
                     with_details(Json{{"tables", schema["table_count"]}, {"rows", rows}}));
    emitter->finish(true, "Results saved to: " + options.output);
    if (!options.quiet) {
      print_summary_table(out, "Discovery Summary", {"Metric", "Value"},
                          {{"Database Type", connection["engine"].get<std::string>()},
                           {"Version", connection["version"].get<std::string>()},
                           {"Tables", std::to_string(schema["table_count"].get<long long>())},
                           {"Total Rows", text::thousands(rows) + (estimated ? " (estimated)" : "")}});
    }
  } catch (const std::exception& e) {
    // The source URL is passed so its password is masked in the message; every failure is reported
    // under the "scan" step, whichever step raised it.
    fail_command(*emitter, "scan", "Discovery failed: " + db::redact_password(e.what(), options.source));
  }
}

void run_plan(const PlanOptions& options, std::ostream&) {
  auto emitter = emitter_for(kTool, "plan", options.quiet);
  try {
    emitter->info("init", "Planning migration to " + options.target);
    // Engine and CDC options are checked first, then the target type: mysql gets its own usage
    // error, and any value other than postgresql gets a generic one.
    dms::check_plan_options(options.engine, options.cdc);
    if (options.target == "mysql") {
      throw Error("MySQL targets are not supported: the data tool copies into PostgreSQL only",
                  ErrorKind::usage);
    }
    if (options.target != "postgresql") {
      throw Error("Unknown database type: " + options.target + " (supported: postgresql)", ErrorKind::usage);
    }
    // A target URL is optional; when given, it must pass the PostgreSQL check before the
    // assessment is read.
    if (!options.target_url.empty()) require_postgresql_connection(options.target_url);
    emitter->info("analyze", "Loading assessment from " + options.assessment + "...");
    // The assessment must hold an object-valued "schema", which is what discover writes; the last
    // string names the command that produces such a document.
    static const DocumentKind discovery{
        "discovery document", {{"schema", Json::value_t::object}}, "'orvane data discover'"};
    const Json assessment = read_json_of_kind(options.assessment, discovery);
    emitter->success("analyze", "Assessment loaded");
    MigrationPlanner planner;
    emitter->info("analyze", "Analyzing compatibility...");
    const Json compatibility = planner.analyze_compatibility(assessment, options.target);
    const int score = compatibility.value("score", 0);
    const std::string compat = "Compatibility: " + std::to_string(score) + "%";
    // Score bands: 90 and above is a success event, 70 to 89 a warning, and below 70 an error
    // event, so a score of 75 warns. None of the bands stops planning.
    if (score >= 90) {
      emitter->success("analyze", compat);
    } else if (score >= 70) {
      emitter->warning("analyze", compat);
    } else {
      emitter->error("analyze", compat);
    }
    emitter->info("analyze", "Selecting migration strategy...");
    const std::string strategy = planner.select_strategy(assessment, options.target);
    emitter->success("analyze", "Strategy: " + strategy);
    emitter->info("analyze", "Assessing risks...");
    const Json risks = planner.assess_risks(assessment, options.target, strategy);
    // risk_count and risk_items read the same risks JSON; only a positive count lists the items,
    // joined by "; ".
    const int n = risk_count(risks);
    if (n > 0) {
      emitter->warning(
          "analyze", "Identified " + std::to_string(n) + " risk(s): " + text::join(risk_items(risks), "; "));
    } else {
      emitter->success("analyze", "No significant risks identified");
    }
    emitter->info("generate", "Generating migration plan...");
    Json plan = planner.generate_plan(assessment, options.target, strategy, compatibility, risks);
    // Stored without its password, like the source: libpq finds it in PGPASSWORD or ~/.pgpass.
    if (!options.target_url.empty()) plan["target"]["connection"] = db::remove_password(options.target_url);
    // Only the dms engine adds its section, after the target connection has been set on the plan.
    if (options.engine == "dms") dms::add_plan_section(plan, assessment, options.cdc, *emitter);
    write_json_file(options.output, plan);
    emitter->success("complete",
                     "Migration plan created: " + std::to_string(plan["phases"].size()) + " phases");
    emitter->finish(true, "Plan saved to: " + options.output);
  } catch (const std::exception& e) {
    // Failures are redacted against the target URL, the only connection string this command is
    // given.
    fail_command(*emitter, "analyze",
                 "Planning failed: " + db::redact_password(e.what(), options.target_url));
  }
}

void run_migrate(const MigrateOptions& options, std::ostream& out) {
  // The destination is resolved from --format and -o before anything runs, so a dry run or a
  // failure can still write the summary document. With no destination, write_document does
  // nothing.
  const auto destination = progress::document_destination(options.format, options.output);
  auto emitter = emitter_for(kTool, "migrate", options.quiet);
  // Stays empty until the plan is read, so a message raised before then passes through the
  // redaction loop unchanged.
  std::vector<std::string> secrets;
  // The run's summary, as the log records it, for --format json.
  Json document = {{"plan", options.plan}, {"dry_run", options.dry_run}};
  const auto write_document = [&] {
    if (destination) progress::write_results_document(*destination, document);
  };
  try {
    emitter->info("init", "Starting database migration");
    if (options.dry_run) emitter->warning("init", "DRY RUN mode - no changes will be made");
    if (options.self_heal) emitter->info("init", "Self-healing enabled");
    if (options.auto_cutover) emitter->info("init", "Auto-cutover enabled");
    emitter->info("analyze", "Loading migration plan from " + options.plan + "...");
    const MigrationPlan plan = MigrationPlan::read(read_json_file(options.plan));
    secrets = {plan.source.connection, plan.target.connection};
    const auto& phases = plan.phases;
    const std::size_t count = phases.size();
    emitter->success("analyze", "Loaded plan with " + std::to_string(count) + " phases");

    // Four workers unless the plan says otherwise (an optional `parallel_threads`).
    const int workers = plan.parallel_threads;
    MigrationEngine engine(plan, true, workers);
    CopyReporter reporter(*emitter);
    // The callback forwards each table and phase count to reporter, which is captured by reference
    // and lives in the same try block as the engine.
    engine.set_progress_callback([&reporter](const std::string& table, long long table_copied,
                                             long long table_total, long long phase_copied,
                                             long long phase_total) {
      reporter.report(table, table_copied, table_total, phase_copied, phase_total);
    });

    // Finished steps and chunks go to a ledger beside the plan, so that a stopped run can go on.
    std::optional<ChunkLedger> ledger;
    // The ledger path is derived from the plan path, so resuming needs the same --plan file. Both
    // connections are recorded without their passwords.
    const auto ledger_path = ChunkLedger::path_for(options.plan);
    const std::string source_text = db::remove_password(plan.source.connection);
    const std::string target_text = db::remove_password(plan.target.connection);
    // A dry run neither resumes nor starts a ledger, so it leaves an earlier run's ledger file
    // untouched.
    if (options.resume && !options.dry_run) {
      ledger.emplace(ChunkLedger::resume(ledger_path, source_text, target_text));
      emitter->info("init", "Resuming the run recorded in " + ledger_path.string() + " (" +
                                std::to_string(ledger->chunks_done_before()) + " chunks done)");
    } else if (!options.dry_run) {
      // A target that already holds rows would be appended to (or half-replaced): refuse before
      // anything moves (and before an earlier run's ledger is replaced), naming what is in the way.
      const auto filled = engine.target_tables_with_rows(copied_tables(engine, phases));
      if (!filled.empty()) {
        throw Error("the target already holds rows in " + text::join(filled, ", ") +
                        ": migrate into empty tables (empty them or use a new database), or add --resume "
                        "to go on with a stopped run of this plan",
                    ErrorKind::usage);
      }
      ledger.emplace(ChunkLedger::start(ledger_path, source_text, target_text));
    }
    // The engine gets a pointer into the optional, which stays alive for the rest of the try
    // block; without a ledger the engine runs without one.
    if (ledger) engine.use_ledger(&*ledger);

    // Phases run in plan order and are numbered from 1 in messages. The first phase that still
    // fails after any retry ends the loop.
    for (std::size_t i = 0; i < count; ++i) {
      const PlanPhase& phase = phases[i];
      const std::string name = phase.label(i + 1);
      emitter->info("migrate", "Phase " + std::to_string(i + 1) + "/" + std::to_string(count) + ": " + name);
      // In a dry run each phase is only announced; nothing executes, and no verification or
      // cutover follows.
      if (options.dry_run) continue;
      // attempt turns both an exception and a completed_with_errors result into a message, so
      // self-heal treats the two alike.
      auto attempt = [&]() -> std::optional<std::string> {
        try {
          return phase_failure(engine.execute_phase(phase));
        } catch (const std::exception& e) {
          return std::string(e.what());
        }
      };
      auto failure = attempt();
      // Self-healing gives a failed phase exactly one more attempt. A second failure ends the run
      // with the later message, prefixed by the phase name.
      if (failure && options.self_heal) {
        emitter->warning("migrate", "Error in " + name + ", attempting recovery...");
        failure = attempt();
        if (!failure) emitter->success("migrate", "Recovered: " + name);
      }
      if (failure) throw Error(name + ": " + *failure);
      emitter->success("migrate", "Completed: " + name);
    }

    if (!options.dry_run) {
      // Changes in the table list only produce warnings; the run carries on to verification.
      if (const auto changes = engine.table_list_changes(); !changes.empty()) {
        if (!changes.not_in_plan.empty())
          emitter->warning("migrate", "Copied tables the plan does not list (created since it was made): " +
                                          text::join(changes.not_in_plan, ", "));
        if (!changes.gone_from_source.empty())
          emitter->warning("migrate", "Tables the plan lists that the source no longer has: " +
                                          text::join(changes.gone_from_source, ", "));
      }
      // The verdict: every copied table compared on both sides, whatever the phases reported, and
      // every sequence, whether or not the plan moved them.
      emitter->info("validate", "Comparing every copied table on both sides...");
      // Verification uses the engine's connection pairs and its rows_read. With --check sample,
      // the kSampleFromRows threshold enables sampling; otherwise nullopt is passed and every row
      // is read back, as the --check help describes.
      const Verdict verdict = verify_databases(
          engine.connection_pairs(), copied_tables(engine, phases), true, engine.rows_read(), kSplitFromRows,
          default_split_readers(),
          options.check == "sample" ? std::optional<long long>(kSampleFromRows) : std::nullopt);
      const Json summary = engine.table_summary();
      if (!options.quiet) {
        print_copy_summary(out, summary);
        print_verdict(out, verdict);
      }
      // A run that fails here still leaves the per-table verdict in its document.
      document["tables"] = summary;
      document["verdict"] = verdict.to_json();
      // The throw lands in the catch below, which writes the document with status "failed"
      // alongside the tables and verdict already stored.
      if (!verdict.equal()) {
        throw Error("the copy differs from the source in " + text::join(verdict.differing(), ", "));
      }
      // The terminal has the tables above; the figures behind them go to the log only.
      emitter->debug("validate", "Copy figures and verdict per table",
                     with_details(Json{{"tables", summary}, {"verdict", verdict.to_json()}}));
      emitter->success("validate", "Verified " + std::to_string(verdict.tables.size()) +
                                       " tables: row counts and digests match" + sampled_note(verdict));
      // The copy and the verdict are of one snapshot; writes after it are not on the target.
      const auto written = engine.tables_written_since_snapshot();
      document["written_since_snapshot"] = written;
      // A lost snapshot is recorded in the document as well as warned about, whether or not any
      // table was written after it.
      if (engine.snapshot_lost()) {
        document["snapshot_lost"] = true;
        emitter->warning("validate",
                         "The source ended the copy's snapshot (a restart or killed sessions): tables read "
                         "after that show the source as it was then, not one consistent state");
      }
      if (!written.empty()) {
        emitter->warning("validate",
                         "The source changed after the copy's snapshot (" + text::join(written, ", ") +
                             "): the target holds the source as it was when the copy began, without those "
                             "writes. Stop writes to the source and copy again to include them");
      }
    }

    // Cutover is reached only with a passing verdict, because a differing copy has already thrown.
    if (options.auto_cutover && !options.dry_run) {
      emitter->info("migrate", "Starting cutover: switching the source to read-only...");
      const Json cutover = engine.cutover();
      // Any status other than "completed" aborts, and the result's mismatched table names go into
      // the error.
      if (cutover["status"] != "completed") {
        std::vector<std::string> tables;
        for (const auto& t : cutover["mismatched_tables"]) tables.push_back(t.get<std::string>());
        throw Error("cutover aborted, row counts differ for " + text::join(tables, ", ") +
                    "; the source stays read-write");
      }
      emitter->success("migrate", "Cutover complete: source is read-only and every table's row count matches",
                       with_details(Json{{"tables", cutover["tables"].size()},
                                         {"active_sessions", cutover["active_sessions"]}}));
      document["cutover"] = cutover;
    }

    // The dry-run document holds only plan and dry_run, since tables, verdict and cutover are
    // added only on a real run.
    if (options.dry_run) {
      const std::string done =
          "Dry run complete: the plan is valid and both databases are reachable; nothing was copied";
      emitter->success("complete", done);
      write_document();
      emitter->finish(true);
      if (!options.quiet) out << "\n" << term::styled(done, "bold green") << "\n";
      return;
    }
    emitter->success("complete", "Migration completed successfully!");
    // On success the document is written after tables, verdict and, with --auto-cutover, cutover
    // have been added.
    write_document();
    emitter->finish(true);
    if (!options.quiet)
      out << "\n" << term::styled("🎉 Migration completed successfully!", "bold green") << "\n";
  } catch (const std::exception& e) {
    std::string message = e.what();
    // Each plan connection string is used to mask its password in the message before the message
    // reaches the document or the terminal.
    for (const auto& s : secrets) message = db::redact_password(message, s);
    document["status"] = "failed";
    document["error"] = message;
    // A failure to write the document is reported as its own error event, so it does not replace
    // the migration's failure, which fail_command reports next.
    try {
      write_document();
    } catch (const std::exception& written) {
      emitter->error("migrate", written.what());
    }
    fail_command(*emitter, "migrate", "Migration failed: " + message);
  }
}

void run_verify(const VerifyOptions& options, std::ostream& out) {
  // With --format json the emitter is made quiet, so stdout carries only the JSON document.
  const bool json = options.format == "json";
  auto emitter = emitter_for(kTool, "verify", options.quiet || json);
  // Starts with the command-line URLs so early errors are redacted, and is replaced by the plan's
  // connections once they are known.
  std::vector<std::string> secrets = {options.source, options.target};
  std::optional<Verdict> verdict;
  try {
    // The format is checked here as well as by the IsMember check on --format.
    if (options.format != "table" && !json)
      throw Error("unknown format " + options.format + " (table or json)", ErrorKind::usage);
    MigrationPlan plan;
    // A plan wins over --source and --target. Without a plan, both URLs are required and both must
    // pass the PostgreSQL check.
    if (!options.plan.empty()) {
      emitter->info("analyze", "Loading migration plan from " + options.plan + "...");
      plan = MigrationPlan::read(read_json_file(options.plan));
    } else {
      if (options.source.empty() || options.target.empty())
        throw Error("give --plan, or both --source and --target", ErrorKind::usage);
      require_postgresql_connection(options.source);
      require_postgresql_connection(options.target);
      // Without a plan file, a plan is built from the two URLs with a single default phase, so the
      // engine and copied_tables run on it as on a loaded plan.
      plan.source = {"postgresql", options.source};
      plan.target = {"postgresql", options.target};
      plan.strategy = "dump_restore";
      plan.phases = {PlanPhase{}};
    }
    secrets = {plan.source.connection, plan.target.connection};
    emitter->info("connect", "Connecting to both databases...");
    MigrationEngine engine(plan, false, 1);
    emitter->info("validate", "Comparing tables and sequences...");
    verdict = verify_databases(engine.source(), engine.target(), copied_tables(engine, plan.phases), true);
  } catch (const std::exception& e) {
    std::string message = e.what();
    for (const auto& s : secrets) message = db::redact_password(message, s);
    fail_command(*emitter, "validate", "Verification failed: " + message);
  }
  const Json document = verdict->to_json();
  // An equal verdict becomes a success event and a differing one an error event naming the tables;
  // the verdict JSON is attached either way.
  if (verdict->equal()) {
    emitter->success("complete", "Source and target are equal", with_details(document));
  } else {
    emitter->error("complete", "Source and target differ in " + text::join(verdict->differing(), ", "),
                   with_details(document));
  }
  emitter->finish(verdict->equal());
  if (json) {
    out << document.dump(2) << "\n";
  } else if (!options.quiet) {
    print_verdict(out, *verdict);
  }
  // Differences throw CommandExit with 2 only after the event, the finish and the report have been
  // written.
  if (!verdict->equal()) throw CommandExit(2);
}

void run_doctor(const DoctorOptions& options, std::ostream& out) {
  auto emitter = emitter_for(kTool, "doctor", options.quiet);
  try {
    emitter->info("init", "Running Galdrin diagnostics");
    struct Check {
      std::string component, status;
      bool ok;
    };
    std::vector<Check> checks;
    // For __cplusplus 201703, dividing by 100 gives 2017 and taking modulo 100 gives 17, so the
    // text reads "C++17"; 202002 gives "C++20".
    checks.push_back({"C++ runtime",
                      std::string("GCC ") + __VERSION__ + ", C++" + std::to_string(__cplusplus / 100 % 100),
                      true});
    checks.push_back({"Galdrin version", kVersion, true});
    // libpq is loaded at run time; when it cannot be loaded, the loader's failure text is shown in
    // place of a version.
    if (SharedLibrary& library = db::libpq_library(); library.available()) {
      const db::LibpqFunctions& libpq = db::libpq();
      const bool thread_safe = libpq.PQisthreadsafe();
      checks.push_back({"PostgreSQL adapter",
                        "libpq " + libpq_version() + (thread_safe ? ", thread-safe" : ", NOT thread-safe"),
                        libpq.PQlibVersion() >= 140000 && thread_safe});
    } else {
      checks.push_back({"PostgreSQL adapter", "libpq cannot be loaded: " + library.failure(), false});
    }
    SharedLibrary& mariadb = db::mariadb_library();
    // The MySQL entry always carries false, whether or not the client library loads; its status
    // only says which case applies.
    checks.push_back({"MySQL adapter",
                      mariadb.available() ? std::string("not implemented (MariaDB Connector/C ") +
                                                db::mariadb().mysql_get_client_info() + " present)"
                                          : "not implemented (MariaDB Connector/C cannot be loaded: " +
                                                mariadb.failure() + ")",
                      false});
    // The schema travels through the client tools; the copy needs them at least as new as the source.
    for (const char* tool : {"pg_dump", "pg_restore"}) {
      // A major version of 0 means the tool was not found, and that check fails.
      const int major = SchemaDump::client_major(tool);
      checks.push_back(
          {tool,
           major ? std::to_string(major) + " (copies schemas of servers up to " + std::to_string(major) + ")"
                 : "not found: install the PostgreSQL client tools",
           major > 0});
    }
    checks.push_back({"Multi-master support", "not supported", false});
    checks.push_back({"Self-healing", "Enabled (3 retries, back-off 2/4/8 s)", true});
    checks.push_back({"Parallel workers", "4 (one source and one target connection each)", true});
    checks.push_back({"Auto-cutover", "Available with --auto-cutover", true});
    // all_ok becomes false on the first failing check; every failing check is a warning event, not
    // an error.
    bool all_ok = true;
    for (const auto& c : checks) {
      if (c.ok) {
        emitter->success("scan", c.component + ": " + c.status);
      } else {
        emitter->warning("scan", c.component + ": " + c.status);
        all_ok = false;
      }
    }
    if (all_ok) {
      emitter->success("complete", "All systems operational");
    } else {
      emitter->success("complete", "PostgreSQL migrations ready; see the warnings for what is not available");
    }
    // Doctor finishes as successful whether or not any check warned; only an exception makes it
    // fail.
    emitter->finish(true);
    if (!options.quiet) {
      std::vector<std::vector<std::string>> rows;
      for (const auto& c : checks) rows.push_back({c.component, (c.ok ? "✅ " : "⚠️ ") + c.status});
      print_summary_table(out, "System Check", {"Component", "Status"}, rows);
    }
  } catch (const std::exception& e) {
    fail_command(*emitter, "scan", std::string("Diagnostics failed: ") + e.what());
  }
}

CLI::App* register_commands(CLI::App& parent) {
  auto* group = parent.add_subcommand("data",
                                      "Galdrin - Intelligent Database Migration Tool\n\n"
                                      "Enterprise-ready database migrations with zero downtime, automated "
                                      "cutover, and self-healing capabilities.");
  group->set_version_flag("--version", std::string("data, version ") + kVersion);
  // The group-level flag is shared by pointer with every subcommand, so its value is read when a
  // subcommand runs, after parsing.
  auto quiet = std::make_shared<bool>(false);
  group->add_flag("--quiet,-q", *quiet, "Suppress progress output");
  // Exactly one subcommand must follow "data".
  group->require_subcommand(1);
  // CLI11 accepts the value when the function returns an empty string; any other returned string
  // becomes the error shown.
  const CLI::Validator engine_check([](std::string& engine) { return dms::unknown_engine(engine); },
                                    "ENGINE");

  // Each options struct is held in a shared_ptr captured by its callback, so it outlives this
  // function while CLI11 parses into its fields.
  auto discover = std::make_shared<DiscoverOptions>();
  auto* discover_cmd = group->add_subcommand("discover", "Discover and analyze source database");
  discover_cmd->add_option("--source,-s", discover->source, "Source database connection string")->required();
  discover_cmd->add_option("--output,-o", discover->output, "Output file for discovery results")
      ->capture_default_str();
  on_run(discover_cmd, discover, quiet, run_discover);

  auto plan = std::make_shared<PlanOptions>();
  auto* plan_cmd = group->add_subcommand("plan", "Generate migration plan");
  plan_cmd->add_option("--assessment,-a", plan->assessment, "Discovery assessment file")->required();
  plan_cmd->add_option("--target,-t", plan->target, "Target database type")->required();
  plan_cmd->add_option("--target-url", plan->target_url, "Target database connection string");
  plan_cmd->add_option("--output,-o", plan->output, "Output migration plan file")->capture_default_str();
  plan_cmd->add_option("--engine", plan->engine, "Copy engine: orvane (local) or dms (AWS DMS)")
      ->check(engine_check)
      ->capture_default_str();
  plan_cmd->add_flag("--cdc", plan->cdc, "With --engine dms: full load, then change data capture");
  on_run(plan_cmd, plan, quiet, run_plan);

  auto migrate = std::make_shared<MigrateOptions>();
  auto* migrate_cmd = group->add_subcommand("migrate", "Execute database migration");
  migrate_cmd->add_option("--plan,-p", migrate->plan, "Migration plan file")->required();
  migrate_cmd->add_flag("--dry-run", migrate->dry_run, "Perform dry run only");
  migrate_cmd->add_flag("--self-heal", migrate->self_heal, "Enable self-healing on errors");
  migrate_cmd->add_flag("--auto-cutover", migrate->auto_cutover, "Automatic cutover when ready");
  migrate_cmd->add_flag("--resume", migrate->resume,
                        "Go on with a stopped run of this plan, skipping what its ledger says is done");
  migrate_cmd->add_option("--engine", migrate->engine, "Copy engine: orvane (local) or dms (AWS DMS)")
      ->check(engine_check)
      ->capture_default_str();
  migrate_cmd
      ->add_option("--format", migrate->format,
                   "Summary format: text (terminal) or json; without -o the document goes to stdout "
                   "and progress to stderr")
      ->check(CLI::IsMember(progress::report_format_choices(false)))
      ->capture_default_str();
  migrate_cmd->add_option("--output,-o", migrate->output, "Write the json summary to this file");
  // The help text is built from kSampleFromRows and kSampleOneIn, so it shows the same figures the
  // sample check is given.
  migrate_cmd
      ->add_option("--check", migrate->check,
                   "Final check of each table: full (every row read back from the target) or sample "
                   "(tables of " +
                       text::thousands(kSampleFromRows) +
                       " rows or more that have a primary key: "
                       "every key and 1 in " +
                       std::to_string(kSampleOneIn) +
                       " rows, each side digested by its "
                       "server; cheaper for wide rows, blind to a changed value outside the sample)")
      ->check(CLI::IsMember({"full", "sample"}))
      ->capture_default_str();
  // migrate gets its own callback in place of on_run: it copies the quiet flag itself and chooses
  // between the local run and the dms run.
  migrate_cmd->callback([migrate, quiet] {
    migrate->quiet = *quiet;
    // -o is tested only for presence, so any -o value, like any format other than text, is refused
    // together with --engine dms.
    if (migrate->engine == "dms" && (migrate->format != "text" || migrate->output))
      throw UsageError("--format json and -o summarise a local copy: they do not apply to --engine dms");
    if (migrate->engine == "dms") {
      dms::run_migrate(*migrate, std::cout);
    } else {
      run_migrate(*migrate, std::cout);
    }
  });

  auto generate = std::make_shared<dms::GenerateOptions>();
  auto* generate_cmd = group->add_subcommand("generate-dms", "Write Terraform for the plan's AWS DMS copy");
  generate_cmd->add_option("--plan,-p", generate->plan, "Migration plan file made with --engine dms")
      ->required();
  generate_cmd->add_option("--output,-o", generate->output, "Output directory")->capture_default_str();
  on_run(generate_cmd, generate, quiet, dms::run_generate);

  auto verify = std::make_shared<VerifyOptions>();
  auto* verify_cmd = group->add_subcommand("verify", "Compare source and target table by table");
  verify_cmd->add_option("--plan,-p", verify->plan, "Migration plan file");
  verify_cmd->add_option("--source,-s", verify->source, "Source database connection string");
  verify_cmd->add_option("--target,-t", verify->target, "Target database connection string");
  verify_cmd->add_option("--format", verify->format, "Output format: table or json")
      ->check(CLI::IsMember({"table", "json"}))
      ->capture_default_str();
  on_run(verify_cmd, verify, quiet, run_verify);

  auto doctor = std::make_shared<DoctorOptions>();
  auto* doctor_cmd = group->add_subcommand("doctor", "Check system readiness");
  on_run(doctor_cmd, doctor, quiet, run_doctor);
  return group;
}

}  // namespace orvane::data
