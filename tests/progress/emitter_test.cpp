// The emitter hands events to listeners in order, fills tool and command, and contains failures.
#include "progress/emitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/error.h"

namespace orvane::progress {
namespace {

// Keeps each delivered event whole in `events` and the lifecycle calls as text in `calls`, so one
// test can check both delivery order and what finish received; a finish without a message is
// recorded with "-" in its place.
struct RecordingListener : ProgressListener {
  std::vector<ProgressEvent> events;
  std::vector<std::string> calls;
  void on_start(const ToolContext& context) override { calls.push_back("start " + context.tool); }
  void handle(const ProgressEvent& event) override { events.push_back(event); }
  void on_finish(bool success, double, const std::optional<std::string>& message) override {
    calls.push_back(std::string("finish ") + (success ? "ok" : "failed") + " " + message.value_or("-"));
  }
};

// Throws from handle and on_finish but not from on_start, so both of the emitter's containment
// paths are exercised while the listener still joins the run normally.
struct ThrowingListener : ProgressListener {
  void handle(const ProgressEvent&) override { throw std::runtime_error("boom"); }
  void on_finish(bool, double, const std::optional<std::string>&) override {
    throw std::runtime_error("late");
  }
};

ProgressEmitter make_emitter() {
  // The fields go tool, command, version, provider, then an empty last member; "migrate" and
  // "scan" are the tool and command that events lacking their own are given.
  return ProgressEmitter(ToolContext{"migrate", "scan", "0.3.0", "heroku", {}});
}

TEST(ProgressEmitter, ProgressFractionAndDetailsOrder) {
  auto emitter = make_emitter();
  auto recorder = std::make_shared<RecordingListener>();
  emitter.add_listener(recorder);

  // A total of 0 does not divide: the fraction comes out 0.0 and the details still carry current
  // and total as given.
  emitter.progress("scan", "nothing yet", 0, 0);
  emitter.progress("scan", "half", 50, 100, {.details = Json{{"region", "eu-west-1"}, {"total", 7}}});

  ASSERT_EQ(recorder->events.size(), 2u);
  EXPECT_EQ(recorder->events[0].progress, 0.0);
  EXPECT_EQ(to_line(*recorder->events[0].details), R"({"current": 0, "total": 0})");
  EXPECT_EQ(recorder->events[1].level, EventLevel::info);
  // The fraction is 50 / 100 from the call's own arguments, not from the total of 7 that the extra
  // details put in the record; a progress call is logged at info level.
  EXPECT_EQ(recorder->events[1].progress, 0.5);
  // An extra entry with the same key replaces the computed one but keeps its place.
  EXPECT_EQ(to_line(*recorder->events[1].details), R"({"current": 50, "total": 7, "region": "eu-west-1"})");
}

TEST(ProgressEmitter, FillsMissingToolAndCommandOnly) {
  auto emitter = make_emitter();
  auto recorder = std::make_shared<RecordingListener>();
  emitter.add_listener(recorder);

  // An info call with no overrides gets both tool and command from the emitter's context.
  emitter.info("scan", "plain");
  emitter.success("generate", "preset", {.tool = std::string("verify")});

  EXPECT_EQ(recorder->events[0].tool, "migrate");
  EXPECT_EQ(recorder->events[0].command, "scan");
  EXPECT_EQ(recorder->events[1].tool, "verify");
  EXPECT_EQ(recorder->events[1].command, "scan");
  EXPECT_EQ(recorder->events[1].level, EventLevel::success);
  EXPECT_EQ(recorder->events[1].category, EventCategory::generate);
}

TEST(ProgressEmitter, FailingListenerDoesNotStopTheNext) {
  auto emitter = make_emitter();
  auto recorder = std::make_shared<RecordingListener>();
  // The throwing listener is added first, so the recorder after it only receives events if a
  // failure in one listener does not end the delivery loop.
  emitter.add_listener(std::make_shared<ThrowingListener>());
  emitter.add_listener(recorder);

  ::testing::internal::CaptureStderr();
  emitter.warning("auth", "still delivered");
  emitter.finish(false, "done");
  std::string warnings = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(recorder->events.size(), 1u);
  EXPECT_EQ(recorder->events[0].message, "still delivered");
  // The recorder's on_start ran although the test never calls it, and its on_finish got the flag
  // and message passed to finish.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start migrate", "finish failed done"}));
  // Each contained failure writes one stderr line with the listener's type name and the exception
  // text, and "finish" marks a failure from on_finish rather than handle.
  EXPECT_EQ(warnings,
            "Listener ThrowingListener failed: boom\n"
            "Listener ThrowingListener finish failed: late\n");
}

TEST(ProgressEmitter, UnknownCategoryOrLevelIsRejected) {
  auto emitter = make_emitter();
  auto recorder = std::make_shared<RecordingListener>();
  emitter.add_listener(recorder);

  EXPECT_THROW(emitter.info("map", "not a category"), InvalidValueError);
  // Level names are checked when the event is constructed, and "fatal" is not among them.
  EXPECT_THROW(ProgressEvent("fatal", "scan", "x"), InvalidValueError);
  EXPECT_TRUE(recorder->events.empty());
  // The same constructor accepts "warning" as a level and maps "complete" to its category.
  EXPECT_EQ(ProgressEvent("warning", "complete", "x").category, EventCategory::complete);
}

}  // namespace
}  // namespace orvane::progress
