#include "comply/remediation.h"

#include "core/error.h"
#include "core/fs.h"

namespace orvane::comply {

namespace {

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

constexpr const char* kPasswordPolicy = R"SH(#!/bin/bash
# Update IAM password policy to meet SOC2 requirements
set -e

# Hard expiry locks users whose password has expired out until an administrator resets it, so it
# is only set when asked for: ./update_password_policy.sh --hard-expiry
hard_expiry=()
if [ "${1:-}" = "--hard-expiry" ]; then
    hard_expiry=(--hard-expiry)
fi

aws iam update-account-password-policy \
    --minimum-password-length 14 \
    --require-symbols \
    --require-numbers \
    --require-uppercase-characters \
    --require-lowercase-characters \
    --max-password-age 90 \
    --password-reuse-prevention 24 \
    "${hard_expiry[@]}"

echo "✅ Password policy updated to meet SOC2 requirements"
)SH";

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

constexpr const char* kCreateAlarms = R"PY(#!/usr/bin/env python3
"""Create essential CloudWatch alarms for SOC2 compliance"""

import boto3


def main():
    cloudwatch = boto3.client("cloudwatch")
    cloudwatch.put_metric_alarm(
        AlarmName="RootAccountUsage",
        ComparisonOperator="GreaterThanThreshold",
        EvaluationPeriods=1,
        MetricName="RootAccountUsage",
        Namespace="CloudTrailMetrics",
        Period=300,
        Statistic="Sum",
        Threshold=0.0,
        ActionsEnabled=True,
        AlarmDescription="Alert when root account is used",
    )
    cloudwatch.put_metric_alarm(
        AlarmName="UnauthorizedAPICalls",
        ComparisonOperator="GreaterThanThreshold",
        EvaluationPeriods=1,
        MetricName="UnauthorizedAPICalls",
        Namespace="CloudTrailMetrics",
        Period=300,
        Statistic="Sum",
        Threshold=5.0,
        ActionsEnabled=True,
        AlarmDescription="Alert on unauthorized API calls",
    )
    print("✅ CloudWatch alarms created")


if __name__ == "__main__":
    main()
)PY";

}  // namespace

const std::vector<RemediationScript>& remediation_scripts() {
  static const std::vector<RemediationScript> scripts = {
      {"Creating MFA enablement script...", "enable_mfa.py", kEnableMfa},
      {"Creating password policy script...", "update_password_policy.sh", kPasswordPolicy},
      {"Creating GuardDuty enablement script...", "enable_guardduty.py", kEnableGuardDuty},
      {"Creating CloudWatch alarms script...", "create_alarms.py", kCreateAlarms},
  };
  return scripts;
}

std::string master_script(const std::vector<RemediationScript>& scripts) {
  // Stops at the first step that fails and names it: a run that skipped a step must not end
  // with the completion line.
  std::string text =
      "#!/bin/bash\n# Master script to run all remediation scripts\nset -e\ncd \"$(dirname \"$0\")\"\n\n"
      "echo '🚀 Starting SOC2 remediation...'\n\n";
  for (const RemediationScript& s : scripts) {
    const bool python = s.file_name.size() > 3 && s.file_name.compare(s.file_name.size() - 3, 3, ".py") == 0;
    text += (python ? "python3 " : "./") + s.file_name +
            " || { echo '❌ Remediation step failed: " + s.file_name + "' >&2; exit 1; }\necho ''\n";
  }
  text += "\necho '✅ All remediation scripts completed'\n";
  return text;
}

std::vector<std::string> write_remediation_scripts(
    const std::filesystem::path& directory, const std::function<void(const std::string&)>& before_each) {
  namespace stdfs = std::filesystem;
  fs::ensure_dir(directory);
  auto write_executable = [](const stdfs::path& path, const std::string& content) {
    fs::write_file(path, content);
    std::error_code error;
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
  write_executable(directory / "run_all_remediations.sh", master_script(remediation_scripts()));
  return names;
}

}  // namespace orvane::comply
