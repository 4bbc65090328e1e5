#pragma once
// Helpers shared by the codification tests: test data paths.
#include <filesystem>
#include <string>

namespace orvane::codify::testing {

inline std::filesystem::path data_path(const std::string& relative) {
  return std::filesystem::path(ORVANE_TEST_DATA_DIR) / relative;
}

}  // namespace orvane::codify::testing
