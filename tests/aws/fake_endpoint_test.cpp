// Operations moto lacks (CloudTrail LookupEvents, GuardDuty GetFindingsStatistics, Bedrock
// Runtime) against a fake endpoint reached through AWS_ENDPOINT_URL_<SERVICE>.
#include <gtest/gtest.h>

#include "aws/bedrock.h"
#include "aws/cloudtrail.h"
#include "aws/guardduty.h"
#include "aws/iam.h"
#include "aws/timestamp.h"
#include "core/error.h"
#include "http_fake.h"
#include "moto_server.h"

namespace orvane::aws {
namespace {

using testing::FakeAwsEnvironment;
using testing::HttpFake;
using testing::ScopedEnv;

// Fixture pairing a local HttpFake with a FakeAwsEnvironment; each test points one
// AWS_ENDPOINT_URL_<SERVICE> variable at fake_.url() and scripts the answers.
class FakeEndpoint : public ::testing::Test {
 protected:
  // The general endpoint goes nowhere, so a call reaching the fake proves the service variable won.
  FakeEndpoint() : env_("http://127.0.0.1:9") {}
  // Declared before env_, so it is constructed first and destroyed last.
  HttpFake fake_;
  FakeAwsEnvironment env_;
};

// Drives LookupEvents over the JSON 1.1 protocol. The reply must decode into TrailEvent fields;
// the request's target header, content type, signing scope and body are checked; then a 400 reply
// must surface as a ServiceError.
TEST_F(FakeEndpoint, CloudTrailLookupEvents) {
  ScopedEnv endpoint("AWS_ENDPOINT_URL_CLOUDTRAIL", fake_.url());
  fake_.respond("POST", "/", 200, R"({"Events": [{"EventId": "e-1", "EventName": "DeleteUser",
      "EventTime": 1709284500.5, "Username": "admin", "EventSource": "iam.amazonaws.com",
      "Resources": [{"ResourceType": "AWS::IAM::User", "ResourceName": "bob"}],
      "CloudTrailEvent": "{\"eventVersion\":\"1.08\"}"}], "NextToken": "page-2"})",
                "application/x-amz-json-1.1");
  CloudTrailClient trail(make_session());
  TimePoint end = parse_timestamp("2024-03-08T00:00:00Z");
  // A seven-day window ending at end, filtered on one attribute, with a page size of 5.
  LookupEventsPage page = trail.lookup_events({.lookup_attributes = {{"EventName", "DeleteUser"}},
                                               .start_time = end - std::chrono::hours(24 * 7),
                                               .end_time = end,
                                               .max_results = 5});
  ASSERT_EQ(page.events.size(), 1u);
  const TrailEvent& e = page.events[0];
  EXPECT_EQ(e.event_name, "DeleteUser");
  EXPECT_EQ(e.username, "admin");
  ASSERT_TRUE(e.event_time.has_value());
  // The fractional epoch time survives decoding: the .5 is kept.
  EXPECT_EQ(to_epoch_seconds(*e.event_time), 1709284500.5);
  ASSERT_EQ(e.resources.size(), 1u);
  EXPECT_EQ(e.resources[0].resource_name, "bob");
  EXPECT_EQ(page.next_token, "page-2");

  auto seen = fake_.last_request();
  EXPECT_EQ(seen.header("x-amz-target"),
            "com.amazonaws.cloudtrail.v20131101.CloudTrail_20131101.LookupEvents");
  EXPECT_EQ(seen.header("content-type"), "application/x-amz-json-1.1");
  // The credential scope in the Authorization header names both the signing region and the
  // service's signing name.
  EXPECT_NE(seen.header("authorization").find("/us-east-1/cloudtrail/aws4_request"), std::string::npos);
  Json body = Json::parse(seen.body);
  EXPECT_EQ(body["LookupAttributes"][0]["AttributeKey"], "EventName");
  EXPECT_EQ(body["LookupAttributes"][0]["AttributeValue"], "DeleteUser");
  // Times go out as epoch seconds: 7 × 86400 = 604800 seconds before EndTime.
  EXPECT_EQ(body["StartTime"], to_epoch_seconds(end) - 7 * 86400);
  EXPECT_EQ(body["EndTime"], to_epoch_seconds(end));
  EXPECT_EQ(body["MaxResults"], 5);

  // The __type value carries a namespace before '#'; code() is expected to keep only the name
  // after it.
  fake_.respond("POST", "/", 400, R"({"__type": "com.amazonaws.cloudtrail#InvalidLookupAttributesException",
      "message": "Bad attribute"})",
                "application/x-amz-json-1.1");
  try {
    // Called with no arguments, so the defaults must also produce a request.
    trail.lookup_events();
    FAIL() << "no error";
  } catch (const ServiceError& err) {
    EXPECT_EQ(err.code(), "InvalidLookupAttributesException");
    EXPECT_EQ(err.detail(), "Bad attribute");
    EXPECT_EQ(err.http_status(), 400);
  }
}

