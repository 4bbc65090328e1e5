/*
 * Runs the AWS DMS side of the data commands: the plan-time option check, adding the plan's dms
 * section, generating Terraform, and a migrate run. run_migrate reads the plan and checks that the
 * replication task can start, all before it changes the target. It then refuses a target whose
 * tables already hold rows. Next it runs the phases in order, using the local MigrationEngine for
 * non-data phases and one ReplicationLoad for the rows. Last, it compares both databases and
 * fails, naming the differing tables. Every failure goes through fail_command, so each command
 * reports its error event the same way.
 */
#include "data/dms/dms_commands.h"

#include "aws/dms.h"
#include "core/error.h"
#include "core/text.h"
#include "core/version.h"
#include "data/dms/plan_section.h"
#include "data/dms/replication_load.h"
#include "data/dms/task_readiness.h"
#include "data/dms/terraform_writer.h"
#include "data/migrate_support.h"
#include "db/connection_url.h"
#include "progress/command.h"
#include "term/style.h"

namespace orvane::data::dms {

namespace {

using progress::emitter_for;
using progress::fail_command;
using progress::with_details;

constexpr const char* kTool = "data";

// A plan made without --engine dms has no such object, and the UsageError tells the user how to
// make one.
const Json& dms_section(const Json& plan) {
  if (!plan.contains("dms") || !plan["dms"].is_object())
    throw UsageError("the migration plan has no dms section: make it with data plan --engine dms");
  return plan["dms"];
}

// The key must hold a non-empty string. A missing value, a non-string value and "" are refused
// alike.
std::string section_text(const Json& section, const char* key) {
  if (!section.contains(key) || !section[key].is_string() || section[key].get<std::string>().empty())
    throw UsageError(std::string("the plan's dms section has no '") + key + "' text");
  return section[key].get<std::string>();
}

// An absent key gives the fallback. A present key must be a number above 0 and at most `most`:
// with most 3600, values of 0 or 4000 both throw, while 0.5 is accepted.
double seconds_setting(const Json& section, const char* key, double fallback, double most) {
  if (!section.contains(key)) return fallback;
  const Json& value = section[key];
  if (!value.is_number() || value.get<double>() <= 0 || value.get<double>() > most)
    throw UsageError(std::string("the plan's dms.") + key + " must be a number of seconds above 0, at most " +
                     std::to_string(static_cast<int>(most)));
  return value.get<double>();
}

}  // namespace

void check_plan_options(const std::string& engine, bool cdc) {
  // unknown_engine returns "" for a known engine, so only a non-empty message is thrown.
  if (const std::string error = unknown_engine(engine); !error.empty()) throw UsageError(error);
  if (cdc && engine != "dms") throw UsageError("--cdc needs --engine dms: the local engine copies once");
}

void add_plan_section(Json& plan, const Json& discovery, bool cdc, progress::ProgressEmitter& emitter) {
  // plan_section reads the table list from `plan`, so the plan's phases must already be in it. A
  // plan whose data phases list no tables throws UsageError here.
  plan["dms"] = plan_section(discovery, plan, cdc);
  const Json& section = plan["dms"];
  emitter.success("analyze", "DMS: " + section["replication_instance_class"].get<std::string>() + ", " +
                                 std::to_string(section["allocated_storage"].get<int>()) + " GiB, " +
                                 section["migration_type"].get<std::string>() + ", " +
                                 std::to_string(section["table_mappings"]["rules"].size()) + " tables");
}

void run_generate(const GenerateOptions& options, std::ostream& out) {
  auto emitter = emitter_for(kTool, "generate-dms", options.quiet);
  try {
    emitter->info("analyze", "Loading migration plan from " + options.plan + "...");
    const Json plan = read_json_file(options.plan);
    emitter->info("generate", "Writing DMS Terraform to " + options.output + "...");
    const auto files = write_terraform(plan, options.output);
    // The unreachable-host warnings are emitted after the files are written, so the Terraform is
    // saved even when the plan's hosts look unreachable from AWS.
    for (const auto& warning : unreachable_host_warnings(plan)) emitter->warning("generate", warning);
    for (const auto& file : files) emitter->success("generate", "Wrote " + file.string());
    emitter->success("complete", "DMS Terraform written: " + std::to_string(files.size()) + " files",
                     with_details(Json{{"output", options.output}}));
    emitter->finish(true, "Terraform saved to: " + options.output);
    if (!options.quiet) {
      out << "\nNext: terraform -chdir=" << options.output
          << " apply (set aws_region, subnet_ids and each side's password or secret), then "
             "orvane data migrate --plan "
          << options.plan << " --engine dms\n";
    }
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Generation failed: ") + e.what());
  }
}

void run_migrate(const MigrateOptions& options, std::ostream& out) {
  auto emitter = emitter_for(kTool, "migrate", options.quiet);
  // The secrets are declared outside the try so the catch can see them. They stay empty until the
  // plan is read, and a failure before that point passes its message through unchanged.
  std::vector<std::string> secrets;
  try {
    emitter->info("init", "Starting database migration");
    if (options.dry_run) emitter->warning("init", "DRY RUN mode - no changes will be made");
    if (options.self_heal) emitter->info("init", "Self-healing enabled");
    emitter->info("init", "Copy engine: AWS DMS");
    // --auto-cutover is refused before anything is read or contacted.
    if (options.auto_cutover)
      throw UsageError(
          "--auto-cutover is not available with --engine dms: stop writes to the source and "
          "switch over once the load is verified");
    emitter->info("analyze", "Loading migration plan from " + options.plan + "...");
    const MigrationPlan plan = MigrationPlan::read(read_json_file(options.plan));
    secrets = {plan.source.connection, plan.target.connection};
    const Json& section = dms_section(plan.document);
    const std::string task_id = section_text(section, "replication_task_id");
    // The poll interval defaults to 15 s with a limit of an hour. The wait for the task to be
    // ready defaults to 600 s with a limit of a day.
    const double poll = seconds_setting(section, "poll_interval_seconds", 15, 3600);
    const double ready_timeout = seconds_setting(section, "ready_timeout_seconds", 600, 86400);
    const auto& phases = plan.phases;
    const std::size_t count = phases.size();
    emitter->success("analyze", "Loaded plan with " + std::to_string(count) + " phases");

    emitter->info("connect", "Looking up replication task " + task_id + "...");
    aws::DmsClient client(
        aws::make_session(aws::ClientConfig{.region = section.value("region", std::string())}));
    // Before the schema phase: a target given tables for a task that cannot run is refused by
    // every later run.
    const aws::ReplicationTask task =
        check_task_can_start(client, task_id, *emitter, ReadinessWait{poll, ready_timeout, {}});

    MigrationEngine engine(plan, true, 4);
    std::vector<LoadTable> tables;
    // Each table starts with 0 source rows. The real counts are read just before the load starts.
    for (const auto& table : copied_tables(engine, phases)) tables.push_back({table, 0});
    std::vector<TableName> names;
    for (const auto& t : tables) names.push_back(t.table);

    // A dry run ends here, after the plan, the databases and the task have been checked. No phase
    // runs, and the target is not read for existing rows.
    if (options.dry_run) {
      for (std::size_t i = 0; i < count; ++i) {
        emitter->info("migrate", "Phase " + std::to_string(i + 1) + "/" + std::to_string(count) + ": " +
                                     phases[i].label(i + 1));
      }
      const std::string done =
          "Dry run complete: the plan is valid, both databases are reachable and the "
          "replication task is " +
          task.status + "; nothing was copied";
      emitter->success("complete", done);
      emitter->finish(true);
      if (!options.quiet) out << "\n" << term::styled(done, "bold green") << "\n";
      return;
    }
    // This check runs before the schema phase, so a target that already holds rows is refused
    // without any change made to it.
    const auto filled = engine.target_tables_with_rows(names);
    if (!filled.empty()) {
      throw UsageError("the target already holds rows in " + text::join(filled, ", ") +
                       ": migrate into empty tables (empty them or use a new database)");
    }

    // Only the first data phase starts the load. Any later data phase is reported as completed,
    // because its tables were part of that one task.
    bool loaded = false;
    for (std::size_t i = 0; i < count; ++i) {
      const PlanPhase& phase = phases[i];
      const std::string name = phase.label(i + 1);
      emitter->info("migrate", "Phase " + std::to_string(i + 1) + "/" + std::to_string(count) + ": " + name);
      if (phase.type != PhaseType::data) {
        try {
          // Schema, post-data and sequence phases run on the local engine. Their errors are
          // prefixed with the phase label so the message names the step that failed.
          engine.execute_phase(phase);
        } catch (const std::exception& e) {
          throw Error(name + ": " + e.what());
        }
      } else if (!loaded) {
        // One task carries every table of every data phase.
        for (auto& t : tables) t.source_rows = engine.source().get_row_count(t.table);
        ReplicationLoad load(client, *emitter, poll);
        try {
          load.run(task, tables);
        } catch (const std::exception& e) {
          throw Error(name + ": " + e.what());
        }
        loaded = true;
      }
      emitter->success("migrate", "Completed: " + name);
    }

    emitter->info("validate", "Comparing every copied table on both sides...");
    // Sequences are compared only when the plan has a sequences phase.
    const Verdict verdict =
        verify_databases(engine.source(), engine.target(), names, plan.has_phase(PhaseType::sequences));
    if (!options.quiet) print_verdict(out, verdict);
    if (!verdict.equal()) {
      std::string message = "the copy differs from the source in " + text::join(verdict.differing(), ", ");
      // In any migration type other than full-load, changes may still be arriving when the
      // comparison runs, so the message suggests stopping writes and checking again.
      if (section.value("migration_type", std::string()) != "full-load")
        message += " (changes are still replicating: stop writes to the source, then run data verify)";
      throw Error(message);
    }
    emitter->success(
        "validate",
        "Verified " + std::to_string(verdict.tables.size()) + " tables: row counts and digests match",
        with_details(Json{{"verdict", verdict.to_json()}}));
    emitter->success("complete", "Migration completed successfully!");
    emitter->finish(true);
    if (!options.quiet)
      out << "\n" << term::styled("🎉 Migration completed successfully!", "bold green") << "\n";
  } catch (const std::exception& e) {
    std::string message = e.what();
    // The message is masked once for each of the plan's two connection strings before fail_command
    // reports it.
    for (const auto& s : secrets) message = db::redact_password(message, s);
    fail_command(*emitter, "migrate", "Migration failed: " + message);
  }
}

}  // namespace orvane::data::dms
