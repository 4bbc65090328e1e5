/*
 * Implements the zelkora command group. analyze reads a monolith's source tree, and optionally
 * scan data, database metadata, a Heroku app and AI insights, into an analysis document. design
 * turns that document into a mosaic plan; craft, assemble, validate, report, contracts and check
 * each load a saved mosaic plan and write scaffolds, infrastructure, findings, a report or import
 * contracts, or check imports against it. Every run_* function has the same shape: create a
 * progress emitter, work inside a try block that rethrows CommandExit and hands any other
 * exception to fail_command, call finish, then print a human summary unless quiet.
 * register_commands binds each CLI11 subcommand to a shared options object and wraps its callback
 * in telemetry tracking, with one group-level --quiet flag read by all of them.
 */
#include "zelkora/commands.h"

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

#include "core/error.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/json_fields.h"
#include "core/output_set.h"
#include "core/text.h"
#include "core/version.h"
#include "net/deadline.h"
#include "progress/command.h"
#include "telemetry/track.h"
#include "term/prompt.h"
#include "term/style.h"
#include "term/table.h"
#include "zelkora/engine/boundary_contracts.h"
#include "zelkora/engine/decomposer.h"
#include "zelkora/engine/validator.h"
#include "zelkora/engine/zelkora_analyzer.h"
#include "zelkora/generators/infrastructure_generator.h"
#include "zelkora/generators/naming.h"
#include "zelkora/generators/pdf_writer.h"
#include "zelkora/generators/report_generator.h"
#include "zelkora/generators/scaffold_generator.h"
#include "zelkora/models/analysis.h"
#include "zelkora/models/mosaic.h"

