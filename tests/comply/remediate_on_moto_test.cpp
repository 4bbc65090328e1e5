// The scripts of `comply remediate` run against moto: they raise what is weaker than the
// baseline, keep what is stronger, and build alarms that are fed and notify someone.
#include <gtest/gtest.h>

#include "aws/cloudwatch.h"
#include "aws_account.h"
#include "core/fs.h"
#include "core/process.h"
#include "run_orvane.h"
#include "temp_dir.h"

namespace orvane::comply {
namespace {

using test::AwsAccount;
using testing::TempDir;

// The remediation scripts written into `dir`.
void write_scripts(const TempDir& dir) {
  // An empty scan document is enough for the command to write its scripts; both tests then run the
  // files from dir/scripts.
  fs::write_file(dir / "scan.json", "{}");
  const ProcessResult run = testing::run_orvane(
      {"comply", "remediate", (dir / "scan.json").string(), "-o", (dir / "scripts").string()});
  // A fatal assertion in this void helper returns only from the helper, so the calling test keeps
  // running after a failure here.
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
}

// A program counts as installed only when `--version` exits zero; any other result makes the tests
// skip rather than fail.
bool have(const char* program) { return run_process({program, "--version"}).exit_code == 0; }

// The scripts run as a user would run them: the region set the way the aws CLI reads it.
ProcessResult run_script(const std::vector<std::string>& argv) {
  // AWS_DEFAULT_REGION is added to the environment so both the aws CLI and boto3 in the scripts
  // pick up us-east-1.
  return run_process(argv, {.extra_env = {{"AWS_DEFAULT_REGION", "us-east-1"}}});
}

// The baseline is length 14, max age 90 days and reuse 24. Length and reuse are raised to at least
// the baseline, and max age is cut to at most 90. For example, 8/365/3 becomes 14/90/24, while
// 20/30/24 stays as it is.
TEST(RemediateOnMoto, PasswordPolicyIsRaisedButNeverLowered) {
  if (!have("aws")) GTEST_SKIP() << "the aws command-line tool is not installed";
  struct Row {
    const char* name;
    aws::QueryParams current;  // empty: no policy
    // At most one extra argument for the script; an empty string adds none.
    std::string args;
    // The values the policy must hold after the script has run.
    long long length, max_age, reuse;
    // Expected true only when the existing policy already had hard expiry or --hard-expiry was
    // passed.
    bool hard_expiry;
    // Lines the script must print for each setting it keeps; when empty, no "Left alone" line may
    // appear at all.
    std::vector<std::string> kept;
  };
  const std::vector<Row> rows = {
      {"no policy", {}, "", 14, 90, 24, false, {}},
      {"weaker policy raised",
       {{"MinimumPasswordLength", "8"}, {"MaxPasswordAge", "365"}, {"PasswordReusePrevention", "3"}},
       "",
       14,
       90,
       24,
       false,
       {}},
      {"stronger policy kept",
       {{"MinimumPasswordLength", "20"},
        {"MaxPasswordAge", "30"},
        {"PasswordReusePrevention", "24"},
        {"AllowUsersToChangePassword", "true"},
        {"HardExpiry", "true"}},
       "",
       20,
       30,
       24,
       true,
       {"Left alone: minimum password length 20", "Left alone: maximum password age 30 days",
        "Left alone: hard expiry"}},
      {"hard expiry only when asked", {}, "--hard-expiry", 14, 90, 24, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AwsAccount aws;
    aws::IamClient iam(aws.session());
    // The starting policy goes in through the raw IAM call; rows with no current settings leave
    // the account without any policy.
    if (!row.current.empty()) iam.raw().call("UpdateAccountPasswordPolicy", row.current);
    TempDir dir;
    // Each row gets its own directory and a freshly written set of scripts.
    write_scripts(dir);
    std::vector<std::string> argv = {"bash", (dir / "scripts/update_password_policy.sh").string()};
    if (!row.args.empty()) argv.push_back(row.args);
    const ProcessResult run = run_script(argv);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const auto policy = iam.get_account_password_policy();
    // A policy must exist afterwards, even in the row that starts with none, because the script
    // creates it.
    ASSERT_TRUE(policy.has_value());
    EXPECT_EQ(policy->minimum_password_length, row.length);
    EXPECT_EQ(policy->max_password_age, row.max_age);
    EXPECT_EQ(policy->password_reuse_prevention, row.reuse);
    EXPECT_EQ(policy->hard_expiry, row.hard_expiry);
    // Whatever the row, the script leaves users able to change their own password and requires all
    // four character classes.
    EXPECT_TRUE(policy->allow_users_to_change_password);
    EXPECT_TRUE(policy->require_symbols && policy->require_numbers && policy->require_uppercase_characters &&
                policy->require_lowercase_characters);
    for (const std::string& line : row.kept) EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    if (row.kept.empty()) {
      EXPECT_EQ(run.out.find("Left alone"), std::string::npos) << run.out;
    }
  }
}

// The alarms get metric filters on the trail's log group and notify an SNS topic; an alarm
// that already exists keeps its own settings.
TEST(RemediateOnMoto, AlarmsAreFedByMetricFiltersAndNotify) {
  // The alarm script is Python, so the test is skipped when python3 or boto3 is missing.
  if (!have("python3") || run_process({"python3", "-c", "import boto3"}).exit_code != 0)
    GTEST_SKIP() << "python3 with boto3 is not installed";
  AwsAccount aws;
  TempDir dir;
  write_scripts(dir);
  const std::string script = (dir / "scripts/create_alarms.py").string();
  // Without a trail delivering to CloudWatch Logs there is nothing to feed the alarms.
  const ProcessResult refused = run_script({"python3", script});
  EXPECT_EQ(refused.exit_code, 1) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("No logging CloudTrail trail delivers to CloudWatch Logs"), std::string::npos)
      << refused.err;

  // The bucket name is made unique so the trail's bucket cannot collide with another bucket.
  const std::string bucket = test::unique("alarm-trail-");
  aws.s3().create_bucket(bucket);
  const std::string group = "cloudtrail-logs";
  // boto3 creates the log group, a multi-region trail that delivers to it, and starts logging. It
  // runs through run_script so it reaches the same account and region as the script under test.
  const ProcessResult made = run_script(
      {"python3", "-c",
       "import boto3\n"
       "logs = boto3.client('logs'); logs.create_log_group(logGroupName='" +
           group +
           "')\n"
           "arn = logs.describe_log_groups()['logGroups'][0]['arn']\n"
           "ct = boto3.client('cloudtrail')\n"
           "ct.create_trail(Name='main', S3BucketName='" +
           bucket +
           "', IsMultiRegionTrail=True,"
           " CloudWatchLogsLogGroupArn=arn, CloudWatchLogsRoleArn='arn:aws:iam::123456789012:role/ct')\n"
           "ct.start_logging(Name='main')\n"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  aws::CloudWatchClient cloudwatch(aws.session());
  // A pre-existing alarm with its own namespace and pager topic; the script must leave it
  // unchanged.
  cloudwatch.raw().call("PutMetricAlarm", {{"AlarmName", "RootAccountUsage"},
                                           {"MetricName", "RootAccountUsage"},
                                           {"Namespace", "Custom"},
                                           {"Statistic", "Sum"},
                                           {"Period", "60"},
                                           {"EvaluationPeriods", "1"},
                                           {"Threshold", "0"},
                                           {"ComparisonOperator", "GreaterThanThreshold"},
                                           {"AlarmActions.member.1", "arn:aws:sns:us-east-1:1:pager"}});

  const ProcessResult run = run_script({"python3", script});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Left alone: alarm RootAccountUsage exists"), std::string::npos) << run.out;
  const ProcessResult filters =
      run_script({"python3", "-c",
                  "import boto3\n"
                  "for f in boto3.client('logs').describe_metric_filters(logGroupName='" +
                      group +
                      "')['metricFilters']:\n"
                      "    t = f['metricTransformations'][0]\n"
                      "    print(f['filterName'], t['metricName'], t['metricNamespace'])\n"});
  ASSERT_EQ(filters.exit_code, 0) << filters.err;
  // Each filter prints its name, metric name and namespace, so this checks that the filter feeds a
  // CloudTrailMetrics metric of the same name.
  EXPECT_NE(filters.out.find("UnauthorizedAPICalls UnauthorizedAPICalls CloudTrailMetrics"),
            std::string::npos)
      << filters.out;
  EXPECT_NE(filters.out.find("RootAccountUsage RootAccountUsage CloudTrailMetrics"), std::string::npos)
      << filters.out;
  const auto alarms = cloudwatch.describe_all_metric_alarms({});
  std::size_t notifying = 0;
  for (const aws::MetricAlarm& alarm : alarms) {
    SCOPED_TRACE(alarm.alarm_name);
    // Every alarm, including the pre-existing one, must have at least one action.
    ASSERT_FALSE(alarm.alarm_actions.empty());
    if (alarm.alarm_name == "RootAccountUsage") {
      EXPECT_EQ(alarm.metric_namespace, "Custom");  // the existing alarm was not replaced
      EXPECT_EQ(alarm.alarm_actions, std::vector<std::string>{"arn:aws:sns:us-east-1:1:pager"});
      continue;
    }
    EXPECT_EQ(alarm.metric_namespace, "CloudTrailMetrics");
    // Alarms the script created notify the topic whose ARN ends in orvane-security-alarms.
    EXPECT_TRUE(alarm.alarm_actions[0].ends_with(":orvane-security-alarms")) << alarm.alarm_actions[0];
    notifying += alarm.actions_enabled;
  }
  // The pre-existing alarm skips the count through `continue`, so at least 13 created alarms must
  // have actions enabled.
  EXPECT_GE(notifying, 13u);
}

}  // namespace
}  // namespace orvane::comply
