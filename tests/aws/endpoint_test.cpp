/*
 * Checks how resolve_endpoint turns a service and a region into a URL, a signing region and an
 * overridden flag, and that it refuses inputs that would send requests to another host. The first
 * test walks a table of rows; for each row it clears the endpoint variables, sets the row's own,
 * then resolves. The second feeds bad regions and bad override URLs and expects UsageError each
 * time.
 */
#include "aws/endpoint.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "temp_dir.h"

namespace orvane::aws {
namespace {

using testing::ScopedEnv;

TEST(Endpoint, RegionalDefaultsAndOverrides) {
  // One case: the environment pairs to set before resolving, and the three Endpoint fields
  // expected back.
  struct Row {
    std::string name;
    const ServiceInfo& service;
    std::string region;
    std::vector<std::pair<std::string, std::string>> env;
    std::string url, signing_region;
    bool overridden;
  };
  std::vector<Row> rows = {
      {"regional",
       services::ec2(),
       "eu-west-1",
       {},
       "https://ec2.eu-west-1.amazonaws.com",
       "eu-west-1",
       false},
      {"CloudWatch's host prefix",
       services::cloudwatch(),
       "us-east-2",
       {},
       "https://monitoring.us-east-2.amazonaws.com",
       "us-east-2",
       false},
      {"Bedrock Runtime",
       services::bedrock_runtime(),
       "us-west-2",
       {},
       "https://bedrock-runtime.us-west-2.amazonaws.com",
       "us-west-2",
       false},
      {"IAM is global", services::iam(), "eu-central-1", {}, "https://iam.amazonaws.com", "us-east-1", false},
      {"China partition",
       services::s3(),
       "cn-north-1",
       {},
       "https://s3.cn-north-1.amazonaws.com.cn",
       "cn-north-1",
       false},
      {"AWS_ENDPOINT_URL for all",
       services::sts(),
       "us-east-1",
       {{"AWS_ENDPOINT_URL", "http://127.0.0.1:5000/"}},
       "http://127.0.0.1:5000",
       "us-east-1",
       true},
      {"service variable wins",
       services::s3(),
       "us-east-1",
       {{"AWS_ENDPOINT_URL", "http://general:1"}, {"AWS_ENDPOINT_URL_S3", "http://s3only:2"}},
       "http://s3only:2",
       "us-east-1",
       true},
      {"other services keep the general one",
       services::ec2(),
       "us-east-1",
       {{"AWS_ENDPOINT_URL", "http://general:1"}, {"AWS_ENDPOINT_URL_S3", "http://s3only:2"}},
       "http://general:1",
       "us-east-1",
       true},
      {"hyphenated service id",
       services::bedrock_runtime(),
       "us-east-1",
       {{"AWS_ENDPOINT_URL_BEDROCK_RUNTIME", "http://fake:3"}},
       "http://fake:3",
       "us-east-1",
       true},
      {"overrides switched off",
       services::ec2(),
       "us-east-1",
       {{"AWS_ENDPOINT_URL", "http://general:1"}, {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "true"}},
       "https://ec2.us-east-1.amazonaws.com",
       "us-east-1",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rebuilt on every iteration with std::nullopt for each variable some row sets, so a row sees
    // only its own settings.
    ScopedEnv clear[4] = {{"AWS_ENDPOINT_URL", std::nullopt},
                          {"AWS_ENDPOINT_URL_S3", std::nullopt},
                          {"AWS_ENDPOINT_URL_BEDROCK_RUNTIME", std::nullopt},
                          {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", std::nullopt}};
    // Declared after clear, so these are destroyed first at the end of each iteration, before the
    // cleared ones.
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [k, v] : row.env) env.push_back(std::make_unique<ScopedEnv>(k, v));
    Endpoint e = resolve_endpoint(row.service, row.region);
    EXPECT_EQ(e.url, row.url);
    EXPECT_EQ(e.signing_region, row.signing_region);
    EXPECT_EQ(e.overridden, row.overridden);
  }
}

TEST(Endpoint, RejectsRegionsAndOverridesThatCouldRedirectRequests) {
  ScopedEnv clear("AWS_ENDPOINT_URL", std::nullopt);
  // An empty region, one carrying a host and a slash, one with a space, and an upper-case one must
  // all throw rather than be spliced into a host name.
  for (const char* region : {"", "us-east-1.evil.com/", "us east", "EU-WEST-1"}) {
    SCOPED_TRACE(region);
    EXPECT_THROW(resolve_endpoint(services::ec2(), region), UsageError);
  }
  // Overrides lacking a scheme, carrying a query string, or with an empty scheme are rejected the
  // same way.
  for (const char* url : {"localhost:5000", "http://host/?x=1", "://host"}) {
    SCOPED_TRACE(url);
    ScopedEnv bad("AWS_ENDPOINT_URL", url);
    EXPECT_THROW(resolve_endpoint(services::ec2(), "us-east-1"), UsageError);
  }
}

}  // namespace
}  // namespace orvane::aws