// GuardDuty uses REST paths with JSON bodies. This checks a GET listing, a POST for statistics,
// and an error whose type arrives in a header.
TEST_F(FakeEndpoint, GuardDutyFindingsStatistics) {
  ScopedEnv endpoint("AWS_ENDPOINT_URL_GUARDDUTY", fake_.url());
  fake_.respond("POST", "/detector/det-1/findings/statistics", 200,
                R"({"findingStatistics": {"countBySeverity": {"8": 2, "5": 3, "2.0": 7}}})");
  fake_.respond("GET", "/detector", 200, R"({"detectorIds": ["det-1"]})");
  GuardDutyClient guardduty(make_session());
  EXPECT_EQ(guardduty.list_detectors().detector_ids, std::vector<std::string>{"det-1"});
  FindingStatistics stats = guardduty.get_findings_statistics("det-1");
  // Severity keys stay the strings that were sent, so "2.0" is not folded into "2".
  EXPECT_EQ(stats.count_by_severity, (std::map<std::string, long long>{{"8", 2}, {"5", 3}, {"2.0", 7}}));
  Json body = Json::parse(fake_.last_request().body);
  // The client asks for COUNT_BY_SEVERITY statistics and nothing else.
  EXPECT_EQ(body, Json::parse(R"({"findingStatisticTypes": ["COUNT_BY_SEVERITY"]})"));

  // Replaces the earlier scripted /detector answer with a handler that returns 403.
  fake_.on("GET", "/detector", [](const httplib::Request&, httplib::Response& res) {
    res.status = 403;
    // The header has a colon and more text after the code. code() must keep only the part before
    // the colon, and what() must join it to the body's message as "code: message".
    res.set_header("x-amzn-ErrorType", "AccessDeniedException:http://internal.amazon.com/");
    res.set_content(R"({"message": "not allowed"})", "application/json");
  });
  try {
    guardduty.list_detectors();
    FAIL() << "no error";
  } catch (const ServiceError& err) {
    EXPECT_EQ(err.code(), "AccessDeniedException");
    EXPECT_EQ(std::string(err.what()), "AccessDeniedException: not allowed");
  }
}

// The handler echoes the request body inside its answer, so the test can prove the body arrived
// unchanged.
TEST_F(FakeEndpoint, BedrockInvokeModel) {
  ScopedEnv endpoint("AWS_ENDPOINT_URL_BEDROCK_RUNTIME", fake_.url());
  // The model id is a single path segment, captured by the regex group.
  fake_.on("POST", "/model/([^/]+)/invoke", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(R"({"content": [{"type": "text", "text": "model says hi"}], "echo": )" + req.body + "}",
                    "application/json");
  });
  BedrockRuntimeClient bedrock(make_session());
  Json request = {{"anthropic_version", "bedrock-2023-05-31"},
                  {"messages", {{{"role", "user"}, {"content", "hello"}}}},
                  {"max_tokens", 100}};
  InvokeModelResult result = bedrock.invoke_model("anthropic.claude-3-sonnet-20240229-v1:0", request.dump());
  Json answer = Json::parse(result.body);
  EXPECT_EQ(answer["content"][0]["text"], "model says hi");
  EXPECT_EQ(answer["echo"], request);
  EXPECT_EQ(result.content_type, "application/json");
  auto seen = fake_.last_request();
  // The colon in the model id is percent-encoded as %3A in the request path.
  EXPECT_EQ(seen.target, "/model/anthropic.claude-3-sonnet-20240229-v1%3A0/invoke");
  EXPECT_EQ(seen.header("accept"), "application/json");
  // Signing uses "bedrock" as the service name, not the bedrock-runtime endpoint prefix.
  EXPECT_NE(seen.header("authorization").find("/us-east-1/bedrock/aws4_request"), std::string::npos);
}

