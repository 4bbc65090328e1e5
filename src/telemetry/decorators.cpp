/*
 * Wraps command callbacks so that each run is reported to the telemetry client. track defers to
 * the client's track_command. run_with_validation reports the invocation, then a success or
 * failure chosen by classify_current_exception, and then runs an optional output check.
 * TrackedGroup installs tracked callbacks on CLI11 subcommands.
 */
#include "telemetry/decorators.h"

#include "telemetry/client.h"
#include "telemetry/exception_info.h"

namespace orvane::telemetry {

std::function<void()> track(const std::string& tool, const std::string& command, std::function<void()> fn) {
  // The client is looked up per run, so building the command tree creates nothing.
  return [tool, command, fn = std::move(fn)] { get_client().track_command(tool, command, fn); };
}

bool telemetry_built() { return true; }

bool telemetry_enabled() { return get_client().enabled(); }

namespace detail {

void run_with_validation(const std::string& tool, const std::string& command,
                         const std::function<void()>& run, const std::function<bool()>& validate) {
  NimbrelClient& client = get_client();
  client.tool_invoked(tool, command);
  const TimePoint start = now();
  try {
    run();
  } catch (...) {
    // Every outcome is rethrown, so callers see the same exception. An abort is reported as
    // success, and an exit request is not reported.
    switch (classify_current_exception()) {
      case ExceptionOutcome::abort:
        client.tool_succeeded(tool, command, elapsed_ms(start));
        break;
      case ExceptionOutcome::error:
        client.tool_failed(tool, command, current_exception_type(), elapsed_ms(start));
        break;
      case ExceptionOutcome::exit_request:
        break;
    }
    throw;
  }
  // Validation runs only after a normal return. A false result or an exception is reported but not
  // propagated, and the command is still reported as succeeded.
  if (validate) {
    try {
      if (!validate())
        client.validation_failed(tool, "output_validation", "Validation failed for " + command);
    } catch (...) {
      client.validation_failed(tool, "validation_error", current_exception_type());
    }
  }
  client.tool_succeeded(tool, command, elapsed_ms(start));
}

}  // namespace detail

std::function<void()> track_with_validation(std::string tool, std::string command, std::function<void()> fn,
                                            std::function<bool()> validation) {
  return [tool = std::move(tool), command = std::move(command), fn = std::move(fn),
          validation = std::move(validation)] { detail::run_with_validation(tool, command, fn, validation); };
}

TrackedGroup::TrackedGroup(CLI::App* group, std::string tool_name)
    : group_(group), tool_name_(std::move(tool_name)) {}

CLI::App* TrackedGroup::add_command(const std::string& name, const std::string& description,
                                    std::function<void()> callback) {
  CLI::App* command = group_->add_subcommand(name, description);
  // A command with an empty name is reported as "unknown".
  command->callback(track(tool_name_, name.empty() ? "unknown" : name, std::move(callback)));
  return command;
}

void TrackedGroup::callback(std::function<void()> fn) {
  const std::string name = group_->get_name().empty() ? "unknown" : group_->get_name();
  // The pointer is copied rather than capturing this, because tracked_group returns TrackedGroup
  // by value, and this would then point at a destroyed local.
  CLI::App* group = group_;
  std::function<void()> tracked = track(tool_name_, name, fn);
  // With a sub-command invoked, that run is the tracked one; the group's own callback is then
  // part of the set-up around it.
  group_->callback([group, fn = std::move(fn), tracked = std::move(tracked)] {
    // CLI11 lists only the subcommands that were actually invoked, so the group's own run is
    // tracked only when none was.
    if (group->get_subcommands().empty()) {
      tracked();
    } else {
      fn();
    }
  });
}

TrackedGroup tracked_group(CLI::App& parent, const std::string& name, const std::string& description,
                           const std::string& tool_name, std::function<void()> group_callback) {
  TrackedGroup group(parent.add_subcommand(name, description), tool_name);
  // Without a callback, the group itself records nothing; only its commands are tracked.
  if (group_callback) group.callback(std::move(group_callback));
  return group;
}

}  // namespace orvane::telemetry
