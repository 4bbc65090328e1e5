/*
 * Registers the doctor command and a standalone doctor entry point, and adds an optional health
 * check of the dashboard sync service. check_sync reads the API key and URL, then requests base +
 * "/health" and fills a SyncCheck. print_sync_check renders that check as text and sync_check_json
 * renders it as JSON, while failed() decides both the exit status and the JSON ok flags. The
 * command callback either writes a JSON document to the destination that document_destination
 * gives, or prints the text report, and throws CommandExit for a nonzero status.
 */
#include "cli/doctor_commands.h"

#include <chrono>
#include <iostream>
#include <memory>

#include "cli/tool_registry.h"
#include "core/error.h"
#include "doctor/runner.h"
#include "progress/check_report.h"
#include "sync/config.h"

namespace orvane::cli {
namespace {

constexpr const char* kDoctorHelp =
    "Run system diagnostics and validate Orvane installation.\n"
    "\n"
    "Checks installation correctness, tool availability, and optionally cloud provider\n"
    "connectivity and dashboard sync.\n"
    "\n"
    "Examples:\n"
    "  orvane doctor               # Basic diagnostics\n"
    "  orvane doctor -v            # Verbose output\n"
    "  orvane doctor --check-aws   # Include AWS credential check\n"
    "  orvane doctor --check-sync  # Check dashboard sync setup\n"
    "  orvane doctor --check-all   # All connectivity checks\n"
    "  orvane doctor --dev         # What building and testing from source needs";

// Shared through a shared_ptr because CLI11 writes into these fields during parsing and the
// callback reads them after registration has returned.
struct DoctorCommandOptions {
  doctor::DoctorOptions run;
  bool check_sync = false;
  std::string format = "text";
  std::optional<std::string> output;
};

void add_runner_flags(CLI::App& app, doctor::DoctorOptions& options) {
  app.add_flag("-v,--verbose", options.verbose, "Show detailed output for each check");
  app.add_flag("--check-aws", options.check_aws, "Check AWS credentials connectivity");
  app.add_flag("--check-heroku", options.check_heroku, "Check Heroku credentials connectivity");
}

std::string member_text(const Json& body, const char* key) {
  // A non-object body, or a missing or null member, reads "unknown"; a non-string value such as 1
  // is printed with to_line.
  if (!body.is_object() || !body.contains(key) || body[key].is_null()) return "unknown";
  return body[key].is_string() ? body[key].get<std::string>() : to_line(body[key]);
}

}  // namespace

bool SyncCheck::failed() const {
  // A missing http_status counts as success, so a check that stopped at a missing key is not
  // failed.
  return config_error.has_value() || connection_error.has_value() || (http_status && *http_status != 200);
}

SyncCheck check_sync(net::HttpClient& http) {
  SyncCheck check;
  std::optional<std::string> key;
  try {
    // Either read may throw; the message becomes config_error and the check stops before any
    // request is sent.
    key = sync::get_api_key();
    check.url = sync::get_api_url();
  } catch (const Error& e) {
    check.config_error = e.what();
    return check;
  }
  check.key_configured = key.has_value();
  // With no key, no request is sent and failed() stays false, so a missing key is reported but
  // does not fail the command.
  if (!check.key_configured) return check;
  try {
    std::string base = check.url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    net::HttpRequest request;
    // The slashes trimmed just before keep a URL ending in "/" from producing "//health".
    request.url = base + "/health";
    request.timeout = std::chrono::seconds(5);
    const net::HttpResponse response = http.send(request);
    check.http_status = response.status;
    // A non-200 reply keeps http_status so failed() is true, and it leaves status and database
    // empty.
    if (response.status != 200) return check;
    const Json body = response.json();
    check.status = member_text(body, "status");
    check.database = member_text(body, "database");
  } catch (const std::exception& e) {
    // Any exception, whether from send or from parsing the JSON body, is recorded here instead of
    // escaping.
    check.connection_error = e.what();
  }
  return check;
}

void print_sync_check(std::ostream& out, const SyncCheck& check) {
  out << "\n🔗 Dashboard Sync Configuration:\n";
  if (check.config_error) {
    out << "  ❌ " << *check.config_error << "\n";
    return;
  }
  if (!check.key_configured) {
    out << "  ⚠️  API Key: Not configured\n     Run: orvane sync configure --api-key YOUR_KEY\n";
    return;
  }
  out << "  ✅ API Key: Configured\n  📡 API URL: " << check.url << "\n";
  // The branches mirror failed(): an exception is shown first, then a non-200 status, otherwise
  // the reported health.
  if (check.connection_error) {
    out << "  ❌ Connection: " << *check.connection_error << "\n";
  } else if (check.http_status && *check.http_status != 200) {
    out << "  ❌ Connection: Failed (" << *check.http_status << ")\n";
  } else {
    out << "  ✅ Connection: " << check.status << "\n"
        << "  ✅ Database: " << check.database << "\n";
  }
}

Json sync_check_json(const SyncCheck& check) {
  Json out = {{"api_key", check.key_configured ? "configured" : "not configured"}};
  if (check.config_error) out["error"] = *check.config_error;
  if (check.key_configured) {
    out["api_url"] = check.url;
    Json connection = {{"ok", !check.failed()}};
    if (check.http_status) connection["http_status"] = *check.http_status;
    if (check.connection_error) {
      connection["error"] = *check.connection_error;
    } else if (check.http_status == 200) {
      connection["status"] = check.status;
      connection["database"] = check.database;
    }
    out["connection"] = std::move(connection);
  }
  out["ok"] = !check.failed();
  return out;
}

int check_sync_setup(int status, net::HttpClient& http, std::ostream& out) {
  const SyncCheck check = check_sync(http);
  print_sync_check(out, check);
  // The sync result can only raise the status to 1; it never clears a failure from the runner.
  return check.failed() ? 1 : status;
}

CLI::App* register_doctor_command(CLI::App& app) {
  auto options = std::make_shared<DoctorCommandOptions>();
  CLI::App* command = app.add_subcommand("doctor", kDoctorHelp);
  add_runner_flags(*command, options->run);
  command->add_flag("--check-sync", options->check_sync, "Check dashboard sync configuration");
  command->add_flag("--check-all", options->run.check_all, "Run all connectivity checks");
  command->add_flag(
      "--dev", options->run.dev,
      "Also check what building and testing from source needs (and how to get what is missing)");
  command->add_option("--format", options->format, progress::kJsonFormatHelp)
      ->check(CLI::IsMember(progress::report_format_choices(false)))
      ->capture_default_str();
  command->add_option("--output,-o", options->output, "Write the json results to this file");
  command->callback([options] {
    options->run.tools = doctor_tool_table();
    // --check-all implies the sync check too.
    const bool sync_wanted = options->check_sync || options->run.check_all;
    int status = 0;
    if (const auto destination = progress::document_destination(options->format, options->output)) {
      const auto sections = doctor::collect_checks(options->run);
      Json document = doctor::doctor_document(sections);
      if (sync_wanted) {
        net::HttpClient http;
        const SyncCheck sync = check_sync(http);
        document["sync"] = sync_check_json(sync);
        // A dashboard that cannot be reached is one more issue, as the exit status says.
        if (sync.failed()) {
          // One more issue and a cleared healthy flag make the status below 1, matching the text
          // path.
          document["issues"] = document["issues"].get<int>() + 1;
          document["healthy"] = false;
        }
      }
      // In the JSON path the status comes only from the document's healthy flag, not from
      // run_doctor.
      status = document["healthy"].get<bool>() ? 0 : 1;
      write_json_file(*destination, document);
    } else {
      status = doctor::run_doctor(options->run, std::cout);
      if (sync_wanted) {
        net::HttpClient http;
        status = check_sync_setup(status, http, std::cout);
      }
    }
    // Only a nonzero status throws; CommandExit carries it out of the callback.
    if (status != 0) throw CommandExit(status);
  });
  return command;
}

int run_standalone_doctor(int argc, char** argv) {
  CLI::App app("Orvane Doctor - System diagnostics", "orvane-doctor");
  doctor::DoctorOptions options;
  add_runner_flags(app, options);
  app.add_flag("--check-all", options.check_all, "Run all connectivity checks");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the parse error; its 0 for help stays 0, and any other code
    // becomes 1.
    return app.exit(e) == 0 ? 0 : 1;
  }
  // As in the command callback, the tool table is filled after parsing and just before the run.
  options.tools = doctor_tool_table();
  return doctor::run_doctor(options, std::cout);
}

}  // namespace orvane::cli
