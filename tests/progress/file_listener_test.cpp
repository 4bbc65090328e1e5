// The JSON-lines log: file name, record forms, and what happens around failures.
#include "progress/file_listener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "core/text.h"
#include "core/time.h"
#include "progress/emitter.h"
#include "temp_dir.h"

namespace orvane::progress {
namespace {

// Returns one time point for every now() call, so file names and record timestamps are
// predictable.
class FixedClock : public Clock {
 public:
  explicit FixedClock(TimePoint t) : t_(t) {}
  TimePoint now() const override { return t_; }

 private:
  TimePoint t_;
};

class FileListenerTest : public ::testing::Test {
 protected:
  // set_clock installs the fixed clock for the whole process; TearDown passes nullptr again so
  // later tests do not inherit it.
  void SetUp() override { set_clock(&clock_); }
  void TearDown() override { set_clock(nullptr); }
  FixedClock clock_{parse_iso("2026-12-15T09:08:07.000250")};
  testing::TempDir dir_;
};

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  auto lines = text::split(testing::read_text(path), '\n');
  // The log ends with a newline, so splitting leaves an empty last piece; dropping it makes the
  // count equal the number of records.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST_F(FileListenerTest, RecordsInOrderWithExactForm) {
  FileProgressListener listener(dir_.path() / "logs");
  // No path exists before on_start, because the file is only opened when a run starts.
  EXPECT_FALSE(listener.log_file_path().has_value());
  listener.on_start(ToolContext{"migrate", "scan", "0.3.0", {}, {}});
  listener.handle(
      ProgressEvent("debug", "scan", "caf\xc3\xa9", {.timestamp = parse_iso("2026-12-15T09:08:07")}));
  listener.handle(ProgressEvent(
      "success", "generate", "done",
      {.details = Json{{"files", 2}}, .progress = 0.5, .children = std::vector<std::string>{"a", "b"}}));
  listener.on_finish(true, 1.5, std::nullopt);
  // This event comes after on_finish and is not written, which is why only four records are
  // expected.
  listener.handle(ProgressEvent("info", "scan", "after finish"));

