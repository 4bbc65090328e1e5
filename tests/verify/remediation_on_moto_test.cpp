// The security remediation script run with the aws command-line tool against moto_server.
#include <gtest/gtest.h>

#include <random>

#include "aws/client.h"
#include "aws/s3.h"
#include "core/process.h"
#include "moto_server.h"
#include "s3_setup.h"
#include "temp_dir.h"
#include "verify/security_validator.h"

namespace orvane::verify {
namespace {

std::string unique(const std::string& prefix) {
  static std::mt19937_64 rng{std::random_device{}()};
  return prefix + std::to_string(rng() % 1000000000ULL);
}

using testing::put_kms_encryption;

// Even a finding that is out of date (the bucket got a KMS key since the scan) must not make the
// script replace the bucket's setting: it adds encryption only where none is set.
TEST(RemediationOnMoto, AddsEncryptionOnlyWhereNoneIsSet) {
  if (run_process({"aws", "--version"}).exit_code != 0)
    GTEST_SKIP() << "the aws command-line tool is not installed";
  testing::FakeAwsEnvironment env(testing::MotoServer::shared().url());
  aws::S3Client s3(aws::make_session());
  const std::string kms = unique("remedy-kms-"), plain = unique("remedy-plain-");
  s3.create_bucket(kms);
  s3.create_bucket(plain);
  put_kms_encryption(s3, kms, "alias/team-key");

  const Json findings = Json::array({Json{{"resource", kms}, {"issue", "S3 bucket not encrypted"}},
                                     Json{{"resource", plain}, {"issue", "S3 bucket not encrypted"}}});
  testing::TempDir dir;
  const auto script = dir / "remediate.sh";
  testing::write_text(script, SecurityValidator().generate_remediation_script(findings));
  const ProcessResult run = run_process({"bash", script.string()});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Default encryption already set; left unchanged: " + kms), std::string::npos)
      << run.out;

  const aws::BucketEncryption kept = s3.get_bucket_encryption(kms);
  ASSERT_EQ(kept.rules.size(), 1u);
  EXPECT_EQ(kept.rules[0].sse_algorithm, "aws:kms");
  EXPECT_EQ(kept.rules[0].kms_master_key_id, "alias/team-key");
  const aws::BucketEncryption added = s3.get_bucket_encryption(plain);
  ASSERT_EQ(added.rules.size(), 1u);
  EXPECT_EQ(added.rules[0].sse_algorithm, "AES256");

  // A bucket that cannot be read stops the script instead of being written to.
  const Json gone =
      Json::array({Json{{"resource", unique("remedy-gone-")}, {"issue", "S3 bucket not encrypted"}}});
  testing::write_text(script, SecurityValidator().generate_remediation_script(gone));
  const ProcessResult stopped = run_process({"bash", script.string()});
  EXPECT_NE(stopped.exit_code, 0);
  EXPECT_EQ(stopped.out.find("Remediation complete!"), std::string::npos) << stopped.out;
}

}  // namespace
}  // namespace orvane::verify
