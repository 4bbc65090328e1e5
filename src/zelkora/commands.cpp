#include "zelkora/commands.h"

namespace orvane::zelkora {

CLI::App* register_commands(CLI::App& parent) {
  return parent.add_subcommand("zelkora", "Zelkora - Monolith to microservices transformation");
}

}  // namespace orvane::zelkora
