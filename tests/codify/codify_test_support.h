#pragma once
// Helpers shared by the codification tests: test data paths and golden-file comparison.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace orvane::codify::testing {

inline std::filesystem::path data_path(const std::string& relative) {
  return std::filesystem::path(ORVANE_TEST_DATA_DIR) / relative;
}

// Compares `actual` with the golden file; ORVANE_UPDATE_GOLDEN=1 rewrites it instead.
inline void expect_golden(const std::string& relative, const std::string& actual) {
  const auto path = data_path(relative);
  const char* update = std::getenv("ORVANE_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    orvane::testing::write_text(path, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "missing golden file " << path;
  EXPECT_EQ(orvane::testing::read_text(path), actual) << "differs from " << path;
}

}  // namespace orvane::codify::testing
