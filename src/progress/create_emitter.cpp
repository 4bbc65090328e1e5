/*
 * Builds the emitter of a run and attaches its listeners: a terminal listener, either full or
 * problems-only, and a file listener unless logging is turned off. A process-wide atomic flag lets
 * quiet be requested before any emitter exists, and every emitter created afterwards honours it.
 */
#include <atomic>

#include "progress/cli_listener.h"
#include "progress/emitter.h"
#include "progress/file_listener.h"

namespace orvane::progress {
namespace {
std::atomic<bool> quiet_from_command_line{false};
}  // namespace

void request_quiet() { quiet_from_command_line.store(true); }

bool quiet_requested() { return quiet_from_command_line.load(); }

std::unique_ptr<ProgressEmitter> create_emitter(const std::string& tool, const std::string& command,
                                                const std::string& version,
                                                std::optional<std::string> provider, bool quiet,
                                                bool no_log) {
  auto emitter =
      std::make_unique<ProgressEmitter>(ToolContext{tool, command, version, std::move(provider), {}});
  // Quiet silences progress, never the reason a command failed.
  if (quiet || quiet_requested()) {
    emitter->add_listener(CLIProgressListener::problems_only());
  } else {
    emitter->add_listener(std::make_shared<CLIProgressListener>());
  }
  // add_listener calls on_start as each listener is added, so the order here is the order the
  // listeners start in.
  if (!no_log) emitter->add_listener(std::make_shared<FileProgressListener>());
  return emitter;
}

}  // namespace orvane::progress
