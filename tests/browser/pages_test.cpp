// The suite's HTML outputs in a real browser: headless chromium, driven by playwright-core
// (tests/node/check_pages.js), loads each page from its file at a desktop and a phone width.
#include <gtest/gtest.h>

#include <filesystem>

#include "aws/client.h"
#include "aws/s3.h"
#include "core/process.h"
#include "core/text.h"
#include "moto_server.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane {
namespace {

namespace stdfs = std::filesystem;

const stdfs::path kSource = ORVANE_SOURCE_DIR;
const stdfs::path kNodeTools = kSource / "tests/node";
const stdfs::path kScreenshots = ORVANE_SCREENSHOT_DIR;

// The browser the check drives: ORVANE_CHROMIUM, else Debian's chromium on the search path.
std::optional<stdfs::path> chromium() {
  if (const char* chosen = std::getenv("ORVANE_CHROMIUM"); chosen && *chosen) return stdfs::path(chosen);
  for (const char* name : {"chromium", "chromium-browser"})
    if (auto found = find_executable(name)) return found;
  return std::nullopt;
}

// The single file of `dir` whose name starts with `prefix`.
stdfs::path only_file(const stdfs::path& dir, const std::string& prefix) {
  stdfs::path found;
  for (const auto& entry : stdfs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(prefix)) found = entry.path();
  return found;
}

class BrowserPages : public ::testing::Test {
 protected:
  BrowserPages() : aws_(testing::MotoServer::shared().url()) {}
  stdfs::path at(const std::string& name) const { return dir_.path() / name; }
  void orvane(const std::vector<std::string>& args) {
    const ProcessResult r = testing::run_orvane(args);
    ASSERT_EQ(r.exit_code, 0) << text::join(args, " ") << "\n" << r.out << r.err;
  }

  testing::FakeAwsEnvironment aws_;
  testing::TempDir dir_;
};

// Each page loads with no console error and no failed or outside request, shows its tables and
// diagram inside the page and no text outside its cell, at 1280 and 390 px; the screenshots stay in
// the build tree.
TEST_F(BrowserPages, HtmlOutputsRenderCleanlyAtDesktopAndPhoneWidths) {
  const auto browser = chromium();
  if (!browser || !stdfs::exists(kNodeTools / "node_modules/playwright-core")) {
    GTEST_SKIP() << "no browser to check the HTML outputs with: run scripts/setup-deps (Debian's chromium "
                    "and playwright-core in tests/node), or point ORVANE_CHROMIUM at a chromium";
  }
  // The zelkora report of the sample monolith.
  const std::string monolith = (kSource / "examples/shop-monolith").string();
  orvane({"zelkora", "analyze", "-s", monolith, "--no-use-ai", "-o", at("analysis.json")});
  orvane({"zelkora", "design", "-a", at("analysis.json"), "-o", at("mosaic-plan.yaml")});
  orvane({"zelkora", "report", "-m", at("mosaic-plan.yaml"), "--format", "html", "--include-costs",
          "--include-risks", "-o", at("zelkora-report")});
  // The secrets checklist of the sample Heroku scan.
  orvane({"secrets", "scan", "-p", "heroku", "-i", (kSource / "examples/secrets/scan.json").string(), "-o",
          at("manifest.yaml")});
  orvane({"secrets", "checklist", "-m", at("manifest.yaml"), "-t", "aws", "-f", "html", "-o",
          at("secrets-checklist.html")});
  // The evidence report of a bucket with evidence of two controls, one with a long file name.
  aws::S3Client s3(aws::make_session());
  const std::string bucket = "browser-evidence";
  s3.create_bucket(bucket);
  for (const std::string key :
       {"soc2/CC6.1/2025-03-01/mfa_status-093001-1a2b3c4d.json",
        "soc2/CC7.2/2025-03-02/cloudwatch_alarms-093007-1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f.json"})
    s3.put_object({.bucket = bucket, .key = key, .body = "{}"});
  orvane({"comply", "export", "--bucket", bucket, "--format", "html", "-o", at("evidence")});

  // Under a fixed name, so each run's screenshot replaces the last.
  stdfs::copy_file(only_file(at("evidence"), "evidence-report-"), at("comply-evidence-report.html"));
  const std::vector<stdfs::path> pages = {at("zelkora-report.html"), at("secrets-checklist.html"),
                                          at("comply-evidence-report.html")};
  stdfs::create_directories(kScreenshots);
  std::vector<std::string> check = {"node", (kNodeTools / "check_pages.js").string(), browser->string(),
                                    kScreenshots.string()};
  for (const auto& page : pages) check.push_back(page.string());
  const ProcessResult checked = run_process(check, {.timeout = std::chrono::minutes(3)});
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
  for (const auto& page : pages) {
    const std::string name = page.filename().string();
    SCOPED_TRACE(name);
    for (const char* width : {"1280", "390"}) {
      EXPECT_NE(checked.out.find(name + " @" + width + "px: clean\n"), std::string::npos) << checked.out;
      const stdfs::path shot = kScreenshots / (name + "-" + width + "px.png");
      EXPECT_TRUE(stdfs::exists(shot) && stdfs::file_size(shot) > 0) << shot;
    }
  }
}

}  // namespace
}  // namespace orvane
