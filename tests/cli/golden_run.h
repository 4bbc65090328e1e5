#pragma once
// One run of the suite compared whole with its golden under tests/cli/golden/<folder>.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "run_orvane.h"
#include "support/golden.h"
#include "temp_dir.h"

namespace orvane::cli {

struct GoldenRun {
  std::string name;  ///< the golden is <name>.txt
  std::vector<std::string> args;
};

inline void PrintTo(const GoldenRun& run, std::ostream* out) { *out << run.name; }

/// Runs `run.args` under a fresh HOME and compares its transcript with <folder>/<name>.txt.
inline void expect_golden_run(const std::string& folder, const GoldenRun& run) {
  testing::TempHome home;
  testing::expect_golden(std::filesystem::path(ORVANE_TEST_DATA_DIR) / folder / (run.name + ".txt"),
                         testing::transcript(testing::run_orvane(run.args)));
}

}  // namespace orvane::cli
