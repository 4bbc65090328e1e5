// track, track_with_validation and TrackedGroup: which events a command's end sends.
#include <gtest/gtest.h>

#include <map>

#include "core/error.h"
#include "core/time.h"
#include "telemetry/decorators.h"
#include "telemetry_fixture.h"

namespace orvane::telemetry {
namespace {

using Types = std::vector<std::string>;

// A clock the command under test moves forward.
class StepClock : public Clock {
 public:
  // Time moves only through advance, so a reported duration is exactly what the command added:
  // 1500 ms in, duration_ms 1500 out.
  TimePoint now() const override { return current; }
  TimePoint current{std::chrono::seconds(1700000000)};
};

class TrackingTest : public TelemetryFixture {
 protected:
  TrackingTest() { set_clock(&clock); }
  // The destructor body runs before the clock member is destroyed, so tracking is detached from it
  // while it is still alive.
  ~TrackingTest() override { set_clock(nullptr); }
  void advance(std::chrono::milliseconds by) { clock.current += by; }

  StepClock clock;
};

TEST_F(TrackingTest, SuccessSendsInvokedThenSucceededWithTheDuration) {
  bool ran = false;
  // track returns a callable; the trailing () runs it, sending the events around the lambda.
  track("lumeth", "scan", [&] {
    ran = true;
    advance(std::chrono::milliseconds(1500));
  })();
  EXPECT_TRUE(ran);
  std::vector<Json> all;
  EXPECT_EQ(event_types(&all), (Types{"tool_invoked", "tool_succeeded"}));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["tool"], "lumeth");
  EXPECT_EQ(all[0]["command"], "scan");
  EXPECT_EQ(all[1]["duration_ms"], 1500);
}

// The 42 ms advance happens before the throw, so the failed event's duration covers the work up to
// the failure. error_type comes from the thrown object's type.
TEST_F(TrackingTest, FailureSendsTheErrorsTypeNameAndPassesTheErrorOn) {
  std::map<std::string, int> empty;
  EXPECT_THROW(track("orvane", "info",
                     [&] {
                       advance(std::chrono::milliseconds(42));
                       (void)empty.at("missing");
                     })(),
               std::out_of_range);
  // NotFoundError is caught here through its Error base, yet the event names the derived type.
  EXPECT_THROW(track("pellory", "generate", [] { throw NotFoundError("'x': file not found"); })(), Error);

  std::vector<Json> all;
  EXPECT_EQ(event_types(&all), (Types{"tool_invoked", "tool_failed", "tool_invoked", "tool_failed"}));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1]["error_type"], "std::out_of_range");
  EXPECT_EQ(all[1]["duration_ms"], 42);
  EXPECT_EQ(all[1]["level"], "ERROR");
  EXPECT_EQ(all[3]["error_type"], "orvane::NotFoundError");  // the dynamic type, never the message
}

// CommandExit and CLI::RuntimeError both propagate after tool_invoked alone, with neither a
// succeeded nor a failed event.
TEST_F(TrackingTest, ExitRequestsSendOnlyTheInvocation) {
  EXPECT_THROW(track("orvane", "migrate-and-transform", [] { throw CommandExit(1); })(), CommandExit);
  EXPECT_THROW(track("orvane", "info", [] { throw CLI::RuntimeError(2); })(), CLI::RuntimeError);
  EXPECT_EQ(event_types(), (Types{"tool_invoked", "tool_invoked"}));
}

