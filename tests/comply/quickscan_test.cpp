// `comply quickscan` scoring real account states in moto (CloudTrail events and GuardDuty
// statistics from the stand-in, which moto cannot answer).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "aws_account.h"
#include "core/text.h"
#include "http_fake.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::comply {
namespace {

using test::AwsAccount;

struct AccountState {
  std::vector<bool> users_mfa;  // one console user per entry, created in name order
  std::optional<int> password_length;
  std::optional<Json> detector_counts;  // a detector and its counts by severity
  bool guardduty_broken = false;
  int alarms = 0;
  int revocations = 0;
  int key_only_users = 0;  // users without a console password (and without MFA)
  bool detector_disabled = false;
  bool alarms_notify = true;
};

void set_up(AwsAccount& aws, const AccountState& state) {
  for (std::size_t i = 0; i < state.users_mfa.size(); ++i) {
    aws.create_user("user" + std::string(i < 10 ? "0" : "") + std::to_string(i), state.users_mfa[i]);
  }
  for (int i = 0; i < state.key_only_users; ++i) aws.create_user("service" + std::to_string(i), false, false);
  if (state.password_length) aws.set_password_policy(*state.password_length);
  if (state.detector_counts) {
    aws.create_detector(!state.detector_disabled);
    aws.answer_findings_statistics(*state.detector_counts);
  }
  if (state.guardduty_broken)
    aws.stand_in().respond("GET", "/detector", 500, R"({"message": "internal failure"})");
  aws.create_alarms(state.alarms, state.alarms_notify);
  aws.answer_lookup_events(state.revocations);
}

// From the command's progress log under $HOME: the level of each result and score event, then
// whether it finished with success.
std::string reported_levels() {
  const std::filesystem::path logs = std::filesystem::path(std::getenv("HOME")) / ".orvane/logs";
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) found.push_back(entry.path());
  if (found.size() != 1) return "expected one log, found " + std::to_string(found.size());
  std::string levels;
  for (const std::string& line : text::split(testing::read_text(found[0]), '\n')) {
    if (line.empty()) continue;
    const Json record = Json::parse(line);
    if (record["type"] == "finish") levels += record["success"].get<bool>() ? "true" : "false";
    if (record["type"] != "event") continue;
    const std::string message = record["message"];
    if (message.starts_with("CC") || message.starts_with("Score: "))
      levels += record["level"].get<std::string>() + " ";
  }
  return levels;
}

