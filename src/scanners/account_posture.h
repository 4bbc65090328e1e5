#pragma once
/// Records of what guards an account rather than what runs in it: CloudTrail trails and the
/// account's password policy. Security checks judge logging and password rules from these.
#include <memory>
#include <vector>

#include "core/json.h"

namespace orvane::aws {
class Session;
}

namespace orvane::scanners {

/// "aws_cloudtrail" records (id: the trail ARN, name: the trail name), one per trail the region
/// lists (a multi-region trail of another home region included): attributes `name`,
/// `s3_bucket_name`, `is_multi_region_trail`, `include_global_service_events`,
/// `enable_log_file_validation`, `kms_key_id` (null without one), `cloud_watch_logs_group_arn`
/// (null without one), `is_logging` (GetTrailStatus); property `home_region`.
std::vector<Json> scan_cloudtrail_trails(const std::shared_ptr<aws::Session>& session);

/// One "aws_iam_account_password_policy" record (id "account-password-policy"): attributes
/// `present` (false when the account has no policy: every other attribute is then null),
/// `minimum_password_length`, `require_symbols`, `require_numbers`, `require_uppercase_characters`,
/// `require_lowercase_characters`, `allow_users_to_change_password`, `max_password_age`,
/// `password_reuse_prevention`, `hard_expiry`.
Json scan_password_policy(const std::shared_ptr<aws::Session>& session);

}  // namespace orvane::scanners
