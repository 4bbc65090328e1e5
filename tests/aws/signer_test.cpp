#include "aws/signer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "aws/timestamp.h"
#include "core/error.h"
#include "core/json.h"
#include "core/process.h"

namespace orvane::aws {
namespace {

Credentials example_keys(std::string token = "") {
  return {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::move(token), "test"};
}

TimePoint at(const std::string& amz_date) {
  // "20150830T123600Z" -> "2015-08-30T12:36:00Z"
  return parse_timestamp(amz_date.substr(0, 4) + "-" + amz_date.substr(4, 2) + "-" + amz_date.substr(6, 5) +
                         ":" + amz_date.substr(11, 2) + ":" + amz_date.substr(13));
}

// The worked example of the AWS SigV4 documentation (IAM ListUsers).
TEST(Signer, MatchesTheDocumentedIamExample) {
  net::HttpRequest request{.method = "GET",
                           .url = "https://iam.amazonaws.com/?Action=ListUsers&Version=2010-05-08",
                           .headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}}};
  SignatureDetails d = sign_request(request, example_keys(), {"us-east-1", "iam", at("20150830T123600Z")});
  EXPECT_EQ(d.canonical_request,
            "GET\n/\nAction=ListUsers&Version=2010-05-08\n"
            "content-type:application/x-www-form-urlencoded; charset=utf-8\nhost:iam.amazonaws.com\n"
            "x-amz-date:20150830T123600Z\n\ncontent-type;host;x-amz-date\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(d.signature, "5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
  auto auth = std::find_if(request.headers.begin(), request.headers.end(),
                           [](const auto& h) { return h.first == "Authorization"; });
  ASSERT_NE(auth, request.headers.end());
  EXPECT_EQ(auth->second,
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/iam/aws4_request, "
            "SignedHeaders=content-type;host;x-amz-date, "
            "Signature=5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
}

// The presigned-URL example of the S3 documentation.
TEST(Signer, MatchesTheDocumentedS3PresignedExample) {
  Credentials keys{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
  std::string url =
      presign_url("GET", "https://examplebucket.s3.amazonaws.com/test.txt", keys,
                  {"us-east-1", "s3", at("20130524T000000Z"), true}, std::chrono::seconds(86400));
  EXPECT_EQ(url,
            "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
            "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
            "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
            "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

struct Case {
  std::string name, method, url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body{}, region{}, service{}, token{};
  bool s3 = false;
  std::optional<long> expires{};
};

// botocore signs the same requests; every intermediate text must agree byte for byte.
TEST(Signer, AgreesWithBotocore) {
  std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/support/sigv4_reference.py";
  if (run_process({"python3", "-c", "import botocore"}).exit_code != 0)
    GTEST_SKIP() << "botocore not installed";
  const std::string time = "20240301T091500Z";
  std::vector<Case> cases = {
      {"query with reserved characters, unsorted",
       "GET",
       "https://ec2.us-east-1.amazonaws.com/"
       "?Version=2016-11-15&Filter.1.Value.1=a%20b%2Fc%2A%3D&Action=DescribeInstances"
       "&Filter.1.Name=tag%3AName&Empty=",
       {},
       "",
       "us-east-1",
       "ec2",
       ""},
      {"form POST with session token and messy header",
       "POST",
       "https://sts.eu-west-1.amazonaws.com/",
       {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
        {"X-Custom", "  a   b\tc  "},
        {"User-Agent", "orvane/0.3.0"}},
       "Action=GetCallerIdentity&Version=2011-06-15",
       "eu-west-1",
       "sts",
       "FwoGZXIvYXdzEXAMPLE/token+=="},
      {"REST path segment encoded twice",
       "POST",
       "https://bedrock-runtime.us-east-1.amazonaws.com/model/anthropic.claude-3-sonnet-20240229-v1%3A0/"
       "invoke",
       {{"Content-Type", "application/json"}, {"Accept", "application/json"}},
       "{\"messages\":[{\"role\":\"user\",\"content\":\"h\\u00e9\"}]}",
       "us-east-1",
       "bedrock",
       ""},
      {"path normalised outside S3",
       "GET",
       "https://guardduty.us-east-2.amazonaws.com/a/./b/../c//d/?maxResults=5",
       {},
       "",
       "us-east-2",
       "guardduty",
       ""},
      {"S3 PUT with encoded key and metadata",
       "PUT",
       "https://s3.us-east-1.amazonaws.com/bucket/dir/a%20b%2B%C3%A9.txt",
       {{"Content-Type", "text/plain"}, {"x-amz-meta-Owner", "Team A"}},
       "hello",
       "us-east-1",
       "s3",
       "",
       true},
      {"S3 keeps dot segments and double slashes",
       "GET",
       "http://127.0.0.1:5000/bucket//x/./y?list-type=2&prefix=soc2%2FCC6.1%2F&encoding-type=url",
       {},
       "",
       "us-east-1",
       "s3",
       "",
       true},
      {"S3 subresource flag",
       "GET",
       "https://bucket.s3.us-west-2.amazonaws.com/?encryption",
       {},
       "",
       "us-west-2",
       "s3",
       "",
       true},
      {"S3 presigned with session token",
       "GET",
       "https://s3.eu-central-1.amazonaws.com/evidence/soc2/CC6.1/2024-03-01/iam%20users-1.json",
       {},
       "",
       "eu-central-1",
       "s3",
       "IQoJb3JpZ2luX2VjEXAMPLE+/=",
       true,
       604800},
      {"presigned outside S3",
       "GET",
       "https://sts.amazonaws.com/?Action=GetCallerIdentity&Version=2011-06-15",
       {},
       "",
       "us-east-1",
       "sts",
       "",
       false,
       900},
  };
  Json input = Json::array();
  for (const Case& c : cases) {
    Json headers = Json::array();
    for (const auto& [k, v] : c.headers) headers.push_back({k, v});
    input.push_back({{"method", c.method},
                     {"url", c.url},
                     {"headers", headers},
                     {"body", c.body},
                     {"region", c.region},
                     {"service", c.service},
                     {"access_key", "AKIDEXAMPLE"},
                     {"secret_key", example_keys().secret_access_key},
                     {"token", c.token},
                     {"time", time},
                     {"s3", c.s3},
                     {"expires", c.expires ? Json(*c.expires) : Json(nullptr)}});
  }
  ProcessOptions options;
  options.stdin_text = input.dump();
  ProcessResult run = run_process({"python3", script}, options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Json expected = Json::parse(run.out);
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const Json& want = expected[i];
    SigningParams params{c.region, c.service, at(time), c.s3};
    if (c.expires) {
      SignatureDetails d;
      std::string url =
          presign_url(c.method, c.url, example_keys(c.token), params, std::chrono::seconds(*c.expires), &d);
      EXPECT_EQ(d.canonical_request, want["canonical_request"].get<std::string>());
      EXPECT_EQ(d.string_to_sign, want["string_to_sign"].get<std::string>());
      EXPECT_EQ(d.signature, want["signature"].get<std::string>());
      EXPECT_EQ(url, want["url"].get<std::string>());
    } else {
      net::HttpRequest request{.method = c.method, .url = c.url, .headers = c.headers, .body = c.body};
      SignatureDetails d = sign_request(request, example_keys(c.token), params);
      EXPECT_EQ(d.canonical_request, want["canonical_request"].get<std::string>());
      EXPECT_EQ(d.string_to_sign, want["string_to_sign"].get<std::string>());
      EXPECT_EQ(d.signature, want["signature"].get<std::string>());
      std::string authorization;
      for (const auto& [k, v] : request.headers) {
        if (k == "Authorization") authorization = v;
      }
      EXPECT_EQ(authorization, want["authorization"].get<std::string>());
    }
  }
}

TEST(Signer, NoIntermediateTextHoldsTheSecretKey) {
  net::HttpRequest request{
      .method = "POST", .url = "https://sts.amazonaws.com/", .body = "Action=GetCallerIdentity"};
  Credentials keys = example_keys("session-token-value");
  SignatureDetails d = sign_request(request, keys, {"us-east-1", "sts", at("20240301T091500Z")});
  for (const std::string* text : {&d.canonical_request, &d.string_to_sign, &d.signature}) {
    EXPECT_EQ(text->find(keys.secret_access_key), std::string::npos);
  }
  for (const auto& [name, value] : request.headers)
    EXPECT_EQ(value.find(keys.secret_access_key), std::string::npos);
}

TEST(Timestamps, ReadsTheWireForms) {
  struct Row {
    std::string text;
    std::string utc;
  };
  for (const Row& row : std::vector<Row>{{"2024-03-01T09:15:00Z", "2024-03-01T09:15:00Z"},
                                         {"2024-03-01T09:15:00.250Z", "2024-03-01T09:15:00Z"},
                                         {"2024-03-01T10:15:00+01:00", "2024-03-01T09:15:00Z"},
                                         {"Fri, 01 Mar 2024 09:15:00 GMT", "2024-03-01T09:15:00Z"},
                                         {"1709284500", "2024-03-01T09:15:00Z"},
                                         {"1709284500.75", "2024-03-01T09:15:00Z"}}) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(format_iso8601(parse_timestamp(row.text)), row.utc);
  }
  EXPECT_EQ(to_epoch_seconds(parse_timestamp("1709284500.75")), 1709284500.75);
  for (const char* bad : {"", "yesterday", "2024-13-01T00:00:00Z", "Fri, 01 Foo 2024 09:15:00 GMT", "12ab"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_timestamp(bad), Error);
  }
}

}  // namespace
}  // namespace orvane::aws
