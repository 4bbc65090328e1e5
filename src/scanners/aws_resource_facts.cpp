/*
 * Builds the records of security groups, RDS instances and IAM users, and the property object of
 * one S3 bucket, from the typed answers of the EC2, RDS, IAM and S3 clients. Each scan lists every
 * item, drops items the caller's TagFilter rejects, and shapes the rest as {id, type, name,
 * attributes, properties}, with absent or empty values turned into JSON null. Security group
 * permissions pass through add_rules, which splits them by source description. bucket_properties
 * makes all its calls through the session its caller returns for the bucket's region.
 */
#include "scanners/aws_resource_facts.h"

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/iam.h"
#include "aws/rds.h"
#include "aws/s3.h"
#include "core/error.h"

namespace orvane::scanners {
namespace {

// Absent values become JSON null rather than being left out, so every record of a type carries the
// same keys.
Json or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
Json or_null(const std::optional<long long>& value) { return value ? Json(*value) : Json(nullptr); }

// A tag whose key was already seen overwrites the earlier value in the map.
Json tag_map(const std::vector<aws::Tag>& tags) {
  Json out = Json::object();
  for (const auto& tag : tags) out[tag.key] = tag.value;
  return out;
}

// Same map, built from the key/value pairs the RDS client gives; a repeated key keeps its last
// value.
Json tag_map(const std::vector<std::pair<std::string, std::string>>& tags) {
  Json out = Json::object();
  for (const auto& [key, value] : tags) out[key] = value;
  return out;
}

// Converts the pairs into aws::Tag so that the TagFilter and name_tag, which take aws::Tag lists,
// can judge a database instance.
std::vector<aws::Tag> as_tags(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<aws::Tag> tags;
  for (const auto& [key, value] : pairs) tags.push_back({key, value});
  return tags;
}

// A resource without a Name tag gets an empty name, not null.
std::string name_tag(const std::vector<aws::Tag>& tags) { return aws::find_tag(tags, "Name").value_or(""); }

// One permission is one rule per distinct description of its sources, as Terraform and the
// console show them; `description` is present only when the sources carry one.
void add_rules(const aws::IpPermission& p, Json& out) {
  // A linear search over a vector keeps the rules in order of first appearance, which a map keyed
  // by description would sort away.
  std::vector<std::pair<std::string, Json>> rules;  // by description, in order of first use
  // Returns the rule for a description, creating it with empty source lists the first time; the
  // returned reference stays valid only until the next rule is created, so each caller uses it at
  // once.
  const auto rule = [&](const std::string& description) -> Json& {
    for (auto& [d, r] : rules) {
      if (d == description) return r;
    }
    Json r = {{"protocol", p.ip_protocol},         {"from_port", or_null(p.from_port)},
              {"to_port", or_null(p.to_port)},     {"cidr_blocks", Json::array()},
              {"ipv6_cidr_blocks", Json::array()}, {"security_groups", Json::array()},
              {"prefix_list_ids", Json::array()}};
    if (!description.empty()) r["description"] = description;
    return rules.emplace_back(description, std::move(r)).second;
  };
  // A source beyond the end of its description list counts as undescribed and joins the rule
  // without a description.
  const auto described = [](const std::vector<std::string>& descriptions, std::size_t i) {
    return i < descriptions.size() ? descriptions[i] : std::string();
  };
  // A permission with no sources at all still yields one rule, with every source list empty, so it
  // is not lost from the record.
  if (p.ip_ranges.empty() && p.ipv6_ranges.empty() && p.source_group_ids.empty() && p.prefix_list_ids.empty())
    rule("");
  // Example: ranges A and B described "web" and source group G without a description give two
  // rules, first "web" with cidr_blocks [A, B], then one without description holding
  // security_groups [G].
  for (const auto& r : p.ip_ranges) rule(r.description)["cidr_blocks"].push_back(r.cidr);
  for (const auto& r : p.ipv6_ranges) rule(r.description)["ipv6_cidr_blocks"].push_back(r.cidr);
  for (std::size_t i = 0; i < p.source_group_ids.size(); ++i)
    rule(described(p.source_group_descriptions, i))["security_groups"].push_back(p.source_group_ids[i]);
  for (std::size_t i = 0; i < p.prefix_list_ids.size(); ++i)
    rule(described(p.prefix_list_descriptions, i))["prefix_list_ids"].push_back(p.prefix_list_ids[i]);
  for (auto& [description, r] : rules) out.push_back(std::move(r));
}

// Each permission may add several rules, so the result can be longer than `permissions`.
Json rules_json(const std::vector<aws::IpPermission>& permissions) {
  Json out = Json::array();
  for (const auto& p : permissions) add_rules(p, out);
  return out;
}

// Public in the sense S3 uses for policy status: some statement allows everyone, with no
// condition narrowing it. Used where the endpoint cannot answer GetBucketPolicyStatus.
bool policy_allows_everyone(const std::string& policy_text) {
  // Text that does not parse, or parses to something other than an object, counts as not public.
  const Json policy = parse_json_or_discarded(policy_text);
  if (!policy.is_object()) return false;
  Json statements = policy.value("Statement", Json::array());
  // A Statement given as a single object is wrapped, so one loop handles both forms.
  if (!statements.is_array()) statements = Json::array({statements});
  for (const auto& s : statements) {
    // Deny statements and every statement with a Condition are skipped, whatever the condition
    // says.
    if (!s.is_object() || s.value("Effect", "") != "Allow" || s.contains("Condition")) continue;
    const Json principal = s.value("Principal", Json(nullptr));
    if (principal == "*") return true;
    // {"AWS": "*"} and an AWS list containing "*" count as everyone too; a list of specific
    // principals does not.
    if (principal.is_object() && principal.contains("AWS")) {
      const Json& aws = principal["AWS"];
      if (aws == "*" || (aws.is_array() && std::find(aws.begin(), aws.end(), Json("*")) != aws.end()))
        return true;
    }
  }
  return false;
}

}  // namespace

// Each group is judged by its own tags before any of its record is built.
std::vector<Json> scan_security_groups(const std::shared_ptr<aws::Session>& session, const TagFilter& keep) {
  std::vector<Json> records;
  for (const auto& group : aws::Ec2Client(session).describe_all_security_groups()) {
    if (!keep(group.tags)) continue;
    records.push_back({{"id", group.group_id},
                       {"type", "aws_security_group"},
                       {"name", name_tag(group.tags)},
                       {"attributes",
                        {{"description", group.description},
                         {"vpc_id", group.vpc_id.empty() ? Json(nullptr) : Json(group.vpc_id)},
                         {"ingress_rules", rules_json(group.ip_permissions)}}},
                       {"properties",
                        {{"group_name", group.group_name},
                         {"egress_rules", rules_json(group.ip_permissions_egress)},
                         {"tags", tag_map(group.tags)}}}});
  }
  return records;
}

Json bucket_properties(const std::string& bucket, const std::string& region,
                       const std::function<std::shared_ptr<aws::Session>(const std::string&)>& session_for) {
  // Every call below goes through the session of `region`, so the answers about the bucket come
  // from the bucket's own region.
  aws::S3Client s3(session_for(region));
  Json encryption = nullptr;
  try {
    const aws::BucketEncryption found = s3.get_bucket_encryption(bucket);
    // Only the first encryption rule is recorded; an answer without rules leaves encryption null,
    // the same as a bucket with no configuration.
    if (!found.rules.empty()) {
      const aws::EncryptionRule& rule = found.rules.front();
      encryption = {
          {"algorithm", rule.sse_algorithm},
          {"kms_key_id", rule.kms_master_key_id.empty() ? Json(nullptr) : Json(rule.kms_master_key_id)},
          {"bucket_key_enabled", rule.bucket_key_enabled}};
    }
  } catch (const ServiceError& e) {
    // This error code means the bucket has no default encryption and yields null; any other
    // service error leaves the function.
    if (e.code() != "ServerSideEncryptionConfigurationNotFoundError") throw;
  }
  const aws::BucketVersioning versioning = s3.get_bucket_versioning(bucket);
  Json block = nullptr;
  // An absent public access block gives null, not four false settings.
  if (const auto found = s3.get_public_access_block(bucket)) {
    block = {{"block_public_acls", found->block_public_acls},
             {"ignore_public_acls", found->ignore_public_acls},
             {"block_public_policy", found->block_public_policy},
             {"restrict_public_buckets", found->restrict_public_buckets}};
  }
  Json policy_public = nullptr;
  try {
    if (const auto status = s3.get_bucket_policy_status(bucket)) policy_public = *status;
  } catch (const ServiceError&) {
    // A service error passes on unchanged, so the handler below sees only other Errors, and of
    // those only a parse failure leads to reading the policy itself.
    throw;
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::parse) throw;
    // The endpoint does not know the call: judge the policy document itself.
    if (const auto policy = s3.get_bucket_policy(bucket)) policy_public = policy_allows_everyone(*policy);
  }
  Json grants = Json::array();
  // Each ACL grant keeps just its grantee id and permission, in the order the client lists them.
  for (const auto& grant : s3.get_bucket_acl(bucket).grants)
    grants.push_back({{"grantee", grant.grantee_id}, {"permission", grant.permission}});
  // An empty versioning status means versioning was never set and is recorded as null.
  return {{"region", region},
          {"encryption", std::move(encryption)},
          {"versioning", versioning.status.empty() ? Json(nullptr) : Json(versioning.status)},
          {"public_access_block", std::move(block)},
          {"policy_is_public", std::move(policy_public)},
          {"acl_grants", std::move(grants)},
          {"tags", tag_map(s3.get_bucket_tagging(bucket))}};
}

