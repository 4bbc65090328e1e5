// Without AWS credentials every command that needs them says how to configure them, as the aws
// CLI does, and none claims a connection first; doctor shows the fix without -v.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::cli {
namespace {

using testing::ScopedEnv;

// Clears every variable the credential sources read and keeps them cleared through each test, so
// commands find no credentials.
class NoAwsCredentials : public ::testing::Test {
 protected:
  testing::TempHome home;
  // Held as unique_ptrs in a member vector so each environment change stays in effect until the
  // fixture is destroyed, after the test body has run.
  std::vector<std::unique_ptr<ScopedEnv>> env;
  void SetUp() override {
    // Each of these is given no value: keys, profiles, config and credentials file locations, and
    // container credential endpoints.
    for (const char* name : {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_PROFILE",
                             "AWS_DEFAULT_PROFILE", "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE",
                             "AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", "AWS_CONTAINER_CREDENTIALS_FULL_URI"})
      env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    // Turns off the EC2 instance metadata lookup, so a run on an EC2 host still finds no role
    // credentials.
    env.push_back(std::make_unique<ScopedEnv>("AWS_EC2_METADATA_DISABLED", "true"));
  }
};

TEST_F(NoAwsCredentials, ScansSayHowToConfigureAndClaimNoConnection) {
  const std::vector<std::vector<std::string>> commands = {
      {"verify", "scan", "--provider", "aws", "-o", (home.path() / "r.json").string()},
      {"codify", "scan", "--provider", "aws", "-o", (home.path() / "s.json").string()},
      {"comply", "scan", "--bucket", "evidence", "-o", (home.path() / "c").string()},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const ProcessResult r = testing::run_orvane(args);
    // Status 1 is required: neither success nor a crash is accepted for missing credentials.
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Unable to locate credentials. You can configure credentials by running \"aws "
                         "configure\""),
              std::string::npos)
        << r.err;
    // Both streams are searched, so a connection claim printed on either one fails the test.
    EXPECT_EQ((r.out + r.err).find("Connected to AWS"), std::string::npos) << r.out;
  }
}

TEST_F(NoAwsCredentials, DoctorShowsTheFixWithoutVerbose) {
  // No -v is passed; the fix must appear anyway.
  const ProcessResult r = testing::run_orvane({"doctor", "--check-aws"});
  EXPECT_EQ(r.exit_code, 1);
  // The match is exact, indentation and line breaks included, so the two lines must be printed
  // together and in this order.
  EXPECT_NE(r.out.find("  ✗ AWS credentials: No credentials configured\n"
                       "      Set AWS_ACCESS_KEY_ID/AWS_SECRET_ACCESS_KEY or configure AWS CLI\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace orvane::cli
