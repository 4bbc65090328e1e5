/*
 * Gives each listed network command --timeout and --connect-timeout, and arms the process deadline
 * once that command's parse completes, recording the command's path. walk matches commands by
 * their full path and skips any that already define --timeout. deadline_outcome later turns the
 * exit code into 1, with a stderr line, when the armed deadline cut work short.
 */
#include "cli/command_deadline.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/shared_options.h"
#include "net/deadline.h"
#include "progress/emitter.h"
#include "term/printable.h"

namespace orvane::cli {
namespace {

using std::chrono::seconds;

// A scan of a whole account may take minutes; a single call to a service should not.
constexpr net::DeadlineSettings kScan{.total = seconds(300), .connect = seconds(10)};
constexpr net::DeadlineSettings kService{.total = seconds(60), .connect = seconds(10)};

struct NetworkCommand {
  std::string path;
  net::DeadlineSettings defaults;
};

// Paths must equal command_path exactly; a command whose path differs gets no deadline options.
const std::vector<NetworkCommand> kNetworkCommands = {
    {"codify scan", kScan},  {"verify scan", kScan},      {"verify drift", kScan},
    {"migrate scan", kScan}, {"comply quickscan", kScan}, {"comply export", kScan},
    {"sync push", kService}, {"sync status", kService},   {"sync configure", kService},
    {"doctor", kService},
};

struct DeadlineOptions {
  std::string total;
  std::string connect;
};

// The path of the command whose deadline this process armed; "" when none.
std::string& armed_command() {
  static std::string path;
  return path;
}

void add_deadline(CLI::App& command, const NetworkCommand& entry) {
  // The values live in a shared_ptr because the parse callback runs after this function returns
  // and still reads them.
  auto values = std::make_shared<DeadlineOptions>();
  command.add_option("--timeout", values->total, net::timeout_help(entry.defaults))->type_name("SECONDS");
  command.add_option("--connect-timeout", values->connect, net::connect_timeout_help(entry.defaults))
      ->type_name("SECONDS");
  command.parse_complete_callback([values, entry] {
    net::start_deadline(net::resolve_deadline(values->total, values->connect, entry.defaults));
    // This recorded path is what lets deadline_outcome report; while it stays empty, exit codes
    // pass through unchanged.
    armed_command() = entry.path;
  });
}

void walk(CLI::App& app) {
  const std::string path = command_path(app);
  for (const NetworkCommand& entry : kNetworkCommands)
    if (entry.path == path && app.get_option_no_throw("--timeout") == nullptr) add_deadline(app, entry);
  for (CLI::App* sub : app.get_subcommands({})) walk(*sub);
}

std::string step_text() {
  std::string step = progress::current_step();
  while (!step.empty() && (step.back() == '.' || step.back() == ' ')) step.pop_back();
  // Trailing dots and spaces are dropped, so "Scanning S3..." reads "Scanning S3".
  return step.empty() ? "the whole command" : term::printable(step, false);
}

}  // namespace

void add_command_deadlines(CLI::App& suite) { walk(suite); }

int deadline_outcome(int code) {
  if (armed_command().empty()) return code;
  // A cut request counts even when code is 0. A nonzero code counts only once the deadline has
  // passed.
  if (!net::deadline_cut_request() && !(code != 0 && net::deadline_passed())) return code;
  std::cerr << "Error: " << armed_command() << " stopped at the deadline of "
            << net::seconds_text(net::deadline_total()) << "; not finished: " << step_text() << "\n";
  return 1;
}

}  // namespace orvane::cli
