// codify's scan command and discovery against a real moto_server reached through AWS_ENDPOINT_URL.
#include <gtest/gtest.h>

#include <sstream>

#include "codify/infrastructure_discoverer.h"
#include "core/error.h"
#include "core/time.h"
#include "moto_server.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::codify {
namespace {

using orvane::testing::FakeAwsEnvironment;
using orvane::testing::MotoServer;

class ScannerOnMoto : public ::testing::Test {
 protected:
  ScannerOnMoto() : env_(MotoServer::shared().url()) {}
  FakeAwsEnvironment env_;
};

TEST_F(ScannerOnMoto, ScanCommandWritesTheDocument) {
  orvane::testing::TempDir dir;
  const auto out = (dir / "scan.json").string();
  const auto run = orvane::testing::run_orvane({"codify", "scan", "--region", "eu-west-2", "-o", out});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json document = read_json_file(out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : document.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"provider", "region", "tool", "resources"}));
  EXPECT_EQ(document["region"], "eu-west-2");
  EXPECT_NE(run.out.find("Scan complete: " + std::to_string(document["resources"].size()) + " resources"),
            std::string::npos)
      << run.out;
}

TEST_F(ScannerOnMoto, DiscovererWrapsRecords) {
  std::ostringstream out;
  EXPECT_THROW(InfrastructureDiscoverer("gcp", Json::object(), out), UsageError);
  InfrastructureDiscoverer discoverer("aws", Json{{"region", "ap-northeast-3"}}, out);
  const Json result = discoverer.discover({"ec2"});
  EXPECT_EQ(out.str(), "🔍 Starting discovery for aws...\n✅ Discovered 0 resources\n");
  EXPECT_EQ(result["provider"], "aws");
  EXPECT_TRUE(result["resources"].empty());
  EXPECT_EQ(result["metadata"]["version"], "0.1.0");
  EXPECT_NO_THROW(parse_iso(result["metadata"]["scan_timestamp"].get<std::string>()));
}

}  // namespace
}  // namespace orvane::codify
