/*
 * Implements the migrate command group: scanning a provider into a snapshot file, mapping a
 * snapshot into a migration plan, generating Terraform from a plan, and showing the configuration.
 * register_commands binds the CLI11 subcommands to option structs. Each callback builds a
 * CommandContext, then a run_* function hands its body to guarded, which creates the progress
 * emitter and turns escaped exceptions into a failed finish. The bodies report every step through
 * the emitter and return 0 or 1, and a nonzero code is thrown as CommandExit. Data flows from
 * scan's snapshot into map's plan, which generate turns into stacks.
 */
#include "migrate/commands.h"

#include <iostream>
#include <sstream>
#include <typeinfo>

#include "core/error.h"
#include "core/fs.h"
#include "core/output_set.h"
#include "core/text.h"
#include "core/uuid.h"
#include "core/version.h"
#include "core/yaml.h"
#include "migrate/config/credential_check.h"
#include "migrate/generator/terraform.h"
#include "migrate/mapper/heroku_aws.h"
#include "progress/command.h"
#include "term/prompt.h"
#include "term/style.h"

namespace orvane::migrate {
namespace {

using progress::finish_failed;
using progress::with_children;
using progress::with_details;

// Each stream falls back to the process's standard stream when the context leaves its pointer
// null, so a context can redirect prompts and output.
std::istream& in_of(const CommandContext& c) { return c.in ? *c.in : std::cin; }
std::ostream& out_of(const CommandContext& c) { return c.out ? *c.out : std::cout; }
std::ostream& err_of(const CommandContext& c) { return c.err ? *c.err : std::cerr; }

std::unique_ptr<progress::ProgressEmitter> emitter_for(const CommandContext& c, const std::string& command,
                                                       std::optional<std::string> provider) {
  // A factory supplied by the context replaces the default emitter. It receives the same command,
  // provider and quiet flag.
  if (c.make_emitter) return c.make_emitter(command, std::move(provider), c.group.quiet);
  return progress::emitter_for("migrate", command, c.group.quiet, std::move(provider));
}

void trace(const CommandContext& c, const std::exception& e) {
  // Only under --verbose: the exception's dynamic type, in whatever form the implementation's
  // typeid name gives, is printed before the message.
  if (c.group.verbose) err_of(c) << "Error (" << typeid(e).name() << "): " << e.what() << "\n";
}

// ---- scan ----

// Where a user puts a provider's credentials: its environment variables and the file keys.
std::string credentials_hint(CloudProvider provider, const std::optional<std::filesystem::path>& file) {
  // Without a known config file the hint names config.yaml. For example, AWS with no file ends in
  // "credentials.aws.secret_access_key in config.yaml".
  const std::string where = file ? file->string() : "config.yaml";
  switch (provider) {
    case CloudProvider::HEROKU:
      return "set HEROKU_API_KEY, or credentials.heroku.api_key in " + where;
    case CloudProvider::AWS:
      return "set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or credentials.aws.access_key_id and "
             "credentials.aws.secret_access_key in " +
             where;
    default:
      // Any other provider gets a generic hint built from the provider's string name.
      return "add credentials." + to_string(provider) + " to " + where;
  }
}

InfrastructureSnapshot heroku_scan(const ScanOptions& options, const CommandContext& context,
                                   const Credentials& credentials, progress::ProgressEmitter& emitter) {
  scanners::HerokuScanner scanner(credentials.credentials, context.heroku);
  emitter.info("auth", "Validating Heroku API credentials...");
  const scanners::CredentialCheck check = scanner.check_credentials();
  // Each non-valid status becomes an error of its own kind: service for invalid or unavailable,
  // network for unreachable. scan_provider catches all of them and reports "Error during scan".
  if (check.status == scanners::CredentialStatus::invalid)
    throw Error("Invalid Heroku credentials", ErrorKind::service);
  if (check.status == scanners::CredentialStatus::unreachable)
    throw Error("Could not reach the Heroku API: " + check.detail, ErrorKind::network);
  if (check.status == scanners::CredentialStatus::unavailable)
    throw Error("Could not check the Heroku credentials: " + check.detail, ErrorKind::service);
  emitter.success("auth", "Heroku credentials valid");
  // The scope holds only the options that were set. With neither review apps nor an app name it
  // stays an empty object.
  Json scope = Json::object();
  if (options.include_review_apps) scope["include_review_apps"] = true;
  if (options.app_name) {
    scope["app_name"] = *options.app_name;
    emitter.info("scan", "Scanning app: " + *options.app_name);
  } else {
    emitter.info("scan", "Scanning all accessible apps");
  }
  emitter.info("scan", "Discovering resources...");
  InfrastructureSnapshot snapshot = scanner.scan_infrastructure(scope);
  std::vector<std::string> apps;
  // Resources without dependencies are counted as apps, while every resource counts toward the
  // total.
  for (const auto& r : snapshot.resources)
    if (r.dependencies.empty()) apps.push_back(r.name);
  emitter.success("scan", "Found " + std::to_string(apps.size()) + " apps, " +
                              std::to_string(snapshot.resources.size()) + " total resources");
  if (context.group.verbose && !apps.empty()) {
    // The verbose list shows at most the first five apps, but the count printed above still covers
    // all of them.
    if (apps.size() > 5) apps.resize(5);
    emitter.info("scan", "Apps found:", with_children(apps));
  }
  return snapshot;
}

int scan_provider(const ScanOptions& options, const CommandContext& context,
                  progress::ProgressEmitter& emitter) {
  emitter.info("init", "Scanning " + text::upper(options.provider) + " infrastructure");
  if (options.app_name) emitter.info("init", "Target: " + *options.app_name);

  emitter.info("auth", "Validating credentials...");
  // The CLI's member check limits the provider string to heroku, aws, gcp or azure before it is
  // parsed here.
  const CloudProvider provider = parse_cloud_provider(options.provider);
  auto credentials = context.config->get_credentials(provider);
  if (!credentials)
    return finish_failed(emitter, "auth", "No credentials found for " + options.provider,
                         "Configure credentials in config file or environment: " +
                             credentials_hint(provider, context.config->config_file()));
  // A failed validation ends the command without a hint, unlike the missing-credentials case
  // above.
  if (!credentials->validate())
    return finish_failed(emitter, "auth", "Invalid credentials for " + options.provider);
  // Only the provider's API can tell whether a key is valid; here it is merely present.
  emitter.info("auth", "Credentials found");

  if (provider != CloudProvider::HEROKU)
    return finish_failed(emitter, "scan", options.provider + " scanning not yet implemented");
  emitter.info("connect", "Connecting to Heroku API...");
  InfrastructureSnapshot snapshot;
  try {
    // Exceptions from both the credential check and the scan end up as a failed "scan" step, with
    // the exception type shown under --verbose.
    snapshot = heroku_scan(options, context, *credentials, emitter);
  } catch (const std::exception& e) {
    trace(context, e);
    return finish_failed(emitter, "scan", std::string("Error during scan: ") + e.what());
  }

  // A scan that missed parts would read as an account without them: it fails unless the user
  // accepts a partial document, which then lists what is missing.
  const std::vector<std::string> gaps = scanners::scan_gaps(snapshot);
  // Without --allow-partial, any gap stops the command before writing, so no output file is
  // created. For example, two unreadable parts give "Scan incomplete: 2 parts could not be read"
  // and exit 1.
  if (!gaps.empty() && !options.allow_partial) {
    emitter.error("scan", "Scan incomplete: " + std::to_string(gaps.size()) + " parts could not be read",
                  with_children(gaps));
    emitter.finish(false,
                   "Nothing written; rerun when the API answers, or pass --allow-partial to keep a "
                   "document that lists what is missing");
    return 1;
  }
  // Gaps reaching this point exist only with --allow-partial, so they become a warning and the
  // snapshot is still written.
  if (!gaps.empty())
    emitter.warning("scan", "Partial scan: " + std::to_string(gaps.size()) + " parts could not be read",
                    with_children(gaps));
  // The skipped review app names stored in the snapshot's metadata are listed as children of an
  // info event.
  if (snapshot.metadata.contains("skipped_review_apps")) {
    std::vector<std::string> skipped;
    for (const auto& name : snapshot.metadata["skipped_review_apps"])
      skipped.push_back(name.get<std::string>());
    emitter.info(
        "scan",
        "Skipped " + std::to_string(skipped.size()) + " review apps (--include-review-apps scans them)",
        with_children(skipped));
  }

  emitter.info("generate", "Saving to " + options.output + "...");
  // Any format other than yaml writes JSON; the parser already limits the format to json or yaml.
  write_snapshot(options.output, snapshot, options.format == "yaml");
  emitter.success("complete", "Scan complete: " + std::to_string(snapshot.resources.size()) + " resources");
  emitter.finish(true, "Results saved to: " + options.output);
  return 0;
}

// ---- map ----

// The server version a `data discover` document recorded, given to the scan's one Heroku Postgres
// database that does not know its own; returns the version.
std::string apply_source_discovery(const std::string& path, InfrastructureSnapshot& snapshot) {
  const Json document = read_json_file(path);
  // connection.version is read only when connection is an object. Otherwise the version stays a
  // null Json and the check below throws.
  const Json version = document.contains("connection") && document["connection"].is_object()
                           ? document["connection"].value("version", Json())
                           : Json();
  if (!version.is_string() || version.get<std::string>().empty())
    throw Error(path + ": no connection.version (write it with orvane data discover)");
  // A database qualifies when its type is DATABASE, its addon_service is a string containing
  // "postgres" in any letter case, and it has no postgres_version yet. For example,
  // "heroku-postgresql" qualifies.
  std::vector<CloudResource*> databases;
  for (auto& r : snapshot.resources) {
    const auto service = r.metadata.find("addon_service");
    if (r.service_type == ServiceType::DATABASE && service != r.metadata.end() && service->is_string() &&
        text::contains(text::lower(service->get<std::string>()), "postgres") &&
        !r.metadata.contains("postgres_version"))
      databases.push_back(&r);
  }
  // Exactly one candidate is required. Zero candidates, or two or more, both throw, because the
  // document cannot say which database it describes.
  if (databases.size() != 1)
    throw Error("the discovery document fits one Heroku Postgres database; the scan has " +
                std::to_string(databases.size()) + " without a version");
  // The version is written into that resource's metadata, so it travels in the plan's source
  // snapshot.
  databases.front()->metadata["postgres_version"] = version;
  return version.get<std::string>();
}

// Returns false when the user declined the production settings.
bool environment_banner(const std::string& environment, bool assume_yes, const CommandContext& context) {
  std::ostream& out = out_of(context);
  // Only production asks for confirmation. Staging and every other environment print their notes
  // and return true.
  if (environment == "production") {
    out << term::styled("⚠️  Production environment selected", "bold yellow") << "\n";
    out << "This will include:\n"
        << "  • Multi-AZ databases and compute resources\n"
        << "  • Enhanced monitoring and logging\n"
        << "  • Automated backups with 30-day retention\n"
        << "  • High availability configurations\n";
    out << term::styled("  • Estimated 40-60% increase in AWS costs", "yellow") << "\n";
    out << "\n";
    // --yes skips the prompt. Otherwise confirm is given false as its default.
    if (assume_yes) return true;
    return term::confirm("Continue with production settings?", false, in_of(context), out);
  }
  if (environment == "staging") {
    out << term::styled("ℹ️  Staging environment selected", "blue") << "\n";
    out << "  • Basic monitoring and 7-day backup retention\n";
    out << "  • Estimated 15-20% increase in AWS costs\n";
  } else {
    out << term::styled("✅ Development environment selected", "green") << "\n";
    out << "  • Cost-optimized settings\n";
    out << "  • Minimal compliance features\n";
    out << "  • Spot instances where applicable\n";
  }
  return true;
}

UserPreferences preferences_from_file(const MapOptions& options) {
  Json map = read_yaml_file(*options.preferences);
  if (!map.is_object())
    throw file_error(*options.preferences, "expected a mapping of preference names",
                     ErrorKind::invalid_value);
  // The command-line environment and compliance level overwrite whatever the file says for those
  // two keys before from_dict parses the map.
  map["environment"] = options.environment;
  map["compliance_level"] = options.compliance_level;
  try {
    return UserPreferences::from_dict(map);
  } catch (const InvalidValueError& e) {
    // The error is rethrown as a file error naming the preferences file, so the message points at
    // that file.
    throw file_error(*options.preferences, e.what(), ErrorKind::invalid_value);
  }
}

// The mosaic's proposed services become the plan's target resources: the plan document keeps
// its shape and the services travel with it to whoever reads the plan.
std::vector<CloudResource> mosaic_services(const std::string& path, CloudProvider target,
                                           const UserPreferences& preferences) {
  const Json mosaic = read_document(path);
  // The document must be an object with a "zelkorae" array. Anything else is rejected before any
  // resource is built.
  if (!mosaic.is_object() || !mosaic.contains("zelkorae") || !mosaic["zelkorae"].is_array())
    throw file_error(path, "not a mosaic plan (no 'zelkorae' list)", ErrorKind::invalid_value);
  const Json pattern = mosaic.value("pattern", Json());
  std::vector<CloudResource> out;
  for (const auto& service : mosaic["zelkorae"]) {
    if (!service.is_object() || !service.contains("name") || !service["name"].is_string())
      throw file_error(path, "a service without a 'name'", ErrorKind::invalid_value);
    CloudResource r;
    r.name = service["name"].get<std::string>();
    // Ids get the "zelkora-" prefix, and dependency names get the same prefix, so dependencies
    // refer to these ids. For example, service "orders" depending on "users" yields id
    // zelkora-orders with dependency zelkora-users.
    r.id = "zelkora-" + r.name;
    r.service_type = ServiceType::COMPUTE;
    r.provider = target;
    // Every service becomes a COMPUTE resource of the target provider in the preferred region,
    // whatever its own type is. Its type is kept only in the metadata.
    r.region = preferences.region_preference;
    r.metadata = Json::object();
    r.metadata["source"] = "zelkora-mosaic";
    r.metadata["pattern"] = pattern;
    for (const char* key :
         {"type", "components", "database_tables", "api_endpoints", "estimated_loc", "confidence"})
      r.metadata[key] = service.value(key, Json());
    if (service.contains("dependencies") && service["dependencies"].is_array())
      for (const auto& dependency : service["dependencies"])
        if (dependency.is_string()) r.dependencies.push_back("zelkora-" + dependency.get<std::string>());
    out.push_back(std::move(r));
  }
  return out;
}

void mapping_summary(const std::vector<ServiceMapping>& mappings, const std::string& environment,
                     std::ostream& out) {
  out << "\nMapping Summary (" << environment << " environment):\n";
  for (const auto& m : mappings) {
    // Confidence above 0.8 is green, above 0.6 yellow, and anything else red. For example, 0.75 is
    // yellow and printed as 75.0%.
    const char* confidence_style = m.confidence > 0.8 ? "green" : m.confidence > 0.6 ? "yellow" : "red";
    const std::string cost = m.cost_impact.value_or("");
    // The cost colour is chosen by substring: "higher" is red, "similar" yellow, and anything else
    // green, including a missing impact, which prints as "[]".
    const char* cost_style = text::contains(cost, "higher")    ? "red"
                             : text::contains(cost, "similar") ? "yellow"
                                                               : "green";
    out << "  " << m.source_service << " → " << m.target_service << " "
        << term::styled("(" + text::fixed(m.confidence * 100.0, 1) + "%)", confidence_style) << " "
        << term::styled("[" + cost + "]", cost_style) << "\n";
  }
}

int map_plan(const MapOptions& options, const CommandContext& context, progress::ProgressEmitter& emitter) {
  emitter.info("init", "Creating migration map to " + text::upper(options.target_provider));
  emitter.info("init", "Environment: " + options.environment,
               with_details(Json{{"compliance", options.compliance_level}}));

  // Under --quiet the banner is skipped entirely, and so is the production confirmation.
  if (!context.group.quiet && !environment_banner(options.environment, options.yes, context)) {
    emitter.warning("init", "Mapping cancelled by user");
    emitter.cancel("Mapping cancelled: no plan was written");
    // Declining still exits with 0, through cancel, and no plan is written.
    return 0;
  }

  emitter.info("analyze", "Loading snapshot from " + options.source_snapshot + "...");
  InfrastructureSnapshot snapshot;
  try {
    snapshot = read_snapshot(options.source_snapshot);
  } catch (const std::exception& e) {
    return finish_failed(emitter, "analyze", std::string("Error loading snapshot: ") + e.what());
  }
  emitter.success("analyze", "Loaded " + std::to_string(snapshot.resources.size()) + " resources");
  // The discovery is applied to the loaded snapshot before mapping, so the mapper sees the
  // recorded PostgreSQL version.
  if (options.source_discovery) {
    try {
      const std::string version = apply_source_discovery(*options.source_discovery, snapshot);
      emitter.info("analyze", "PostgreSQL " + version + " from " + *options.source_discovery);
    } catch (const std::exception& e) {
      return finish_failed(emitter, "analyze", std::string("Error loading discovery: ") + e.what());
    }
  }

  UserPreferences preferences;
  // Preferences come from exactly one source, checked in this order: interactive prompts, a
  // preferences file, or the configuration's preferences overlaid with the command-line
  // environment and compliance level.
  if (options.interactive) {
    preferences =
        ask_preferences(options.environment, options.compliance_level, in_of(context), out_of(context));
  } else if (options.preferences) {
    try {
      preferences = preferences_from_file(options);
    } catch (const std::exception& e) {
      return finish_failed(emitter, "analyze", std::string("Error loading preferences: ") + e.what());
    }
  } else {
    preferences = context.config->get_user_preferences();
    preferences.environment = options.environment;
    preferences.compliance_level = options.compliance_level;
  }

  const CloudProvider target = parse_cloud_provider(options.target_provider);
  std::vector<CloudResource> target_resources;
  // The mosaic is read before the provider pair is checked, so a bad mosaic fails first even for a
  // pair that is not supported.
  if (options.zelkora_mosaic) {
    try {
      target_resources = mosaic_services(*options.zelkora_mosaic, target, preferences);
    } catch (const std::exception& e) {
      return finish_failed(emitter, "analyze", std::string("Error loading mosaic plan: ") + e.what());
    }
  }

  const std::string source = to_string(snapshot.provider);
  emitter.info("analyze", "Mapping " + source + " → " + options.target_provider + "...");
  // Only Heroku to AWS is mapped. Any other pair ends with exit 1 before the mapper runs.
  if (snapshot.provider != CloudProvider::HEROKU || target != CloudProvider::AWS)
    return finish_failed(emitter, "analyze",
                         "Mapping from " + source + " to " + options.target_provider + " not supported");

  try {
    MigrationPlan plan;
    // The mapper reads the snapshot before the snapshot is moved into the plan, so this order must
    // stay.
    plan.mappings = HerokuAWSMapper().map_infrastructure(snapshot, target, preferences);
    emitter.success("analyze", "Generated " + std::to_string(plan.mappings.size()) + " service mappings");
    emitter.info("generate", "Creating migration plan...");
    plan.plan_id = uuid4();
    plan.source_snapshot = std::move(snapshot);
    plan.target_provider = target;
    plan.target_resources = std::move(target_resources);
    plan.user_preferences = preferences;
    plan.creation_timestamp = now();
    // The file is written before the summary, so a failing write ends in "Error during mapping"
    // and no summary is printed.
    fs::write_file(options.output, plan.to_json());
    if (context.group.verbose && !context.group.quiet)
      mapping_summary(plan.mappings, options.environment, out_of(context));
    emitter.success("complete",
                    "Migration plan created: " + std::to_string(plan.mappings.size()) + " mappings");
    emitter.finish(true, "Plan saved to: " + options.output);
    return 0;
  } catch (const std::exception& e) {
    trace(context, e);
    return finish_failed(emitter, "analyze", std::string("Error during mapping: ") + e.what());
  }
}

// ---- generate ----

int generate_output(const GenerateOptions& options, const CommandContext& context,
                    progress::ProgressEmitter& emitter) {
  emitter.info("init", "Generating " + options.output_type);
  emitter.info("analyze", "Loading migration plan from " + options.migration_plan + "...");
  Json document;
  try {
    document = read_document(options.migration_plan);
    // from_dict only validates the plan. Its result is discarded, and the raw document is what the
    // stacks are built from.
    try {
      (void)MigrationPlan::from_dict(document);
    } catch (const InvalidValueError& e) {
      throw file_error(options.migration_plan, e.what(), ErrorKind::invalid_value);
    }
  } catch (const std::exception& e) {
    return finish_failed(emitter, "analyze", std::string("Error loading migration plan: ") + e.what());
  }
  emitter.success("analyze", "Migration plan loaded");

  const OutputConfig output_config = context.config->get_output_config();
  std::string path, format;
  // Default paths come from the output configuration: the terraform directory, or a fixed file
  // name inside the diagrams or reports directory. --output and --format then replace them.
  if (options.output_type == "terraform") {
    path = output_config.get_full_path(output_config.terraform_directory).string(), format = "tf";
  } else if (options.output_type == "diagram") {
    path = (output_config.get_full_path(output_config.diagrams_directory) / "architecture.svg").string(),
    format = "svg";
  } else {
    path = (output_config.get_full_path(output_config.reports_directory) / "migration-report.html").string();
    format = "html";
  }
  if (options.output) path = *options.output;
  if (options.format) format = *options.format;

  if (options.output_type == "diagram") {
    emitter.warning("generate", "Diagram generation not yet implemented");
    emitter.finish(false);
    return 0;
  }
  if (options.output_type == "report") {
    emitter.warning("generate", "Report generation not yet implemented");
    emitter.finish(false);
    return 0;
  }

  try {
    emitter.info("generate", "Generating Terraform configuration...");
    // Terraform output accepts only the tf format. For example, --format svg with terraform throws
    // a UsageError, which is reported as a generation error.
    if (format != "tf") throw UsageError("format '" + format + "' does not apply to terraform output");
    // The folder is replaced as a whole once every file is written.
    OutputSet output(path);
    std::ostringstream generated_lines;
    // One stack per app, so that apps apply (and fail, and are destroyed) on their own; a plan of
    // one app keeps its stack in the output directory itself.
    std::vector<TerraformStack> stacks = terraform_stacks_from_plan(document);
    // A plan that yields no stacks still gets one unnamed stack with an empty mappings list, so
    // the generator runs once.
    if (stacks.empty()) stacks.push_back({"", "", Json{{"mappings", Json::array()}}});
    std::vector<std::string> written;
    for (const auto& stack : stacks) {
      // With one stack the files go straight into the output folder. With several, each stack gets
      // a subfolder named after it, and its listed names gain that prefix, for example
      // "web/README.md".
      const std::filesystem::path dir = stacks.size() == 1 ? output.dir() : output.dir() / stack.name;
      const std::string prefix = stacks.size() == 1 ? "" : stack.name + "/";
      TerraformGenerator generator(dir.string(), &generated_lines);
      for (const auto& file : generator.generate(stack.input)) written.push_back(prefix + file.name);
      // README.md is added to the listed files once per stack, next to the names the generator
      // returns.
      written.push_back(prefix + "README.md");
      if (!generator.removed().empty())
        emitter.info("generate",
                     "Removed " + std::to_string(generator.removed().size()) +
                         " files of an earlier generation that this plan does not have",
                     with_children(generator.removed()));
    }
    // The lines printed by every stack's generator are gathered in one stream, passed through
    // output.shown before commit, and written out only after commit returns.
    const std::string lines = output.shown(generated_lines.str());
    output.commit();
    if (!context.group.quiet) out_of(context) << lines << std::flush;
    emitter.success("generate", "Terraform configuration generated", with_children(written));
    if (context.group.verbose && !context.group.quiet) {
      out_of(context) << "\nNext steps:\n"
                      << "  1. Review the generated configuration\n"
                      << "  2. Fill in the state bucket in backend.tf (or pass -backend-config)\n"
                      << "  3. Run 'terraform init'\n"
                      << "  4. Run 'terraform plan'\n"
                      << "  5. Run 'terraform apply'\n"
                      << "  6. Run ./put-config.sh to put the config var values in their stores\n";
    }
  } catch (const std::exception& e) {
    trace(context, e);
    return finish_failed(emitter, "generate", std::string("Error during generation: ") + e.what());
  }
  emitter.success("complete", "Generation complete");
  emitter.finish(true, "Output saved to: " + path);
  return 0;
}

// Runs one command body with its emitter; whatever escapes the body is the command's
// "Unexpected error".
template <typename Body>
int guarded(const CommandContext& context, const std::string& command, std::optional<std::string> provider,
            const char* category, Body&& body) {
  // The emitter is created outside the try, so an exception from creating it reaches the caller
  // rather than becoming an "Unexpected error".
  auto emitter = emitter_for(context, command, std::move(provider));
  try {
    return body(*emitter);
  } catch (const AbortError&) {
    // End of input at a prompt: the driver reports "Aborted!" and exits with status 1.
    emitter->finish(false);
    // The emitter is closed before rethrowing, so the progress stream is finished before the error
    // leaves the command.
    throw;
  } catch (const std::exception& e) {
    trace(context, e);
    // The category names the step of the failure event. For example, map reports unexpected errors
    // under "analyze".
    return finish_failed(*emitter, category, std::string("Unexpected error: ") + e.what());
  }
}

}  // namespace

CommandContext make_context(const GroupOptions& group) {
  CommandContext context;
  context.group = group;
  std::optional<std::filesystem::path> path;
  // Without --config, get_config_manager is called with nullopt.
  if (group.config) path = *group.config;
  context.config = get_config_manager(path);
  // Configuration warnings go straight to std::cout rather than to a context stream, and only with
  // --verbose and without --quiet.
  if (group.verbose && !group.quiet) {
    auto problems = context.config->validate_config();
    if (!problems.empty()) {
      std::cout << "Configuration warnings:\n";
      for (const auto& problem : problems) std::cout << "  - " << problem << "\n";
    }
  }
  return context;
}

int run_scan(const ScanOptions& options, const CommandContext& context) {
  return guarded(context, "scan", options.provider, "scan", [&](progress::ProgressEmitter& emitter) {
    return scan_provider(options, context, emitter);
  });
}

int run_map(const MapOptions& options, const CommandContext& context) {
  return guarded(context, "map", options.target_provider, "analyze",
                 [&](progress::ProgressEmitter& emitter) { return map_plan(options, context, emitter); });
}

int run_generate(const GenerateOptions& options, const CommandContext& context) {
  return guarded(context, "generate", std::nullopt, "generate", [&](progress::ProgressEmitter& emitter) {
    return generate_output(options, context, emitter);
  });
}

int run_config(const CommandContext& context) {
  // With --quiet the command prints nothing and succeeds.
  if (context.group.quiet) return 0;
  std::ostream& out = out_of(context);
  const ConfigManager& config = *context.config;
  out << "Current Configuration:\n" << std::string(50, '=') << "\n";
  out << "\nCredentials:\n";
  for (CloudProvider provider : all_providers()) {
    auto credentials = config.get_credentials(provider);
    std::string status = "Not configured";
    if (credentials) {
      // Each provider that has credentials is checked against that provider. Any status other than
      // valid or invalid shows as "Not checked" together with its detail.
      const scanners::CredentialCheck check = check_provider_credentials(*credentials, context.heroku);
      switch (check.status) {
        case scanners::CredentialStatus::valid:
          status = "✓ Valid";
          break;
        case scanners::CredentialStatus::invalid:
          status = "✗ Invalid";
          break;
        default:
          status = "⚠ Not checked (" + check.detail + ")";
      }
    }
    out << "  " << to_string(provider) << ": " << status << "\n";
  }
  const UserPreferences p = config.get_user_preferences();
  // Booleans print as True or False, not as 1 or 0.
  auto py_bool = [](bool b) { return b ? "True" : "False"; };
  out << "\nUser Preferences:\n"
      << "  Compute Strategy: " << p.compute_strategy << "\n"
      << "  Database Strategy: " << p.database_strategy << "\n"
      << "  Prefer Serverless: " << py_bool(p.prefer_serverless) << "\n"
      << "  Prefer Managed Services: " << py_bool(p.prefer_managed_services) << "\n"
      << "  Cost Priority: " << p.cost_priority << "\n";
  const OutputConfig o = config.get_output_config();
  out << "\nOutput Configuration:\n"
      << "  Output Directory: " << o.output_directory << "\n"
      << "  Terraform Directory: " << o.terraform_directory << "\n"
      << "  Diagrams Directory: " << o.diagrams_directory << "\n";
  return 0;
}

UserPreferences ask_preferences(const std::string& environment, const std::string& compliance_level,
                                std::istream& in, std::ostream& out) {
  const bool production = environment == "production";
  out << "Configure migration preferences:\n\nEnvironment: " << environment << "\n";
  if (production)
    out << "  → Full compliance and HA features will be enabled\n";
  else if (environment == "staging")
    out << "  → Basic compliance features will be enabled\n";
  else
    out << "  → Cost-optimized settings will be used\n";

  UserPreferences p;
  out << "\n";
  // Production and other environments differ only in the defaults offered. Production proposes
  // managed, aurora, no serverless and performance. The others propose cost_optimized, rds,
  // serverless and low.
  p.compute_strategy = term::prompt_choice("Compute strategy", {"managed", "cost_optimized", "performance"},
                                           production ? "managed" : "cost_optimized", in, out);
  p.database_strategy = term::prompt_choice("Database strategy", {"aurora", "rds", "serverless"},
                                            production ? "aurora" : "rds", in, out);
  p.prefer_serverless = term::confirm("Prefer serverless options?", !production, in, out);
  p.prefer_managed_services = term::confirm("Prefer managed services?", true, in, out);
  p.cost_priority = term::prompt_choice("Cost priority", {"low", "balanced", "performance"},
                                        production ? "performance" : "low", in, out);
  p.region_preference = term::prompt_text("Preferred AWS region", std::string("us-west-2"), false, in, out);

  const std::string rule(50, '=');
  out << "\n" << rule << "\n";
  if (production)
    out << term::styled("Estimated AWS cost impact: +40-60%", "yellow") << "\n";
  else if (environment == "staging")
    out << term::styled("Estimated AWS cost impact: +15-20%", "blue") << "\n";
  else
    out << term::styled("Estimated AWS cost impact: Minimal", "green") << "\n";
  out << rule << "\n";

  // Environment and compliance level are taken from the arguments, not asked for, so the returned
  // preferences always match the command line.
  p.environment = environment;
  p.compliance_level = compliance_level;
  return p;
}

CLI::App* register_commands(CLI::App& parent) {
  // The option structs live in shared_ptrs copied into the callbacks, so they outlive this
  // function. CLI11 fills them during parsing, before the callbacks run.
  auto group_options = std::make_shared<GroupOptions>();
  CLI::App* group = parent.add_subcommand("migrate",
                                          "Brenvale - Scan, map, and migrate cloud infrastructure.\n\n"
                                          "Scans existing cloud infrastructure and generates migration plans "
                                          "with Infrastructure as Code templates.");
  group->set_version_flag("--version", std::string("migrate, version ") + kVersion);
  group->add_option("--config,-c", group_options->config, "Configuration file path");
  group->add_flag("--verbose,-v", group_options->verbose, "Verbose output");
  group->add_flag("--quiet,-q", group_options->quiet, "Suppress progress output");
  group->require_subcommand(1);
  // fallthrough lets the group's options, such as --verbose, also be given after the subcommand
  // name.
  group->fallthrough();

  // A zero code returns normally. Any other code is thrown as a CommandExit that carries it.
  auto finish = [](int code) {
    if (code != 0) throw CommandExit(code);
  };

  auto scan_options = std::make_shared<ScanOptions>();
  CLI::App* scan_cmd = group->add_subcommand("scan", "Scan cloud provider infrastructure.");
  scan_cmd->add_option("PROVIDER", scan_options->provider)
      ->required()
      ->check(CLI::IsMember({"heroku", "aws", "gcp", "azure"}));
  scan_cmd->add_option("--app-name", scan_options->app_name, "Specific app/resource to scan (optional)");
  scan_cmd->add_option("--output,-o", scan_options->output, "Output file path")->capture_default_str();
  scan_cmd->add_option("--format", scan_options->format, "Output format")
      ->check(CLI::IsMember({"json", "yaml"}))
      ->capture_default_str();
  scan_cmd->add_flag("--allow-partial", scan_options->allow_partial,
                     "Write the scan even when parts could not be read (listed in the document)");
  scan_cmd->add_flag("--include-review-apps", scan_options->include_review_apps,
                     "Also scan review apps of pipelines");
  // The context is built when the callback runs, after parsing, so it sees the final group options
  // and reads the configuration only for the chosen command.
  scan_cmd->callback([=] { finish(run_scan(*scan_options, make_context(*group_options))); });

  auto map_options = std::make_shared<MapOptions>();
  CLI::App* map_cmd = group->add_subcommand(
      "map",
      "Generate migration mapping from source to target provider.\n\n"
      "Production means full compliance and high availability, at a 40-60% increase in AWS costs.");
  // Missing documents are reported by the command itself (error event, exit 1), not by the parser.
  map_cmd->add_option("SOURCE_SNAPSHOT", map_options->source_snapshot)->required();
  map_cmd->add_option("TARGET_PROVIDER", map_options->target_provider)
      ->required()
      ->check(CLI::IsMember({"aws", "gcp", "azure"}));
  map_cmd->add_option("--output,-o", map_options->output, "Output file path")->capture_default_str();
  map_cmd->add_option("--preferences,-p", map_options->preferences, "User preferences file (YAML)");
  map_cmd->add_flag("--interactive,-i", map_options->interactive, "Interactive preference configuration");
  map_cmd
      ->add_option("--environment,-e", map_options->environment,
                   "Target environment (affects compliance and costs)")
      ->check(CLI::IsMember({"development", "staging", "production"}))
      ->capture_default_str();
  map_cmd
      ->add_option("--compliance-level", map_options->compliance_level, "Override automatic compliance level")
      ->check(CLI::IsMember({"auto", "basic", "standard", "full"}))
      ->capture_default_str();
  map_cmd->add_flag("--yes,-y", map_options->yes, "Accept the production settings without asking");
  map_cmd->add_option("--zelkora-mosaic", map_options->zelkora_mosaic,
                      "Mosaic plan whose services are recorded as the plan's target resources");
  // Unlike the snapshot, the discovery file's existence is checked by the parser, so a missing
  // file fails before the command runs.
  map_cmd
      ->add_option("--source-discovery", map_options->source_discovery,
                   "Discovery document (orvane data discover) of the Heroku Postgres database: keeps "
                   "its PostgreSQL version")
      ->check(CLI::ExistingFile);
  map_cmd->callback([=] { finish(run_map(*map_options, make_context(*group_options))); });

  auto generate_options = std::make_shared<GenerateOptions>();
  CLI::App* generate_cmd =
      group->add_subcommand("generate", "Generate Infrastructure as Code, diagrams, or reports.");
  generate_cmd->add_option("MIGRATION_PLAN", generate_options->migration_plan)->required();
  generate_cmd->add_option("OUTPUT_TYPE", generate_options->output_type)
      ->required()
      ->check(CLI::IsMember({"terraform", "diagram", "report"}));
  generate_cmd->add_option("--output,-o", generate_options->output, "Output file/directory path");
  generate_cmd->add_option("--format", generate_options->format, "Output format")
      ->check(CLI::IsMember({"tf", "svg", "png", "html", "md"}));
  generate_cmd->callback([=] { finish(run_generate(*generate_options, make_context(*group_options))); });

  CLI::App* config_cmd = group->add_subcommand("config", "Show current configuration.");
  // config has no options of its own and reads only the group options.
  config_cmd->callback([=] { finish(run_config(make_context(*group_options))); });

  return group;
}

}  // namespace orvane::migrate