namespace orvane::zelkora {
namespace {

using progress::emitter_for;
using progress::EventFields;
using progress::fail_command;
using progress::quiet_run;
using progress::with_children;

// Tool name given to every emitter and every telemetry call in this file.
constexpr const char* kTool = "zelkora";
// The whole analysis; the AI provider's calls are what can take long.
constexpr net::DeadlineSettings kAnalyzeDeadline{.total = std::chrono::seconds(600),
                                                 .connect = std::chrono::seconds(10)};

// The number of proposed services the document lists: what the messages announce, so the count
// always matches the list shown beneath it.
long long listed_services(const Json& doc) {
  // Requires an object whose suggested_boundaries is an array; anything else, such as a missing
  // key or a string there, counts as 0 services.
  const bool listed =
      doc.is_object() && doc.contains("suggested_boundaries") && doc["suggested_boundaries"].is_array();
  return listed ? static_cast<long long>(doc["suggested_boundaries"].size()) : 0;
}

// Rounds to the nearest whole percent without clamping: 0.834 gives "83%" and 1.2 gives "120%".
std::string whole_percent(double fraction) { return std::to_string(std::lround(fraction * 100.0)) + "%"; }

// Both summary tables share this header style, so they look alike.
term::Table magenta_table() {
  term::Table table;
  table.set_header_style("bold magenta");
  return table;
}

// The scan document is stored as read; an empty file counts as none.
std::optional<Json> read_scan_data(const std::string& path) {
  // Reads the whole file before deciding, so a missing file fails here rather than being treated
  // as empty.
  const std::string content = fs::read_file(path);
  // A file of only whitespace yields nullopt, and the analysis then runs as if no scan data was
  // given; any other content must parse as JSON.
  if (text::trim(content).empty()) return std::nullopt;
  Json data = parse_json(content, path);
  return data;
}

void print_analysis_summary(std::ostream& out, const Json& doc) {
  // A document without a summary object falls back to an empty object, so each integer_or lookup
  // below uses its fallback instead of throwing.
  const Json summary = doc.is_object() && doc.contains("summary") ? doc["summary"] : Json::object();
  auto table = magenta_table();
  table.add_column(term::Column{.header = "Metric", .style = "cyan", .no_wrap = true});
  table.add_column(term::Column{.header = "Value", .justify = term::Justify::right});
  table.add_row({"Lines of Code", text::thousands(fields::integer_or(summary, "total_loc"))});
  // Counts every listed boundary, while the list below shows at most five of them.
  table.add_row({"Potential Services", std::to_string(listed_services(doc))});
  // Mean confidence is scaled to a percentage with one decimal, so a mean of 0.8 shows "80.0%".
  table.add_row({"Confidence Score", text::fixed(mean_boundary_confidence(doc) * 100.0, 1) + "%"});
  table.add_row({"Database Tables", std::to_string(fields::integer_or(summary, "database_tables"))});
  table.add_row({"API Endpoints", std::to_string(fields::integer_or(summary, "api_endpoints"))});
  out << "\n" << term::styled("Analysis Summary:", "bold") << "\n" << table.render();
  if (doc.contains("suggested_boundaries") && doc["suggested_boundaries"].is_array()) {
    out << "\n" << term::styled("Suggested Service Boundaries:", "bold") << "\n";
    int i = 0;
    for (const auto& b : doc["suggested_boundaries"]) {
      // The counter is incremented before the test, so items are numbered 1 to 5 and the sixth
      // stops the loop; with 8 boundaries the first five are printed.
      if (++i > 5) break;
      // A boundary without a string name prints an empty name rather than failing.
      const std::string name =
          b.contains("name") && b["name"].is_string() ? b["name"].get<std::string>() : "";
      // A missing or non-numeric confidence is shown as 0.5, which whole_percent prints as "50%".
      const double confidence =
          b.contains("confidence") && b["confidence"].is_number() ? b["confidence"].get<double>() : 0.5;
      out << "  " << i << ". " << term::styled(name, "yellow") << " (" << whole_percent(confidence)
          << " confidence)\n";
    }
  }
}

// Prints one table row per service in plan order, then the estimated and measured sizes, all
// validation errors and at most three warnings.
void print_mosaic(std::ostream& out, const MosaicPlan& plan, const ValidationResult& findings,
                  std::optional<long long> measured_loc) {
  auto table = magenta_table();
  table.add_column(term::Column{.header = "Service", .style = "cyan", .no_wrap = true});
  table.add_column(term::Column{.header = "Type", .style = "yellow"});
  table.add_column(term::Column{.header = "Size", .justify = term::Justify::right});
  table.add_column(term::Column{.header = "Dependencies", .justify = term::Justify::center});
  // The dependency column shows only how many dependencies each service has, not their names.
  for (const auto& s : plan.zelkorae)
    table.add_row({s.name, std::string(to_string(s.type)), text::thousands(s.estimated_loc) + " LOC",
                   std::to_string(s.dependencies.size())});
  out << "\n" << term::styled("Mosaic Design:", "bold") << "\n" << table.render();
  // Sizes are the decomposer's estimates; the measured size of the source stands beside them.
  out << "Estimated size (sum of service estimates): " << text::thousands(plan.total_loc()) << " LOC";
  // measured_loc is empty when the analysis had no integer source.total_loc; then only the
  // estimate is printed.
  if (measured_loc) out << "; measured in the source: " << text::thousands(*measured_loc) << " LOC";
  out << "\n";
  if (findings.has_errors()) {
    out << "\n" << term::styled("❌ Errors:", "red") << "\n";
    for (const auto& e : findings.errors) out << "  • " << e << "\n";
  }
  if (findings.has_warnings()) {
    out << "\n" << term::styled("⚠️  Warnings:", "yellow") << "\n";
    // Only the first three warnings are shown here; the validate command lists every one.
    for (std::size_t i = 0; i < findings.warnings.size() && i < 3; ++i)
      out << "  • " << findings.warnings[i] << "\n";
  }
}

// Shared closing hint that names the next command in the pipeline.
void next_step(std::ostream& out, const std::string& command, const std::string& purpose) {
  out << "\nNext step: Run " << term::styled(command, "cyan") << " " << purpose << "\n";
}

// Lets the user rename services before the plan is validated and saved; a rename follows the
// name into other services' dependencies and the migration phases.
void adjust_interactively(MosaicPlan& plan, std::ostream& out, std::istream& in) {
  // Repeats until the user answers "done"; a plan with no services is returned without any prompt.
  while (!plan.zelkorae.empty()) {
    out << "\nServices:\n";
    for (std::size_t i = 0; i < plan.zelkorae.size(); ++i)
      out << "  " << i + 1 << ". " << plan.zelkorae[i].name << "\n";
    const std::string answer = text::trim(
        term::prompt_text("Service to rename (number, or 'done')", std::string("done"), false, in, out));
    if (answer == "done") return;
    std::size_t index = 0;
    try {
      // stoul reads leading digits: "2" selects the second service and "2x" also gives 2. "abc"
      // throws and is mapped to 0, and "-1" wraps to a huge value; both fall outside 1..size and
      // are rejected below.
      index = std::stoul(answer);
    } catch (const std::exception&) {
      index = 0;
    }
    // Numbers shown to the user start at 1, so valid input is 1..size and the plan index is one
    // less.
    if (index < 1 || index > plan.zelkorae.size()) {
      out << "Error: '" << answer << "' is not a service number.\n";
      continue;
    }
    // Kept as a copy because the entry is overwritten below, and the old name is still needed to
    // find references to it.
    const std::string old_name = plan.zelkorae[index - 1].name;
    const std::string new_name =
        text::trim(term::prompt_text("New name for " + old_name, std::nullopt, false, in, out));
    bool taken = false;
    // The scan includes the service being renamed, so giving it its current name is rejected as
    // already used.
    for (const auto& s : plan.zelkorae) taken = taken || s.name == new_name;
    // On an empty or taken name nothing changes and the list is shown again.
    if (new_name.empty() || taken) {
      out << "Error: '" << new_name << "' is empty or already used.\n";
      continue;
    }
    plan.zelkorae[index - 1].name = new_name;
    // Every other service's dependency on the old name is updated, so the plan's references stay
    // consistent for validation.
    for (auto& s : plan.zelkorae)
      for (auto& d : s.dependencies)
        if (d == old_name) d = new_name;
    // Migration phases are JSON; only phases that are objects with a services array are updated,
    // and each entry is compared as a JSON value with the old name.
    for (auto& phase : plan.migration_phases)
      if (phase.is_object() && phase.contains("services") && phase["services"].is_array())
        for (auto& name : phase["services"])
          if (name == old_name) name = new_name;
  }
}

}  // namespace

// Gathers the source section, optional scan data, database metadata, Heroku data and AI insights,
// combines them into one document, writes it to o.output, then prints a summary.
void run_analyze(const AnalyzeOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "analyze", o.quiet);
  Json document;
  try {
    // The deadline is built from --timeout and --connect-timeout together with kAnalyzeDeadline,
    // and it is started before any other step so that every later network call runs under it.
    net::start_deadline(net::resolve_deadline(o.timeout, o.connect_timeout, kAnalyzeDeadline));
    emitter->info("init", "Starting monolith analysis");
    emitter->info("init", "Source: " + o.source + ", Depth: " + o.depth);
    if (o.use_ai) emitter->info("init", "AI-powered analysis enabled");
    // Procfile, app.json and the other Heroku files belong to the analysed tree.
    ZelkoraAnalyzer analyzer(
        o.use_ai, ZelkoraAnalyzerOptions{.heroku = {.working_dir = o.source},
                                         .threads = o.jobs,
                                         .on_files_read = [&](std::size_t done, std::size_t total) {
                                           // Captures the emitter by reference; this is valid
                                           // because the analyzer and its callback live only
                                           // inside this function.
                                           emitter->live_progress("Reading source files", done, total);
                                         }});

    std::optional<Json> existing;
    if (o.scan_data) {
      emitter->info("analyze", "Loading scan data from " + *o.scan_data + "...");
      // Loaded before the scan; the result is passed both to the AI step and to combine_analyses.
      existing = read_scan_data(*o.scan_data);
      emitter->success("analyze", "Scan data loaded");
    }

    emitter->info("scan", "Analyzing source code structure...");
    // The last argument tells the source analysis whether a Heroku app was named.
    SourceSection source = analyzer.analyze_source_section(o.source, o.depth, o.heroku_app.has_value());
    emitter->success("scan",
                     "Source analyzed: " + text::thousands(fields::integer_or(source.map, "total_loc")) +
                         " lines of code");

    std::optional<Json> database;
    if (o.database_url) {
      emitter->info("scan", "Analyzing database metadata (no data read)...");
      // Only the database's catalogue metadata is gathered, as the progress message states.
      database = analyzer.analyze_database_metadata(*o.database_url);
      emitter->success("scan", "Database analyzed: " +
                                   std::to_string(fields::integer_or(*database, "table_count")) + " tables");
    }

    std::optional<Json> heroku;
    if (o.heroku_app) {
      emitter->info("scan", "Analyzing Heroku app '" + *o.heroku_app + "'...");
      heroku = analyzer.analyze_heroku_app(*o.heroku_app);
      emitter->success("scan", "Heroku analysis complete");
    }

    std::optional<Json> insights;
    if (o.use_ai) {
      emitter->info("analyze", "Running AI-powered boundary detection...");
      // The disclosure appears only when the analyzer has an AI configuration. It names the
      // provider and the model, and lists the Heroku and database parts only when those were
      // gathered.
      if (const LLMConfig* ai = analyzer.ai_config())
        emitter->warning("analyze", "Sending a description of the source (structure, dependencies, routes" +
                                        std::string(heroku ? ", Heroku app" : "") +
                                        (database ? ", database schema" : "") + ") to " + ai->provider +
                                        " (model " + ai->model +
                                        "); run with --no-use-ai to keep everything local");
      // The model is sent the section whole; without one the records stay compact.
      try {
        // use_ai() is asked again instead of using o.use_ai, because the analyzer can run without
        // AI even when it was requested; the message below reports that case as having no provider
        // configured.
        insights = analyzer.get_ai_insights(analyzer.use_ai() ? source.whole() : source.map, database, heroku,
                                            existing);
      } catch (const std::exception& e) {
        // Only a passed deadline becomes the deadline message, which names the unwritten output;
        // any other error is rethrown to the outer handler as "Analysis failed".
        if (!net::deadline_passed()) throw;
        fail_command(*emitter, "analyze",
                     "Analysis stopped at the deadline of " + net::seconds_text(net::deadline_total()) +
                         "; not finished: AI-powered boundary detection, " + o.output + " (not written)");
      }
      // Separates a real AI run from the rule-based fallback, so the user learns when boundaries
      // came from rules.
      if (analyzer.use_ai())
        emitter->success("analyze", "AI analysis complete");
      else
        emitter->warning("analyze",
                         "AI analysis not run (no AI provider configured): using rule-based boundaries");
    }

    emitter->info("generate", "Generating zelkora recommendations...");
    // source.map is moved into the combined document and must not be read after this line; the
    // scan data is passed again so it can be merged.
    document = analyzer.combine_analyses(std::move(source.map), database, heroku, insights, existing);
    emitter->info("generate", "Saving to " + o.output + "...");
    // The source section's splices are written together with the combined document.
    write_analysis_document(o.output, document, source.document_splices());

    // The count is taken from the combined document, so the message matches what was saved.
    const long long services = listed_services(document);
    EventFields fields;
    // Confidence is rounded to three decimals: 0.83456 becomes 834.56, rounds to 835 and is stored
    // as 0.835.
    fields.details = Json{{"confidence", std::round(mean_boundary_confidence(document) * 1000.0) / 1000.0}};
    emitter->success("complete",
                     "Analysis complete: " + std::to_string(services) + " potential services identified",
                     std::move(fields));
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "analyze", std::string("Analysis failed: ") + e.what());
  }
  emitter->finish(true, "Results saved to: " + o.output);
  // Quiet mode skips the table and the next-step hint, but the document is still written.
  if (o.quiet) return;
  print_analysis_summary(out, document);
  next_step(out, "zelkora design", "to create your mosaic pattern");
}

