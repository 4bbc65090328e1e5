#pragma once
/// What every tool's commands share: the emitter of a run, the usual event fields, the end of a
/// failed run (with fail_command of progress/emitter.h), and the callback that hands a command
/// its options.
#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "progress/emitter.h"

namespace orvane::progress {

/// The emitter of one run of `tool`'s `command`, at the suite's version.
std::unique_ptr<ProgressEmitter> emitter_for(std::string_view tool, const std::string& command, bool quiet,
                                             std::optional<std::string> provider = std::nullopt);

/// Event fields holding only `details`.
EventFields with_details(Json details);
/// Event fields holding only `children`, the sub-items shown under the event.
EventFields with_children(std::vector<std::string> children);

/// Ends the reporting of a failed command that returns its exit status: its one error event and
/// an unsuccessful finish (with `finish_message` when given). Returns 1, the status to return.
/// fail_command (progress/emitter.h) does the same, then throws CommandExit(1).
int finish_failed(ProgressEmitter& emitter, std::string_view category, std::string message,
                  std::optional<std::string> finish_message = std::nullopt);

/// The body of a command callback: sets the options' `quiet` from the group's --quiet, which is
/// parsed before any command runs and so is read only when the command starts (a -q of the
/// command's own counts too), then runs the command with standard output.
template <typename Options>
std::function<void()> quiet_run(std::shared_ptr<Options> options, std::shared_ptr<bool> quiet,
                                void (*run)(const Options&, std::ostream&)) {
  return [options, quiet, run] {
    options->quiet = options->quiet || *quiet;
    run(*options, std::cout);
  };
}

/// Makes quiet_run(options, quiet, run) the callback of `command`.
template <typename Options>
void on_run(CLI::App* command, std::shared_ptr<Options> options, std::shared_ptr<bool> quiet,
            void (*run)(const Options&, std::ostream&)) {
  command->callback(quiet_run(std::move(options), std::move(quiet), run));
}

}  // namespace orvane::progress
