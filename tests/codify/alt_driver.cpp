// The alternative codify command set as the root of its own command tree, so its end-to-end tests
// run in every build whichever set the suite registers.
#include <memory>

#include "cli/suite.h"
#include "codify/alt_commands.h"

int main(int argc, char** argv) {
  return orvane::cli::run_command_tree(
      [] {
        auto app = std::make_unique<CLI::App>("Orvane codify command set", "orvane");
        orvane::codify::register_alt_commands(*app);
        return app;
      },
      argc, argv);
}