// Loads an analysis document, decomposes it into a mosaic plan, optionally lets the user rename
// services, validates, saves and prints the plan; validation errors end the command with exit code
// 1.
void run_design(const DesignOptions& o, std::ostream& out, std::istream& in) {
  auto emitter = emitter_for(kTool, "design", o.quiet);
  MosaicPlan plan;
  ValidationResult findings;
  std::optional<long long> measured_loc;
  try {
    emitter->info("init", "Designing service mosaic using " + o.pattern + " pattern");
    if (o.target_services)
      emitter->info("init", "Target: " + std::to_string(*o.target_services) + " services");
    emitter->info("analyze", "Loading analysis from " + o.analysis + "...");
    const Json analysis = read_analysis_document(o.analysis);
    // Valid JSON that is not an object is rejected as a parse error before decomposition.
    if (!analysis.is_object())
      throw file_error(o.analysis, "not an analysis document (expected a JSON object)", ErrorKind::parse);
    emitter->success("analyze", "Analysis loaded");
    // Only an integer total is taken as the measured size; a missing or fractional value leaves
    // measured_loc empty.
    if (analysis.contains("source") && analysis["source"].is_object() &&
        analysis["source"].contains("total_loc") && analysis["source"]["total_loc"].is_number_integer())
      measured_loc = analysis["source"]["total_loc"].get<long long>();

    emitter->info("generate", "Applying " + o.pattern + " decomposition pattern...");
    // The pattern, the optional target count, the minimum size and the maximum coupling all come
    // from the command line.
    plan = ZelkoraDecomposer().decompose(analysis, o.pattern, o.target_services, o.min_size, o.max_coupling);
    emitter->success("generate", "Generated " + std::to_string(plan.service_count()) + " services");

    // Renaming happens before validation and saving, so the saved and validated plan carries the
    // new names.
    if (o.interactive) {
      emitter->info("generate", "Entering interactive boundary adjustment mode...");
      adjust_interactively(plan, out, in);
    }

    emitter->info("validate", "Validating mosaic design...");
    // Findings live outside the try block because finish, printing and the exit code below all
    // need them.
    findings = ZelkoraValidator().validate_mosaic(plan);
    if (findings.has_errors()) {
      emitter->error("validate", "Found " + std::to_string(findings.errors.size()) + " errors");
    } else if (findings.has_warnings()) {
      emitter->warning("validate", "Found " + std::to_string(findings.warnings.size()) + " warnings");
    } else {
      emitter->success("validate", "Validation passed");
    }

    emitter->info("generate", "Saving to " + o.output + "...");
    // The plan is written even when validation found errors.
    write_mosaic_plan(o.output, plan);
    emitter->success("complete",
                     "Mosaic design complete: " + std::to_string(plan.service_count()) + " services");
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Design failed: ") + e.what());
  }
  // The plan is saved either way, but a design its own validation rejects is no success.
  emitter->finish(!findings.has_errors(), "Plan saved to: " + o.output);
  if (!o.quiet) {
    print_mosaic(out, plan, findings, measured_loc);
    next_step(out, "zelkora craft", "to generate service code");
  }
  // Thrown only after the mosaic and its errors are printed, so the user sees why the command
  // exits with 1.
  if (findings.has_errors()) throw CommandExit(1);
}

