/*
 * Reads account-level posture from AWS into the record form the rules evaluate. It yields one
 * record per CloudTrail trail, joining the trail's description with its logging status, and a
 * single record for the account password policy. Empty texts and missing numbers are stored as
 * null so that set and unset tests treat them as absent.
 */
#include "scanners/account_posture.h"

#include "aws/client.h"
#include "aws/cloudtrail.h"
#include "aws/iam.h"

namespace orvane::scanners {
namespace {

// An empty string becomes null, so a trail without a KMS key or log group reads as not set rather
// than as empty text.
Json text_or_null(const std::string& value) { return value.empty() ? Json(nullptr) : Json(value); }
Json number_or_null(const std::optional<long long>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

// Issues one trail listing, then one status request per trail. The ARN identifies the trail both
// for the status call and as the record id, and the name is used when the ARN is empty.
std::vector<Json> scan_cloudtrail_trails(const std::shared_ptr<aws::Session>& session) {
  aws::CloudTrailClient cloudtrail(session);
  std::vector<Json> records;
  for (const aws::Trail& trail : cloudtrail.describe_trails()) {
    const aws::TrailStatus status =
        cloudtrail.get_trail_status(trail.trail_arn.empty() ? trail.name : trail.trail_arn);
    records.push_back({{"id", trail.trail_arn.empty() ? trail.name : trail.trail_arn},
                       {"type", "aws_cloudtrail"},
                       {"name", trail.name},
                       {"attributes",
                        {{"name", trail.name},
                         {"s3_bucket_name", trail.s3_bucket_name},
                         {"is_multi_region_trail", trail.is_multi_region_trail},
                         {"include_global_service_events", trail.include_global_service_events},
                         {"enable_log_file_validation", trail.log_file_validation_enabled},
                         {"kms_key_id", text_or_null(trail.kms_key_id)},
                         {"cloud_watch_logs_group_arn", text_or_null(trail.cloud_watch_logs_log_group_arn)},
                         {"is_logging", status.is_logging}}},
                       {"properties", {{"home_region", trail.home_region}}}});
  }
  return records;
}

Json scan_password_policy(const std::shared_ptr<aws::Session>& session) {
  // When the call returns no policy, present is false and every other attribute is null.
  const auto policy = aws::IamClient(session).get_account_password_policy();
  // Reads one boolean member through a pointer to member, giving null when there is no policy.
  auto flag = [&](bool aws::PasswordPolicy::*member) {
    return policy ? Json(*policy.*member) : Json(nullptr);
  };
  return {
      {"id", "account-password-policy"},
      {"type", "aws_iam_account_password_policy"},
      {"name", ""},
      {"attributes",
       {{"present", policy.has_value()},
        {"minimum_password_length", policy ? number_or_null(policy->minimum_password_length) : Json(nullptr)},
        {"require_symbols", flag(&aws::PasswordPolicy::require_symbols)},
        {"require_numbers", flag(&aws::PasswordPolicy::require_numbers)},
        {"require_uppercase_characters", flag(&aws::PasswordPolicy::require_uppercase_characters)},
        {"require_lowercase_characters", flag(&aws::PasswordPolicy::require_lowercase_characters)},
        {"allow_users_to_change_password", flag(&aws::PasswordPolicy::allow_users_to_change_password)},
        {"max_password_age", policy ? number_or_null(policy->max_password_age) : Json(nullptr)},
        {"password_reuse_prevention",
         policy ? number_or_null(policy->password_reuse_prevention) : Json(nullptr)},
        {"hard_expiry", flag(&aws::PasswordPolicy::hard_expiry)}}}};
}

}  // namespace orvane::scanners
