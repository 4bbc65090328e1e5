#pragma once
/// AWS Identity and Access Management (a global service).
#include <optional>

#include "aws/ec2.h"
#include "aws/protocols.h"

namespace orvane::aws {

/// One page of a Marker-paged IAM list.
template <class T>
struct IamPage {
  std::vector<T> items;
  bool is_truncated = false;
  std::string marker;  ///< pass back to get the next page
};

/// Paging of the IAM List* calls; empty fields mean the service defaults.
struct IamListOptions {
  std::string marker{};
  std::optional<int> max_items{};
  std::string path_prefix{};
};

struct IamUser {
  std::string user_name;
  std::string user_id;
  std::string arn;
  std::string path;
  std::string create_date;                        ///< ISO 8601 as sent
  std::optional<std::string> password_last_used;  ///< ISO 8601 as sent
};

struct MfaDevice {
  std::string user_name;
  std::string serial_number;
  std::string enable_date;
};

struct AccessKeyMetadata {
  std::string user_name;
  std::string access_key_id;
  std::string status;       ///< Active or Inactive
  std::string create_date;  ///< ISO 8601 as sent
};

/// When and where an access key was last used; empty fields when it never was.
struct AccessKeyLastUsed {
  std::optional<std::string> last_used_date;  ///< ISO 8601 as sent
  std::string service_name;
  std::string region;
};

struct PasswordPolicy {
  std::optional<long long> minimum_password_length;
  bool require_symbols = false;
  bool require_numbers = false;
  bool require_uppercase_characters = false;
  bool require_lowercase_characters = false;
  bool allow_users_to_change_password = false;
  bool expire_passwords = false;
  std::optional<long long> max_password_age;
  std::optional<long long> password_reuse_prevention;
  bool hard_expiry = false;
};

struct IamRole {
  std::string role_name;
  std::string role_id;
  std::string arn;
  std::string path;
  std::string create_date;
  std::string description;
  std::string assume_role_policy_document;  ///< decoded JSON text
};

struct IamPolicy {
  std::string policy_name;
  std::string policy_id;
  std::string arn;
  std::string path;
  std::string default_version_id;
  std::optional<long long> attachment_count;
  bool is_attachable = false;
  std::string create_date;
};

/// Which policies ListPolicies returns.
enum class PolicyScope { all, aws, local };

class IamClient {
 public:
  explicit IamClient(std::shared_ptr<Session> session);

  IamPage<IamUser> list_users(const IamListOptions& options = {});
  /// Every user of every page; `page_size` sets MaxItems per call (service default when absent).
  std::vector<IamUser> list_all_users(const std::string& path_prefix = "",
                                      std::optional<int> page_size = std::nullopt);
  /// ListMFADevices for `user_name` (the caller's own user when empty).
  IamPage<MfaDevice> list_mfa_devices(const std::string& user_name, const IamListOptions& options = {});
  /// ListAccessKeys for `user_name` (the caller's own user when empty).
  IamPage<AccessKeyMetadata> list_access_keys(const std::string& user_name,
                                              const IamListOptions& options = {});
  /// Every tag of user `user_name` (ListUserTags, all pages): ListUsers carries none.
  std::vector<Tag> list_all_user_tags(const std::string& user_name);
  /// GetAccessKeyLastUsed.
  AccessKeyLastUsed get_access_key_last_used(const std::string& access_key_id);
  /// Whether the user may sign in to the console (GetLoginProfile; NoSuchEntity: no).
  bool has_login_profile(const std::string& user_name);
  /// GetAccountPasswordPolicy; nullopt when the account has none (NoSuchEntity).
  std::optional<PasswordPolicy> get_account_password_policy();
  IamPage<IamRole> list_roles(const IamListOptions& options = {});
  std::vector<IamRole> list_all_roles(const std::string& path_prefix = "");
  IamPage<IamPolicy> list_policies(PolicyScope scope = PolicyScope::local,
                                   const IamListOptions& options = {});
  std::vector<IamPolicy> list_all_policies(PolicyScope scope = PolicyScope::local);

  QueryClient& raw() { return client_; }

 private:
  QueryClient client_;
};

}  // namespace orvane::aws
