#include "run_orvane.h"

#ifndef ORVANE_BINARY_PATH
#error "ORVANE_BINARY_PATH must name the built orvane executable"
#endif

namespace orvane::testing {

ProcessResult run_orvane(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                         const std::string& stdin_text) {
  return run_driver(ORVANE_BINARY_PATH, args, std::move(env), stdin_text);
}

ProcessResult run_driver(const std::string& binary, const std::vector<std::string>& args,
                         std::map<std::string, std::string> env, const std::string& stdin_text) {
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  env.emplace("NO_COLOR", "1");
  env.emplace("ORVANE_TELEMETRY", "false");
  options.extra_env = std::move(env);
  options.stdin_text = stdin_text;
  options.timeout = std::chrono::minutes(5);
  return run_process(argv, options);
}

}  // namespace orvane::testing
