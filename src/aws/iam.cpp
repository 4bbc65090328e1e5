/*
 * Wraps IAM query-protocol actions as typed calls. Each method builds form parameters, sends them
 * through a QueryClient built without the EC2 dialect, and reads the result node into structs.
 * List calls share list_params for the Marker, MaxItems and PathPrefix inputs, and read_page for
 * the member list, IsTruncated and Marker. all_pages drives a one-page lambda, feeding each page's
 * Marker back until the service reports no truncation. Two lookups turn a NoSuchEntity service
 * error into an answer (false or nullopt) and rethrow any other error.
 */
#include "aws/iam.h"

#include "aws/signer.h"
#include "core/error.h"

namespace orvane::aws {

namespace {

// Only non-empty or set options become parameters, so a default IamListOptions sends none and the
// service applies its own defaults.
QueryParams list_params(const IamListOptions& options) {
  QueryParams params;
  if (!options.marker.empty()) params.emplace_back("Marker", options.marker);
  if (options.max_items) params.emplace_back("MaxItems", std::to_string(*options.max_items));
  if (!options.path_prefix.empty()) params.emplace_back("PathPrefix", options.path_prefix);
  return params;
}

template <class T, class Read>
IamPage<T> read_page(const XmlResult& r, const char* list_name, Read read) {
  IamPage<T> page;
  for (pugi::xml_node n : xml::list(r.node, list_name, "member")) page.items.push_back(read(n));
  page.is_truncated = xml::boolean(r.node, "IsTruncated");
  // The marker is kept only when IsTruncated is true, so a Marker sent on a final page is dropped
  // and callers can test either field to find the last page.
  page.marker = page.is_truncated ? xml::text(r.node, "Marker") : "";
  return page;
}

// Collects every page by calling `list` repeatedly with the same path prefix and page size,
// changing only the marker. It stops when a page is not truncated or has an empty marker; the
// second check keeps an empty marker from resending the first page's request forever. Example:
// pages of 100, 100 and 37 items, with the third untruncated, give 237 items after three calls.
template <class T, class List>
std::vector<T> all_pages(const std::string& path_prefix, List list,
                         std::optional<int> page_size = std::nullopt) {
  std::vector<T> all;
  IamListOptions options{.max_items = page_size, .path_prefix = path_prefix};
  while (true) {
    IamPage<T> page = list(options);
    // Items are moved out because the page is discarded on the next pass.
    for (T& item : page.items) all.push_back(std::move(item));
    if (!page.is_truncated || page.marker.empty()) return all;
    options.marker = page.marker;
  }
}

IamUser read_user(pugi::xml_node n) {
  return {xml::text(n, "UserName"), xml::text(n, "UserId"),     xml::text(n, "Arn"),
          xml::text(n, "Path"),     xml::text(n, "CreateDate"), xml::optional_text(n, "PasswordLastUsed")};
}

// The trust policy arrives URL-encoded inside the XML, so it is decoded here to yield JSON text.
IamRole read_role(pugi::xml_node n) {
  return {xml::text(n, "RoleName"),
          xml::text(n, "RoleId"),
          xml::text(n, "Arn"),
          xml::text(n, "Path"),
          xml::text(n, "CreateDate"),
          xml::text(n, "Description"),
          url_decode(xml::text(n, "AssumeRolePolicyDocument"))};
}

// AttachmentCount stays optional, so an absent count stays distinct from zero.
IamPolicy read_policy(pugi::xml_node n) {
  return {xml::text(n, "PolicyName"),
          xml::text(n, "PolicyId"),
          xml::text(n, "Arn"),
          xml::text(n, "Path"),
          xml::text(n, "DefaultVersionId"),
          xml::optional_integer(n, "AttachmentCount"),
          xml::boolean(n, "IsAttachable"),
          xml::text(n, "CreateDate")};
}

}  // namespace

// The false flag selects the plain query dialect, so each call's result node is the <ActionResult>
// element.
IamClient::IamClient(std::shared_ptr<Session> session)
    : client_(std::move(session), services::iam(), false) {}

IamPage<IamUser> IamClient::list_users(const IamListOptions& options) {
  return read_page<IamUser>(client_.call("ListUsers", list_params(options)), "Users", read_user);
}

std::vector<IamUser> IamClient::list_all_users(const std::string& path_prefix, std::optional<int> page_size) {
  return all_pages<IamUser>(
      path_prefix, [this](const IamListOptions& o) { return list_users(o); }, page_size);
}

IamPage<MfaDevice> IamClient::list_mfa_devices(const std::string& user_name, const IamListOptions& options) {
  QueryParams params = list_params(options);
  // UserName is sent only when given; an empty name leaves it out.
  if (!user_name.empty()) params.emplace_back("UserName", user_name);
  return read_page<MfaDevice>(client_.call("ListMFADevices", params), "MFADevices", [](pugi::xml_node n) {
    return MfaDevice{xml::text(n, "UserName"), xml::text(n, "SerialNumber"), xml::text(n, "EnableDate")};
  });
}

IamPage<AccessKeyMetadata> IamClient::list_access_keys(const std::string& user_name,
                                                       const IamListOptions& options) {
  QueryParams params = list_params(options);
  if (!user_name.empty()) params.emplace_back("UserName", user_name);
  return read_page<AccessKeyMetadata>(
      client_.call("ListAccessKeys", params), "AccessKeyMetadata", [](pugi::xml_node n) {
        return AccessKeyMetadata{xml::text(n, "UserName"), xml::text(n, "AccessKeyId"),
                                 xml::text(n, "Status"), xml::text(n, "CreateDate")};
      });
}

// Pages by hand instead of through read_page and keeps only keys and values. The options never
// carry a path prefix or size, so only Marker and UserName are sent, and UserName is added even
// when empty.
std::vector<Tag> IamClient::list_all_user_tags(const std::string& user_name) {
  std::vector<Tag> tags;
  IamListOptions options;
  while (true) {
    QueryParams params = list_params(options);
    params.emplace_back("UserName", user_name);
    const XmlResult r = client_.call("ListUserTags", params);
    for (pugi::xml_node n : xml::list(r.node, "Tags", "member"))
      tags.push_back({xml::text(n, "Key"), xml::text(n, "Value")});
    // Same stop rule as all_pages: no truncation or an empty marker ends the loop.
    if (!xml::boolean(r.node, "IsTruncated") || xml::text(r.node, "Marker").empty()) return tags;
    options.marker = xml::text(r.node, "Marker");
  }
}

AccessKeyLastUsed IamClient::get_access_key_last_used(const std::string& access_key_id) {
  XmlResult r = client_.call("GetAccessKeyLastUsed", {{"AccessKeyId", access_key_id}});
  pugi::xml_node n = xml::child(r.node, "AccessKeyLastUsed");
  // The service answers "N/A" for a key that was never used.
  auto text_or_empty = [&](const char* name) {
    std::string value = xml::text(n, name);
    return value == "N/A" ? std::string() : value;
  };
  // LastUsedDate stays optional, while ServiceName and Region become empty strings for an unused
  // key.
  return {xml::optional_text(n, "LastUsedDate"), text_or_empty("ServiceName"), text_or_empty("Region")};
}

// The response body is ignored: a successful call alone means a login profile exists. Only a
// ServiceError with code NoSuchEntity maps to false; any other service error propagates.
bool IamClient::has_login_profile(const std::string& user_name) {
  try {
    client_.call("GetLoginProfile", {{"UserName", user_name}});
    return true;
  } catch (const ServiceError& e) {
    if (e.code() == "NoSuchEntity") return false;
    throw;
  }
}

std::optional<PasswordPolicy> IamClient::get_account_password_policy() {
  // Declared before the try so the parsed result is still in scope afterwards, since n below
  // points into it.
  XmlResult r;
  try {
    r = client_.call("GetAccountPasswordPolicy");
  } catch (const ServiceError& e) {
    if (e.code() == "NoSuchEntity") return std::nullopt;
    throw;
  }
  pugi::xml_node n = xml::child(r.node, "PasswordPolicy");
  PasswordPolicy p;
  // Numeric limits are optional, so an absent setting stays distinct from zero.
  p.minimum_password_length = xml::optional_integer(n, "MinimumPasswordLength");
  p.require_symbols = xml::boolean(n, "RequireSymbols");
  p.require_numbers = xml::boolean(n, "RequireNumbers");
  p.require_uppercase_characters = xml::boolean(n, "RequireUppercaseCharacters");
  p.require_lowercase_characters = xml::boolean(n, "RequireLowercaseCharacters");
  p.allow_users_to_change_password = xml::boolean(n, "AllowUsersToChangePassword");
  p.expire_passwords = xml::boolean(n, "ExpirePasswords");
  p.max_password_age = xml::optional_integer(n, "MaxPasswordAge");
  p.password_reuse_prevention = xml::optional_integer(n, "PasswordReusePrevention");
  p.hard_expiry = xml::boolean(n, "HardExpiry");
  return p;
}

IamPage<IamRole> IamClient::list_roles(const IamListOptions& options) {
  return read_page<IamRole>(client_.call("ListRoles", list_params(options)), "Roles", read_role);
}

std::vector<IamRole> IamClient::list_all_roles(const std::string& path_prefix) {
  return all_pages<IamRole>(path_prefix, [this](const IamListOptions& o) { return list_roles(o); });
}

IamPage<IamPolicy> IamClient::list_policies(PolicyScope scope, const IamListOptions& options) {
  QueryParams params = list_params(options);
  // Maps the enum to the service's Scope values; anything other than all or aws sends Local.
  params.emplace_back("Scope", scope == PolicyScope::all   ? "All"
                               : scope == PolicyScope::aws ? "AWS"
                                                           : "Local");
  return read_page<IamPolicy>(client_.call("ListPolicies", params), "Policies", read_policy);
}

std::vector<IamPolicy> IamClient::list_all_policies(PolicyScope scope) {
  // Passes an empty path prefix and captures scope by value, so every page request repeats the
  // same Scope.
  return all_pages<IamPolicy>("", [this, scope](const IamListOptions& o) { return list_policies(scope, o); });
}

}  // namespace orvane::aws
