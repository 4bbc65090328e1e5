#pragma once
/// Command tracking beyond track() (telemetry/track.h): validated tracking and tracked command
/// groups. Only present in builds with telemetry.
#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "telemetry/track.h"

namespace orvane::telemetry {

namespace detail {
/// Runs `run` with validated tracking; `validate` (may be empty) is asked after a normal end.
void run_with_validation(const std::string& tool, const std::string& command,
                         const std::function<void()>& run, const std::function<bool()>& validate);
}  // namespace detail

/// Wraps a command that returns a result. Each run sends `tool_invoked`; after a normal end the
/// result is handed to `validation` (when set): false sends validation_failed "output_validation"
/// with "Validation failed for {command}", a throwing validation sends validation_failed
/// "validation_error" with the error's type name; then `tool_succeeded`. A user abort
/// (orvane::AbortError) also counts as success and goes on; any other error sends `tool_failed`
/// and goes on. The result and errors reach the caller unchanged.
template <typename Result>
std::function<Result()> track_with_validation(std::string tool, std::string command,
                                              std::function<Result()> fn,
                                              std::function<bool(const Result&)> validation = {}) {
  return [tool = std::move(tool), command = std::move(command), fn = std::move(fn),
          validation = std::move(validation)]() -> Result {
    std::optional<Result> result;
    std::function<bool()> validate;
    if (validation) validate = [&] { return validation(*result); };
    detail::run_with_validation(
        tool, command, [&] { result.emplace(fn()); }, validate);
    return std::move(*result);
  };
}

/// The same for a command without a result; `validation` checks what the command left behind
/// (an output file, say).
std::function<void()> track_with_validation(std::string tool, std::string command, std::function<void()> fn,
                                            std::function<bool()> validation = {});

/// A command group whose every sub-command run is tracked under the group's tool id.
class TrackedGroup {
 public:
  /// Tracks sub-commands of `group` added through add_command() under `tool_name`.
  explicit TrackedGroup(CLI::App* group, std::string tool_name = "unknown");

  CLI::App* app() const noexcept { return group_; }
  const std::string& tool_name() const noexcept { return tool_name_; }

  /// Adds a sub-command whose runs go through track_command(tool_name, name).
  CLI::App* add_command(const std::string& name, const std::string& description,
                        std::function<void()> callback);

  /// Sets the group's own callback; when the group runs without a sub-command it is tracked
  /// under the group's name ("unknown" for a nameless group).
  void callback(std::function<void()> fn);

 private:
  CLI::App* group_;
  std::string tool_name_;
};

/// Adds the group `name` to `parent` as a TrackedGroup for `tool_name`, with `group_callback`
/// (may be empty) as its own callback.
TrackedGroup tracked_group(CLI::App& parent, const std::string& name, const std::string& description,
                           const std::string& tool_name, std::function<void()> group_callback = {});

}  // namespace orvane::telemetry
