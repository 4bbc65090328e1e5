#pragma once
// Whole-output comparison against a file in tests/secrets/data. With ORVANE_UPDATE_GOLDEN set
// the file is rewritten instead, for review in the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace orvane::secrets::testing {

inline void expect_golden(const std::string& actual, const std::string& name) {
  const std::string path = std::string(ORVANE_TEST_DATA_DIR) + "/" + name;
  if (std::getenv("ORVANE_UPDATE_GOLDEN")) {
    orvane::testing::write_text(path, actual);
    return;
  }
  EXPECT_EQ(actual, orvane::testing::read_text(path)) << "golden file " << name;
}

}  // namespace orvane::secrets::testing