std::vector<Json> scan_db_instances(const std::shared_ptr<aws::Session>& session, const TagFilter& keep) {
  std::vector<Json> records;
  // Tags are converted first so the filter and the Name lookup see aws::Tag values; the record's
  // tags map is built from the original pairs.
  for (const auto& db : aws::RdsClient(session).describe_all_db_instances()) {
    const std::vector<aws::Tag> tags = as_tags(db.tags);
    if (!keep(tags)) continue;
    Json groups = Json::array();
    for (const auto& id : db.vpc_security_group_ids) groups.push_back(id);
    records.push_back(
        {{"id", db.db_instance_identifier},
         {"type", "aws_db_instance"},
         {"name", name_tag(tags)},
         {"attributes",
          {{"instance_class", db.db_instance_class},
           {"engine", db.engine},
           {"engine_version", db.engine_version},
           {"allocated_storage", or_null(db.allocated_storage)},
           {"storage_encrypted", db.storage_encrypted},
           {"publicly_accessible", db.publicly_accessible},
           {"vpc_security_group_ids", std::move(groups)},
           {"db_subnet_group_name",
            db.db_subnet_group_name.empty() ? Json(nullptr) : Json(db.db_subnet_group_name)},
           {"state", db.db_instance_status}}},
         {"properties",
          {{"kms_key_id", db.kms_key_id.empty() ? Json(nullptr) : Json(db.kms_key_id)},
           {"multi_az", db.multi_az},
           {"backup_retention_period", or_null(db.backup_retention_period)},
           {"deletion_protection", db.deletion_protection},
           {"storage_type", db.storage_type},
           {"db_name", db.db_name.empty() ? Json(nullptr) : Json(db.db_name)},
           {"username", db.master_username},
           {"availability_zone", db.availability_zone},
           {"endpoint", db.endpoint_address.empty() ? Json(nullptr) : Json(db.endpoint_address)},
           {"vpc_id", db.vpc_id.empty() ? Json(nullptr) : Json(db.vpc_id)},
           {"tags", tag_map(db.tags)}}}});
  }
  return records;
}

