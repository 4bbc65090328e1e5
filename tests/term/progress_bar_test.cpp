#include "term/progress_bar.h"

#include <gtest/gtest.h>

#include <sstream>

#include "term/style.h"

namespace orvane::term {
namespace {

struct FakeClock {
  double now = 100.0;
};

// An interactive bar drawing into `out` on the fake clock.
ProgressBarOptions options(std::string description, std::optional<std::uint64_t> total, std::size_t width,
                           std::ostream& out, FakeClock& clock) {
  return {.description = std::move(description),
          .total = total,
          .out = &out,
          .interactive = true,
          .clock = [&clock] { return clock.now; },
          .width = width};
}

TEST(ProgressBarTest, DrawsLineWithRateAndEtaThenClears) {
  set_colour_enabled(false);
  FakeClock clock;
  std::ostringstream out;
  {
    auto setup = options("Copying users", 1000, 80, out, clock);
    setup.bar_width = 20;
    ProgressBar bar(setup);
    EXPECT_EQ(out.str(), "\rCopying users ────────────────────   0% 0/1000 ?/s ETA -:--:--\x1b[K");
    clock.now = 104.0;
    bar.update(400);
    EXPECT_EQ(bar.line(clock.now), "Copying users ━━━━━━━━────────────  40% 400/1000 100.0/s ETA 0:00:06");
    // Within the refresh interval nothing is redrawn; reaching the total always is.
    out.str("");
    clock.now = 104.05;
    bar.advance(10);
    EXPECT_EQ(out.str(), "");
    bar.update(1000);
    EXPECT_NE(out.str().find("100% 1000/1000"), std::string::npos);
    out.str("");
  }
  EXPECT_EQ(out.str(), "\r\x1b[K");
}

TEST(ProgressBarTest, NarrowsBarAndHandlesUnknownTotal) {
  set_colour_enabled(false);
  FakeClock clock;
  std::ostringstream out;
  ProgressBar bar(options("Scan", 10, 50, out, clock));
  clock.now = 102.0;
  bar.update(5);
  // 49 usable cells: "Scan " (5) + bar + " " + " 50% 5/10 2.5/s ETA 0:00:02" (27) leave 16.
  EXPECT_EQ(bar.line(clock.now), "Scan ━━━━━━━━────────  50% 5/10 2.5/s ETA 0:00:02");

  // Too narrow for a useful bar: it is left out, then the description is cut.
  ProgressBar narrow(options("Scanning everything", 10, 36, out, clock));
  narrow.update(5);
  EXPECT_EQ(narrow.line(clock.now), "Scanning…  50% 5/10 ?/s ETA -:--:--");

  ProgressBar open(options("Rows", std::nullopt, 80, out, clock));
  clock.now = 112.0;
  open.update(30);
  EXPECT_EQ(open.line(clock.now), "Rows 30 3.0/s 0:00:10");
}

TEST(ProgressBarTest, WritesNothingWhenNotInteractive) {
  std::ostringstream out;
  {
    ProgressBar bar({.description = "x", .total = 3, .out = &out, .interactive = false});
    bar.advance(3);
    bar.finish();
  }
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(format_clock(3725), "1:02:05");
}

}  // namespace
}  // namespace orvane::term
