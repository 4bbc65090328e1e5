// `comply scan` against moto: what the evidence objects hold, where they lie and what the summary says.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "aws_account.h"
#include "core/digest.h"
#include "core/time.h"
#include "fault_server.h"
#include "http_fake.h"
#include "run_orvane.h"
#include "s3_setup.h"
#include "temp_dir.h"

namespace orvane::comply {
namespace {

using test::AwsAccount;
using test::unique;
using testing::TempDir;

// The one summary file a scan wrote into `dir`.
Json read_summary(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) found.push_back(entry.path());
  EXPECT_EQ(found.size(), 1u);
  if (found.empty()) return nullptr;
  EXPECT_TRUE(std::regex_match(found[0].filename().string(),
                               std::regex(R"(evidence-summary-scan-\d{8}-\d{6}\.json)")))
      << found[0];
  return read_json_file(found[0]);
}

// The stored evidence documents by evidence type, after checking each object against its
// summary entry: key layout, object metadata and digest.
std::map<std::string, Json> stored_evidence(AwsAccount& aws, const std::string& bucket, const Json& summary) {
  auto s3 = aws.s3();
  std::set<std::string> listed;
  for (const auto& object : s3.list_all_objects(bucket)) listed.insert(object.key);
  std::set<std::string> summarised;
  std::map<std::string, Json> by_type;
  const std::string today = format_utc(now(), "%Y-%m-%d");
  for (const Json& entry : summary["evidence_summary"]) {
    const std::string key = entry["s3_key"];
    const std::string control = entry["control_id"], type = entry["evidence_type"];
    SCOPED_TRACE(key);
    summarised.insert(key);
    EXPECT_TRUE(
        std::regex_match(key, std::regex("soc2/" + std::regex_replace(control, std::regex("\\."), "\\.") +
                                         "/" + today + "/" + type + "-[^/]+\\.json")));
    const aws::S3Object object = s3.get_object(bucket, key);
    const std::string digest = digest::sha256_hex(object.body);
    EXPECT_EQ(entry["hash"], digest.substr(0, 16));
    EXPECT_EQ(object.info.metadata.at("sha256"), digest);
    EXPECT_EQ(object.info.metadata.at("control-id"), control);
    EXPECT_EQ(object.info.metadata.at("evidence-type"), type);
    const Json document = Json::parse(object.body);
    EXPECT_EQ(document["control_id"], control);
    EXPECT_EQ(document["evidence_type"], type);
    EXPECT_EQ(object.info.metadata.at("collected-at"), document["collected_at"]);
    EXPECT_EQ(parse_iso(entry["collected_at"]), parse_iso(document["collected_at"]));
    by_type[type] = document["data"];
  }
  EXPECT_EQ(listed, summarised);
  return by_type;
}

TEST(ScanOnMoto, StoresEveryControlsEvidenceWithTheAccountsFacts) {
  AwsAccount aws;
  aws.create_user("alice", true);
  aws.create_user("bob", false);
  const std::string key = aws.create_access_key("bob");
  aws.set_password_policy(8);
  const std::string detector = aws.create_detector();
  aws.answer_findings_statistics({{"8", 2}, {"5", 1}, {"2", 4}});
  aws.create_alarms(2);
  aws.create_trail("org-trail");
  aws.answer_lookup_events(1);
  const std::string bucket = unique("comply-scan-");
  aws.s3().create_bucket(bucket);
  TempDir dir;

  const ProcessResult run = testing::run_orvane({"comply", "scan", "--bucket", bucket, "--environment",
                                                 "staging", "-o", (dir / "out/nested").string()});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  for (const char* line :
       {"  Evidence Collected: 8 pieces\n", "  Controls Covered: 5\n", "  Environment: staging\n",
        "  ✓ CC6.1: Logical Access Security\n  ✓ CC6.2:", "  ✓ CC7.2: "}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }

  const Json summary = read_summary(dir / "out/nested");
  std::vector<std::string> keys;
  for (const auto& [k, v] : summary.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"scan_id", "framework", "provider", "environment", "bucket",
                                            "scan_timestamp", "evidence_collected", "controls_covered",
                                            "evidence_summary"}));
  EXPECT_EQ(summary["bucket"], bucket);
  EXPECT_EQ(summary["environment"], "staging");
  EXPECT_EQ(summary["evidence_collected"], 8);
  EXPECT_EQ(summary["controls_covered"].get<std::set<std::string>>(),
            (std::set<std::string>{"CC6.1", "CC6.2", "CC6.3", "CC7.1", "CC7.2"}));

  std::map<std::string, Json> data = stored_evidence(aws, bucket, summary);
  ASSERT_EQ(data.size(), 8u);
  EXPECT_EQ(data["mfa_status"]["total_users"], 2);
  EXPECT_EQ(data["mfa_status"]["users_with_mfa"], 1);
  EXPECT_EQ(data["mfa_status"]["users_without_mfa"], Json::array({"bob"}));
  EXPECT_EQ(data["password_policy"]["policy"]["minimum_password_length"], 8);
  EXPECT_EQ(data["password_policy"]["meets_baseline"], false);
  ASSERT_EQ(data["access_keys"]["keys"].size(), 1u);
  EXPECT_EQ(data["access_keys"]["keys"][0]["access_key_id"], key);
  EXPECT_EQ(data["access_keys"]["keys"][0]["user_name"], "bob");
  EXPECT_EQ(data["access_keys"]["active_keys"], 1);
  EXPECT_EQ(data["inactive_users"]["inactive_count"], 0);  // both were created just now
  EXPECT_EQ(data["access_revocations"]["counts"]["DeleteUser"], 1);
  EXPECT_EQ(data["access_revocations"]["events"][0]["resources"][0]["name"], "leaver0");
  EXPECT_EQ(data["guardduty_findings"]["detectors"][0]["detector_id"], detector);
  EXPECT_EQ(data["guardduty_findings"]["findings_by_band"], Json({{"high", 2}, {"medium", 1}, {"low", 4}}));
  EXPECT_EQ(data["cloudwatch_alarms"]["total_alarms"], 2);
  EXPECT_EQ(data["cloudtrail_status"]["trails"][0]["name"], "org-trail");
  EXPECT_EQ(data["cloudtrail_status"]["logging_trails"], 1);
  EXPECT_EQ(data["cloudtrail_status"]["multi_region_logging"], true);
}

