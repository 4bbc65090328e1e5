// The crash handlers: trace filtering, and reports of uncaught exceptions and fatal signals
// before the process fails as it would have without them.
#include "telemetry/crash_handler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "core/text.h"
#include "telemetry_fixture.h"

// Outside any anonymous namespace, so the frames have exported names in the reported trace.
namespace orvane::telemetry::crash_test {

[[gnu::noinline]] void throw_out_of_range() { throw std::out_of_range("map::at \"key\""); }

// The exception cannot leave this frame, so std::terminate runs with it on the stack.
[[gnu::noinline]] void throw_uncaught() noexcept { throw_out_of_range(); }

[[gnu::noinline]] void raise_segfault() {
  // Kept out of tail position, so this frame stays on the stack.
  volatile int result = std::raise(SIGSEGV);
  (void)result;
}

}  // namespace orvane::telemetry::crash_test

namespace orvane::telemetry {
namespace {

using CrashHandlerTest = TelemetryFixture;

TEST(ReportedTrace, KeepsOwnFramesCutBeforeQuotesOrAt200Characters) {
  const std::string long_entry = "ORVANE " + std::string(250, 'x');
  const std::vector<std::string> entries{
      "Stack trace (most recent call last):",
      "  at main (+0x10) in \"/usr/lib/libc.so.6\"",
      "  at orvane::cli::run_suite(int, char**) (+0x1a2b) in \"/home/u/orvane/build/orvane\"",
      "  File \"/home/u/app.py\", line 3, in <module>\n    run()",
      "  file without the capital letter",
      long_entry,
      "  at orvane::f()\n  second line of the same entry",
      "std::out_of_range: map::at",
  };
  EXPECT_EQ(reported_trace(entries),
            "  at orvane::cli::run_suite(int, char**) (+0x1a2b) in \n"
            "  File \n" +
                long_entry.substr(0, 200) +
                "\n"
                "  at orvane::f()\n  second line of the same entry");
  EXPECT_EQ(reported_trace({"é" + std::string(300, 'e') + " orvane"}).size(),
            201u);  // 200 characters, 201 bytes
}

TEST(ReportedTrace, SendsOnlyTheLastTenKeptEntries) {
  std::vector<std::string> entries{"Stack trace (most recent call last):"};
  for (int i = 0; i < 25; ++i) entries.push_back("  at orvane::frame" + std::to_string(i) + "()");
  std::vector<std::string> expected;
  for (int i = 15; i < 25; ++i) expected.push_back("  at orvane::frame" + std::to_string(i) + "()");
  EXPECT_EQ(reported_trace(entries), text::join(expected, "\n"));
}

TEST(ReportedTrace, TraceEntriesEndAtTheCallerWithTheError) {
  const std::vector<std::string> entries = trace_entries("orvane::Error", "boom");
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(entries.front(), "Stack trace (most recent call last):");
  EXPECT_EQ(entries.back(), "orvane::Error: boom");
  for (std::size_t i = 1; i + 1 < entries.size(); ++i)
    EXPECT_TRUE(entries[i].starts_with("  at ")) << entries[i];
}

// Both reports go out from a forked child that then dies as it would have anyway; its event
// waits in the socket for the parent.
void expect_report(const std::vector<Json>& events, const std::string& type, const std::string& own_frame) {
  ASSERT_EQ(events.size(), 1u);
  const Json& event = events[0];
  EXPECT_EQ(event["event_type"], "exception_unhandled");
  EXPECT_EQ(event["level"], "FATAL");
  EXPECT_EQ(event["tool"], "orvane");
  EXPECT_EQ(event["exception_type"], type);
  ASSERT_TRUE(event.contains("traceback"));
  const std::string traceback = event["traceback"].get<std::string>();
  EXPECT_TRUE(text::contains(traceback, "  at " + own_frame + " (+0x")) << traceback;
  EXPECT_FALSE(text::contains(traceback, "\"")) << traceback;
  EXPECT_LE(text::split(traceback, '\n').size(), 10u);
}

TEST_F(CrashHandlerTest, UncaughtExceptionIsReportedThenTerminatesAsBefore) {
  EXPECT_EXIT(
      {
        install_exception_handler("orvane");
        crash_test::throw_uncaught();
      },
      ::testing::KilledBySignal(SIGABRT),
      "terminate called after throwing an instance of 'std::out_of_range'");
  expect_report(events(), "std::out_of_range", "orvane::telemetry::crash_test::throw_uncaught()");
}

TEST_F(CrashHandlerTest, FatalSignalIsReportedThenKillsAsBefore) {
  EXPECT_EXIT(
      {
        install_exception_handler("orvane");
        crash_test::raise_segfault();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  expect_report(events(), "SIGSEGV", "orvane::telemetry::crash_test::raise_segfault()");
}

}  // namespace
}  // namespace orvane::telemetry
