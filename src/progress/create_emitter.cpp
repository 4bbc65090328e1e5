#include "progress/cli_listener.h"
#include "progress/emitter.h"
#include "progress/file_listener.h"

namespace orvane::progress {

std::unique_ptr<ProgressEmitter> create_emitter(const std::string& tool, const std::string& command,
                                                const std::string& version,
                                                std::optional<std::string> provider, bool quiet,
                                                bool no_log) {
  auto emitter =
      std::make_unique<ProgressEmitter>(ToolContext{tool, command, version, std::move(provider), {}});
  if (!quiet) emitter->add_listener(std::make_shared<CLIProgressListener>());
  if (!no_log) emitter->add_listener(std::make_shared<FileProgressListener>());
  return emitter;
}

}  // namespace orvane::progress