// Loads a mosaic plan and writes one scaffold per service, plus optional Dockerfiles, IaC and CI
// files, into a staging output that is committed as a whole.
void run_craft(const CraftOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "craft", o.quiet);
  std::size_t count = 0;
  try {
    emitter->info("init", "Crafting service scaffolds");
    if (o.framework) emitter->info("init", "Framework: " + *o.framework);
    emitter->info("analyze", "Loading mosaic plan from " + o.mosaic + "...");
    const MosaicPlan plan = read_mosaic_plan(o.mosaic);
    // Kept outside the try block; it drives the loop and the completion message.
    count = plan.service_count();
    emitter->success("analyze", "Loaded plan with " + std::to_string(count) + " services");

    // value_or evaluates its argument eagerly, so framework_from_analysis(o.mosaic) is called even
    // when --framework was given.
    ScaffoldOptions scaffold{.framework = o.framework.value_or(framework_from_analysis(o.mosaic)),
                             .include_docker = o.include_docker,
                             .include_ci = o.include_ci,
                             .include_iac = o.include_iac};
    // The folder is replaced as a whole once every scaffold is written.
    OutputSet output(o.output);
    // The generator writes into the OutputSet's directory, not into o.output itself.
    ScaffoldGenerator generator(plan, output.dir().string(), scaffold);
    for (std::size_t i = 0; i < count; ++i) {
      emitter->info("generate", "Crafting service " + std::to_string(i + 1) + "/" + std::to_string(count) +
                                    ": " + plan.zelkorae[i].name);
      // Services are crafted by index in plan order, matching the "i/count" progress messages.
      generator.craft_service(i);
    }
    if (o.include_docker) {
      emitter->info("generate", "Generating Dockerfiles...");
      generator.write_docker_files();
    }
    if (o.include_iac) {
      emitter->info("generate", "Generating Infrastructure as Code...");
      generator.write_iac();
    }
    if (o.include_ci) {
      emitter->info("generate", "Generating CI/CD pipelines...");
      generator.write_ci();
    }
    // Commit comes only after every file is written, so an exception from any step above skips it.
    output.commit();
    std::vector<std::string> dirs;
    // One child entry per service slug, with a trailing slash to mark it as a folder.
    for (const auto& slug : service_slugs(plan)) dirs.push_back(slug + "/");
    emitter->success("complete", "Generated " + std::to_string(count) + " service scaffolds",
                     with_children(dirs));
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Craft failed: ") + e.what());
  }
  emitter->finish(true, "Services created in: " + o.output);
  if (!o.quiet) out << "\n✅ Services generated in " << term::styled(o.output, "green") << "\n";
}

