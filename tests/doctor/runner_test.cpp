#include "doctor/runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "support/fake_dashboard.h"
#include "support/temp_dir.h"
#include "sync/config.h"

namespace orvane::doctor {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;

void add_stub(const TempDir& dir, const std::string& name, const std::string& script) {
  std::filesystem::path file = dir / name;
  testing::write_text(file, "#!/bin/sh\n" + script + "\n");
  ::chmod(file.c_str(), 0755);
}

int absent_tools() {
  int n = 0;
  for (const char* id : {"lumeth", "brenvale", "pellory", "kestrin", "galdrin", "umbrix", "zelkora"})
    if (tool_presence(id) == ToolPresence::absent) ++n;
  return n;
}

std::size_t at(const std::string& out, const std::string& text) {
  std::size_t pos = out.find(text);
  EXPECT_NE(pos, std::string::npos) << "missing: " << text << "\n" << out;
  return pos;
}

class DoctorRunner : public ::testing::Test {
 protected:
  TempHome home;
  TempDir bin;
  ScopedEnv path{"PATH", bin.path().string()};
  ScopedEnv heroku{"HEROKU_API_KEY", std::nullopt};
  std::ostringstream out;
  void SetUp() override {
    add_stub(bin, "terraform", "echo 'Terraform v1.5.7'");
    add_stub(bin, "orvane", "exit 0");
  }
};

TEST_F(DoctorRunner, SectionsCountsAndStatus) {
  int status = run_doctor({.check_heroku = true}, out);
  const std::string& text = out.str();
  EXPECT_EQ(text.rfind("╭", 0), 0u) << text;
  at(text, "Orvane Suite v0.3.0");
  std::size_t install = at(text, "\n[Installation]\n");
  std::size_t tools = at(text, "\n[Tools]\n");
  std::size_t connectivity = at(text, "\n[Connectivity]\n");
  EXPECT_LT(install, tools);
  EXPECT_LT(tools, connectivity);
  at(text, "  ✓ Terraform: Terraform 1.5.7\n");
  at(text, "  ⚠ AWS CLI: Not installed (optional)\n");
  at(text, "  ✗ Heroku credentials: Not configured\n");
  EXPECT_EQ(text.find("      "), std::string::npos) << "details without -v";
  // Missing AWS CLI is only a warning; the failures are the absent tools and Heroku.
  int failures = absent_tools() + 1;
  at(text, "\n" + std::to_string(failures) + " issue(s) detected. Review failures above.\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(text.find("AWS credentials"), std::string::npos);
}

TEST_F(DoctorRunner, VerboseDetailsAndPrintSection) {
  int failures = print_section(out, "Tools",
                               {{"A", CheckStatus::pass, "ok", "line one\nline two"},
                                {"B", CheckStatus::warn, "meh", ""},
                                {"C", CheckStatus::fail, "bad", "why"}},
                               true);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(out.str(),
            "\n[Tools]\n  ✓ A: ok\n      line one\n      line two\n  ⚠ B: meh\n  ✗ C: bad\n      why\n");
}

}  // namespace
}  // namespace orvane::doctor
