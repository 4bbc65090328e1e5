// codify scan through a fault server in front of moto_server: transient faults are retried and
// the scan keeps every resource; faults that outlast the retries fail the scan, and no document
// claims an empty account.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/s3.h"
#include "aws/xml.h"
#include "core/json.h"
#include "fault_server.h"
#include "moto_account.h"
#include "moto_server.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::codify {
namespace {

using orvane::testing::Fault;
using orvane::testing::FaultServer;
using orvane::testing::MotoServer;
using orvane::testing::read_text;
using orvane::testing::TempDir;

std::set<std::string> ids_in(const Json& document) {
  std::set<std::string> ids;
  for (const auto& record : document["resources"]) ids.insert(record["id"].get<std::string>());
  return ids;
}

class ScanThroughFaults : public ::testing::Test {
 protected:
  ScanThroughFaults()
      : proxy_(FaultServer::forward_to(MotoServer::shared().url())),
        env_(proxy_.url()),
        account_(MotoServer::shared().url()) {
    static std::mt19937_64 rng{std::random_device{}()};
    bucket_ = "orvane-faults-" + std::to_string(rng() % 1000000000ULL);
    auto session = aws::make_session({.region = "us-east-1"});
    aws::Ec2Client ec2(session);
    vpc_ = aws::xml::text(
        aws::xml::child(ec2.raw().call("CreateVpc", {{"CidrBlock", "10.60.0.0/16"}}).node, "vpc"), "vpcId");
    aws::S3Client(session).create_bucket(bucket_);
  }

  ProcessResult scan(const std::string& out) {
    return orvane::testing::run_orvane({"codify", "scan", "-o", out});
  }

  FaultServer proxy_;
  orvane::testing::FakeAwsEnvironment env_;
  orvane::testing::MotoAccount account_;
  std::string bucket_, vpc_;
};

// One 500 or one 429 (with Retry-After) on every call: the scan retries each and writes the
// same resources as a scan without faults.
TEST_F(ScanThroughFaults, OneFaultPerCallIsRetriedAndTheScanIsWhole) {
  TempDir dir;
  const auto clean_out = (dir / "clean.json").string();
  const auto clean = scan(clean_out);
  ASSERT_EQ(clean.exit_code, 0) << clean.out << clean.err;
  const std::set<std::string> clean_ids = ids_in(read_json_file(clean_out));
  ASSERT_TRUE(clean_ids.count(vpc_) && clean_ids.count(bucket_)) << read_text(clean_out);

  for (Fault fault : {Fault::error_once, Fault::throttle_once}) {
    SCOPED_TRACE(static_cast<int>(fault));
    proxy_.set_fault(fault);
    const int before = proxy_.faults();
    const auto out = (dir / ("scan-" + std::to_string(static_cast<int>(fault)) + ".json")).string();
    const auto run = scan(out);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_GE(proxy_.faults() - before, 5) << "every call should have met its fault once";
    EXPECT_EQ(run.out.find("Error scanning"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("No resources found"), std::string::npos) << run.out;
    const std::set<std::string> ids = ids_in(read_json_file(out));
    for (const auto& id : clean_ids) {
      // Other tests of the run may create buckets meanwhile; what the clean scan saw must stay.
      EXPECT_TRUE(ids.count(id)) << id;
    }
  }
}

// A server error on every call outlasts the retries: the scan fails with status 1 and neither
// writes an empty document nor leaves an earlier one replaced.
TEST_F(ScanThroughFaults, PersistentServerErrorsFailTheScan) {
  TempDir dir;
  proxy_.set_fault(Fault::error_always);
  const auto fresh = (dir / "scan.json").string();
  const auto run = scan(fresh);
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find("Scan failed"), std::string::npos) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find("Internal Server Error"), std::string::npos) << run.out << run.err;
  EXPECT_FALSE(std::filesystem::exists(fresh));

  const auto earlier = (dir / "earlier.json").string();
  orvane::testing::write_text(earlier, "{\"resources\": [{\"id\": \"kept\"}]}");
  EXPECT_EQ(scan(earlier).exit_code, 1);
  EXPECT_EQ(read_text(earlier), "{\"resources\": [{\"id\": \"kept\"}]}");
}

}  // namespace
}  // namespace orvane::codify