// Loads a mosaic plan and writes Terraform, Kubernetes and networking output for the chosen target
// into o.output.
void run_assemble(const AssembleOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "assemble", o.quiet);
  try {
    emitter->info("init", "Assembling infrastructure for " + text::upper(o.target));
    emitter->info("analyze", "Loading mosaic plan from " + o.mosaic + "...");
    const MosaicPlan plan = read_mosaic_plan(o.mosaic);
    emitter->success("analyze", "Loaded plan with " + std::to_string(plan.service_count()) + " services");

    InfrastructureGenerator generator(plan, o.target, o.output);
    emitter->info("generate", "Generating " + o.target + " infrastructure...");
    // The output directory is created before the three writers run.
    fs::ensure_dir(o.output);
    emitter->info("generate", "Creating Terraform modules...");
    generator.write_terraform();
    emitter->info("generate", "Creating Kubernetes manifests...");
    generator.write_kubernetes();
    emitter->info("generate", "Creating networking configuration...");
    generator.write_networking();
    // For gcp and azure the warning from cloud_not_generated_note is shown, and assembly still
    // reports success.
    if (o.target == "gcp" || o.target == "azure")
      emitter->warning("generate", cloud_not_generated_note(o.target));
    emitter->success("complete", "Infrastructure assembly complete");
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Assembly failed: ") + e.what());
  }
  emitter->finish(true, "Infrastructure created in: " + o.output);
  if (!o.quiet) out << "\n✅ Infrastructure generated in " << term::styled(o.output, "green") << "\n";
}

// Runs the requested checks on a saved mosaic plan. Errors always fail the command, and warnings
// fail it only with --strict; failure means exit code 1 after the findings are printed.
void run_validate(const ValidateOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "validate", o.quiet);
  ValidationResult findings;
  bool failed = false;
  try {
    emitter->info("init", "Validating service mosaic");
    emitter->info("init", "Checks: " + text::join(o.checks, ", "));
    if (o.strict) emitter->info("init", "Strict mode enabled");
    emitter->info("analyze", "Loading mosaic plan from " + o.mosaic + "...");
    const MosaicPlan plan = read_mosaic_plan(o.mosaic);
    emitter->success("analyze", "Mosaic plan loaded");
    for (const auto& check : o.checks) emitter->info("validate", "Running " + check + " check...");
    // Only the checks named by --check are run.
    findings = ZelkoraValidator().validate_mosaic(plan, o.checks);

    const auto& errors = findings.errors;
    const auto& warnings = findings.warnings;
    // Progress output is capped at three items per kind: 5 errors give 3 lines and then "... and 2
    // more errors".
    for (std::size_t i = 0; i < errors.size() && i < 3; ++i)
      emitter->error("validate", errors[i], {.result = true});
    if (errors.size() > 3)
      emitter->error("validate", "... and " + std::to_string(errors.size() - 3) + " more errors",
                     {.result = true});
    for (std::size_t i = 0; i < warnings.size() && i < 3; ++i)
      emitter->warning("validate", warnings[i], {.result = true});
    if (warnings.size() > 3)
      emitter->warning("validate", "... and " + std::to_string(warnings.size() - 3) + " more warnings",
                       {.result = true});

    // Any error fails; warnings fail only in strict mode; otherwise the command passes, with or
    // without warnings.
    if (!errors.empty()) {
      emitter->error("complete", "Validation failed: " + std::to_string(errors.size()) + " errors",
                     {.result = true});
      failed = true;
    } else if (!warnings.empty() && o.strict) {
      emitter->warning("complete",
                       "Validation failed (strict): " + std::to_string(warnings.size()) + " warnings",
                       {.result = true});
      failed = true;
    } else if (!warnings.empty()) {
      emitter->warning("complete", "Validation passed with " + std::to_string(warnings.size()) + " warnings",
                       {.result = true});
    } else {
      emitter->success("complete", "Validation passed!", {.result = true});
    }
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "validate", std::string("Validation failed: ") + e.what());
  }
  // In strict mode a plan with only warnings finishes as failed.
  emitter->finish(!failed);
  if (!o.quiet) {
    // Human output lists every error or warning, not just the first three.
    if (findings.has_errors()) {
      out << term::styled("❌ Validation failed with errors:", "red") << "\n";
      for (const auto& e : findings.errors) out << "  • " << e << "\n";
    } else if (findings.has_warnings()) {
      out << term::styled("⚠️  Validation passed with warnings:", "yellow") << "\n";
      for (const auto& w : findings.warnings) out << "  • " << w << "\n";
    } else {
      out << term::styled("✅ Validation passed!", "green") << "\n";
    }
  }
  // Thrown after printing, so the findings are visible before the exit.
  if (failed) throw CommandExit(1);
}

