/*
 * Defines the AWS resource catalogue as data: each ResourceType entry names its service, wire
 * protocol, listing operation, the member holding the items, pagination members, where its id,
 * name and attributes come from, and its filter, default-resource, detail-call and tag rules.
 * Three builders produce networking, IAM, and keys, logs and messaging entries;
 * aws_resource_catalogue joins them once into a process-wide vector that find_resource_type
 * searches by type name. fill_pattern expands "{key}" templates like those in the id, name and
 * import_id fields, and catalogue_groups reports the entries' groups outside a fixed list.
 */
#include "scanners/resource_catalogue.h"

#include <algorithm>

namespace orvane::scanners {
namespace {

using K = ValueKind;

// Shared by every networking entry that has its own listing operation; the two child entries,
// aws_route and aws_route_table_association, have no tag source and set tags_writable to false.
const TagSource kEc2Tags{.path = "tagSet"};

// Eight EC2 types, all with group "vpc", family "networking" and service "ec2".
std::vector<ResourceType> networking() {
  // Among the entries with their own operation, only aws_eip has no pagination members. aws_route
  // and aws_route_table_association have no operation, name aws_route_table as parent and take
  // route_table_id from "@parent.id"; their import_id values are templates of the form
  // fill_pattern expands, such as "{route_table_id}_{destination_cidr_block}".
  return {
      {.type = "aws_internet_gateway",
       .group = "vpc",
       .family = "networking",
       .service = "ec2",
       .operation = "DescribeInternetGateways",
       .items = "internetGatewaySet",
       .next_token = "nextToken",
       .token_param = "NextToken",
       .id = "internetGatewayId",
       .name = "tag:Name",
       .attributes = {{"vpc_id", "attachmentSet.0.vpcId", K::text, "aws_vpc"}},
       .tags = kEc2Tags},
      {.type = "aws_eip",
       .group = "vpc",
       .family = "networking",
       .service = "ec2",
       .operation = "DescribeAddresses",
       .items = "addressesSet",
       .id = "allocationId",
       .name = "tag:Name",
       .attributes = {{"domain", "domain"},
                      {"public_ip", "publicIp", K::text, "", false},
                      {"instance_id", "instanceId", K::text, "", false}},
       .keep = {{"allocationId", "", true}},
       .tags = kEc2Tags},
      {.type = "aws_nat_gateway",
       .group = "vpc",
       .family = "networking",
       .service = "ec2",
       .operation = "DescribeNatGateways",
       .items = "natGatewaySet",
       .next_token = "nextToken",
       .token_param = "NextToken",
       .id = "natGatewayId",
       .name = "tag:Name",
       .attributes = {{"allocation_id", "natGatewayAddressSet.0.allocationId", K::text, "aws_eip"},
                      {"subnet_id", "subnetId", K::text, "aws_subnet", true, "", true},
                      {"connectivity_type", "connectivityType", K::text, "", true, "public"},
                      {"state", "state", K::text, "", false}},
       .keep = {{"state", "deleted", true}, {"state", "deleting", true}},
       .tags = kEc2Tags},
      {.type = "aws_route_table",
       .group = "vpc",
       .family = "networking",
       .service = "ec2",
       .operation = "DescribeRouteTables",
       .items = "routeTableSet",
       .next_token = "nextToken",
       .token_param = "NextToken",
       .id = "routeTableId",
       .name = "tag:Name",
       .attributes = {{"vpc_id", "vpcId", K::text, "aws_vpc"}},
       // The main table comes and goes with its VPC.
       .is_default = {{"associationSet.0.main", "true"}},
       .tags = kEc2Tags},
      {.type = "aws_route",
       .group = "vpc",
       .family = "networking",
       .service = "ec2",
       .items = "routeSet",
       .parent = "aws_route_table",
       .id = "{route_table_id}_{destination_cidr_block}",
       .import_id = "{route_table_id}_{destination_cidr_block}",
       .attributes = {{"route_table_id", "@parent.id", K::text, "aws_route_table"},
                      {"destination_cidr_block", "destinationCidrBlock", K::text, "", true, "", true},
                      {"gateway_id", "gatewayId", K::text, "aws_internet_gateway"},
                      {"nat_gateway_id", "natGatewayId", K::text, "aws_nat_gateway"}},
       // Only routes someone added: the local route belongs to the table.
       .keep = {{"origin", "CreateRoute"}, {"destinationCidrBlock", "", true}},
       .tags_writable = false},
      {.type = "aws_route_table_association",
       .group = "vpc",
       .family = "networking",
       .service = "ec2",
       .items = "associationSet",
       .parent = "aws_route_table",
       .id = "routeTableAssociationId",
       .import_id = "{subnet_id}/{route_table_id}",
       .attributes = {{"subnet_id", "subnetId", K::text, "aws_subnet", true, "", true},
                      {"route_table_id", "@parent.id", K::text, "aws_route_table"}},
       .keep = {{"main", "true", true}, {"subnetId", "", true}},
       .tags_writable = false},
      {.type = "aws_network_acl",
       .group = "vpc",
       .family = "networking",
       .service = "ec2",
       .operation = "DescribeNetworkAcls",
       .items = "networkAclSet",
       .next_token = "nextToken",
       .token_param = "NextToken",
       .id = "networkAclId",
       .name = "tag:Name",
       .attributes = {{"vpc_id", "vpcId", K::text, "aws_vpc"}},
       .is_default = {{"default", "true"}},
       .tags = kEc2Tags},
      {.type = "aws_vpc_endpoint",
       .group = "vpc",
       .family = "networking",
       .service = "ec2",
       .operation = "DescribeVpcEndpoints",
       .items = "vpcEndpointSet",
       .next_token = "nextToken",
       .token_param = "NextToken",
       .id = "vpcEndpointId",
       .name = "tag:Name",
       .attributes = {{"vpc_id", "vpcId", K::text, "aws_vpc"},
                      {"service_name", "serviceName", K::text, "", true, "", true},
                      {"vpc_endpoint_type", "vpcEndpointType", K::text, "", true, "Gateway"},
                      {"route_table_ids", "routeTableIdSet", K::text_list, "aws_route_table"}},
       .keep = {{"state", "deleted", true}},
       .tags = kEc2Tags},
  };
}

// The managed policies attached to each role, user or group (`holder`, `Holder` in API names).
ResourceType policy_attachment(const std::string& holder, const std::string& Holder) {
  // For holder "role" and Holder "Role" this yields type aws_iam_role_policy_attachment, operation
  // ListAttachedRolePolicies, parent aws_iam_role passed as RoleName, and id
  // "{role}/{policy_arn}", which fill_pattern turns into "web/arn:x" for attributes
  // {"role":"web","policy_arn":"arn:x"}. Group, family, service and protocol are left for iam_type
  // to set.
  return {.type = "aws_iam_" + holder + "_policy_attachment",
          .operation = "ListAttached" + Holder + "Policies",
          .items = "AttachedPolicies",
          .parent = "aws_iam_" + holder,
          .parent_param = Holder + "Name",
          .id = "{" + holder + "}/{policy_arn}",
          .name = "{" + holder + "}_{policy_name}",
          .import_id = "{" + holder + "}/{policy_arn}",
          .attributes = {{holder, "@parent.id", K::text, "aws_iam_" + holder},
                         {"policy_arn", "PolicyArn", K::text, "aws_iam_policy", true, "", true},
                         {"policy_name", "PolicyName", K::text, "", false}},
          .tags_writable = false};
}

// Eight IAM types, each passed through iam_type; the three policy_attachment calls differ only in
// the holder words.
std::vector<ResourceType> iam() {
  // Takes the entry by value and returns the changed copy, so the literals below need not repeat
  // the shared IAM fields.
  const auto iam_type = [](ResourceType t) {
    t.group = "iam";
    t.family = "iam";
    t.service = "iam";
    // Every IAM entry uses the query protocol and is marked global, while the KMS, logs, Secrets
    // Manager and SQS entries use the json protocol.
    t.protocol = WireProtocol::query;
    t.global = true;
    // Only entries without a parent get Marker pagination; the three attachment types and the
    // group membership type keep the next_token and token_param they were built with, which
    // policy_attachment and the membership literal leave unset.
    if (t.parent.empty()) {
      t.next_token = "Marker";
      t.token_param = "Marker";
    }
    return t;
  };
  // aws_iam_policy lists only with Scope "Local"; its description and policy attributes point at
  // "@detail", and its details run GetPolicy and then GetPolicyVersion, whose VersionId comes from
  // the listing's DefaultVersionId. aws_iam_instance_profile takes its tags from "@detail.Tags"
  // instead of a tag operation.
  return {
      iam_type({.type = "aws_iam_group",
                .operation = "ListGroups",
                .items = "Groups",
                .id = "GroupName",
                .name = "GroupName",
                .attributes = {{"name", "GroupName"}, {"path", "Path", K::text, "", true, "/"}},
                .tags_writable = false}),
      iam_type({.type = "aws_iam_role",
                .operation = "ListRoles",
                .items = "Roles",
                .id = "RoleName",
                .name = "RoleName",
                .attributes = {{"name", "RoleName"},
                               {"path", "Path", K::text, "", true, "/"},
                               {"description", "Description"},
                               {"assume_role_policy", "AssumeRolePolicyDocument", K::json_document, "", true,
                                "", true},
                               {"max_session_duration", "MaxSessionDuration", K::number, "", true, "3600"},
                               {"arn", "Arn", K::text, "", false}},
                // Service-linked roles belong to the services that made them.
                .is_default = {{"Path", "/aws-service-role/"}},
                .tags = {.operation = "ListRoleTags",
                         .param = "RoleName",
                         .param_from = "RoleName",
                         .result = "Tags"}}),
      iam_type({.type = "aws_iam_policy",
                .operation = "ListPolicies",
                .params = {{"Scope", "Local"}},
                .items = "Policies",
                .id = "Arn",
                .name = "PolicyName",
                .attributes = {{"name", "PolicyName"},
                               {"path", "Path", K::text, "", true, "/"},
                               {"description", "@detail.Description"},
                               {"policy", "@detail.Document", K::json_document, "", true, "", true},
                               {"arn", "Arn", K::text, "", false}},
                // The listing carries neither the description nor the document.
                .details = {{"GetPolicy", {{"PolicyArn", "Arn"}}, "Policy"},
                            {"GetPolicyVersion",
                             {{"PolicyArn", "Arn"}, {"VersionId", "DefaultVersionId"}},
                             "PolicyVersion"}},
                .tags = {.operation = "ListPolicyTags",
                         .param = "PolicyArn",
                         .param_from = "Arn",
                         .result = "Tags"}}),
      iam_type({.type = "aws_iam_instance_profile",
                .operation = "ListInstanceProfiles",
                .items = "InstanceProfiles",
                .id = "InstanceProfileName",
                .name = "InstanceProfileName",
                .attributes = {{"name", "InstanceProfileName"},
                               {"path", "Path", K::text, "", true, "/"},
                               {"role", "Roles.0.RoleName", K::text, "aws_iam_role"}},
                // The listing carries no tags; the profile itself does.
                .details = {{"GetInstanceProfile",
                             {{"InstanceProfileName", "InstanceProfileName"}},
                             "InstanceProfile"}},
                .tags = {.path = "@detail.Tags"}}),
      iam_type(policy_attachment("role", "Role")),
      iam_type(policy_attachment("user", "User")),
      iam_type(policy_attachment("group", "Group")),
      iam_type({.type = "aws_iam_user_group_membership",
                .operation = "ListGroupsForUser",
                .items = "Groups",
                .parent = "aws_iam_user",
                .parent_param = "UserName",
                .id = "{user}/{groups}",
                .name = "{user}_{groups}",
                .import_id = "{user}/{groups}",
                .attributes = {{"user", "@parent.id", K::text, "aws_iam_user"},
                               {"groups", "GroupName", K::text_list, "aws_iam_group"}},
                .tags_writable = false}),
  };
}

// Six types across KMS, CloudWatch Logs, Secrets Manager, SQS and SNS; each entry sets its own
// group, family, service and protocol.
std::vector<ResourceType> keys_and_logs() {
  // Pagination names differ per service: the KMS entries read NextMarker but send Marker, the log
  // group uses nextToken both ways, and the rest use NextToken. SNS is the only entry here on the
  // query protocol.
  return {
      {.type = "aws_kms_key",
       .group = "kms",
       .family = "kms",
       .service = "kms",
       .protocol = WireProtocol::json,
       .operation = "ListKeys",
       .items = "Keys",
       .next_token = "NextMarker",
       .token_param = "Marker",
       .id = "KeyId",
       .attributes = {{"description", "@detail.Description"},
                      {"key_usage", "@detail.KeyUsage", K::text, "", true, "ENCRYPT_DECRYPT"},
                      {"customer_master_key_spec", "@detail.KeySpec", K::text, "", true, "SYMMETRIC_DEFAULT"},
                      {"multi_region", "@detail.MultiRegion", K::flag, "", true, "false"},
                      {"is_enabled", "@detail.Enabled", K::flag, "", true, "true"},
                      {"arn", "@detail.Arn", K::text, "", false},
                      {"key_state", "@detail.KeyState", K::text, "", false}},
       // Keys pending deletion cannot be managed; AWS-managed keys belong to their services.
       .keep = {{"@detail.KeyState", "PendingDeletion", true}},
       .is_default = {{"@detail.KeyManager", "AWS"}},
       .details = {{"DescribeKey", {{"KeyId", "KeyId"}}, "KeyMetadata"}},
       .tags = {.operation = "ListResourceTags", .param = "KeyId", .param_from = "KeyId", .result = "Tags"}},
      {.type = "aws_kms_alias",
       .group = "kms",
       .family = "kms",
       .service = "kms",
       .protocol = WireProtocol::json,
       .operation = "ListAliases",
       .items = "Aliases",
       .next_token = "NextMarker",
       .token_param = "Marker",
       .id = "AliasName",
       .name = "AliasName",
       .attributes = {{"name", "AliasName"},
                      {"target_key_id", "TargetKeyId", K::text, "aws_kms_key", true, "", true}},
       .keep = {{"TargetKeyId", "", true}},
       .is_default = {{"AliasName", "alias/aws/", false, true}},
       .tags_writable = false},
      {.type = "aws_cloudwatch_log_group",
       .group = "logs",
       .family = "monitoring",
       .service = "logs",
       .protocol = WireProtocol::json,
       .operation = "DescribeLogGroups",
       .items = "logGroups",
       .next_token = "nextToken",
       .token_param = "nextToken",
       .id = "logGroupName",
       .name = "logGroupName",
       .attributes = {{"name", "logGroupName"},
                      {"retention_in_days", "retentionInDays", K::number},
                      {"kms_key_id", "kmsKeyId", K::text},
                      {"arn", "arn", K::text, "", false}},
       .tags = {.operation = "ListTagsLogGroup",
                .param = "logGroupName",
                .param_from = "logGroupName",
                .result = "tags"}},
      // Names and settings only: the secret's value is never read.
      {.type = "aws_secretsmanager_secret",
       .group = "secretsmanager",
       .family = "secrets",
       .service = "secretsmanager",
       .protocol = WireProtocol::json,
       .operation = "ListSecrets",
       .items = "SecretList",
       .next_token = "NextToken",
       .token_param = "NextToken",
       .id = "ARN",
       .name = "Name",
       .attributes = {{"name", "Name"},
                      {"description", "Description"},
                      {"kms_key_id", "KmsKeyId", K::text, "aws_kms_key"},
                      {"arn", "ARN", K::text, "", false}},
       .keep = {{"DeletedDate", "", false}},
       .tags = {.path = "Tags"},
       .local_arguments = {"recovery_window_in_days", "force_overwrite_replica_secret"}},
      {.type = "aws_sqs_queue",
       .group = "sqs",
       .family = "messaging",
       .service = "sqs",
       .protocol = WireProtocol::json,
       .operation = "ListQueues",
       .items = "QueueUrls",
       .next_token = "NextToken",
       .token_param = "NextToken",
       .id = ".",
       .name = "@last/.",
       .attributes = {{"name", "@last/."},
                      {"fifo_queue", "@detail.Attributes.FifoQueue", K::flag, "", true, "false"},
                      {"visibility_timeout_seconds", "@detail.Attributes.VisibilityTimeout", K::number, "",
                       true, "30"},
                      {"message_retention_seconds", "@detail.Attributes.MessageRetentionPeriod", K::number,
                       "", true, "345600"},
                      {"delay_seconds", "@detail.Attributes.DelaySeconds", K::number, "", true, "0"},
                      {"max_message_size", "@detail.Attributes.MaximumMessageSize", K::number, "", true,
                       "262144"},
                      {"receive_wait_time_seconds", "@detail.Attributes.ReceiveMessageWaitTimeSeconds",
                       K::number, "", true, "0"},
                      {"arn", "@detail.Attributes.QueueArn", K::text, "", false}},
       .details = {{"GetQueueAttributes", {{"QueueUrl", "."}, {"AttributeNames", "=[\"All\"]"}}, ""}},
       .tags = {.operation = "ListQueueTags", .param = "QueueUrl", .param_from = ".", .result = "Tags"}},
      {.type = "aws_sns_topic",
       .group = "sns",
       .family = "messaging",
       .service = "sns",
       .protocol = WireProtocol::query,
       .operation = "ListTopics",
       .items = "Topics",
       .next_token = "NextToken",
       .token_param = "NextToken",
       .id = "TopicArn",
       .name = "@last:TopicArn",
       .attributes = {{"name", "@last:TopicArn"}},
       .tags = {.operation = "ListTagsForResource",
                .param = "ResourceArn",
                .param_from = "TopicArn",
                .result = "Tags"}},
  };
}

}  // namespace

// The lambda runs once, on the first call, and C++ makes that initialization thread-safe; every
// later call returns the same vector, so references and pointers into it stay valid for the rest
// of the program.
const std::vector<ResourceType>& aws_resource_catalogue() {
  static const std::vector<ResourceType> catalogue = [] {
    std::vector<ResourceType> all;
    // The initializer list copies the three builder results; their order, networking then IAM then
    // keys and logs, fixes the order that find_resource_type and catalogue_groups walk. With the
    // entries shown this gives 22 types.
    for (auto part : {networking(), iam(), keys_and_logs()}) all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return catalogue;
}

// A linear scan in catalogue order; an unknown type gives nullptr, and the first entry would win
// if a type name appeared twice.
const ResourceType* find_resource_type(const std::string& type) {
  for (const auto& entry : aws_resource_catalogue()) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

// Walks the pattern once, copying characters and replacing each "{key}" with the attribute value:
// text as is, other scalars through dump, lists joined with "/", and missing or null members with
// nothing. For attributes {"user":"u1","groups":["a","b"]}, "{user}/{groups}" gives "u1/a/b" and
// "{user}_{x}" gives "u1_".
std::string fill_pattern(const std::string& pattern, const Json& attributes, const std::string& id) {
  // dump renders a number 3600 as "3600" and a flag as "true" or "false", without quotes.
  const auto text = [](const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
  };
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Searched from the current position, so a '{' with no later '}' is copied literally, as is
    // any stray '}'.
    const std::size_t close = pattern.find('}', i);
    if (pattern[i] != '{' || close == std::string::npos) {
      out += pattern[i];
      continue;
    }
    // Everything up to the first '}' is the key, so "{a{b}" looks up the key "a{b".
    const std::string key = pattern.substr(i + 1, close - i - 1);
    // When attributes is not a mapping, every key except "id" expands to nothing.
    const Json value = attributes.is_object() ? attributes.value(key, Json(nullptr)) : Json(nullptr);
    // "{id}" always takes the id argument, even when attributes has its own "id" member.
    if (key == "id") {
      out += id;
    } else if (value.is_array()) {
      for (std::size_t n = 0; n < value.size(); ++n) out += (n ? "/" : "") + text(value[n]);
    } else if (!value.is_null()) {
      out += text(value);
    }
    // Jumps to the closing brace; the loop's ++i then resumes just after it.
    i = close;
  }
  return out;
}

// Collects each group not in the fixed list, once, in first-seen order. With the entries shown,
// networking uses "vpc" and IAM uses "iam", both in the list, so the result is kms, logs,
// secretsmanager, sqs, sns.
std::vector<std::string> catalogue_groups() {
  const std::vector<std::string> own{"ec2", "vpc", "s3", "rds", "iam"};
  std::vector<std::string> groups;
  for (const auto& entry : aws_resource_catalogue()) {
    if (std::find(own.begin(), own.end(), entry.group) == own.end() &&
        std::find(groups.begin(), groups.end(), entry.group) == groups.end())
      groups.push_back(entry.group);
  }
  return groups;
}

}  // namespace orvane::scanners