TEST(ScanOnMoto, ControlsOptionCollectsOnlyTheNamedControls) {
  AwsAccount aws;
  aws.create_user("carol", true);
  struct Row {
    std::string controls;
    std::vector<std::string> messages;
    std::set<std::string> covered;
    int pieces;
  };
  const std::vector<Row> rows = {
      {"CC7.2, CC6.1",
       {"Collecting evidence for 2 controls", "Collected CC6.1 evidence"},
       {"CC6.1", "CC7.2"},
       4},
      {"cc6.1", {"Control cc6.1 not recognized", "Collected 0 evidence pieces"}, {}, 0},
      {"CC6.3,ZZ1.1", {"Collecting evidence for 2 controls", "Control ZZ1.1 not recognized"}, {"CC6.3"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.controls);
    const std::string bucket = unique("comply-controls-");
    aws.s3().create_bucket(bucket);
    TempDir dir;
    const ProcessResult run = testing::run_orvane(
        {"comply", "scan", "--bucket", bucket, "--controls", row.controls, "-o", dir.path().string()});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    for (const std::string& message : row.messages) {
      EXPECT_NE((run.out + run.err).find(message), std::string::npos) << message << "\n"
                                                                      << run.out << run.err;
    }
    const Json summary = read_summary(dir.path());
    EXPECT_EQ(summary["evidence_collected"], row.pieces);
    EXPECT_EQ(summary["controls_covered"].get<std::set<std::string>>(), row.covered);
    std::set<std::string> prefixes;
    for (const auto& object : aws.s3().list_all_objects(bucket)) prefixes.insert(object.key.substr(0, 10));
    std::set<std::string> expected;
    for (const std::string& control : row.covered) expected.insert("soc2/" + control);
    EXPECT_EQ(prefixes, expected);
    EXPECT_EQ(stored_evidence(aws, bucket, summary).size(), static_cast<std::size_t>(row.pieces));
  }
}

// A control whose service fails is recorded as not collected; the others are collected.
TEST(ScanOnMoto, FailingControlIsNotCollectedAndTheScanGoesOn) {
  AwsAccount aws;
  const std::string bucket = unique("comply-partial-");
  aws.s3().create_bucket(bucket);
  testing::HttpFake broken;
  broken.respond("POST", "/", 503, "<html><body>\n<h1>Service Unavailable</h1>\n</body></html>", "text/html");
  TempDir dir;
  const ProcessResult run =
      testing::run_orvane({"comply", "scan", "--bucket", bucket, "-o", (dir / "out").string()},
                          {{"AWS_ENDPOINT_URL_CLOUDTRAIL", broken.url()}});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ((run.out + run.err).find("<html>"), std::string::npos) << run.out;
  const Json summary = read_summary(dir / "out");
  // CloudTrail feeds CC6.3 and half of CC7.2: both are not collected, the other three are.
  EXPECT_EQ(summary["controls_covered"], Json::parse(R"(["CC6.1", "CC6.2", "CC7.1"])"));
  EXPECT_EQ(summary["not_collected"],
            Json::parse(R"([{"control_id": "CC6.3", "reason": "cloudtrail LookupEvents: Service Unavailable"},
                            {"control_id": "CC7.2", "reason": "cloudtrail DescribeTrails: Service Unavailable"}])"));
  EXPECT_NE(run.out.find("  ✗ CC6.3: "), std::string::npos) << run.out;
}

// A service that never answers holds the scan only until its deadline; the controls left
// unfinished are named and the scan fails.
TEST(ScanOnMoto, AHangingServiceStopsTheScanAtItsDeadline) {
  AwsAccount aws;
  const std::string bucket = unique("comply-deadline-");
  aws.s3().create_bucket(bucket);
  testing::FaultServer hanging(
      [](const testing::RecordedRequest&) { return testing::PlainReply{.status = 200, .body = "{}"}; },
      testing::Fault::hang);
  TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult run = testing::run_orvane(
      {"comply", "scan", "--bucket", bucket, "-o", (dir / "out").string(), "--timeout", "8"},
      {{"AWS_ENDPOINT_URL_CLOUDTRAIL", hanging.url()}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  const std::string all = run.out + run.err;
  const auto named = all.find("Scan stopped at the deadline of 8 s; not finished: ");
  ASSERT_NE(named, std::string::npos) << all;
  const std::string unfinished = all.substr(named, all.find('\n', named) - named);
  for (const char* control : {"CC6.3", "CC7.1", "CC7.2"})
    EXPECT_NE(unfinished.find(control), std::string::npos) << unfinished;
  EXPECT_EQ(unfinished.find("CC6.1"), std::string::npos) << unfinished;
  EXPECT_EQ(run.out.find("COMPLIANCE SCAN COMPLETE"), std::string::npos);
}

// A bucket whose default is SSE-KMS: every evidence object is written with the bucket's KMS
// key, and the request says so, as a bucket policy requiring aws:kms demands. (moto rejects any
// write under a Deny statement, conditions or not, so the request itself is checked here.)
TEST(ScanOnMoto, EvidenceTakesTheBucketsKmsEncryption) {
  AwsAccount aws;
  const std::string bucket = unique("comply-kms-");
  const std::string key = "arn:aws:kms:us-east-1:123456789012:key/evidence-key";
  auto s3 = aws.s3();
  s3.create_bucket(bucket);
  testing::put_kms_encryption(s3, bucket, key);
  TempDir dir;
  const ProcessResult run = testing::run_orvane(
      {"comply", "scan", "--bucket", bucket, "--controls", "CC6.1,CC6.3", "-o", dir.path().string()});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Json summary = read_summary(dir.path());
  ASSERT_GT(summary["evidence_collected"].get<int>(), 0);
  for (const Json& entry : summary["evidence_summary"]) {
    const aws::ObjectInfo info = s3.get_object(bucket, entry["s3_key"].get<std::string>()).info;
    EXPECT_EQ(info.server_side_encryption, "aws:kms") << entry["s3_key"];
    EXPECT_EQ(info.sse_kms_key_id, key) << entry["s3_key"];
  }
  std::size_t puts = 0;
  for (const auto& request : aws.stand_in().requests()) {
    if (request.method != "PUT" || request.path.find("/soc2/") == std::string::npos) continue;
    ++puts;
    EXPECT_EQ(request.header("x-amz-server-side-encryption"), "aws:kms") << request.path;
    EXPECT_EQ(request.header("x-amz-server-side-encryption-aws-kms-key-id"), key) << request.path;
  }
  EXPECT_EQ(puts, summary["evidence_collected"].get<std::size_t>());
}

TEST(ScanOnMoto, FailuresWriteNoSummary) {
  AwsAccount aws;
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{"--bucket", unique("comply-missing-")}, "Scan failed: "},
      {{"--bucket", unique("comply-gcp-"), "--provider", "gcp"}, "Provider gcp not yet implemented"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    TempDir dir;
    std::vector<std::string> args = {"comply", "scan", "-o", (dir / "out").string()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ProcessResult run = testing::run_orvane(args);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(row.message), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("COMPLIANCE SCAN COMPLETE"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
}

}  // namespace
}  // namespace orvane::comply