// Loads a mosaic plan, builds the report content once and writes it as markdown, HTML or PDF to a
// name derived from the output base and format.
void run_report(const ReportCommandOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "report", o.quiet);
  std::string file;
  try {
    emitter->info("init", "Generating " + o.format + " report");
    emitter->info("analyze", "Loading mosaic plan from " + o.mosaic + "...");
    const MosaicPlan plan = read_mosaic_plan(o.mosaic);
    emitter->success("analyze", "Mosaic plan loaded");
    // The file name is built from the output base name and the chosen format.
    file = report_file_name(o.output, o.format);
    // When PDF output is not available, calling write_pdf with empty content fails at once, before
    // any report work is done.
    if (o.format == "pdf" && !pdf_supported()) write_pdf({}, file);  // throws the explanation

    emitter->info("generate", "Generating executive summary...");
    // The measured size is looked up next to the mosaic file and passed into the report.
    const ReportContent content =
        build_report_content(plan, ReportOptions{.include_costs = o.include_costs,
                                                 .include_risks = o.include_risks,
                                                 .measured_loc = measured_loc_beside(o.mosaic)});
    // These progress messages follow the single build above; no separate work happens for each of
    // them.
    emitter->info("generate", "Generating architecture diagrams...");
    emitter->info("generate", "Generating migration roadmap...");
    if (o.include_costs) emitter->info("generate", "Analyzing costs...");
    if (o.include_risks) emitter->info("generate", "Assessing risks...");

    if (o.format == "pdf") {
      const auto parent = std::filesystem::path(file).parent_path();
      // A bare file name has an empty parent path, so no directory is created for it.
      if (!parent.empty()) fs::ensure_dir(parent);
      write_pdf(content, file);
    } else {
      // Any format other than html is rendered as markdown here; pdf is handled above.
      fs::write_file(file, o.format == "html" ? render_html(content) : render_markdown(content));
    }
    emitter->success("complete", "Report generated: " + file);
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Report generation failed: ") + e.what());
  }
  emitter->finish(true, "Report saved to: " + file);
  if (!o.quiet) out << "\n✅ Report generated: " << term::styled(file, "green") << "\n";
}

// Turns the plan's boundaries into two import-rule files in o.output, one for import-linter and
// one for dependency-cruiser.
void run_contracts(const ContractsOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "contracts", o.quiet);
  std::vector<std::string> written;
  try {
    emitter->info("init", "Writing the mosaic's boundaries as import contracts");
    emitter->info("analyze", "Loading mosaic plan from " + o.mosaic + "...");
    const MosaicPlan plan = read_mosaic_plan(o.mosaic);
    emitter->success("analyze", "Loaded plan with " + std::to_string(plan.service_count()) + " services");
    const auto contracts = boundary_contracts(plan);
    // A plan with no component-bearing service yields no contracts; this is reported as an error
    // rather than writing empty files.
    if (contracts.empty())
      throw InvalidValueError(
          "no service of the plan names a component, so there are no boundaries to write");
    fs::ensure_dir(o.output);
    // Both files are rendered from the same contracts, so they describe the same boundaries.
    for (const auto& [name, body] :
         {std::pair{".importlinter", import_linter_config(contracts)},
          std::pair{".dependency-cruiser.js", dependency_cruiser_config(contracts)}}) {
      const std::string path = (std::filesystem::path(o.output) / name).string();
      fs::write_file(path, body);
      // The written paths feed both the completion event's child list and the printed list.
      written.push_back(path);
    }
    emitter->success("complete", "Contracts written for " + std::to_string(contracts.size()) + " services",
                     with_children(written));
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "generate", std::string("Contracts failed: ") + e.what());
  }
  emitter->finish(true, "Contracts saved in: " + o.output);
  if (o.quiet) return;
  for (const auto& path : written) out << "✅ " << term::styled(path, "green") << "\n";
}

