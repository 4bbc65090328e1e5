// Building the command tree is cheap: `--help` and `info` open no socket and start no child.
#include <gtest/gtest.h>

#include "core/process.h"
#include "core/text.h"
#include "temp_dir.h"

namespace orvane::cli {
namespace {

TEST(Startup, HelpAndInfoTouchNoNetworkAndStartNoChild) {
  auto strace = find_executable("strace");
  if (!strace) GTEST_SKIP() << "strace is not installed";
  testing::TempHome home;
  for (const char* command : {"--help", "info"}) {
    SCOPED_TRACE(command);
    auto trace_file = home.path() / "trace.txt";
    ProcessOptions options;
    options.extra_env = {{"ORVANE_TELEMETRY", "false"}};
    ProcessResult result = run_process(
        {strace->string(), "-f", "-qq", "-e", "trace=execve,fork,vfork,clone,clone3,socket,connect", "-o",
         trace_file.string(), ORVANE_BINARY, command},
        options);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::string trace = testing::read_text(trace_file);
    int execs = 0;
    for (const auto& line : text::split(trace, '\n')) {
      // "<pid> <call>(<arguments>) = <result>": only the call's name counts, not the paths and
      // texts among its arguments (the checkout's own folder may well be called a clone).
      const std::size_t after_pid = line.find_first_not_of("0123456789");
      const std::size_t name_start =
          line.find_first_not_of(' ', after_pid == std::string::npos ? 0 : after_pid);
      const std::size_t name_end = line.find('(', name_start == std::string::npos ? line.size() : name_start);
      const std::string call = name_start == std::string::npos || name_end == std::string::npos
                                   ? line
                                   : line.substr(name_start, name_end - name_start);
      if (call == "execve") ++execs;
      for (const char* forbidden : {"socket", "connect", "fork", "vfork", "clone", "clone3"})
        EXPECT_NE(call, forbidden) << line;
    }
    EXPECT_EQ(execs, 1) << trace;
  }
}

}  // namespace
}  // namespace orvane::cli
