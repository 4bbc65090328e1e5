// codify's discovery against a real moto_server reached through AWS_ENDPOINT_URL; the scan command
// itself is covered end to end in commands_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codify/infrastructure_discoverer.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/time.h"
#include "core/version.h"
#include "fault_server.h"
#include "moto_server.h"
#include "run_orvane.h"
#include "scanners/resource_catalogue.h"
#include "temp_dir.h"
#include "terminal_screen.h"

namespace orvane::codify {
namespace {

using orvane::testing::FakeAwsEnvironment;
using orvane::testing::MotoServer;

class ScannerOnMoto : public ::testing::Test {
 protected:
  ScannerOnMoto() : env_(MotoServer::shared().url()) {}
  FakeAwsEnvironment env_;
};

// The region is resolved as the aws CLI does: --region, AWS_REGION, AWS_DEFAULT_REGION, the profile.
TEST_F(ScannerOnMoto, ScanCommandResolvesTheRegionLikeTheAwsCli) {
  orvane::testing::TempDir dir;
  const auto config = (dir / "config").string();
  fs::write_file(config, "[profile ci]\nregion = ca-central-1\n");
  struct Row {
    std::vector<std::string> region_option;
    std::map<std::string, std::string> env;
    std::string region;
  };
  const std::vector<Row> rows = {
      {{"--region", "eu-west-2"}, {{"AWS_REGION", "eu-west-3"}}, "eu-west-2"},
      {{}, {{"AWS_REGION", "eu-west-3"}, {"AWS_DEFAULT_REGION", "ap-south-1"}}, "eu-west-3"},
      {{}, {{"AWS_REGION", ""}, {"AWS_DEFAULT_REGION", "ap-south-1"}}, "ap-south-1"},
      {{}, {{"AWS_REGION", ""}, {"AWS_CONFIG_FILE", config}, {"AWS_PROFILE", "ci"}}, "ca-central-1"},
      {{"--profile", "ci"}, {{"AWS_REGION", ""}, {"AWS_CONFIG_FILE", config}}, "ca-central-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.region);
    const auto out = (dir / ("scan-" + row.region + ".json")).string();
    std::vector<std::string> args = {"codify", "scan", "-o", out};
    args.insert(args.end(), row.region_option.begin(), row.region_option.end());
    const auto run = orvane::testing::run_orvane(args, row.env);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(read_json_file(out)["region"], row.region);
  }
}

// The scanner's six groups and the catalogue's further ones.
std::string all_groups_done() {
  const std::string n = std::to_string(6 + scanners::catalogue_groups().size());
  return "100% " + n + "/" + n + " ";
}

// On a terminal the scan shows the groups it reads on a live bar, from the first to the last;
// piped, nothing of it is printed.
TEST_F(ScannerOnMoto, ScanShowsItsGroupsOnALiveBarOnlyOnATerminal) {
  orvane::testing::TempDir dir;
  const std::vector<std::string> args = {"codify", "scan", "-o", (dir / "scan.json").string()};
  const auto terminal = orvane::testing::run_orvane_on_terminal(args);
  ASSERT_EQ(terminal.exit_code, 0) << terminal.out;
  // The first state and the last are always drawn; those between as often as the bar redraws.
  EXPECT_NE(terminal.out.find("\rScanning ec2 "), std::string::npos) << terminal.out;
  EXPECT_NE(orvane::testing::last_bar(terminal.out, "Scanned ").find(all_groups_done()), std::string::npos)
      << terminal.out;
  const auto piped = orvane::testing::run_orvane(args);
  ASSERT_EQ(piped.exit_code, 0) << piped.out << piped.err;
  EXPECT_EQ((piped.out + piped.err).find("Scanning ec2"), std::string::npos) << piped.out;
  EXPECT_EQ((piped.out + piped.err).find('\r'), std::string::npos);
}

// EC2 refused with a service error: the warnings of the failing groups show on lines of their
// own above the live bar, which goes on to the last group.
TEST_F(ScannerOnMoto, FailingGroupWarnsOnItsOwnLineAboveTheLiveBar) {
  orvane::testing::TempDir dir;
  orvane::testing::FaultServer denying(orvane::testing::FaultServer::denying_ec2(MotoServer::shared().url()));
  const auto terminal = orvane::testing::run_orvane_on_terminal(
      {"codify", "scan", "-o", (dir / "scan.json").string()}, {{"AWS_ENDPOINT_URL", denying.url()}});
  ASSERT_EQ(terminal.exit_code, 0) << terminal.out;
  std::vector<std::string> warned;
  for (const std::string& line : orvane::testing::screen_lines(terminal.out)) {
    if (line.find("Error scanning") == std::string::npos) continue;
    EXPECT_EQ(line.rfind("⚠️ Error scanning ", 0), 0u) << line;
    warned.push_back(line.substr(0, line.find(':')));
  }
  for (const std::string group : {"ec2", "vpc"})
    EXPECT_NE(std::find(warned.begin(), warned.end(), "⚠️ Error scanning " + group), warned.end())
        << terminal.out;
  EXPECT_NE(orvane::testing::last_bar(terminal.out, "Scanned ").find(all_groups_done()), std::string::npos)
      << terminal.out;
}

TEST_F(ScannerOnMoto, DiscovererWrapsRecords) {
  std::ostringstream out;
  EXPECT_THROW(InfrastructureDiscoverer("gcp", Json::object(), out), UsageError);
  InfrastructureDiscoverer discoverer("aws", Json{{"region", "ap-northeast-3"}}, out);
  const Json result = discoverer.discover({"ec2"});
  EXPECT_EQ(out.str(), "🔍 Starting discovery for aws...\n✅ Discovered 0 resources\n");
  EXPECT_EQ(result["provider"], "aws");
  EXPECT_TRUE(result["resources"].empty());
  EXPECT_EQ(result["metadata"]["version"], kVersion);
  EXPECT_NO_THROW(parse_iso(result["metadata"]["scan_timestamp"].get<std::string>()));
}

}  // namespace
}  // namespace orvane::codify