// Checks the Python imports under o.source against the plan's boundaries. Forbidden imports give
// exit code 2, which differs from the 1 a failed check gives.
void run_check(const CheckOptions& o, std::ostream& out) {
  auto emitter = emitter_for(kTool, "check", o.quiet);
  std::vector<BoundaryViolation> violations;
  try {
    emitter->info("init", "Checking imports of " + o.source + " against the mosaic's boundaries");
    emitter->info("analyze", "Loading mosaic plan from " + o.mosaic + "...");
    const MosaicPlan plan = read_mosaic_plan(o.mosaic);
    emitter->success("analyze", "Loaded plan with " + std::to_string(plan.service_count()) + " services");
    // The source tree is checked only after the plan has loaded, so a bad plan is reported first.
    if (!std::filesystem::is_directory(o.source))
      throw file_error(o.source, "not a directory", ErrorKind::not_found);
    const auto contracts = boundary_contracts(plan);
    emitter->info("validate", "Checking Python imports...");
    const BoundaryCheck result = check_boundaries(contracts, o.source);
    // When no file belongs to any service, the check fails instead of passing with nothing
    // checked.
    if (result.files_checked == 0)
      throw InvalidValueError("no Python file of '" + o.source + "' belongs to a service of the plan");
    violations = result.violations;
    // Each violation becomes its own error event, in the order check_boundaries returned them.
    for (const auto& v : violations) emitter->error("validate", v.to_string());
    if (!violations.empty()) {
      emitter->error("complete", "Boundary check failed: " + std::to_string(violations.size()) +
                                     " forbidden imports in " + std::to_string(result.files_checked) +
                                     " files checked");
    } else {
      emitter->success("complete",
                       "No forbidden imports in " + std::to_string(result.files_checked) + " files checked");
    }
  } catch (const CommandExit&) {
    throw;
  } catch (const std::exception& e) {
    fail_command(*emitter, "validate", std::string("Check failed: ") + e.what());
  }
  // finish reports failure whenever at least one forbidden import was found.
  emitter->finish(violations.empty());
  if (!o.quiet) {
    if (violations.empty()) {
      out << term::styled("✅ No forbidden imports", "green") << "\n";
    } else {
      out << term::styled("❌ Forbidden imports:", "red") << "\n";
      for (const auto& v : violations) out << "  • " << v.to_string() << "\n";
    }
  }
  // 2 sets a crossed boundary apart from a failed check (1).
  if (!violations.empty()) throw CommandExit(2);
}

