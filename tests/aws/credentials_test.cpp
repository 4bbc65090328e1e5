/*
 * Tests the AWS credential and region look-up chains and the shared config-file reader, using a
 * temporary home, controlled environment variables and a fake HTTP server. Each table-driven test
 * builds a fresh AwsHome per row, writes the sample files into it, then sets that row's variables
 * on top, so rows cannot leak settings into one another. The rows fix the order: an explicit
 * profile beats environment keys, environment keys beat AWS_PROFILE, and AWS_PROFILE picks the
 * file section. Failures must be errors of kind no_credentials with exact messages. Other tests
 * cover moved file locations, a FIFO as config file, the container and instance metadata services,
 * and INI parsing details.
 */
#include "aws/credentials.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "aws/shared_config.h"
#include "core/error.h"
#include "http_fake.h"
#include "temp_dir.h"

namespace orvane::aws {
namespace {

using testing::ScopedEnv;
using testing::TempHome;
using testing::write_text;

// A clean slate: temporary HOME with ~/.aws files, no AWS variables, no metadata look-ups.
struct AwsHome {
  TempHome home;
  // Twelve variables are held for the fixture's life; all are cleared except metadata disabling,
  // which is set to "true".
  ScopedEnv vars[12] = {{"AWS_ACCESS_KEY_ID", std::nullopt},
                        {"AWS_SECRET_ACCESS_KEY", std::nullopt},
                        {"AWS_SESSION_TOKEN", std::nullopt},
                        {"AWS_SECURITY_TOKEN", std::nullopt},
                        {"AWS_PROFILE", std::nullopt},
                        {"AWS_DEFAULT_PROFILE", std::nullopt},
                        {"AWS_REGION", std::nullopt},
                        {"AWS_DEFAULT_REGION", std::nullopt},
                        {"AWS_SHARED_CREDENTIALS_FILE", std::nullopt},
                        {"AWS_CONFIG_FILE", std::nullopt},
                        {"AWS_CONTAINER_CREDENTIALS_FULL_URI", std::nullopt},
                        {"AWS_EC2_METADATA_DISABLED", "true"}};
  // The relative container URI is cleared too, held as a separate member outside the array.
  ScopedEnv relative{"AWS_CONTAINER_CREDENTIALS_RELATIVE_URI", std::nullopt};
};

// The credentials file has two sections: default with plain keys, and dev with a session token.
// They are written with and without spaces around '=' and separated by a comment line.
const char* kCredentials =
    "[default]\naws_access_key_id = AKID_FILE_DEFAULT\naws_secret_access_key = file-secret\n"
    "# a comment\n[dev]\naws_access_key_id=AKID_FILE_DEV\naws_secret_access_key=dev-secret\n"
    "aws_session_token = dev-token\n";
// Config sections other than default carry the "profile " prefix. cfgonly holds keys only here,
// nokeys has a region but no keys, and the indented line under s3 exercises nested settings.
const char* kConfig =
    "[default]\nregion = eu-west-1\n[profile dev]\nregion = ap-south-1\n"
    "[profile cfgonly]\naws_access_key_id = AKID_CONFIG\naws_secret_access_key = cfg-secret\n"
    "s3 =\n  max_concurrent_requests = 4\n[profile nokeys]\nregion = us-west-1\n";

TEST(CredentialChain, FollowsTheStandardOrder) {
  struct Row {
    std::string name;
    std::vector<std::pair<std::string, std::string>> env;
    std::string explicit_profile;
    std::string key_id;  // expected, or empty when an error is expected
    // When key_id is empty the row expects an error, and this field then holds the exact message
    // instead of a source name.
    std::string source_or_error;
    std::string token = "";
  };
  std::vector<Row> rows = {
      {"environment first",
       {{"AWS_ACCESS_KEY_ID", "AKID_ENV"}, {"AWS_SECRET_ACCESS_KEY", "s"}},
       "",
       "AKID_ENV",
       "environment"},
      {"environment keys beat AWS_PROFILE",
       {{"AWS_ACCESS_KEY_ID", "AKID_ENV"}, {"AWS_SECRET_ACCESS_KEY", "s"}, {"AWS_PROFILE", "dev"}},
       "",
       "AKID_ENV",
       "environment"},
      {"an explicit profile beats environment keys",
       {{"AWS_ACCESS_KEY_ID", "AKID_ENV"}, {"AWS_SECRET_ACCESS_KEY", "s"}},
       "dev",
       "AKID_FILE_DEV",
       "shared-credentials-file",
       "dev-token"},
      {"default profile of the credentials file", {}, "", "AKID_FILE_DEFAULT", "shared-credentials-file"},
      {"AWS_PROFILE selects a section",
       {{"AWS_PROFILE", "dev"}},
       "",
       "AKID_FILE_DEV",
       "shared-credentials-file",
       "dev-token"},
      {"keys in the config file's [profile x]",
       {{"AWS_PROFILE", "cfgonly"}},
       "",
       "AKID_CONFIG",
       "config-file"},
      {"half a key pair in the environment",
       {{"AWS_ACCESS_KEY_ID", "AKID_ENV"}},
       "",
       "",
       "Partial credentials found in env, missing: AWS_SECRET_ACCESS_KEY"},
      {"an explicit profile that does not exist",
       {},
       "ghost",
       "",
       "The config profile (ghost) could not be found"},
      {"AWS_PROFILE naming a missing profile",
       {{"AWS_PROFILE", "ghost"}},
       "",
       "",
       "The config profile (ghost) could not be found"},
      {"a profile without keys and no other source",
       {{"AWS_PROFILE", "nokeys"}},
       "",
       "",
       "Unable to locate credentials. You can configure credentials by running \"aws configure\", or set "
       "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY (or AWS_PROFILE)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh home per row keeps one row's files and variables from reaching the next.
    AwsHome home;
    write_text(home.home.path() / ".aws/credentials", kCredentials);
    write_text(home.home.path() / ".aws/config", kConfig);
    std::vector<std::unique_ptr<ScopedEnv>> env;
    // Row variables are set after AwsHome, so they override its cleared values; being declared
    // later, they are destroyed before it.
    for (const auto& [k, v] : row.env) env.push_back(std::make_unique<ScopedEnv>(k, v));
    if (row.key_id.empty()) {
      try {
        // Every failing row must raise an Error of kind no_credentials, including rows with
        // missing profiles and partial keys.
        resolve_credentials(row.explicit_profile);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::no_credentials);
        EXPECT_EQ(std::string(e.what()), row.source_or_error);
      }
      continue;
    }
    Credentials c = resolve_credentials(row.explicit_profile);
    EXPECT_EQ(c.access_key_id, row.key_id);
    EXPECT_EQ(c.source, row.source_or_error);
    // Rows that list no token expect an empty session token.
    EXPECT_EQ(c.session_token, row.token);
  }
}

TEST(CredentialChain, FileLocationsComeFromTheEnvironment) {
  AwsHome home;
  testing::TempDir elsewhere;
  write_text(elsewhere / "creds", "[default]\naws_access_key_id = AKID_MOVED\naws_secret_access_key = x\n");
  write_text(elsewhere / "conf", "[default]\nregion = sa-east-1\n");
  // Both file paths come from variables that point outside HOME.
  ScopedEnv creds("AWS_SHARED_CREDENTIALS_FILE", (elsewhere / "creds").string());
  ScopedEnv conf("AWS_CONFIG_FILE", (elsewhere / "conf").string());
  EXPECT_EQ(resolve_credentials().access_key_id, "AKID_MOVED");
  EXPECT_EQ(resolve_region(), "sa-east-1");
  // Nothing anywhere: its own error kind.
  ScopedEnv gone("AWS_SHARED_CREDENTIALS_FILE", (elsewhere / "missing").string());
  try {
    resolve_credentials();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::no_credentials);
  }
}

// A FIFO in place of the config file is refused at once with a message naming it; reading it
// would wait for a writer that never comes.
TEST(SharedConfig, RefusesAFifoInsteadOfWaitingOnIt) {
  AwsHome home;
  testing::TempDir elsewhere;
  const auto fifo = elsewhere / "config";
  // 0600 limits the FIFO to its owner; the test stops if the FIFO cannot be made.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ScopedEnv conf("AWS_CONFIG_FILE", fifo.string());
  // The read runs on another thread, so a blocking open or read cannot hang the test body.
  auto read = std::async(std::launch::async, [] { return load_profile("default"); });
  // A future from std::async waits for its task when destroyed, so a still-blocked reader must be
  // released before the test returns.
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Let the blocked reader go (a writer that closes at once) so that the test can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    if (writer >= 0) ::close(writer);
    FAIL() << "reading the config file waited on the FIFO";
  }
  try {
    // get rethrows any error raised in the reader thread.
    read.get();
    FAIL() << "a FIFO was read as the config file";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(fifo.string()), std::string::npos) << message;
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
  }
}