std::vector<Json> scan_iam_users(const std::shared_ptr<aws::Session>& session, const TagFilter& keep) {
  aws::IamClient iam(session);
  std::vector<Json> records;
  for (const auto& user : iam.list_all_users()) {
    // Each user's tags come from a separate call made before the filter, so a rejected user costs
    // this call and no more.
    const std::vector<aws::Tag> tags = iam.list_all_user_tags(user.user_name);
    if (!keep(tags)) continue;
    // MFA devices are only counted; the loop follows markers until a page is not truncated, and an
    // empty marker also ends it, so a page that claims more without a marker cannot loop forever.
    std::size_t devices = 0;
    aws::IamListOptions mfa_options;
    while (true) {
      auto page = iam.list_mfa_devices(user.user_name, mfa_options);
      devices += page.items.size();
      if (!page.is_truncated || page.marker.empty()) break;
      mfa_options.marker = page.marker;
    }
    Json keys = Json::array();
    aws::IamListOptions key_options;
    while (true) {
      auto page = iam.list_access_keys(user.user_name, key_options);
      for (const auto& key : page.items) {
        // One extra call per access key gives its last use; an absent date or an empty service
        // name is recorded as null.
        const aws::AccessKeyLastUsed used = iam.get_access_key_last_used(key.access_key_id);
        keys.push_back(
            {{"access_key_id", key.access_key_id},
             {"status", key.status},
             {"create_date", key.create_date},
             {"last_used_date", or_null(used.last_used_date)},
             {"last_used_service", used.service_name.empty() ? Json(nullptr) : Json(used.service_name)}});
      }
      if (!page.is_truncated || page.marker.empty()) break;
      key_options.marker = page.marker;
    }
    // console_access costs one more login-profile call per user, and mfa_enabled is simply
    // mfa_devices greater than zero.
    records.push_back({{"id", user.user_name},
                       {"type", "aws_iam_user"},
                       {"name", user.user_name},
                       {"attributes", {{"arn", user.arn}}},
                       {"properties",
                        {{"path", user.path},
                         {"create_date", user.create_date},
                         {"password_last_used", or_null(user.password_last_used)},
                         {"console_access", iam.has_login_profile(user.user_name)},
                         {"mfa_enabled", devices > 0},
                         {"mfa_devices", devices},
                         {"access_keys", std::move(keys)},
                         {"tags", tag_map(tags)}}}});
  }
  return records;
}

}  // namespace orvane::scanners