  ASSERT_TRUE(listener.log_file_path().has_value());
  // The name is tool, command, then the clock's date and time to the second, under the directory
  // given to the constructor, which the listener creates.
  EXPECT_EQ(*listener.log_file_path(), dir_.path() / "logs" / "migrate-scan-20261215-090807.log");
  auto lines = lines_of(*listener.log_file_path());
  ASSERT_EQ(lines.size(), 4u);
  // Keys appear in a fixed order, and the provider left empty in the context is written as null.
  EXPECT_EQ(
      lines[0],
      R"({"type": "start", "timestamp": "2026-12-15T09:08:07.000250", "tool": "migrate", "command": "scan", )"
      R"("version": "0.3.0", "provider": null})");
  EXPECT_EQ(lines[1],
            R"({"type": "event", "timestamp": "2026-12-15T09:08:07", "level": "debug", "category": "scan", )"
            R"("message": "caf\u00e9", "details": null, "progress": null, "children": null})");
  EXPECT_EQ(lines[2],
            R"({"type": "event", "timestamp": "2026-12-15T09:08:07.000250", "level": "success", )"
            R"("category": "generate", "message": "done", "details": {"files": 2}, "progress": 0.5, )"
            R"("children": ["a", "b"]})");
  EXPECT_EQ(lines[3], R"({"type": "finish", "timestamp": "2026-12-15T09:08:07.000250", "success": true, )"
                      R"("elapsed_seconds": 1.5, "message": null})");
}

// Each pass makes a new listener in the same directory while the clock stays on the same second,
// so the name collides each time.
TEST_F(FileListenerTest, SecondRunInTheSameSecondKeepsTheFirst) {
  std::vector<std::filesystem::path> paths;
  for (const char* message : {"first", "second", "third"}) {
    FileProgressListener listener(dir_.path());
    listener.on_start(ToolContext{"data", "plan", "0.3.0", "postgres", {}});
    listener.handle(ProgressEvent("info", "init", message));
    listener.on_finish(true, 0, std::nullopt);
    paths.push_back(*listener.log_file_path());
  }
  // A taken name gets -1, then -2, instead of overwriting the earlier file.
  EXPECT_EQ(paths[0].filename(), "data-plan-20261215-090807.log");
  EXPECT_EQ(paths[1].filename(), "data-plan-20261215-090807-1.log");
  EXPECT_EQ(paths[2].filename(), "data-plan-20261215-090807-2.log");
  // The first run's file still holds its own event after the later runs, so nothing was
  // overwritten.
  EXPECT_NE(lines_of(paths[0])[1].find("\"first\""), std::string::npos);
  EXPECT_NE(lines_of(paths[1])[1].find("\"second\""), std::string::npos);
}

// Error messages in a log may name the user's resources: the logs are the owner's alone, also
// in a folder an older version created world-readable.
TEST_F(FileListenerTest, LogsAreOwnerOnly) {
  namespace stdfs = std::filesystem;
  const auto logs = dir_.path() / "logs";
  stdfs::create_directories(logs);
  // The directory starts readable by group and others, and umask 022 would leave new files
  // readable by them too, so an owner-only result must come from the listener itself.
  stdfs::permissions(logs, stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                               stdfs::perms::others_read | stdfs::perms::others_exec);
  ::umask(022);
  FileProgressListener listener(logs);
  listener.on_start(ToolContext{"secrets", "audit", "0.3.0", {}, {}});
  listener.on_finish(false, 0, std::string("failed"));
  ASSERT_TRUE(listener.log_file_path().has_value());
  // An existing directory is tightened to owner read, write and execute only.
  EXPECT_EQ(stdfs::status(logs).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  // The log file itself is owner read and write only.
  EXPECT_EQ(stdfs::status(*listener.log_file_path()).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write);
}

TEST_F(FileListenerTest, UnopenableDirectoryWarnsAndStaysInert) {
  // A regular file where a parent directory should be makes creating the log directory fail.
  testing::write_text(dir_ / "blocker", "a file where the directory should be");
  FileProgressListener listener(dir_ / "blocker" / "logs");
  ::testing::internal::CaptureStderr();
  listener.on_start(ToolContext{"migrate", "scan", "0.3.0", {}, {}});
  std::string warning = ::testing::internal::GetCapturedStderr();
  listener.handle(ProgressEvent("info", "scan", "ignored"));
  listener.on_finish(true, 0, std::nullopt);
  // rfind with position 0 is a prefix test: the warning begins with the directory path.
  EXPECT_EQ(warning.rfind("Warning: Could not open log file " + (dir_ / "blocker" / "logs").string(), 0), 0u)
      << warning;
  // After a failed start, handle and on_finish write nothing and no path is reported.
  EXPECT_FALSE(listener.log_file_path().has_value());
}

TEST_F(FileListenerTest, KeepsTheNewestLogsOfEachCommand) {
  auto logs = dir_.path() / "logs";
  std::filesystem::create_directories(logs);
  // 25 older runs of verify scan, one same-second twin, and logs that are not verify scan's.
  for (int day = 1; day <= 25; ++day) {
    char name[64];
    // Days 1 to 25 give 25 older logs of the same tool and command.
    std::snprintf(name, sizeof name, "verify-scan-202601%02d-120000.log", day);
    testing::write_text(logs / name, "{}\n");
  }
  // A suffixed twin from a same-second run counts as a log of the command and is kept as one of
  // the newest.
  testing::write_text(logs / "verify-scan-20260125-120000-1.log", "{}\n");
  // This name and the next belong to other commands, and notes.txt is not a log, so pruning must
  // leave all three.
  testing::write_text(logs / "verify-scan-extra-20260101-120000.log", "{}\n");
  testing::write_text(logs / "verify-security-20260101-120000.log", "{}\n");
  testing::write_text(logs / "notes.txt", "mine\n");

  FileProgressListener listener(logs);
  listener.on_start(ToolContext{"verify", "scan", "0.3.0", {}, {}});
  listener.on_finish(true, 0, std::nullopt);

  std::size_t scan_logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(logs))
    if (entry.path().filename().string().rfind("verify-scan-2026", 0) == 0) ++scan_logs;
  EXPECT_EQ(scan_logs, kLogsKeptPerCommand);
  EXPECT_TRUE(std::filesystem::exists(logs / "verify-scan-20261215-090807.log"));  // this run
  EXPECT_TRUE(std::filesystem::exists(logs / "verify-scan-20260125-120000-1.log"));
  EXPECT_FALSE(std::filesystem::exists(logs / "verify-scan-20260107-120000.log"));
  EXPECT_TRUE(std::filesystem::exists(logs / "verify-scan-20260108-120000.log"));
  for (const char* other :
       {"verify-scan-extra-20260101-120000.log", "verify-security-20260101-120000.log", "notes.txt"})
    EXPECT_TRUE(std::filesystem::exists(logs / other)) << other;
}

TEST_F(FileListenerTest, CreateEmitterQuietStillLogsAndNoLogWritesNothing) {
  // HOME points at the temp directory so create_emitter's default log folder, .orvane/logs, lands
  // inside it.
  testing::ScopedEnv home("HOME", dir_.path().string());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  {
    // Quiet mode prints nothing to stdout and sends only the error to stderr, leaving out the info
    // message.
    auto quiet = create_emitter("secrets", "scan", "0.3.0", std::nullopt, /*quiet=*/true);
    quiet->info("scan", "quiet run");
    quiet->error("scan", "Scan failed: denied");
    quiet->finish(false);
  }
  std::string printed = ::testing::internal::GetCapturedStdout();
  std::string problems = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "");
  EXPECT_NE(problems.find("Scan failed: denied"), std::string::npos) << problems;
  EXPECT_EQ(problems.find("quiet run"), std::string::npos) << problems;
  auto logs = dir_.path() / ".orvane" / "logs";
  ASSERT_TRUE(std::filesystem::exists(logs / "secrets-scan-20261215-090807.log"));
  // Start, info, error and finish make four records, so quiet mode still logs every event.
  EXPECT_EQ(lines_of(logs / "secrets-scan-20261215-090807.log").size(), 4u);

  ::testing::internal::CaptureStdout();
  {
    // With no_log set, the banner with the upper-cased tool name and version still prints, but no
    // log file is made.
    auto unlogged = create_emitter("zelkora", "design", "0.3.0", std::nullopt, false, /*no_log=*/true);
    unlogged->finish();
  }
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("ZELKORA v0.3.0"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(logs / "zelkora-design-20261215-090807.log"));
}

}  // namespace
}  // namespace orvane::progress