TEST(CredentialChain, ReadsContainerAndInstanceMetadataServices) {
  AwsHome home;
  testing::HttpFake fake;
  // The token endpoint answers a PUT, which the instance metadata session-token step uses.
  fake.respond("PUT", "/latest/api/token", 200, "imds-token", "text/plain");
  fake.on("GET", "/latest/meta-data/iam/security-credentials/",
          [](const httplib::Request& req, httplib::Response& res) {
            // Listing the role returns 401 without the right token header, so a successful read
            // proves that the token from the PUT was sent.
            res.status = req.get_header_value("X-aws-ec2-metadata-token") == "imds-token" ? 200 : 401;
            res.set_content("web-role", "text/plain");
          });
  fake.respond("GET", "/latest/meta-data/iam/security-credentials/web-role", 200,
               R"({"Code": "Success", "AccessKeyId": "ASIA_IMDS", "SecretAccessKey": "imds-secret",
                   "Token": "imds-session", "Expiration": "2999-01-01T00:00:00Z"})");
  // The container endpoint returns keys with a token but no expiration.
  fake.respond("GET", "/container-creds", 200,
               R"({"AccessKeyId": "ASIA_TASK", "SecretAccessKey": "task-secret", "Token": "task-token"})");
  {
    // The inner scope turns metadata look-ups on and points them at the fake; both settings end
    // with the block, before the container case runs.
    ScopedEnv on("AWS_EC2_METADATA_DISABLED", std::nullopt);
    ScopedEnv endpoint("AWS_EC2_METADATA_SERVICE_ENDPOINT", fake.url());
    Credentials c = resolve_credentials();
    EXPECT_EQ(c.access_key_id, "ASIA_IMDS");
    EXPECT_EQ(c.session_token, "imds-session");
    EXPECT_EQ(c.source, "instance-metadata");
    // The expiration from the instance response must be kept on the credentials.
    ASSERT_TRUE(c.expiration.has_value());
  }
  // The full container URI is paired with an authorization token, which the last check expects to
  // arrive as the authorization header.
  ScopedEnv full("AWS_CONTAINER_CREDENTIALS_FULL_URI", fake.url() + "/container-creds");
  ScopedEnv token("AWS_CONTAINER_AUTHORIZATION_TOKEN", "task-auth");
  Credentials c = resolve_credentials();
  EXPECT_EQ(c.access_key_id, "ASIA_TASK");
  EXPECT_EQ(c.source, "container");
  EXPECT_EQ(fake.last_request().header("authorization"), "task-auth");
}

