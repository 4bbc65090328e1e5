/*
 * Turns scanned resource records into Terraform text, with one writer function per kind of
 * resource. Each writer reads the record's attributes and properties through the helpers below,
 * which fall back to defaults for absent or null values. It builds HCL either by string
 * concatenation or with HclWriter. Along the way it registers imports, references and skipped
 * items on the shared BlockContext. section_kinds joins these writers with those of
 * catalogue_section_kinds into one list, built once.
 */
#include "codify/resource_blocks.h"

#include "codify/catalogue_blocks.h"
#include "codify/resource_labels.h"
#include "core/escape.h"
#include "core/text.h"
#include "terraform/hcl_writer.h"

namespace orvane::codify {
namespace {

using terraform::HclWriter;

// A missing or non-object member yields a shared static empty object, so callers can search it
// without checks and the returned reference never dangles.
const Json& member(const Json& record, const char* key) {
  static const Json empty = Json::object();
  const auto it = record.find(key);
  return it != record.end() && it->is_object() ? *it : empty;
}

// Attribute as text; absent or null gives the default.
std::string attr_text(const Json& attributes, const char* key, const std::string& fallback = "") {
  const auto it = attributes.find(key);
  if (it == attributes.end() || it->is_null()) return fallback;
  // Non-string values come back as their JSON text, so a number 20 gives "20" and true gives
  // "true".
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Accepts a JSON boolean or the strings "true"/"false" in any case; anything else, or absence, is
// unknown.
std::optional<bool> attr_flag(const Json& attributes, const char* key) {
  const auto it = attributes.find(key);
  if (it == attributes.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_string()) {
    const std::string s = text::lower(it->get<std::string>());
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return std::nullopt;
}

// Unknown values take the fallback, so a missing enable_dns_support still writes true.
std::string attr_bool(const Json& attributes, const char* key, bool fallback) {
  return attr_flag(attributes, key).value_or(fallback) ? "true" : "false";
}

std::vector<std::string> attr_list(const Json& attributes, const char* key) {
  std::vector<std::string> items;
  const auto it = attributes.find(key);
  if (it == attributes.end() || it->is_null()) return items;
  // A single scalar becomes a one-item list, so a lone string id is handled like an array of one.
  if (!it->is_array()) return {it->is_string() ? it->get<std::string>() : it->dump()};
  for (const auto& item : *it) items.push_back(item.is_string() ? item.get<std::string>() : item.dump());
  return items;
}

std::string quoted(const std::string& s) { return escape::hcl_quoted(s); }

std::string hcl_list(const std::vector<std::string>& expressions) {
  return "[" + text::join(expressions, ", ") + "]";
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(quoted(item));
  return hcl_list(out);
}

// A tag key as an object key: bare when it is an identifier, else a string literal.
std::string tag_key(const std::string& key) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  // For example, "Name" and "cost-center" stay bare, while "1st", "cost center" or "team:ops" are
  // quoted.
  bool bare = !key.empty() && letter(key.front());
  for (const char c : key) bare = bare && (letter(c) || (c >= '0' && c <= '9') || c == '-');
  return bare ? key : quoted(key);
}

// The tags as the account has them: `properties.tags` when scanned; else, for types whose record
// name is their Name tag, that name. Tags under "aws:" belong to AWS and cannot be set.
std::vector<std::pair<std::string, std::string>> record_tags(const Json& record, bool name_is_tag) {
  std::vector<std::pair<std::string, std::string>> tags;
  const Json& properties = member(record, "properties");
  // An object under properties.tags is used even when it holds only aws: keys, and then the Name
  // fallback is not applied.
  if (const auto it = properties.find("tags"); it != properties.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      if (key.rfind("aws:", 0) == 0) continue;
      tags.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    return tags;
  }
  const std::string name = field_text(record, "name");
  if (name_is_tag && !name.empty()) tags.emplace_back("Name", name);
  return tags;
}

}  // namespace

std::vector<std::string> tags_lines(const Json& record, bool name_is_tag) {
  const auto tags = record_tags(record, name_is_tag);
  // With no tags, the block just takes var.tags. Otherwise the record's tags are merged after
  // var.tags, so they win on equal keys; {Env: prod} gives merge(var.tags, { Env = "prod" }).
  if (tags.empty()) return {"tags = var.tags"};
  std::vector<std::string> lines{"tags = merge(", "  var.tags,", "  {"};
  for (const auto& [key, value] : tags) lines.push_back("    " + tag_key(key) + " = " + quoted(value));
  lines.push_back("  }");
  lines.push_back(")");
  return lines;
}

namespace {

// By default the record name becomes a Name tag when the record carries no tags object.
std::string tags_text(const Json& record, bool name_is_tag = true) {
  std::string out;
  // Each line gets two spaces, matching the one-level body of the concatenated blocks.
  for (const auto& line : tags_lines(record, name_is_tag)) out += "  " + line + "\n";
  return out;
}

void write_tags(HclWriter& hcl, const Json& record, bool name_is_tag = true) {
  for (const auto& line : tags_lines(record, name_is_tag)) hcl.raw(line);
}

// Every line of `text` one level deeper.
std::string indented(const std::string& text) {
  // The first line and each line after a newline gain two spaces; a trailing newline leaves a
  // final "  ".
  std::string out = "  ";
  for (const char c : text) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

// The first lines of a bucket's blocks: the provider of another region, then the bucket.
std::string bucket_lines(const std::string& provider, const std::string& bucket) {
  // With no provider alias, only the bucket line is written; with one, provider comes first and
  // bucket is padded to align.
  if (provider.empty()) return "  bucket = " + bucket + "\n";
  return "  provider = " + provider + "\n  bucket   = " + bucket + "\n";
}

std::string vpc_block(const Json& r, const std::string& label, BlockContext& context) {
  const Json& a = member(r, "attributes");
  // Tenancy comes from properties while the other settings come from attributes; the "default"
  // value is left out of the block.
  const std::string tenancy = attr_text(member(r, "properties"), "instance_tenancy", "default");
  // Each writer registers its import with the record id as the identifier to import.
  context.add_import("aws_vpc", label, field_text(r, "id"), "", "aws_vpc");
  return "\nresource \"aws_vpc\" \"" + label +
         "\" {\n  cidr_block           = " + quoted(attr_text(a, "cidr_block", "10.0.0.0/16")) +
         "\n  enable_dns_support   = " + attr_bool(a, "enable_dns_support", true) +
         "\n  enable_dns_hostnames = " + attr_bool(a, "enable_dns_hostnames", true) + "\n" +
         (tenancy == "default" ? "" : "  instance_tenancy     = " + quoted(tenancy) + "\n") + "  \n" +
         tags_text(r) + "}";
}

std::string subnet_block(const Json& r, const std::string& label, BlockContext& context) {
  const Json& a = member(r, "attributes");
  const std::string vpc = attr_text(a, "vpc_id");
  context.add_import("aws_subnet", label, field_text(r, "id"), "", "aws_subnet");
  // A subnet with no vpc_id gets an empty string literal rather than a reference.
  return "\nresource \"aws_subnet\" \"" + label +
         "\" {\n  vpc_id            = " + (vpc.empty() ? "\"\"" : context.reference(vpc, "aws_vpc")) +
         "\n  cidr_block        = " + quoted(attr_text(a, "cidr_block", "10.0.1.0/24")) +
         "\n  availability_zone = " + quoted(attr_text(a, "availability_zone", "us-east-1a")) +
         "\n  \n  map_public_ip_on_launch = " + attr_bool(a, "map_public_ip_on_launch", false) + "\n  \n" +
         tags_text(r) + "}";
}

// One ingress or egress block of a group; a group naming itself is `self`.
std::string rule_text(const char* direction, const Json& rule, const std::string& group_id,
                      BlockContext& context) {
  HclWriter hcl;
  hcl.open(direction);
  const auto port = [&](const char* key) {
    const auto it = rule.find(key);
    // Ports are written as JSON text, so numbers stay unquoted; missing or null becomes 0.
    return it == rule.end() || it->is_null() ? std::string("0") : it->dump();
  };
  hcl.attr("protocol", quoted(attr_text(rule, "protocol", "-1")));
  hcl.attr("from_port", port("from_port"));
  hcl.attr("to_port", port("to_port"));
  for (const char* key : {"cidr_blocks", "ipv6_cidr_blocks", "prefix_list_ids"}) {
    const auto items = attr_list(rule, key);
    if (!items.empty()) hcl.attr(key, quoted_list(items));
  }
  std::vector<std::string> groups;
  bool self = false;
  // Each source group becomes self when it names this group, a reference when the context allows
  // one, and otherwise the quoted id.
  for (const auto& id : attr_list(rule, "security_groups")) {
    if (id == group_id) {
      self = true;
    } else if (context.may_reference_group(group_id, id)) {
      groups.push_back(context.reference(id, "aws_security_group"));
    } else {
      groups.push_back(quoted(id));  // a reference here would close a cycle between groups
    }
  }
  if (!groups.empty()) hcl.attr("security_groups", hcl_list(groups));
  if (self) hcl.attr("self", "true");
  if (const std::string description = attr_text(rule, "description"); !description.empty())
    hcl.attr("description", quoted(description));
  hcl.close();
  // The HclWriter text is indented one level to sit inside the group block, followed by a blank
  // body line.
  return indented(hcl.str()) + "\n  \n";
}

std::string security_group_block(const Json& r, const std::string& label, BlockContext& context) {
  const Json& a = member(r, "attributes");
  const Json& p = member(r, "properties");
  const std::string id = field_text(r, "id");
  const std::string name = field_text(r, "name");
  // The group name prefers properties.group_name, then the record name, then the label.
  const std::string group_name = attr_text(p, "group_name", name.empty() ? label : name);
  const std::string vpc = attr_text(a, "vpc_id");
  std::string rules;
  // Ingress rules come from attributes and egress rules from properties; a missing or non-array
  // list adds no blocks.
  for (const auto& [direction, holder, key] :
       {std::tuple{"ingress", &a, "ingress_rules"}, std::tuple{"egress", &p, "egress_rules"}}) {
    const auto it = holder->find(key);
    if (it == holder->end() || !it->is_array()) continue;
    for (const auto& rule : *it) rules += rule_text(direction, rule, id, context);
  }
  context.add_import("aws_security_group", label, id, "", "aws_security_group");
  return "\nresource \"aws_security_group\" \"" + label + "\" {\n  name        = " + quoted(group_name) +
         "\n  description = " + quoted(attr_text(a, "description", "Security group imported by Pellory")) +
         "\n" + (vpc.empty() ? "" : "  vpc_id      = " + context.reference(vpc, "aws_vpc") + "\n") + "  \n" +
         rules + tags_text(r) + "}";
}

std::string instance_block(const Json& r, const std::string& label, BlockContext& context) {
  const Json& a = member(r, "attributes");
  const std::string ami = attr_text(a, "ami_id");
  const std::string subnet = attr_text(a, "subnet_id");
  std::vector<std::string> groups;
  // Each security group becomes a reference; with none, the attribute is still written, as an
  // empty list.
  for (const auto& id : attr_list(a, "security_groups"))
    groups.push_back(context.reference(id, "aws_security_group"));
  context.add_import("aws_instance", label, field_text(r, "id"), "", "aws_instance");
  return "\nresource \"aws_instance\" \"" + label + "\" {\n  ami           = " +
         (ami.empty() ? "\"ami-PLACEHOLDER\" # TODO: Verify AMI ID" : quoted(ami)) +
         "\n  instance_type = " + quoted(attr_text(a, "instance_type", "t2.micro")) + "\n" +
         (subnet.empty() ? "" : "  subnet_id     = " + context.reference(subnet, "aws_subnet") + "\n") +
         "  \n  vpc_security_group_ids = " + hcl_list(groups) + "\n  \n" + tags_text(r) +
         "  \n"
         "  lifecycle {\n"
         "    ignore_changes = [ami]  # AMI might change, ignore for imports\n"
         "  }\n"
         "}";
}

std::string db_instance_block(const Json& r, const std::string& label, BlockContext& context) {
  const Json& a = member(r, "attributes");
  const Json& p = member(r, "properties");
  const std::string id = field_text(r, "id");
  const std::string record_type = field_text(r, "type");
  // A database without instance class or engine is recorded as skipped, contributes no text and
  // registers no import.
  if (attr_text(a, "instance_class").empty() || attr_text(a, "engine").empty()) {
    context.skip("aws_db_instance", id, "the record has no instance class or engine");
    return "";
  }
  // From here the block is built with HclWriter; optional settings appear only when scanned, in
  // the order written below.
  HclWriter hcl;
  hcl.open("resource \"aws_db_instance\" " + quoted(label));
  hcl.attr("identifier", quoted(id));
  for (const char* key : {"instance_class", "engine", "engine_version"}) {
    if (const std::string value = attr_text(a, key); !value.empty()) hcl.attr(key, quoted(value));
  }
  // Storage and retention period are written unquoted, as numbers.
  if (const std::string storage = attr_text(a, "allocated_storage"); !storage.empty())
    hcl.attr("allocated_storage", storage);
  if (const std::string type = attr_text(p, "storage_type"); !type.empty())
    hcl.attr("storage_type", quoted(type));
  if (const auto encrypted = attr_flag(a, "storage_encrypted"))
    hcl.attr("storage_encrypted", *encrypted ? "true" : "false");
  // Only a key ARN is a key the provider accepts; anything else is left to what AWS reports.
  if (const std::string key = attr_text(p, "kms_key_id"); key.rfind("arn:", 0) == 0)
    hcl.attr("kms_key_id", context.variable(key, "aws_kms_key"));
  if (const std::string user = attr_text(p, "username"); !user.empty()) hcl.attr("username", quoted(user));
  if (const std::string db = attr_text(p, "db_name"); !db.empty()) hcl.attr("db_name", quoted(db));
  for (const char* key : {"multi_az", "deletion_protection"}) {
    if (const auto flag = attr_flag(p, key)) hcl.attr(key, *flag ? "true" : "false");
  }
  if (const auto open = attr_flag(a, "publicly_accessible"))
    hcl.attr("publicly_accessible", *open ? "true" : "false");
  if (const std::string days = attr_text(p, "backup_retention_period"); !days.empty())
    hcl.attr("backup_retention_period", days);
  if (const std::string group = attr_text(a, "db_subnet_group_name"); !group.empty())
    hcl.attr("db_subnet_group_name", context.variable(group, "aws_db_subnet_group"));
  std::vector<std::string> groups;
  for (const auto& group : attr_list(a, "vpc_security_group_ids"))
    groups.push_back(context.reference(group, "aws_security_group"));
  if (!groups.empty()) hcl.attr("vpc_security_group_ids", hcl_list(groups));
  hcl.blank();
  hcl.raw("# As terraform import records it; prevent_destroy below keeps Terraform from deleting it.");
  hcl.attr("skip_final_snapshot", "true");
  hcl.blank();
  write_tags(hcl, r);
  hcl.blank();
  hcl.open("lifecycle");
  hcl.attr("prevent_destroy", "true");
  hcl.raw("# Not part of the imported state: it only says when later changes are applied.");
  hcl.attr("ignore_changes", "[apply_immediately]");
  hcl.close();
  hcl.close();
  // The import keeps the record's own type, which may be aws_rds_instance, since section_kinds
  // accepts both.
  context.add_import("aws_db_instance", label, id, "", record_type);
  return "\n" + hcl.str();
}

std::string bucket_encryption(const Json& encryption, const std::string& label, const std::string& provider,
                              BlockContext& context) {
  HclWriter hcl;
  hcl.open("resource \"aws_s3_bucket_server_side_encryption_configuration\" " +
           quoted(label + "_encryption"));
  if (!provider.empty()) hcl.attr("provider", provider);
  // Companion resources name the bucket through the bucket resource's id rather than the literal
  // name.
  hcl.attr("bucket", "aws_s3_bucket." + label + ".id");
  hcl.blank();
  hcl.open("rule");
  hcl.open("apply_server_side_encryption_by_default");
  hcl.attr("sse_algorithm", quoted(attr_text(encryption, "algorithm", "AES256")));
  if (const std::string key = attr_text(encryption, "kms_key_id"); !key.empty())
    hcl.attr("kms_master_key_id", context.variable(key, "aws_kms_key"));
  hcl.close();
  // bucket_key_enabled is written only when true; false or absent leaves it out.
  if (attr_flag(encryption, "bucket_key_enabled").value_or(false)) hcl.attr("bucket_key_enabled", "true");
  hcl.close();
  hcl.close();
  return hcl.str();
}

std::string bucket_public_access(const Json& block, const std::string& label, const std::string& provider) {
  HclWriter hcl;
  hcl.open("resource \"aws_s3_bucket_public_access_block\" " + quoted(label + "_public_access"));
  if (!provider.empty()) hcl.attr("provider", provider);
  hcl.attr("bucket", "aws_s3_bucket." + label + ".id");
  // Each of the four flags defaults to false when the scan lacks it.
  for (const char* key :
       {"block_public_acls", "block_public_policy", "ignore_public_acls", "restrict_public_buckets"})
    hcl.attr(key, attr_bool(block, key, false));
  hcl.close();
  return hcl.str();
}

// The private canned ACL: one grant, full control, to the owner.
bool acl_is_private(const Json& grants) {
  // Decides from the number of grants and the first grant's permission alone.
  return grants.is_array() && grants.size() == 1 && grants[0].is_object() &&
         grants[0].value("permission", "") == "FULL_CONTROL";
}

std::string bucket_block(const Json& r, const std::string& label, BlockContext& context) {
  const std::string id = field_text(r, "id");
  const Json& p = member(r, "properties");
  // The region decides the provider alias; an empty result writes no provider lines.
  const std::string provider = context.provider_for(attr_text(p, "region"));
  // Buckets pass false, so the record name is not turned into a Name tag.
  std::string text = "\nresource \"aws_s3_bucket\" \"" + label + "\" {\n" +
                     bucket_lines(provider, quoted(id)) + "  \n" + tags_text(r, false) + "}";
  context.add_import("aws_s3_bucket", label, id, provider, "aws_s3_bucket");
  if (const std::string status = attr_text(p, "versioning"); !status.empty()) {
    text += "\n\nresource \"aws_s3_bucket_versioning\" \"" + label + "_versioning\" {\n" +
            bucket_lines(provider, "aws_s3_bucket." + label + ".id") +
            "  \n"
            "  versioning_configuration {\n"
            "    status = " +
            quoted(status) +
            "\n"
            "  }\n"
            "}";
    // The versioning, encryption and public access resources are each imported with the bucket id.
    context.add_import("aws_s3_bucket_versioning", label + "_versioning", id, provider, "aws_s3_bucket");
  }
  if (const auto it = p.find("encryption"); it != p.end() && it->is_object()) {
    text += "\n\n" + bucket_encryption(*it, label, provider, context);
    context.add_import("aws_s3_bucket_server_side_encryption_configuration", label + "_encryption", id,
                       provider, "aws_s3_bucket");
  }
  if (const auto it = p.find("public_access_block"); it != p.end() && it->is_object()) {
    text += "\n\n" + bucket_public_access(*it, label, provider);
    context.add_import("aws_s3_bucket_public_access_block", label + "_public_access", id, provider,
                       "aws_s3_bucket");
  }
  // ACLs other than the private one are reported as skipped instead of generated.
  if (const auto it = p.find("acl_grants"); it != p.end() && it->is_array() && !acl_is_private(*it))
    context.skip("aws_s3_bucket_acl", id,
                 "grants beyond the owner's full control are not generated; review them");
  // Any non-null policy_is_public value, true or false, marks the policy as skipped.
  if (const auto it = p.find("policy_is_public"); it != p.end() && !it->is_null())
    context.skip("aws_s3_bucket_policy", id,
                 "the scan records whether the bucket policy is public, not the policy");
  return text;
}

std::string iam_user_block(const Json& r, const std::string& label, BlockContext& context) {
  const std::string id = field_text(r, "id");
  const std::string path = attr_text(member(r, "properties"), "path", "/");
  HclWriter hcl;
  hcl.open("resource \"aws_iam_user\" " + quoted(label));
  hcl.attr("name", quoted(id));
  // The default path "/" is left out.
  if (path != "/") hcl.attr("path", quoted(path));
  hcl.blank();
  write_tags(hcl, r, false);
  hcl.close();
  context.add_import("aws_iam_user", label, id, "", "aws_iam_user");
  return "\n" + hcl.str();
}

}  // namespace

const std::vector<SectionKind>& section_kinds() {
  static const std::vector<SectionKind> kinds = [] {
    // Each entry lists the record types it accepts, the type string, the heading comment of its
    // section and its writer; database records of either type share one writer.
    std::vector<SectionKind> own{
        {{"aws_vpc"}, "aws_vpc", "# VPC Resources\n# Generated by Pellory", vpc_block},
        {{"aws_subnet"}, "aws_subnet", "# Subnet Resources", subnet_block},
        {{"aws_security_group"}, "aws_security_group", "# Security Group Resources", security_group_block},
        {{"aws_instance"}, "aws_instance", "# EC2 Instance Resources", instance_block},
        {{"aws_db_instance", "aws_rds_instance"},
         "aws_db_instance",
         "# Database Instance Resources",
         db_instance_block},
        {{"aws_s3_bucket"}, "aws_s3_bucket", "# S3 Bucket Resources", bucket_block},
        {{"aws_iam_user"}, "aws_iam_user", "# IAM User Resources", iam_user_block},
    };
    // Catalogue kinds are appended after these, and the lambda runs once on first call, so later
    // calls get the same list.
    for (auto& kind : catalogue_section_kinds()) own.push_back(std::move(kind));
    return own;
  }();
  return kinds;
}

}  // namespace orvane::codify