TEST(QuickScanOnMoto, ScoresTheFourControlsOfTheAccount) {
  struct Row {
    const char* name;
    AccountState state;
    std::vector<std::string> lines;
    // Levels of the CC6.1, CC6.3, CC7.1, CC7.2 and score events, then the finish's success.
    std::string levels;
  };
  const std::vector<Row> rows = {
      {"empty account",
       {},
       {"⚠️ CC6.1: Logical Access Security\n   MFA: 0%, Password Policy: Weak\n",
        "ℹ️ CC6.3: Role-Based Access and Access Removal\n   Access revocations in last 7 days: 0\n",
        "❌ CC7.1: Detection of Configuration Changes and Vulnerabilities\n   GuardDuty not enabled\n",
        "⚠️ CC7.2: Monitoring of System Components for Anomalies\n   Active CloudWatch alarms: 0\n",
        "Overall Score: 0% (0/4 controls passing)\n❌ Significant compliance gaps - immediate action "
        "needed\n"},
       "warning info error warning error false"},
      {"two passing",
       {.users_mfa = {true}, .password_length = 14, .detector_counts = Json::object(), .alarms = 2},
       {"✅ CC6.1: Logical Access Security\n   MFA: 100%, Password Policy: Strong\n",
        "✅ CC7.1: Detection of Configuration Changes and Vulnerabilities\n   GuardDuty enabled, "
        "Critical/High findings: 0\n",
        "   Active CloudWatch alarms: 2\n",
        "Overall Score: 50% (2/4 controls passing)\n⚠️  Some compliance gaps - review warnings\n"},
       "success info success warning warning true"},
      {"three passing, low findings ignored",
       {.users_mfa = {true, true, true, true, true, false},
        .password_length = 14,
        .detector_counts = Json{{"2", 7}},
        .alarms = 5},
       {"   MFA: 83%, Password Policy: Strong\n", "   GuardDuty enabled, Critical/High findings: 0\n",
        "✅ CC7.2: Monitoring of System Components for Anomalies\n   Active CloudWatch alarms: 5\n",
        "Overall Score: 75% (3/4 controls passing)\n✅ Good compliance posture\n"},
       "success info success success success true"},
      {"eighty percent is not enough, high findings warn",
       {.users_mfa = {true, true, true, true, false},
        .password_length = 20,
        // Either way of writing a severity counts.
        .detector_counts = Json{{"8.0", 2}, {"5", 1}, {"2.0", 9}},
        .alarms = 6,
        .revocations = 2},
       {"⚠️ CC6.1: Logical Access Security\n   MFA: 80%, Password Policy: Strong\n",
        "✅ CC6.3: Role-Based Access and Access Removal\n   Access revocations in last 7 days: 2\n",
        "⚠️ CC7.1: Detection of Configuration Changes and Vulnerabilities\n   GuardDuty enabled, "
        "Critical/High findings: 3\n",
        "   Active CloudWatch alarms: 6\n", "Overall Score: 50% (2/4 controls passing)\n"},
       "warning info warning success warning true"},
      // MFA is rated over console users; a DISABLED detector and alarms that notify nobody do
      // not count.
      {"key-only users, disabled detector, silent alarms",
       {.users_mfa = {true, true},
        .password_length = 14,
        .detector_counts = Json::object(),
        .alarms = 5,
        .key_only_users = 3,
        .detector_disabled = true,
        .alarms_notify = false},
       {"✅ CC6.1: Logical Access Security\n   MFA: 100%, Password Policy: Strong\n",
        "❌ CC7.1: Detection of Configuration Changes and Vulnerabilities\n   GuardDuty not enabled\n",
        "⚠️ CC7.2: Monitoring of System Components for Anomalies\n   Active CloudWatch alarms: 0\n",
        "Overall Score: 25% (1/4 controls passing)\n"},
       "success info error warning error false"},
      {"every user counts, weak policy, GuardDuty unreadable",
       {.users_mfa = {true, true, true, true, true, true, true, true, true, true, false, false},
        .password_length = 13,
        .guardduty_broken = true,
        .revocations = 1},
       {"   MFA: 83%, Password Policy: Weak\n",
        "❌ CC7.1: Detection of Configuration Changes and Vulnerabilities\n   Unable to check GuardDuty\n",
        "Overall Score: 25% (1/4 controls passing)\n"},
       "warning info error warning error false"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AwsAccount aws;
    set_up(aws, row.state);
    aws.stand_in().clear_requests();
    const ProcessResult run = testing::run_orvane({"comply", "quickscan"});
    // A low score is a finding, not a failure of the command.
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::size_t results = run.out.find("QUICK SCAN RESULTS");
    ASSERT_NE(results, std::string::npos) << run.out << run.err;
    for (const std::string& line : row.lines) {
      EXPECT_NE(run.out.find(line, results), std::string::npos) << line << "\n" << run.out;
    }

    EXPECT_EQ(reported_levels(), row.levels);

    // CloudTrail is asked for DeleteUser events of the last seven days, five at most; CloudWatch
    // for ten alarms at most (moto ignores that limit, so it is checked on the request).
    std::size_t lookups = 0, alarm_lists = 0;
    for (const auto& request : aws.stand_in().requests()) {
      if (request.body.find("Action=DescribeAlarms") != std::string::npos) {
        ++alarm_lists;
        EXPECT_NE(request.body.find("MaxRecords=10"), std::string::npos) << request.body;
      }
      if (!request.header("X-Amz-Target").ends_with(".LookupEvents")) continue;
      ++lookups;
      const Json input = Json::parse(request.body);
      EXPECT_EQ(input["LookupAttributes"],
                Json::parse(R"([{"AttributeKey": "EventName", "AttributeValue": "DeleteUser"}])"));
      EXPECT_EQ(input["MaxResults"], 5);
      EXPECT_NEAR(input["EndTime"].get<double>() - input["StartTime"].get<double>(), 7 * 86400, 1);
    }
    EXPECT_EQ(lookups, 1u);
    EXPECT_EQ(alarm_lists, 1u);

    // --fail-under: a score below the floor exits 2 and lists what is not passing.
    const std::size_t at = run.out.find("Overall Score: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const int score = std::stoi(run.out.substr(at + 15));
    const ProcessResult gated = testing::run_orvane({"comply", "quickscan", "--fail-under", "50"});
    EXPECT_EQ(gated.exit_code, score < 50 ? 2 : 0) << gated.out << gated.err;
    // The gate's verdict is part of the report, on stdout with it.
    EXPECT_EQ(gated.out.find("at or above the gate") != std::string::npos, score < 50) << gated.out;
  }
}

// GuardDuty and alarms are regional: every region asked for is judged, and one region without
// a detector fails CC7.1 however well the others are guarded.
TEST(QuickScanOnMoto, JudgesEveryRegionAskedFor) {
  AwsAccount aws;
  aws.create_detector();
  aws.answer_findings_statistics(Json::object());
  aws.create_alarms(3);
  {
    aws::CloudWatchClient cloudwatch(aws::make_session({.region = "eu-west-1"}));
    for (int i = 0; i < 2; ++i)
      cloudwatch.raw().call("PutMetricAlarm", {{"AlarmName", "eu-" + std::to_string(i)},
                                               {"MetricName", "RootAccountUsage"},
                                               {"Namespace", "CloudTrailMetrics"},
                                               {"Statistic", "Sum"},
                                               {"Period", "300"},
                                               {"EvaluationPeriods", "1"},
                                               {"Threshold", "0"},
                                               {"ComparisonOperator", "GreaterThanThreshold"},
                                               {"AlarmActions.member.1", "arn:aws:sns:eu-west-1:1:sec"}});
  }
  const ProcessResult one = testing::run_orvane({"comply", "quickscan", "--region", "us-east-1"});
  EXPECT_NE(one.out.find("   GuardDuty enabled, Critical/High findings: 0\n"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("   Active CloudWatch alarms: 3\n"), std::string::npos) << one.out;
  const ProcessResult both =
      testing::run_orvane({"comply", "quickscan", "--region", "us-east-1", "--region", "eu-west-1"});
  EXPECT_EQ(both.exit_code, 0) << both.out << both.err;
  EXPECT_NE(both.out.find("❌ CC7.1: Detection of Configuration Changes and Vulnerabilities\n   GuardDuty not "
                          "enabled in: eu-west-1\n"),
            std::string::npos)
      << both.out;
  EXPECT_NE(both.out.find("✅ CC7.2: Monitoring of System Components for Anomalies\n   Active CloudWatch "
                          "alarms: 5\n"),
            std::string::npos)
      << both.out;
}

// A control that cannot be read is reported as not collected and the others still run; the
// command fails only when no control could be read at all.
TEST(QuickScanOnMoto, UnreadableControlsAreNotCollected) {
  AwsAccount aws;
  testing::HttpFake broken;
  broken.respond("POST", "/", 503, "<html><body>\n<h1>Service Unavailable</h1>\n</body></html>", "text/html");
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::free_port());
  struct Row {
    const char* name;
    std::map<std::string, std::string> env;
    int exit_code;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows = {
      {"CloudTrail answers with an HTML page",
       {{"AWS_ENDPOINT_URL_CLOUDTRAIL", broken.url()}},
       0,
       {"❔ CC6.3: Role-Based Access and Access Removal\n   Not collected: cloudtrail LookupEvents: Service "
        "Unavailable\n",
        "   Active CloudWatch alarms: 0\n"}},
      {"IAM unreachable",
       {{"AWS_ENDPOINT_URL_IAM", dead}},
       0,
       {"❔ CC6.1: Logical Access Security\n   Not collected: "}},
      {"nothing reachable",
       {{"AWS_ENDPOINT_URL", dead}},
       1,
       {"Quick scan failed: no control could be collected"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ProcessResult run = testing::run_orvane({"comply", "quickscan"}, row.env);
    EXPECT_EQ(run.exit_code, row.exit_code) << run.out << run.err;
    for (const std::string& line : row.lines)
      EXPECT_NE((run.out + run.err).find(line), std::string::npos) << line << "\n" << run.out << run.err;
    EXPECT_EQ((run.out + run.err).find("<html>"), std::string::npos);
    EXPECT_EQ(run.out.find("QUICK SCAN RESULTS") != std::string::npos, row.exit_code == 0);
  }
}

// --format json puts the scan on stdout as a document holding what the text shows: the score, the
// tally and each control's status and details; a tripped --fail-under still writes it first.
TEST(QuickScanOnMoto, JsonResultsHoldTheScoreAndControlsOfTheText) {
  AwsAccount aws;
  set_up(aws, {.users_mfa = {true}, .password_length = 14, .detector_counts = Json::object(), .alarms = 2});
  const ProcessResult text = testing::run_orvane({"comply", "quickscan"});
  ASSERT_EQ(text.exit_code, 0) << text.out << text.err;
  const ProcessResult gated =
      testing::run_orvane({"comply", "quickscan", "--format", "json", "--fail-under", "60"});
  EXPECT_EQ(gated.exit_code, 2) << gated.out << gated.err;
  const Json document = parse_json(gated.out, "stdout");
  EXPECT_TRUE(document["gate_tripped"].get<bool>()) << gated.out;
  const auto score = text::fixed(document["score"].get<double>(), 0);
  EXPECT_NE(text.out.find("Overall Score: " + score + "% (" + to_line(document["passing"]) + "/" +
                          to_line(document["total"]) + " controls passing)\n"),
            std::string::npos)
      << text.out << gated.out;
  ASSERT_EQ(document["controls"].size(), 4u) << gated.out;
  std::size_t passing = 0;
  for (const auto& control : document["controls"]) {
    const std::string id = control["control_id"];
    SCOPED_TRACE(id);
    passing += control["status"] == "pass";
    EXPECT_TRUE(control["collected"].get<bool>());
    const std::string shown = id + ": " + control["name"].get<std::string>() + "\n   " +
                              control["details"].get<std::string>() + "\n";
    EXPECT_NE(text.out.find((control["status"] == "pass" ? "✅ " : "") + shown), std::string::npos)
        << text.out;
  }
  EXPECT_EQ(document["passing"], passing);
  // The account rules ran on the account beside the scored controls.
  std::map<std::string, std::string> rules;
  for (const auto& f : document["rules"])
    rules[f["rule"].get<std::string>() + " " + f["resource"].get<std::string>()] =
        f["status"].get<std::string>();
  EXPECT_EQ(rules["iam-password-min-length account-password-policy"], "pass") << gated.out;
  EXPECT_EQ(rules["iam-password-uppercase account-password-policy"], "fail") << gated.out;
  EXPECT_EQ(rules["iam-user-console-mfa user00"], "pass") << gated.out;
  // The human lines went to stderr, beside the document.
  EXPECT_NE(gated.err.find("QUICK SCAN RESULTS"), std::string::npos) << gated.err;
}

}  // namespace
}  // namespace orvane::comply