TEST(Region, FollowsTheStandardOrder) {
  struct Row {
    std::string name;
    std::vector<std::pair<std::string, std::string>> env;
    std::string explicit_region, explicit_profile, expected;
  };
  // The rows fix the order: the caller's region, AWS_REGION, AWS_DEFAULT_REGION, then the region
  // of the selected profile, chosen by the caller or by AWS_PROFILE; a profile without a region
  // ends at us-east-1.
  std::vector<Row> rows = {
      {"caller first", {{"AWS_REGION", "us-west-1"}}, "ca-central-1", "", "ca-central-1"},
      {"AWS_REGION", {{"AWS_REGION", "us-west-1"}, {"AWS_DEFAULT_REGION", "us-west-2"}}, "", "", "us-west-1"},
      {"AWS_DEFAULT_REGION", {{"AWS_DEFAULT_REGION", "us-west-2"}}, "", "", "us-west-2"},
      {"the default profile", {}, "", "", "eu-west-1"},
      {"AWS_PROFILE's profile", {{"AWS_PROFILE", "dev"}}, "", "", "ap-south-1"},
      {"the caller's profile", {}, "", "dev", "ap-south-1"},
      {"a profile without a region", {{"AWS_PROFILE", "cfgonly"}}, "", "", "us-east-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AwsHome home;
    // These rows write only the config file.
    write_text(home.home.path() / ".aws/config", kConfig);
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [k, v] : row.env) env.push_back(std::make_unique<ScopedEnv>(k, v));
    EXPECT_EQ(resolve_region(row.explicit_region, row.explicit_profile), row.expected);
  }
  // A home with no config file at all also ends at us-east-1.
  AwsHome empty;
  EXPECT_EQ(resolve_region(), "us-east-1");
}

TEST(SharedConfig, ParsesAwsIniFiles) {
  // The input mixes a ';' comment, CRLF endings, a trailing space, a value containing '=', a key
  // with an empty value followed by an indented line, and a line with no '='.
  auto sections = parse_ini(
      "; top comment\n[default]\r\nregion = us-east-1 \r\n\n[profile x]\nkey=a=b\n"
      "s3 =\n    addressing_style = path\nother = 1\nnot a setting\n");
  // Section names keep the full header text, so "profile x" is its own key.
  ASSERT_EQ(sections.size(), 2u);
  // The trailing space and carriage return are trimmed from the value.
  EXPECT_EQ(sections["default"]["region"], "us-east-1");
  // Only the first '=' splits key from value.
  EXPECT_EQ(sections["profile x"]["key"], "a=b");
  // s3 keeps its empty value, and the indented line under it does not become a key of the section.
  EXPECT_EQ(sections["profile x"]["s3"], "");
  EXPECT_EQ(sections["profile x"]["other"], "1");
  EXPECT_FALSE(sections["profile x"].count("addressing_style"));
}

}  // namespace
}  // namespace orvane::aws
