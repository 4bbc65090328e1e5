#include "golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string_view>

#include "core/text.h"
#include "core/version.h"
#include "temp_dir.h"

namespace orvane::testing {
namespace {

bool updating() {
  const char* update = std::getenv("ORVANE_UPDATE_GOLDEN");
  return update != nullptr && std::string_view(update) == "1";
}

// What differs from run to run: the clock time that starts a progress line and a run's elapsed
// time ("in 0.3s", "in 2m 5s").
std::string stable(const std::string& text) {
  static const std::regex clock(R"(^\d\d:\d\d:\d\d )");
  static const std::regex elapsed(R"( in (\d+m )?\d+(\.\d)?s\b)");
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = std::regex_replace(text.substr(start, end - start), clock, "{time} ");
    out += std::regex_replace(line, elapsed, " in {elapsed}");
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return text::replace_all(out, kVersion, "{version}");
}

// One stream under its heading; a last line without its newline is marked, not glued to the next heading.
std::string section(const char* name, const std::string& text) {
  std::string out = std::string("--- ") + name + "\n" + stable(text);
  if (!out.ends_with('\n')) out += "\n[no newline at end]\n";
  return out;
}

}  // namespace

void expect_golden(const std::filesystem::path& path, const std::string& actual) {
  if (updating()) {
    write_text(path, actual);
    return;
  }
  if (!std::filesystem::exists(path)) {
    ADD_FAILURE() << "missing golden file " << path << " (ORVANE_UPDATE_GOLDEN=1 writes it)";
    return;
  }
  EXPECT_EQ(actual, read_text(path)) << "differs from golden file " << path;
}

std::string transcript(const ProcessResult& result) {
  return "exit status " + std::to_string(result.exit_code) + "\n" + section("stdout", result.out) +
         section("stderr", result.err);
}

}  // namespace orvane::testing
