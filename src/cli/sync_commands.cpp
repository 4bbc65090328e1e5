/*
 * Registers the sync group and its configure, status and push commands. The parser writes option
 * values into strings and option structs held by shared pointers, which each callback copies, so
 * the bound storage outlives this function. Each callback fills the sync options and calls the
 * matching sync function with a fresh HTTP client. A nonzero result becomes a CommandExit, which
 * run_command_tree turns into the exit status.
 */
#include "cli/sync_commands.h"

#include <iostream>
#include <memory>

#include "core/error.h"
#include "net/deadline.h"
#include "net/http.h"
#include "sync/config.h"
#include "sync/dashboard.h"
#include "sync/payload.h"
#include "term/prompt.h"

namespace orvane::cli {
namespace {

void exit_with(int status) {
  // Status 0 returns normally, so the command ends as a success; any other value leaves through
  // the exception.
  if (status != 0) throw CommandExit(status);
}

}  // namespace

CLI::App* register_sync_commands(CLI::App& app) {
  CLI::App* group = app.add_subcommand("sync", "Sync scan results with the Orvane dashboard.");

  auto configure = std::make_shared<sync::ConfigureOptions>();
  auto api_key = std::make_shared<std::string>();
  auto api_url = std::make_shared<std::string>();
  CLI::App* configure_cmd = group->add_subcommand("configure", "Test and store the dashboard API key.");
  configure_cmd->add_option("--api-key", *api_key, "Dashboard API key (prompted for when not given)");
  // default_str only sets the default shown in help, so an absent --api-url leaves the string
  // empty.
  configure_cmd->add_option("--api-url", *api_url, "Dashboard API base URL")
      ->default_str(sync::kDefaultApiUrl);
  configure_cmd->callback([configure, api_key, api_url] {
    configure->api_key = *api_key;
    // The key is typed without echo so it never lands on screen or in terminal logs.
    while (configure->api_key.empty()) configure->api_key = term::prompt_text("API key", std::nullopt, true);
    net::restart_deadline();  // time spent typing the key is not the service's
    // An empty URL keeps whatever api_url ConfigureOptions already holds.
    if (!api_url->empty()) configure->api_url = *api_url;
    net::HttpClient http;
    exit_with(sync::configure(*configure, http, std::cout));
  });

  CLI::App* status_cmd =
      group->add_subcommand("status", "Show the sync configuration and test the connection.");
  status_cmd->callback([] {
    net::HttpClient http;
    exit_with(sync::status(http, std::cout));
  });

  auto push = std::make_shared<sync::PushOptions>();
  auto scan_file = std::make_shared<std::string>();
  auto tool = std::make_shared<std::string>();
  auto provider = std::make_shared<std::string>();
  CLI::App* push_cmd = group->add_subcommand("push", "Push a scan result file to the dashboard.");
  push_cmd->add_option("scan_file", *scan_file, "Result file (JSON)")->required()->check(CLI::ExistingFile);
  push_cmd->add_option("--tool,-t", *tool, "Tool that wrote the file (detected when not given)")
      ->check(CLI::IsMember(sync::tool_identifiers()));
  push_cmd->add_option("--provider,-p", *provider, "Cloud provider (from the file, else unknown)");
  push_cmd->add_flag("--verbose,-v", push->verbose, "Show the summary and error responses");
  push_cmd->add_flag("--quiet,-q", push->quiet, "Print nothing but errors (on standard error)");
  push_cmd->callback([push, scan_file, tool, provider] {
    push->scan_file = *scan_file;
    // Empty tool and provider leave PushOptions' own values untouched.
    if (!tool->empty()) push->tool = *tool;
    if (!provider->empty()) push->provider = *provider;
    net::HttpClient http;
    exit_with(sync::push(*push, http, std::cout, std::cerr));
  });
  return group;
}

}  // namespace orvane::cli
