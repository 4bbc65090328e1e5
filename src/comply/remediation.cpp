/*
 * Holds four remediation scripts as raw string constants: a Python MFA audit, a Bash
 * password-policy update, a Python GuardDuty enabler and a Python alarm creator. It writes them
 * into a directory as executable files, together with a generated Bash runner that calls them in
 * order. remediation_scripts fixes the list and its order once, master_script turns that list into
 * the runner, and write_remediation_scripts writes each script and then the runner. An optional
 * callback reports progress before each file. Nothing here runs the scripts or contacts AWS.
 */
#include "comply/remediation.h"

#include "core/error.h"
#include "core/fs.h"

namespace orvane::comply {

namespace {

// The MFA script only reports and changes nothing. It pages through all IAM users and prints a
// warning for each one with no MFA device, including users without a console password.
constexpr const char* kEnableMfa = R"PY(#!/usr/bin/env python3
"""Enable MFA for all IAM users"""

import boto3


def main():
    iam = boto3.client("iam")
    # Every page: an account with more users than one page holds must be audited in full.
    users = [u for page in iam.get_paginator("list_users").paginate() for u in page["Users"]]
    for user in users:
        name = user["UserName"]
        devices = iam.list_mfa_devices(UserName=name)["MFADevices"]
        if not devices:
            print(f"⚠️  User {name} does not have MFA enabled")
    print("✅ MFA audit complete. Send notifications to users without MFA.")


if __name__ == "__main__":
    main()
)PY";

// Reads the current length, maximum age, reuse count and hard-expiry flag in one call.
// NoSuchEntity means no policy, giving "None" for all four; any other error exits. A numeric
// setting keeps its current value only when it is stricter: a length of 16 stays, 8 becomes 14, a
// maximum age of 60 stays, 0, "None" or 120 becomes 90, and a reuse count above 24 stays. The four
// character-class rules and self-service change are always set. Hard expiry is passed when it is
// already on or when the first argument is --hard-expiry.
constexpr const char* kPasswordPolicy = R"SH(#!/bin/bash
# Update IAM password policy to meet SOC2 requirements
set -euo pipefail

# Every setting is raised to the SOC2 baseline and never lowered: where the account's policy is
# already stronger its value is kept, and the script says so. UpdateAccountPasswordPolicy
# replaces the whole policy, so each current setting is passed on.
# Hard expiry locks users whose password has expired out until an administrator resets it, so it
# is only added when asked for: ./update_password_policy.sh --hard-expiry
hard_expiry_asked=no
if [ "${1:-}" = "--hard-expiry" ]; then
    hard_expiry_asked=yes
fi

if ! current=$(aws iam get-account-password-policy --output text --query \
    'PasswordPolicy.[MinimumPasswordLength,MaxPasswordAge,PasswordReusePrevention,HardExpiry]' 2>&1); then
    case "$current" in
        *NoSuchEntity*) current="None None None None" ;;
        *) echo "❌ Cannot read the current password policy: $current" >&2; exit 1 ;;
    esac
fi
read -r length max_age reuse hard_expiry <<<"$current"

kept() { echo "ℹ️  Left alone: $1 (stronger than the baseline $2)"; }
number() { [[ $1 =~ ^[0-9]+$ ]]; }
args=()
if number "$length" && [ "$length" -gt 14 ]; then
    kept "minimum password length $length" 14
    args+=(--minimum-password-length "$length")
else
    args+=(--minimum-password-length 14)
fi
args+=(--require-symbols --require-numbers --require-uppercase-characters --require-lowercase-characters
       --allow-users-to-change-password)
if number "$max_age" && [ "$max_age" -gt 0 ] && [ "$max_age" -lt 90 ]; then
    kept "maximum password age $max_age days" 90
    args+=(--max-password-age "$max_age")
else
    args+=(--max-password-age 90)
fi
if number "$reuse" && [ "$reuse" -gt 24 ]; then
    kept "password reuse prevention $reuse" 24
    args+=(--password-reuse-prevention "$reuse")
else
    args+=(--password-reuse-prevention 24)
fi
if [ "$hard_expiry" = "True" ]; then
    echo "ℹ️  Left alone: hard expiry (already on)"
    args+=(--hard-expiry)
elif [ "$hard_expiry_asked" = yes ]; then
    args+=(--hard-expiry)
fi

aws iam update-account-password-policy "${args[@]}"

echo "✅ Password policy updated to meet SOC2 requirements"
)SH";