// moto ignores MaxItems, so Marker paging is checked here.
TEST_F(FakeEndpoint, IamPagingFollowsMarkers) {
  ScopedEnv endpoint("AWS_ENDPOINT_URL_IAM", fake_.url());
  // One handler serves both pages. A request carrying Marker=m-2 gets carol with IsTruncated
  // false; any other gets alice and bob with Marker m-2.
  fake_.on("POST", "/", [](const httplib::Request& req, httplib::Response& res) {
    bool second = req.get_param_value("Marker") == "m-2";
    std::string users =
        second ? "<member><UserName>carol</UserName></member>"
               : "<member><UserName>alice</UserName></member><member><UserName>bob</UserName></member>";
    res.set_content(
        "<ListUsersResponse xmlns=\"https://iam.amazonaws.com/doc/2010-05-08/\"><ListUsersResult><Users>" +
            users + "</Users><IsTruncated>" + (second ? "false" : "true") + "</IsTruncated>" +
            (second ? "" : "<Marker>m-2</Marker>") + "</ListUsersResult></ListUsersResponse>",
        "text/xml");
  });
  IamClient iam(make_session());
  // A single page: two users, truncated, and the marker for the next call.
  IamPage<IamUser> first = iam.list_users({.max_items = 2});
  EXPECT_EQ(first.items.size(), 2u);
  EXPECT_TRUE(first.is_truncated);
  EXPECT_EQ(first.marker, "m-2");
  // Starts afresh and follows the marker, so together with the call above the fake sees three
  // requests in all.
  std::vector<IamUser> all = iam.list_all_users();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].user_name, "carol");
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 3u);
  // requests[0] is the single-page call; requests[2] is list_all_users's follow-up carrying the
  // marker.
  EXPECT_EQ(requests[0].params.find("MaxItems")->second, "2");
  EXPECT_EQ(requests[2].params.find("Marker")->second, "m-2");
  EXPECT_EQ(requests[2].params.find("Action")->second, "ListUsers");
  EXPECT_EQ(requests[2].params.find("Version")->second, "2010-05-08");
}

// An error answer that echoes the request's secrets back must not carry them any further.
TEST_F(FakeEndpoint, ServiceMessagesNeverCarrySecrets) {
  ScopedEnv endpoint("AWS_ENDPOINT_URL_BEDROCK_RUNTIME", fake_.url());
  // Set so the client sends it as X-Amz-Security-Token, where the handler can echo it.
  ScopedEnv token("AWS_SESSION_TOKEN", "the-session-token");
  // The error message repeats the Authorization header, the token header and the key string, the
  // way an echoing server would.
  fake_.on("POST", "/model/m/invoke", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 400;
    res.set_header("x-amzn-ErrorType", "ValidationException");
    res.set_content(
        Json{{"message", "bad request; auth was " + req.get_header_value("Authorization") + " token " +
                             req.get_header_value("X-Amz-Security-Token") + " key testing-secret"}}
            .dump(),
        "application/json");
  });
  try {
    BedrockRuntimeClient(make_session()).invoke_model("m", "{}");
    FAIL() << "no error";
  } catch (const ServiceError& err) {
    std::string what = err.what();
    EXPECT_EQ(err.code(), "ValidationException");
    EXPECT_EQ(what.find("testing-secret"), std::string::npos) << what;
    EXPECT_EQ(what.find("the-session-token"), std::string::npos) << what;
    // "Signature=" is 10 characters, so the next 10 must read exactly "<redacted>" in place of the
    // signature value.
    auto signature = what.find("Signature=");
    ASSERT_NE(signature, std::string::npos);
    EXPECT_EQ(what.substr(signature + 10, 10), "<redacted>");
  }
}

}  // namespace
}  // namespace orvane::aws
