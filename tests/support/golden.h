#pragma once
/// Whole-output comparison with golden files. Run the tests with ORVANE_UPDATE_GOLDEN=1 to write
/// the files from what the code produces instead of comparing, then review the diff.
#include <filesystem>
#include <string>

#include "core/process.h"

namespace orvane::testing {

/// Compares `actual` with the file at `path`; with ORVANE_UPDATE_GOLDEN=1 writes it there instead.
void expect_golden(const std::filesystem::path& path, const std::string& actual);

/// Everything a run printed, as its golden file holds it: the exit status, then standard output
/// and standard error each under its own heading, so a line printed on the wrong stream or an
/// extra line on either differs. The suite's version reads "{version}", the clock time starting
/// a progress line "{time}" and a run's elapsed time "{elapsed}", so goldens stay the same from
/// run to run and release to release.
std::string transcript(const ProcessResult& result);

}  // namespace orvane::testing