// For each region EC2 reports, the script looks only at the first listed detector. An enabled one
// is reported, a disabled one is switched on in place, and a region with no detector gets a new
// enabled one. A BadRequestException is reported as already enabled. Any other error is printed
// and the loop moves on to the next region, so the script exits normally and the runner does not
// stop for a region's error.
constexpr const char* kEnableGuardDuty = R"PY(#!/usr/bin/env python3
"""Enable GuardDuty in all regions"""

import boto3
from botocore.exceptions import ClientError


def main():
    ec2 = boto3.client("ec2")
    regions = [r["RegionName"] for r in ec2.describe_regions()["Regions"]]
    for region in regions:
        guardduty = boto3.client("guardduty", region_name=region)
        try:
            # An existing detector is switched on, never replaced: its settings stay.
            detectors = guardduty.list_detectors().get("DetectorIds", [])
            if detectors:
                status = guardduty.get_detector(DetectorId=detectors[0]).get("Status")
                if status == "ENABLED":
                    print(f"ℹ️  GuardDuty already enabled in {region}")
                else:
                    guardduty.update_detector(DetectorId=detectors[0], Enable=True)
                    print(f"✅ GuardDuty enabled in {region}")
                continue
            guardduty.create_detector(Enable=True)
            print(f"✅ GuardDuty enabled in {region}")
        except ClientError as error:
            if error.response.get("Error", {}).get("Code") == "BadRequestException":
                print(f"ℹ️  GuardDuty already enabled in {region}")
            else:
                print(f"❌ Error in {region}: {error}")
        except Exception as error:
            print(f"❌ Error in {region}: {error}")


if __name__ == "__main__":
    main()
)PY";

// The metric filters feed the alarms from the CloudTrail log group; each alarm notifies an SNS
// topic. Filters and alarms that already exist are left as they are.
constexpr const char* kCreateAlarms = R"PY(#!/usr/bin/env python3
"""Create essential CloudWatch alarms for SOC2 compliance"""

import os
import sys

import boto3

NAMESPACE = "CloudTrailMetrics"
TOPIC_NAME = "orvane-security-alarms"

