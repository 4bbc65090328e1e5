// codify's discovery against a real moto_server reached through AWS_ENDPOINT_URL; the scan command
// itself is covered end to end in commands_test.cpp.
#include <gtest/gtest.h>

#include <sstream>

#include "codify/infrastructure_discoverer.h"
#include "core/error.h"
#include "core/time.h"
#include "moto_server.h"

namespace orvane::codify {
namespace {

using orvane::testing::FakeAwsEnvironment;
using orvane::testing::MotoServer;

class ScannerOnMoto : public ::testing::Test {
 protected:
  ScannerOnMoto() : env_(MotoServer::shared().url()) {}
  FakeAwsEnvironment env_;
};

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
