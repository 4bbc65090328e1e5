// The deadline of the commands that talk to network services, run against a service that never
// answers: each stops at its deadline, fails and names what it was doing.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "support/fault_server.h"
#include "support/run_orvane.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

struct DeadlineCase {
  std::vector<std::string> args;  ///< "{dir}" in one stands for a scratch directory
  std::string command;            ///< as the failure names it
};

// Adds nothing of its own; `TestWithParam` only lets each test body read its `DeadlineCase`
// through `GetParam()`.
class CommandDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(CommandDeadline, StopsAtItsDeadlineAndNamesWhatWasUnfinished) {
  testing::FaultServer hanging(
      [](const testing::RecordedRequest&) { return testing::PlainReply{.status = 200, .body = "{}"}; },
      testing::Fault::hang);
  testing::TempDir dir;
  {
    // Written in an inner scope so the stream is closed and flushed before the child starts; the
    // `sync push` case reads this file through `{dir}/scan.json`.
    std::ofstream scan(dir / "scan.json");
    scan << R"({"provider": "aws", "resources": []})";
  }
  std::vector<std::string> args;
  // Each argument is taken by value so `replace` edits a copy, not the parameter; only the first
  // "{dir}" in an argument is replaced, and 5 is its length. For example, "{dir}/scan.json"
  // becomes "<scratch dir>/scan.json".
  for (std::string arg : GetParam().args) {
    if (auto at = arg.find("{dir}"); at != std::string::npos) arg.replace(at, 5, dir.path().string());
    args.push_back(arg);
  }
  args.insert(args.end(), {"--timeout", "2"});

  const auto start = std::chrono::steady_clock::now();
  // HOME is the scratch directory, so no configuration outside it reaches the run; telemetry is
  // off, so the only network traffic goes to the hanging server.
  const ProcessResult run = testing::run_orvane(args, {{"HOME", dir.path().string()},
                                                       {"AWS_ACCESS_KEY_ID", "AKIATESTDEADLINE"},
                                                       {"AWS_SECRET_ACCESS_KEY", "secret-for-the-test"},
                                                       {"AWS_REGION", "us-east-1"},
                                                       {"AWS_ENDPOINT_URL", hanging.url()},
                                                       {"ORVANE_API_KEY", "orv_deadline_test_key_0123456789"},
                                                       {"ORVANE_API_URL", hanging.url()},
                                                       {"ORVANE_TELEMETRY", "off"}});
  // The bound is wide to allow for process start-up, but a command that kept waiting on the silent
  // server far past its 2 s deadline fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  // Built from the case's command name, so each case checks that the failure names its own
  // command, not just any deadline message.
  const std::string named = GetParam().command + " stopped at the deadline of 2 s; not finished: ";
  const auto at = run.err.find(named);
  // ASSERT rather than EXPECT, because the next check reads the character just past the match and
  // needs a real position.
  ASSERT_NE(at, std::string::npos) << run.out << run.err;
  // The step is named, not left blank.
  EXPECT_NE(run.err[at + named.size()], '\n') << run.err;
}

// One case per command that contacts a network service; only `codify scan` and `sync push` use the
// scratch directory, for output and for the scan document respectively.
INSTANTIATE_TEST_SUITE_P(NetworkCommands, CommandDeadline,
                         ::testing::Values(DeadlineCase{{"codify", "scan", "-o", "{dir}"}, "codify scan"},
                                           DeadlineCase{{"comply", "quickscan"}, "comply quickscan"},
                                           DeadlineCase{{"sync", "status"}, "sync status"},
                                           DeadlineCase{{"sync", "push", "{dir}/scan.json"}, "sync push"}));

// The help text is only searched for the two default phrases, so their wording and numbers must
// match exactly; a non-numeric `--timeout` must be refused with exit 1 and an error quoting the
// value.
TEST(CommandDeadlineHelp, StatesTheDefaultsAndRefusesABadValue) {
  const ProcessResult help = testing::run_orvane({"codify", "scan", "--help"});
  EXPECT_NE(help.out.find("--timeout"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("(default 300, or ORVANE_TIMEOUT)"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("(default 10, or ORVANE_CONNECT_TIMEOUT)"), std::string::npos) << help.out;

  const ProcessResult bad = testing::run_orvane({"sync", "status", "--timeout", "soon"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("Invalid --timeout 'soon'"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace orvane
