#include "cli/suite.h"

#include <iostream>

#include "core/error.h"

namespace orvane::cli {

std::unique_ptr<CLI::App> build_suite() {
  auto app = std::make_unique<CLI::App>("Orvane Suite - Complete Infrastructure Management Platform", "orvane");
  app->set_version_flag("--version", "Orvane Suite, version 0.3.0");
  return app;
}

int run_suite(int argc, char** argv) {
  auto app = build_suite();
  try {
    app->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app->exit(e);
  } catch (const CommandExit& e) {
    return e.code();
  } catch (const Error& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace orvane::cli
