#include "cli/shared_options.h"

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/document_output.h"
#include "progress/emitter.h"
#include "term/style.h"

namespace orvane::cli {
namespace {

// Commands whose work reaches AWS; each takes --profile and --region.
const std::vector<std::string> kAwsCommands = {
    "doctor",      "verify scan",   "verify drift",     "codify scan",
    "comply scan", "comply export", "comply quickscan", "zelkora analyze",
};

struct SharedOption {
  std::string name;        // the long name, e.g. "--quiet"
  std::string short_name;  // "-q" or empty
  bool takes_value;
  std::string help;
  bool aws_only;
};

const std::vector<SharedOption> kSharedOptions = {
    {"--quiet", "-q", false, "Suppress progress output (warnings and errors still go to stderr)", false},
    {"--no-color", "", false, "Turn off coloured output", false},
    {"--profile", "", true, "AWS profile (default: AWS_PROFILE, else \"default\")", true},
    {"--region", "", true, "AWS region (default: AWS_REGION, AWS_DEFAULT_REGION, the profile's region)",
     true},
};

// What the suite does itself with an option no tool binds at either level.
void apply_unbound(const SharedOption& option, const std::string& value) {
  if (option.name == "--quiet") {
    progress::request_quiet();
  } else if (option.name == "--no-color") {
    term::set_colour_enabled(false);
  } else if (option.name == "--profile") {
    setenv("AWS_PROFILE", value.c_str(), 1);
  } else if (option.name == "--region") {
    setenv("AWS_REGION", value.c_str(), 1);
  }
}

// Gives `target` the value the twin received, unless the user also gave it there (that
// spelling wins), and runs its binding now: the callbacks of its level may already be done.
void hand_over(CLI::Option& target, const std::string& value) {
  if (target.count() > 0) return;
  target.add_result(target.get_expected_min() == 0 ? std::string("true") : value);
  target.run_callback();
}

std::string names_of(const SharedOption& option, const CLI::App& app) {
  std::string names = option.name;
  if (!option.short_name.empty() && app.get_option_no_throw(option.short_name) == nullptr)
    names = option.short_name + "," + names;
  return names;
}

// The options this walk added, so that a twin never mistakes another twin for a tool's binding.
std::set<const CLI::Option*>& twins() {
  static std::set<const CLI::Option*> added;
  return added;
}

// The tool's own binding of `option` in `app`, if it has one.
CLI::Option* binding(CLI::App& app, const SharedOption& option) {
  CLI::Option* found = app.get_option_no_throw(option.name);
  return found != nullptr && twins().count(found) == 0 ? found : nullptr;
}

// Adds the twin of `option` to `app`; on use it hands the value to what `bound` finds, or
// applies the suite's own handling when no tool binds the option.
void add_twin(CLI::App& app, const SharedOption& option, std::function<CLI::Option*()> bound) {
  auto act = [option, bound](const std::string& value) {
    if (CLI::Option* target = bound()) {
      hand_over(*target, value);
    } else {
      apply_unbound(option, value);
    }
  };
  CLI::Option* twin = nullptr;
  if (option.takes_value) {
    twin = app.add_option_function<std::string>(names_of(option, app), act, option.help);
  } else {
    twin = app.add_flag_callback(
        names_of(option, app), [act] { act(""); }, option.help);
  }
  twins().insert(twin);
}

bool wants(const SharedOption& option, const CLI::App& app) {
  return !option.aws_only || calls_aws(command_path(app));
}

bool is_group(const CLI::App& app) { return !app.get_subcommands({}).empty(); }

// A group and its commands: each level gets the options it lacks, wired to the level that binds
// them. AWS options go only where a command below reaches AWS.
void share_group(CLI::App& group) {
  std::vector<CLI::App*> commands = group.get_subcommands({});
  CLI::App* group_ptr = &group;
  for (const SharedOption& option : kSharedOptions) {
    bool needed = wants(option, group);
    for (CLI::App* command : commands) needed = needed || wants(option, *command);
    if (!needed) continue;

    if (group.get_option_no_throw(option.name) == nullptr) {
      add_twin(group, option, [group_ptr, option]() -> CLI::Option* {
        for (CLI::App* chosen : group_ptr->get_subcommands())
          if (CLI::Option* target = binding(*chosen, option)) return target;
        return nullptr;
      });
    }
    for (CLI::App* command : commands) {
      if (is_group(*command) || !wants(option, *command) ||
          command->get_option_no_throw(option.name) != nullptr)
        continue;
      add_twin(*command, option, [group_ptr, option] { return binding(*group_ptr, option); });
    }
  }
  for (CLI::App* command : commands)
    if (is_group(*command)) share_group(*command);
}

}  // namespace

std::string command_path(const CLI::App& app) {
  std::string path;
  for (const CLI::App* at = &app; at->get_parent() != nullptr; at = at->get_parent())
    path = path.empty() ? at->get_name() : at->get_name() + " " + path;
  return path;
}

bool calls_aws(const std::string& command_path) {
  for (const std::string& path : kAwsCommands)
    if (path == command_path) return true;
  return false;
}

void route_stdout_documents(CLI::App& app) {
  if (CLI::Option* option = app.get_option_no_throw("--output")) {
    // A check runs when the value is parsed, ahead of every command callback.
    option->check(CLI::Validator(
        [](std::string& value) {
          if (output::is_stdout_path(value)) output::reserve_stdout_for_document();
          return std::string();
        },
        ""));
  }
  for (CLI::App* sub : app.get_subcommands({})) route_stdout_documents(*sub);
}

void add_shared_options(CLI::App& suite, bool below_suite) {
  for (const SharedOption& option : kSharedOptions) {
    if (option.aws_only) continue;
    add_twin(suite, option, [] { return nullptr; });
  }
  if (!below_suite) return;
  for (CLI::App* entry : suite.get_subcommands({})) {
    if (is_group(*entry)) {
      share_group(*entry);
      continue;
    }
    for (const SharedOption& option : kSharedOptions)
      if (wants(option, *entry) && entry->get_option_no_throw(option.name) == nullptr)
        add_twin(*entry, option, [] { return nullptr; });
  }
}

}  // namespace orvane::cli
