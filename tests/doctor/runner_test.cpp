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
  const std::vector<ToolAvailability> table = {{"Lumeth", "lumeth", ToolPresence::with_cli},
                                               {"Brenvale", "brenvale", ToolPresence::absent},
                                               {"Pellory", "pellory", ToolPresence::core_only}};
  int status = run_doctor({.check_heroku = true, .tools = table}, out);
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
  // Without -v only a failure's details show: they say how to fix it.
  at(text, "  ✗ Heroku credentials: Not configured\n      Set HEROKU_API_KEY environment variable\n");
  EXPECT_EQ(text.find("Terraform v1.5.7"), std::string::npos) << "a passing check's details without -v";
  // The tools are checked in the order given.
  at(text,
     "\n[Tools]\n  ✓ Lumeth: Available\n  ✗ Brenvale: Not available\n      Module brenvale is not part of "
     "this "
     "build\n  ✓ Pellory: Available (no CLI)\n");
  // Missing AWS CLI is only a warning; the failures are the absent tool and Heroku.
  at(text, "\n2 issue(s) detected. Review failures above.\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(text.find("AWS credentials"), std::string::npos);
}

// --dev lists what building and testing from source needs; what is missing fails with how to
// get it, shown without -v.
TEST_F(DoctorRunner, DevSectionNamesWhatIsMissingAndHowToGetIt) {
  add_stub(bin, "cmake", "exit 0");
  int status = run_doctor({.dev = true}, out);
  const std::string& text = out.str();
  std::size_t dev = at(text, "\n[Development]\n");
  EXPECT_LT(at(text, "\n[Tools]\n"), dev);
  at(text, "  ✓ cmake: " + (bin / "cmake").string() + "\n");
  at(text, "  ✓ terraform: " + (bin / "terraform").string() + "\n");
  at(text, "  ✗ moto_server: Missing (the AWS tests)\n      pip install 'moto[server]'");
  at(text, "  ✗ ninja: Missing (building)\n      apt-get install ninja-build\n");
  EXPECT_EQ(status, 1);
  std::ostringstream plain;
  run_doctor({}, plain);
  EXPECT_EQ(plain.str().find("[Development]"), std::string::npos);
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
