/*
 * Helpers for command bodies. They create a run's emitter at the suite's version, build event
 * fields holding a single value, and close a failed run with one error event followed by an
 * unsuccessful finish.
 */
#include "progress/command.h"

#include "core/version.h"

namespace orvane::progress {

std::unique_ptr<ProgressEmitter> emitter_for(std::string_view tool, const std::string& command, bool quiet,
                                             std::optional<std::string> provider) {
  return create_emitter(std::string(tool), command, kVersion, std::move(provider), quiet);
}

EventFields with_details(Json details) {
  EventFields fields;
  fields.details = std::move(details);
  return fields;
}

EventFields with_children(std::vector<std::string> children) {
  EventFields fields;
  fields.children = std::move(children);
  return fields;
}

int finish_failed(ProgressEmitter& emitter, std::string_view category, std::string message,
                  std::optional<std::string> finish_message) {
  // The error is emitted before finish, so listeners show it above their summary.
  emitter.error(category, std::move(message));
  emitter.finish(false, std::move(finish_message));
  return 1;
}

}  // namespace orvane::progress