# (alarm and metric name, filter pattern, threshold, description)
ALARMS = [
    ("RootAccountUsage",
     '{ $.userIdentity.type = "Root" && $.userIdentity.invokedBy NOT EXISTS && $.eventType != "AwsServiceEvent" }',
     0.0, "Alert when root account is used"),
    ("UnauthorizedAPICalls",
     '{ ($.errorCode = "*UnauthorizedOperation") || ($.errorCode = "AccessDenied*") }',
     5.0, "Alert on unauthorized API calls"),
    ("ConsoleSignInWithoutMFA",
     '{ ($.eventName = "ConsoleLogin") && ($.additionalEventData.MFAUsed != "Yes") }',
     0.0, "Alert on console sign-in without MFA"),
    ("IAMPolicyChanges",
     "{ ($.eventName = DeleteGroupPolicy) || ($.eventName = DeleteRolePolicy) || ($.eventName = DeleteUserPolicy)"
     " || ($.eventName = PutGroupPolicy) || ($.eventName = PutRolePolicy) || ($.eventName = PutUserPolicy)"
     " || ($.eventName = CreatePolicy) || ($.eventName = DeletePolicy) || ($.eventName = CreatePolicyVersion)"
     " || ($.eventName = DeletePolicyVersion) || ($.eventName = AttachRolePolicy) || ($.eventName = DetachRolePolicy)"
     " || ($.eventName = AttachUserPolicy) || ($.eventName = DetachUserPolicy) || ($.eventName = AttachGroupPolicy)"
     " || ($.eventName = DetachGroupPolicy) }",
     0.0, "Alert on IAM policy changes"),
    ("CloudTrailConfigChanges",
     "{ ($.eventName = CreateTrail) || ($.eventName = UpdateTrail) || ($.eventName = DeleteTrail)"
     " || ($.eventName = StartLogging) || ($.eventName = StopLogging) }",
     0.0, "Alert on CloudTrail configuration changes"),
    ("ConsoleAuthenticationFailures",
     '{ ($.eventName = ConsoleLogin) && ($.errorMessage = "Failed authentication") }',
     0.0, "Alert on console authentication failures"),
    ("KMSKeyDisableOrDeletion",
     "{ ($.eventSource = kms.amazonaws.com) && (($.eventName = DisableKey) || ($.eventName = ScheduleKeyDeletion)) }",
     0.0, "Alert on disabling or scheduled deletion of KMS keys"),
    ("S3BucketPolicyChanges",
     "{ ($.eventSource = s3.amazonaws.com) && (($.eventName = PutBucketAcl) || ($.eventName = PutBucketPolicy)"
     " || ($.eventName = PutBucketCors) || ($.eventName = PutBucketLifecycle) || ($.eventName = PutBucketReplication)"
     " || ($.eventName = DeleteBucketPolicy) || ($.eventName = DeleteBucketCors) || ($.eventName = DeleteBucketLifecycle)"
     " || ($.eventName = DeleteBucketReplication)) }",
     0.0, "Alert on S3 bucket policy changes"),
    ("AWSConfigChanges",
     "{ ($.eventSource = config.amazonaws.com) && (($.eventName = StopConfigurationRecorder)"
     " || ($.eventName = DeleteDeliveryChannel) || ($.eventName = PutDeliveryChannel)"
     " || ($.eventName = PutConfigurationRecorder)) }",
     0.0, "Alert on AWS Config changes"),
    ("SecurityGroupChanges",
     "{ ($.eventName = AuthorizeSecurityGroupIngress) || ($.eventName = AuthorizeSecurityGroupEgress)"
     " || ($.eventName = RevokeSecurityGroupIngress) || ($.eventName = RevokeSecurityGroupEgress)"
     " || ($.eventName = CreateSecurityGroup) || ($.eventName = DeleteSecurityGroup) }",
     0.0, "Alert on security group changes"),
    ("NetworkACLChanges",
     "{ ($.eventName = CreateNetworkAcl) || ($.eventName = CreateNetworkAclEntry) || ($.eventName = DeleteNetworkAcl)"
     " || ($.eventName = DeleteNetworkAclEntry) || ($.eventName = ReplaceNetworkAclEntry)"
     " || ($.eventName = ReplaceNetworkAclAssociation) }",
     0.0, "Alert on network ACL changes"),
    ("NetworkGatewayChanges",
     "{ ($.eventName = CreateCustomerGateway) || ($.eventName = DeleteCustomerGateway)"
     " || ($.eventName = AttachInternetGateway) || ($.eventName = CreateInternetGateway)"
     " || ($.eventName = DeleteInternetGateway) || ($.eventName = DetachInternetGateway) }",
     0.0, "Alert on network gateway changes"),
    ("RouteTableChanges",
     "{ ($.eventSource = ec2.amazonaws.com) && (($.eventName = CreateRoute) || ($.eventName = CreateRouteTable)"
     " || ($.eventName = ReplaceRoute) || ($.eventName = ReplaceRouteTableAssociation)"
     " || ($.eventName = DeleteRouteTable) || ($.eventName = DeleteRoute) || ($.eventName = DisassociateRouteTable)) }",
     0.0, "Alert on route table changes"),
    ("VPCChanges",
     "{ ($.eventName = CreateVpc) || ($.eventName = DeleteVpc) || ($.eventName = ModifyVpcAttribute)"
     " || ($.eventName = AcceptVpcPeeringConnection) || ($.eventName = CreateVpcPeeringConnection)"
     " || ($.eventName = DeleteVpcPeeringConnection) || ($.eventName = RejectVpcPeeringConnection) }",
     0.0, "Alert on VPC changes"),
]


def trail_log_group():
    """The CloudWatch Logs group of a logging trail, a multi-region one first."""
    cloudtrail = boto3.client("cloudtrail")
    trails = [t for t in cloudtrail.describe_trails()["trailList"] if t.get("CloudWatchLogsLogGroupArn")]
    trails.sort(key=lambda t: not t.get("IsMultiRegionTrail", False))
    for trail in trails:
        if cloudtrail.get_trail_status(Name=trail["TrailARN"]).get("IsLogging"):
            # arn:aws:logs:region:account:log-group:NAME:*
            return trail["CloudWatchLogsLogGroupArn"].split(":")[6]
    return None


