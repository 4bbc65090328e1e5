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
    "  orvane doctor --check-all   # All connectivity checks";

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
  if (!body.is_object() || !body.contains(key) || body[key].is_null()) return "unknown";
  return body[key].is_string() ? body[key].get<std::string>() : to_line(body[key]);
}

}  // namespace

int check_sync_setup(int status, net::HttpClient& http, std::ostream& out) {
  out << "\n🔗 Dashboard Sync Configuration:\n";
  std::optional<std::string> key;
  std::string url;
  try {
    key = sync::get_api_key();
    url = sync::get_api_url();
  } catch (const Error& e) {
    out << "  ❌ " << e.what() << "\n";
    return 1;
  }
  if (!key) {
    out << "  ⚠️  API Key: Not configured\n     Run: orvane sync configure --api-key YOUR_KEY\n";
    return status;
  }
  out << "  ✅ API Key: Configured\n  📡 API URL: " << url << "\n";
  try {
    std::string base = url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    net::HttpRequest request;
    request.url = base + "/health";
    request.timeout = std::chrono::seconds(5);
    net::HttpResponse response = http.send(request);
    if (response.status != 200) {
      out << "  ❌ Connection: Failed (" << response.status << ")\n";
      return 1;
    }
    Json body = response.json();
    out << "  ✅ Connection: " << member_text(body, "status") << "\n"
        << "  ✅ Database: " << member_text(body, "database") << "\n";
  } catch (const std::exception& e) {
    out << "  ❌ Connection: " << e.what() << "\n";
    return 1;
  }
  return status;
}

CLI::App* register_doctor_command(CLI::App& app) {
  auto options = std::make_shared<DoctorCommandOptions>();
  CLI::App* command = app.add_subcommand("doctor", kDoctorHelp);
  add_runner_flags(*command, options->run);
  command->add_flag("--check-sync", options->check_sync, "Check dashboard sync configuration");
  command->add_flag("--check-all", options->run.check_all, "Run all connectivity checks");
  command->add_option("--format", options->format, progress::kJsonFormatHelp)
      ->check(CLI::IsMember(progress::report_format_choices(false)))
      ->capture_default_str();
  command->add_option("--output,-o", options->output, "Write the json results to this file");
  command->callback([options] {
    options->run.tools = doctor_tool_table();
    int status = 0;
    if (const auto destination = progress::document_destination(options->format, options->output)) {
      const auto sections = doctor::collect_checks(options->run);
      status = doctor::failure_count(sections) > 0 ? 1 : 0;
      write_json_file(*destination, doctor::doctor_document(sections));
    } else {
      status = doctor::run_doctor(options->run, std::cout);
    }
    if (options->check_sync || options->run.check_all) {
      net::HttpClient http;
      status = check_sync_setup(status, http, std::cout);
    }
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
    return app.exit(e) == 0 ? 0 : 1;
  }
  options.tools = doctor_tool_table();
  return doctor::run_doctor(options, std::cout);
}

}  // namespace orvane::cli