// Registers the zelkora group and its eight subcommands, each with its own options object and a
// tracked callback; returns the group for the caller.
CLI::App* register_commands(CLI::App& parent) {
  auto* group = parent.add_subcommand("zelkora", "Zelkora - Monolith to microservices transformation");
  group->set_version_flag("--version", std::string(kVersion));
  // Held in a shared_ptr so the flag's storage outlives this function and each callback can read
  // it when it runs.
  auto quiet = std::make_shared<bool>(false);
  group->add_flag("-q,--quiet", *quiet, "Suppress progress output");

  {
    // Each command's options live in a shared_ptr; CLI11 writes parsed values into its fields, and
    // the callback captures the same pointer.
    auto o = std::make_shared<AnalyzeOptions>();
    auto* cmd = group->add_subcommand("analyze", "Analyze a monolith's source tree for service boundaries");
    cmd->add_option("-s,--source", o->source, "Path of the monolith's source tree")->required();
    cmd->add_option("--scan-data", o->scan_data, "JSON scan document of another Orvane tool");
    cmd->add_option("--heroku-app", o->heroku_app, "Heroku application name");
    cmd->add_option("--database-url", o->database_url, "Database URL (read-only, catalogue metadata only)");
    cmd->add_option("--depth", o->depth, "Analysis depth")
        ->check(CLI::IsMember({"quick", "standard", "comprehensive"}))
        ->capture_default_str();
    cmd->add_option("-o,--output", o->output, "Analysis document to write")->capture_default_str();
    // Worker count is limited to 1..1024 by the range check.
    cmd->add_option("-j,--jobs", o->jobs,
                    "Workers reading and parsing the source (default: one per CPU this process may use); the "
                    "document is the same for any number")
        ->check(CLI::Range(1u, 1024u));
    // Two plain flags so that the help states the default in words.
    auto* use_ai =
        cmd->add_flag("--use-ai", o->use_ai,
                      "Send a description of the source to the configured AI provider for boundary "
                      "detection (the default)");
    // Sets use_ai to false; excludes makes passing both --use-ai and --no-use-ai a parse error.
    cmd->add_flag_callback(
           "--no-use-ai", [o] { o->use_ai = false; },
           "Keep everything local: rule-based analysis, no AI provider")
        ->excludes(use_ai);
    cmd->add_option("--timeout", o->timeout, net::timeout_help(kAnalyzeDeadline))->type_name("SECONDS");
    cmd->add_option("--connect-timeout", o->connect_timeout, net::connect_timeout_help(kAnalyzeDeadline))
        ->type_name("SECONDS");
    // quiet_run passes the options and the group's quiet flag to run_analyze.
    cmd->callback(telemetry::track(kTool, "analyze", quiet_run(o, quiet, run_analyze)));
  }
  {
    auto o = std::make_shared<DesignOptions>();
    auto* cmd = group->add_subcommand("design", "Design the service mosaic from an analysis");
    cmd->add_option("-a,--analysis", o->analysis, "Analysis document (zelkora-analysis.json)")->required();
    cmd->add_option("--pattern", o->pattern, "Decomposition pattern")
        ->check(CLI::IsMember({"domain", "data", "team", "hybrid"}))
        ->capture_default_str();
    cmd->add_option("--target-services", o->target_services, "Target number of services");
    cmd->add_option("--min-size", o->min_size, "Minimum service size in lines of code")
        ->capture_default_str();
    cmd->add_option("--max-coupling", o->max_coupling, "Maximum coupling between two services")
        ->capture_default_str();
    cmd->add_option("-o,--output", o->output, "Mosaic plan to write")->capture_default_str();
    cmd->add_flag("--interactive", o->interactive, "Adjust the service boundaries interactively");
    // Written by hand because run_design also needs an input stream; quiet is true when either the
    // group flag or the command's own option is set.
    cmd->callback(telemetry::track(kTool, "design", [o, quiet] {
      o->quiet = o->quiet || *quiet;
      run_design(*o, std::cout, std::cin);
    }));
  }
  {
    auto o = std::make_shared<CraftOptions>();
    auto* cmd = group->add_subcommand("craft", "Generate service scaffolds from a mosaic plan");
    cmd->add_option("-m,--mosaic", o->mosaic, "Mosaic plan (mosaic-plan.yaml)")->required();
    cmd->add_option("-o,--output", o->output, "Directory for the services")->capture_default_str();
    cmd->add_option("--framework", o->framework, "Service framework")
        ->check(CLI::IsMember(scaffold_frameworks()));
    cmd->add_flag("--include-iac", o->include_iac, "Add a Terraform module per service");
    // The "!--no-include-docker" form gives a negating flag that sets include_docker to false.
    cmd->add_flag("--include-docker,!--no-include-docker", o->include_docker, "Add Dockerfiles (default on)");
    cmd->add_flag("--include-ci", o->include_ci, "Add a CI workflow per service");
    cmd->callback(telemetry::track(kTool, "craft", quiet_run(o, quiet, run_craft)));
  }
  {
    auto o = std::make_shared<AssembleOptions>();
    auto* cmd = group->add_subcommand("assemble", "Generate deployment infrastructure for a mosaic plan");
    cmd->add_option("-m,--mosaic", o->mosaic, "Mosaic plan (mosaic-plan.yaml)")->required();
    cmd->add_option("--target", o->target, "Target platform")
        ->check(CLI::IsMember(infrastructure_targets()))
        ->capture_default_str();
    cmd->add_option("-o,--output", o->output, "Directory for the infrastructure")->capture_default_str();
    cmd->callback(telemetry::track(kTool, "assemble", quiet_run(o, quiet, run_assemble)));
  }
  {
    auto o = std::make_shared<ValidateOptions>();
    auto* cmd = group->add_subcommand("validate", "Validate a mosaic plan");
    cmd->add_option("-m,--mosaic", o->mosaic, "Mosaic plan (mosaic-plan.yaml)")->required();
    // Repeating --check adds each value to o->checks.
    cmd->add_option("--check", o->checks,
                    "Check to run, repeatable: dependencies, data, security, performance, size, naming")
        ->capture_default_str();
    cmd->add_flag("--strict", o->strict, "Fail on warnings too");
    cmd->callback(telemetry::track(kTool, "validate", quiet_run(o, quiet, run_validate)));
  }
  {
    auto o = std::make_shared<ReportCommandOptions>();
    auto* cmd = group->add_subcommand("report", "Generate a decomposition report");
    cmd->add_option("-m,--mosaic", o->mosaic, "Mosaic plan (mosaic-plan.yaml)")->required();
    cmd->add_option("--format", o->format, "Report format")
        ->check(CLI::IsMember({"markdown", "html", "pdf"}))
        ->capture_default_str();
    cmd->add_flag("--include-costs", o->include_costs, "Add monthly cost estimates");
    cmd->add_flag("--include-risks", o->include_risks, "Add the risk assessment");
    cmd->add_option("-o,--output", o->output, "Report file name without extension")->capture_default_str();
    cmd->callback(telemetry::track(kTool, "report", quiet_run(o, quiet, run_report)));
  }
  {
    auto o = std::make_shared<ContractsOptions>();
    auto* cmd =
        group->add_subcommand("contracts", "Write the plan's boundaries as import rules a CI can enforce");
    cmd->add_option("-m,--mosaic", o->mosaic, "Mosaic plan (mosaic-plan.yaml)")->required();
    cmd->add_option("-o,--output", o->output, "Folder for .importlinter and .dependency-cruiser.js")
        ->capture_default_str();
    cmd->callback(telemetry::track(kTool, "contracts", quiet_run(o, quiet, run_contracts)));
  }
  {
    auto o = std::make_shared<CheckOptions>();
    auto* cmd = group->add_subcommand("check", "Check a source tree's imports against the plan's boundaries");
    cmd->add_option("-m,--mosaic", o->mosaic, "Mosaic plan (mosaic-plan.yaml)")->required();
    cmd->add_option("-s,--source", o->source, "Source tree to check")->required();
    cmd->callback(telemetry::track(kTool, "check", quiet_run(o, quiet, run_check)));
  }
  // Callers receive the group so they can add to it further.
  return group;
}

}  // namespace orvane::zelkora