TEST_F(TrackingTest, ValidatedTrackingChecksTheResult) {
  struct Case {
    const char* name;
    std::function<int()> command;
    std::function<bool(const int&)> validation;
    Types expected;
    bool throws = false;
    std::string validation_type;
    std::string details;
  };
  // A false or throwing validation adds validation_failed between the two events, while the
  // command still succeeds and returns 7. AbortError counts as success but still propagates, other
  // errors give tool_failed, and an exit request gives only tool_invoked.
  const std::vector<Case> cases{
      {"valid result",
       [] { return 7; },
       [](const int& r) { return r == 7; },
       {"tool_invoked", "tool_succeeded"}},
      {"no validation", [] { return 7; }, nullptr, {"tool_invoked", "tool_succeeded"}},
      {"invalid result",
       [] { return 7; },
       [](const int&) { return false; },
       {"tool_invoked", "validation_failed", "tool_succeeded"},
       false,
       "output_validation",
       "Validation failed for design"},
      {"validation throws",
       [] { return 7; },
       [](const int&) -> bool { throw std::invalid_argument("bad"); },
       {"tool_invoked", "validation_failed", "tool_succeeded"},
       false,
       "validation_error",
       "std::invalid_argument"},
      {"user abort", []() -> int { throw AbortError(); }, nullptr, {"tool_invoked", "tool_succeeded"}, true},
      {"error",
       []() -> int { throw std::runtime_error("boom"); },
       nullptr,
       {"tool_invoked", "tool_failed"},
       true},
      {"exit request", []() -> int { throw CommandExit(1); }, nullptr, {"tool_invoked"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tracked = track_with_validation<int>("zelkora", "design", c.command, c.validation);
    int result = 0;
    bool threw = false;
    try {
      result = tracked();
    } catch (...) {
      threw = true;
    }
    EXPECT_EQ(threw, c.throws);
    if (!threw) {
      EXPECT_EQ(result, 7);
    }
    std::vector<Json> all;
    EXPECT_EQ(event_types(&all), c.expected);
    // The middle event is checked only in the two validation cases and only when three events
    // arrived. A wrong count then fails once above instead of indexing past the end.
    if (!c.validation_type.empty() && all.size() == 3) {
      EXPECT_EQ(all[1]["tool"], "zelkora");
      EXPECT_EQ(all[1]["validation_type"], c.validation_type);
      EXPECT_EQ(all[1]["details"], c.details);
    }
  }
}

TEST_F(TrackingTest, ValidatedVoidCommandPassesAbortsOnAfterCountingThemAsSuccess) {
  bool checked = false;
  // checked = true yields true, so this validation passes.
  track_with_validation(
      "zelkora", "craft", [] {}, [&] { return checked = true; })();
  EXPECT_TRUE(checked);
  // With no validation given, an AbortError is still recorded as success before it is rethrown.
  EXPECT_THROW(track_with_validation("zelkora", "craft", [] { throw AbortError(); })(), AbortError);
  EXPECT_EQ(event_types(), (Types{"tool_invoked", "tool_succeeded", "tool_invoked", "tool_succeeded"}));
}

TEST_F(TrackingTest, TrackedGroupTracksEachSubCommandUnderItsName) {
  struct Case {
    std::vector<std::string> args;  // CLI11 takes the argument vector in reverse order
    std::string command;
    std::string end;
  };
  const std::vector<Case> cases{
      {{"scan", "codify"}, "scan", "tool_succeeded"},
      {{"validate", "codify"}, "validate", "tool_failed"},
      {{"codify"}, "codify", "tool_succeeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CLI::App root("test", "orvane");
    int group_runs = 0;
    TrackedGroup group = tracked_group(root, "codify", "Codification", "pellory", [&] { ++group_runs; });
    group.add_command("scan", "Scan", [] {});
    group.add_command("validate", "Validate", [] { throw std::logic_error("no"); });
    // The failing sub-command's logic_error escapes parse and is swallowed here; its events were
    // already sent.
    try {
      std::vector<std::string> args = c.args;
      root.parse(args);
    } catch (const std::logic_error&) {
    }
    std::vector<Json> all;
    EXPECT_EQ(event_types(&all), (Types{"tool_invoked", c.end}));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0]["tool"], "pellory");
    EXPECT_EQ(all[0]["command"], c.command);
    // The group's own callback runs once after a sub-command succeeds or when no sub-command is
    // named, but not when the sub-command throws.
    EXPECT_EQ(group_runs, c.end == "tool_failed" ? 0 : 1);
  }
}

}  // namespace
}  // namespace orvane::telemetry
