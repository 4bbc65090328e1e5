#include "core/process.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvane {
namespace {

TEST(Process, CapturesBothStreamsAndExitCode) {
  const auto r = run_process({"sh", "-c", "printf out; printf err >&2; exit 3"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
  EXPECT_FALSE(r.timed_out);
}

// Large output on both pipes at once would deadlock a reader that drains one pipe at a time.
TEST(Process, LargeOutputOnBothStreamsAndStdin) {
  const auto r = run_process({"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"});
  EXPECT_EQ(r.out.size(), 300000u);
  EXPECT_EQ(r.err.size(), 300000u);

  ProcessOptions options;
  options.stdin_text = std::string(500000, 'x') + "end";
  const auto echoed = run_process({"cat"}, options);
  EXPECT_EQ(echoed.out, *options.stdin_text);
  // A child that closes its input early must neither hang the writer nor take it down.
  EXPECT_EQ(run_process({"sh", "-c", "head -c 10 >/dev/null; exec 0<&-; exit 4"}, options).exit_code, 4);

  EXPECT_EQ(run_process({"cat"}).out, "");  // no stdin text: the child reads end of file
}

TEST(Process, WorkingDirectoryAndEnvironment) {
  testing::TempDir dir;
  ProcessOptions options;
  options.working_dir = dir.path();
  options.extra_env = {{"ORVANE_TEST_VALUE", "a b'c"}};
  const auto r = run_process({"sh", "-c", "pwd -P; printf %s \"$ORVANE_TEST_VALUE\""}, options);
  EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\na b'c");

  options.working_dir = dir / "missing";
  const auto bad = run_process({"true"}, options);
  EXPECT_EQ(bad.exit_code, 127);
  EXPECT_NE(bad.err.find("missing"), std::string::npos) << bad.err;
}

TEST(Process, MissingProgramGives127) {
  const auto r = run_process({"orvane-no-such-program-xyz"});
  EXPECT_EQ(r.exit_code, 127);
  EXPECT_NE(r.err.find("orvane-no-such-program-xyz"), std::string::npos);
  EXPECT_EQ(run_process({"/nonexistent/prog"}).exit_code, 127);
  EXPECT_FALSE(find_executable("orvane-no-such-program-xyz"));
  const auto sh = find_executable("sh");
  ASSERT_TRUE(sh);
  EXPECT_TRUE(sh->is_absolute());
}

// A child that ignores SIGTERM is killed after the grace period, together with its children.
TEST(Process, TimeoutKillsTheProcessGroup) {
  ProcessOptions options;
  options.timeout = std::chrono::milliseconds(200);
  const auto r = run_process({"sh", "-c", "printf started; sleep 30"}, options);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.exit_code, 128 + SIGTERM);
  EXPECT_EQ(r.out, "started");

  const auto stubborn = run_process({"sh", "-c", "trap '' TERM; sleep 30 & wait"}, options);
  EXPECT_TRUE(stubborn.timed_out);
  EXPECT_EQ(stubborn.exit_code, 128 + SIGKILL);

  options.timeout = std::chrono::milliseconds(60000);
  const auto quick = run_process({"true"}, options);
  EXPECT_FALSE(quick.timed_out);
  EXPECT_EQ(quick.exit_code, 0);
}

TEST(Process, CurrentExecutableIsThisTestBinary) {
  const auto self = current_executable();
  ASSERT_TRUE(self);
  EXPECT_EQ(self->filename().string(), "core_tests");
}

}  // namespace
}  // namespace orvane