def main():
    log_group = trail_log_group()
    if log_group is None:
        print("❌ No logging CloudTrail trail delivers to CloudWatch Logs: alarms would have no metrics. "
              "Send a multi-region trail to a log group first.", file=sys.stderr)
        sys.exit(1)
    topic = os.environ.get("ORVANE_ALARM_TOPIC_ARN")
    if not topic:
        topic = boto3.client("sns").create_topic(Name=TOPIC_NAME)["TopicArn"]
        email = os.environ.get("ORVANE_ALARM_EMAIL")
        if email:
            boto3.client("sns").subscribe(TopicArn=topic, Protocol="email", Endpoint=email)
    logs = boto3.client("logs")
    cloudwatch = boto3.client("cloudwatch")
    existing_filters = {f["filterName"] for page in logs.get_paginator("describe_metric_filters").paginate(
        logGroupName=log_group) for f in page["metricFilters"]}
    for name, pattern, threshold, description in ALARMS:
        if name in existing_filters:
            print(f"ℹ️  Left alone: metric filter {name} exists")
        else:
            logs.put_metric_filter(logGroupName=log_group, filterName=name, filterPattern=pattern,
                                   metricTransformations=[{"metricName": name, "metricNamespace": NAMESPACE,
                                                           "metricValue": "1"}])
        if cloudwatch.describe_alarms(AlarmNames=[name])["MetricAlarms"]:
            print(f"ℹ️  Left alone: alarm {name} exists")
            continue
        cloudwatch.put_metric_alarm(
            AlarmName=name,
            ComparisonOperator="GreaterThanThreshold",
            EvaluationPeriods=1,
            MetricName=name,
            Namespace=NAMESPACE,
            Period=300,
            Statistic="Sum",
            Threshold=threshold,
            ActionsEnabled=True,
            AlarmActions=[topic],
            AlarmDescription=description,
        )
    print(f"Alarms notify {topic}")
    print("✅ CloudWatch alarms created")


if __name__ == "__main__":
    main()
)PY";

}  // namespace

// This order is both the order write_remediation_scripts writes the files and the order the runner
// calls them: MFA audit, password policy, GuardDuty, then alarms. The static vector is built on
// the first call and the returned reference stays valid for the life of the program.
const std::vector<RemediationScript>& remediation_scripts() {
  static const std::vector<RemediationScript> scripts = {
      {"Creating MFA enablement script...", "enable_mfa.py", kEnableMfa},
      {"Creating password policy script...", "update_password_policy.sh", kPasswordPolicy},
      {"Creating GuardDuty enablement script...", "enable_guardduty.py", kEnableGuardDuty},
      {"Creating CloudWatch alarms script...", "create_alarms.py", kCreateAlarms},
  };
  return scripts;
}

// The header changes into the runner's own folder, so the steps are found by their plain file
// names wherever the runner is started from.
std::string master_script(const std::vector<RemediationScript>& scripts) {
  // Stops at the first step that fails and names it: a run that skipped a step must not end
  // with the completion line.
  std::string text =
      "#!/bin/bash\n# Master script to run all remediation scripts\nset -e\ncd \"$(dirname \"$0\")\"\n\n"
      "echo '🚀 Starting SOC2 remediation...'\n\n";
  for (const RemediationScript& s : scripts) {
    // Files ending in ".py" run through python3. Others run directly as ./name, which relies on
    // the executable bit write_remediation_scripts sets. A name of exactly ".py" is not longer
    // than three characters, so it counts as not Python.
    const bool python = s.file_name.size() > 3 && s.file_name.compare(s.file_name.size() - 3, 3, ".py") == 0;
    // For enable_mfa.py this emits "python3 enable_mfa.py || { echo ... >&2; exit 1; }" followed
    // by an empty echo. The explicit clause prints the failing file's name, because set -e does
    // not act on a command followed by ||.
    text += (python ? "python3 " : "./") + s.file_name +
            " || { echo '❌ Remediation step failed: " + s.file_name + "' >&2; exit 1; }\necho ''\n";
  }
  // The completion line is reached only after every step has returned zero.
  text += "\necho '✅ All remediation scripts completed'\n";
  return text;
}

// Creates the directory if needed, writes the four scripts, then writes run_all_remediations.sh,
// and returns the four script names without the runner. before_each gets each script's message
// before that script is written, plus one more message for the runner: five calls in all. A write
// or permission error throws and leaves the files already written where they are.
std::vector<std::string> write_remediation_scripts(
    const std::filesystem::path& directory, const std::function<void(const std::string&)>& before_each) {
  namespace stdfs = std::filesystem;
  fs::ensure_dir(directory);
  auto write_executable = [](const stdfs::path& path, const std::string& content) {
    fs::write_file(path, content);
    std::error_code error;
    // The whole mode is replaced with rwxr-xr-x, whatever the file was created with. The
    // non-throwing overload is used so the error becomes a file_error that names the path.
    stdfs::permissions(path, stdfs::perms(0755), stdfs::perm_options::replace, error);
    if (error) throw file_error(path.string(), error.message());
  };
  std::vector<std::string> names;
  for (const RemediationScript& s : remediation_scripts()) {
    if (before_each) before_each(s.message);
    write_executable(directory / s.file_name, s.content);
    names.push_back(s.file_name);
  }
  if (before_each) before_each("Creating master remediation script...");
  // The runner is built from the same list as the loop, so it calls exactly the files just
  // written, in the same order.
  write_executable(directory / "run_all_remediations.sh", master_script(remediation_scripts()));
  return names;
}

}  // namespace orvane::comply
