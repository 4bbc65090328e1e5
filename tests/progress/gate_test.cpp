// Gates: which severities trip them and how a tripped gate ends a command.
#include "progress/gate.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace orvane::progress {
namespace {

// Without a fail_on level the gate never trips; severity names are matched regardless of case,
// "moderate" trips a medium gate, and an unknown severity is treated as high.
TEST(Gate, TripsAtOrAboveItsSeverity) {
  struct Row {
    std::optional<std::string> fail_on;
    std::string severity;
    bool trips;
  };
  const std::vector<Row> rows = {
      {std::nullopt, "critical", false},  // no gate: findings never fail the run
      {"high", "critical", true},
      {"high", "HIGH", true},
      {"high", "medium", false},
      {"low", "low", true},
      {"low", "info", false},
      {"medium", "moderate", true},
      {"critical", "high", false},
      {"medium", "bogus", true},  // unknown counts as high
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fail_on.value_or("none") + " / " + row.severity);
    // A fresh gate for each row, so tripped() reflects just the one offer.
    Gate gate(row.fail_on);
    EXPECT_EQ(gate.offer(row.severity, "finding"), row.trips);
    EXPECT_EQ(gate.tripped(), row.trips);
  }
}

TEST(Gate, AnyFindingGateAndTheExit) {
  // any_finding(false) never trips, so exit_if_tripped does nothing.
  Gate off = Gate::any_finding(false);
  EXPECT_FALSE(off.offer("info", "drifted"));
  EXPECT_NO_THROW(off.exit_if_tripped());

  Gate on = Gate::any_finding(true);
  // any_finding(true) trips on any severity, even info, and remembers the finding's text.
  EXPECT_TRUE(on.offer("info", "aws_instance.web drifted"));
  EXPECT_EQ(on.tripped_findings(), std::vector<std::string>{"aws_instance.web drifted"});
  try {
    // A tripped gate ends the command by throwing CommandExit carrying kGateTrippedExit.
    on.exit_if_tripped();
    FAIL() << "a tripped gate must end the command";
  } catch (const CommandExit& e) {
    EXPECT_EQ(e.code(), kGateTrippedExit);
  }
}

}  // namespace
}  // namespace orvane::progress
