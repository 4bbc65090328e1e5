/*
 * Turns Terraform configuration, either .tf sources from a directory tree or the planned values of
 * a plan document, into resource records shaped like the live scanner's. Each module's resources
 * are gathered into an address-keyed map plus an order list, and fold then reworks them in two
 * passes. The first pass renames and defaults each record's own arguments; the second merges
 * companion resources, such as public access blocks, separate group rules or flow logs, into the
 * record they reference. The passes must run in that order, since the first creates the null
 * fields and empty lists the second fills.
 */
#include "rules/terraform_records.h"

#include <map>
#include <set>

#include "core/fs.h"
#include "core/text.h"
#include "syntax/hcl_syntax.h"

namespace orvane::rules {
namespace {

namespace stdfs = std::filesystem;

Json unknown(const std::string& expression) { return Json{{"unknown", expression}}; }

// Attributes with a literal value keep it and the rest become unknown; nested blocks are gathered
// into one array per block type, so even a single ingress block gives "ingress": [{...}].
Json body_json(const syntax::HclBody& body) {
  Json out = Json::object();
  for (const auto& attribute : body.attributes) {
    Json value = attribute.value ? *attribute.value : unknown(attribute.expression);
    // jsonencode({...}) of literals is the literal's JSON text.
    if (!attribute.value && attribute.expression.starts_with("jsonencode("))
      value = unknown(attribute.expression);
    out[attribute.name] = std::move(value);
  }
  for (const auto& block : body.blocks) {
    // lifecycle and provisioner configure how Terraform handles the resource rather than its
    // settings, and dynamic blocks produce content only when Terraform expands them, so none of
    // them become attributes.
    if (block.type == "dynamic" || block.type == "lifecycle" || block.type == "provisioner") continue;
    // An existing non-list value under the block's name is replaced by the array; an existing list
    // has the block appended to it.
    if (!out.contains(block.type) || !out[block.type].is_array()) out[block.type] = Json::array();
    out[block.type].push_back(body_json(block.body));
  }
  return out;
}

// "aws_s3_bucket.logs.id" (or "aws_s3_bucket.logs") → "aws_s3_bucket.logs"; "" for anything else.
std::string referenced(const Json& value) {
  // Only unknown values can be references; a literal value yields "" here and is matched by value
  // in fold instead.
  if (!is_unknown(value)) return "";
  const std::vector<std::string> parts = text::split(value["unknown"].get<std::string>(), '.');
  // Needs at least "type.name" with an AWS resource type, so "var.bucket" or "local.x" give "".
  if (parts.size() < 2 || !parts[0].starts_with("aws_")) return "";
  std::string name = parts[1];
  // Trailing characters other than letters, digits, "_" and "-" are stripped, so the expression
  // "aws_vpc.main)" still resolves to "aws_vpc.main".
  while (!name.empty() &&
         !(std::isalnum(static_cast<unsigned char>(name.back())) || name.back() == '_' || name.back() == '-'))
    name.pop_back();
  return parts[0] + "." + name;
}

// A nested block arrives as a one-entry array, so this reads through that wrapping. A non-array is
// returned as itself, and an empty array gives a static null so the returned reference stays
// valid.
const Json& first(const Json& value) {
  static const Json none = nullptr;
  if (value.is_array()) return value.empty() ? none : value[0];
  return value;
}

// A missing block, a non-object or a missing key reads as false; e.g. no versioning block gives
// false for "enabled".
Json flag(const Json& block, const char* key) {
  const Json& b = first(block);
  return b.is_object() && b.contains(key) ? b[key] : Json(false);
}

// A rule block of a security group, or a separate rule resource, in the scanner's rule form.
Json as_rule(const Json& a) {
  // The protocol comes from "protocol", then "ip_protocol", then the default "tcp"; missing ports
  // become null and missing CIDR lists empty.
  Json rule = {{"protocol", a.value("protocol", a.value("ip_protocol", Json("tcp")))},
               {"from_port", a.value("from_port", Json(nullptr))},
               {"to_port", a.value("to_port", Json(nullptr))},
               {"cidr_blocks", a.value("cidr_blocks", Json::array())},
               {"ipv6_cidr_blocks", a.value("ipv6_cidr_blocks", Json::array())}};
  // Single-CIDR arguments are appended to the list fields, so every source form is judged through
  // cidr_blocks and ipv6_cidr_blocks.
  if (a.contains("cidr_ipv4")) rule["cidr_blocks"].push_back(a["cidr_ipv4"]);
  if (a.contains("cidr_ipv6")) rule["ipv6_cidr_blocks"].push_back(a["cidr_ipv6"]);
  for (const char* key : {"cidr_block", "ipv6_cidr_block", "action"})
    if (a.contains(key)) rule[key] = a[key];
  return rule;
}

// Renames and folds within one module's records (keyed by "type.name"); `module` prefixes ids.
void fold(std::map<std::string, Json>& by_address, std::vector<std::string>& order) {
  // Resolves an argument naming another resource to that record's attributes, first by the address
  // its reference names, then by equality with another record's bucket, id, name or user value. A
  // record never matches itself, and nullptr means no match. The pointer stays valid because
  // std::map never moves its elements.
  auto target = [&](const Json& attributes, const char* key) -> Json* {
    if (!attributes.contains(key)) return nullptr;
    const std::string address = referenced(attributes[key]);
    // count() is checked before operator[] so an unresolved address never inserts an empty record.
    if (!address.empty() && by_address.count(address)) return &by_address[address]["attributes"];
    // In a plan the reference is gone; the value names the bucket, group or VPC.
    for (auto& [other, record] : by_address) {
      const Json& a = record["attributes"];
      for (const char* id_key : {"bucket", "id", "name", "user"})
        if (a.contains(id_key) && a[id_key] == attributes[key] && !is_unknown(a[id_key]) &&
            other.find('.') != std::string::npos && &record["attributes"] != &attributes)
          return &record["attributes"];
    }
    return nullptr;
  };
  for (const std::string& address : order) {
    Json& record = by_address[address];
    Json& a = record["attributes"];
    const std::string type = record["type"];
    if (type == "aws_s3_bucket") {
      // Reset to null so a bucket configured nowhere reads as absent; inline settings below and
      // companion resources in the second pass overwrite them.
      a["encryption"] = nullptr;
      a["public_access_block"] = nullptr;
      if (!a.contains("logging")) a["logging"] = nullptr;
      Json versioning = a.value("versioning", Json(nullptr));
      // Only an inline versioning block with enabled = true gives "Enabled"; anything else, an
      // unknown value included, gives null.
      a["versioning"] = flag(versioning, "enabled") == true ? Json("Enabled") : Json(nullptr);
      if (a.contains("server_side_encryption_configuration")) {
        const Json by_default =
            first(first(first(a["server_side_encryption_configuration"]).value("rule", Json(nullptr)))
                      .value("apply_server_side_encryption_by_default", Json(nullptr)));
        if (by_default.is_object())
          a["encryption"] = {{"algorithm", by_default.value("sse_algorithm", Json(nullptr))},
                             {"kms_key_id", by_default.value("kms_master_key_id", Json(nullptr))}};
      }
      // An omitted acl counts as "private", and an unknown one gives "" and no grants. E.g.
      // "public-read" adds one AllUsers grant, and "authenticated-read" adds one
      // AuthenticatedUsers grant.
      const std::string acl =
          a.value("acl", Json("private")).is_string() ? a.value("acl", std::string("private")) : "";
      a["acl_grants"] = Json::array();
      if (acl == "public-read" || acl == "public-read-write")
        a["acl_grants"].push_back({{"grantee", "http://acs.amazonaws.com/groups/global/AllUsers"}});
      if (acl == "authenticated-read")
        a["acl_grants"].push_back({{"grantee", "http://acs.amazonaws.com/groups/global/AuthenticatedUsers"}});
    } else if (type == "aws_security_group" || type == "aws_default_security_group") {
      Json ingress = Json::array(), egress = Json::array();
      for (const Json& rule : a.value("ingress", Json::array())) ingress.push_back(as_rule(rule));
      for (const Json& rule : a.value("egress", Json::array())) egress.push_back(as_rule(rule));
      a["ingress_rules"] = ingress;
      a["egress_rules"] = egress;
      a["group_name"] =
          type == "aws_default_security_group" ? Json("default") : a.value("name", Json(nullptr));
      // Default groups take the plain group type so the same rules judge both, with group_name
      // "default".
      record["type"] = "aws_security_group";
    } else if (type == "aws_cloudtrail") {
      if (a.contains("enable_logging")) a["is_logging"] = a["enable_logging"];
    } else if (type == "aws_vpc") {
      // Starts empty so aws_flow_log resources can append in the second pass; a VPC with none
      // keeps an empty list.
      a["flow_logs"] = Json::array();
    } else if (type == "aws_iam_user") {
      a["attached_policies"] = Json::array();
    } else if (type == "aws_network_acl") {
      Json ingress = Json::array();
      for (const Json& rule : a.value("ingress", Json::array())) ingress.push_back(as_rule(rule));
      a["ingress"] = ingress;
    } else if (type == "aws_instance") {
      // Only an explicit true is recorded; no address exists before launch, so a descriptive text
      // is stored instead.
      if (a.value("associate_public_ip_address", Json(false)) == true) a["public_ip"] = "assigned at launch";
    }
  }
  // Companions that match no record change nothing, and every companion is still emitted as its
  // own record.
  for (const std::string& address : order) {
    const Json& record = by_address[address];
    const Json& a = record["attributes"];
    const std::string type = record["type"];
    if (type == "aws_s3_bucket_public_access_block") {
      // Each omitted switch counts as false, e.g. a block setting only block_public_acls leaves
      // the other three false.
      if (Json* bucket = target(a, "bucket"))
        (*bucket)["public_access_block"] = {
            {"block_public_acls", a.value("block_public_acls", Json(false))},
            {"ignore_public_acls", a.value("ignore_public_acls", Json(false))},
            {"block_public_policy", a.value("block_public_policy", Json(false))},
            {"restrict_public_buckets", a.value("restrict_public_buckets", Json(false))}};
    } else if (type == "aws_s3_bucket_versioning") {
      if (Json* bucket = target(a, "bucket"))
        (*bucket)["versioning"] =
            first(a.value("versioning_configuration", Json(nullptr))).value("status", Json(nullptr));
    } else if (type == "aws_s3_bucket_server_side_encryption_configuration") {
      const Json by_default = first(first(a.value("rule", Json(nullptr)))
                                        .value("apply_server_side_encryption_by_default", Json(nullptr)));
      if (Json* bucket = target(a, "bucket"); bucket && by_default.is_object())
        (*bucket)["encryption"] = {{"algorithm", by_default.value("sse_algorithm", Json(nullptr))},
                                   {"kms_key_id", by_default.value("kms_master_key_id", Json(nullptr))}};
    } else if (type == "aws_s3_bucket_logging") {
      if (Json* bucket = target(a, "bucket"))
        (*bucket)["logging"] = {{"target_bucket", a.value("target_bucket", Json(nullptr))}};
    } else if (type == "aws_security_group_rule") {
      // A rule whose type is anything but "egress", an unknown type included, is added as ingress.
      const char* list = a.value("type", std::string()) == "egress" ? "egress_rules" : "ingress_rules";
      if (Json* group = target(a, "security_group_id")) (*group)[list].push_back(as_rule(a));
    } else if (type == "aws_vpc_security_group_ingress_rule" ||
               type == "aws_vpc_security_group_egress_rule") {
      const char* list = type.ends_with("egress_rule") ? "egress_rules" : "ingress_rules";
      if (Json* group = target(a, "security_group_id")) (*group)[list].push_back(as_rule(a));
    } else if (type == "aws_flow_log") {
      if (Json* vpc = target(a, "vpc_id"))
        (*vpc)["flow_logs"].push_back({{"traffic_type", a.value("traffic_type", Json(nullptr))}});
    } else if (type == "aws_iam_user_policy_attachment" || type == "aws_iam_user_policy") {
      if (Json* user = target(a, "user")) (*user)["attached_policies"].push_back(record["id"]);
    } else if (type == "aws_network_acl_rule" && a.value("egress", Json(false)) != true) {
      if (Json* acl = target(a, "network_acl_id")) {
        Json rule = as_rule(a);
        rule["action"] = a.value("rule_action", Json("allow"));
        (*acl)["ingress"].push_back(std::move(rule));
      }
    }
  }
}

// Only relative paths count as local modules; registry, git and other sources are not read.
bool local_source(const Json& source) {
  if (!source.is_string()) return false;
  const std::string s = source.get<std::string>();
  return s.starts_with("./") || s.starts_with("../");
}

void read_module(const stdfs::path& dir, const std::string& prefix, std::set<std::string>& stack, Json& out,
                 std::vector<std::string>* errors) {
  std::error_code ec;
  // The canonical path marks the module as being read, so a cyclic call returns at once. The mark
  // is removed at the end, so a module called from two places is read under each prefix.
  const std::string key = stdfs::weakly_canonical(dir, ec).string();
  if (!stack.insert(key).second) return;  // a module that calls itself
  std::vector<stdfs::path> files;
  for (const auto& entry : stdfs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".tf") files.push_back(entry.path());
  // Sorted so records and error entries come out in the same order on every run.
  std::sort(files.begin(), files.end());
  std::map<std::string, Json> by_address;
  std::vector<std::string> order;
  std::vector<std::pair<std::string, stdfs::path>> modules;
  for (const stdfs::path& file : files) {
    syntax::HclFile parsed;
    try {
      parsed = syntax::parse_hcl(fs::read_file(file));
    } catch (const std::exception& e) {
      // An unreadable or unparsable file is reported and skipped, while the module's other files
      // are still read.
      if (errors) errors->push_back(file.string() + ": " + e.what());
      continue;
    }
    if (parsed.error) {
      if (errors) errors->push_back(file.string() + ": " + syntax::describe(*parsed.error));
      continue;
    }
    for (const auto& block : parsed.body.blocks) {
      if (block.type == "module" && block.labels.size() == 1) {
        const Json body = body_json(block.body);
        if (local_source(body.value("source", Json(nullptr))))
          modules.emplace_back(block.labels[0], dir / body["source"].get<std::string>());
        continue;
      }
      if (block.type != "resource" || block.labels.size() != 2) continue;
      const std::string address = block.labels[0] + "." + block.labels[1];
      // The prefix goes into the id only: with "module.net." and "aws_vpc.main" the id is
      // "module.net.aws_vpc.main". fold matches by the bare address, so references resolve only
      // within one module.
      by_address[address] = {{"id", prefix + address},
                             {"type", block.labels[0]},
                             {"name", block.labels[1]},
                             {"attributes", body_json(block.body)},
                             {"source", {{"file", file.string()}, {"line", block.line}}}};
      order.push_back(address);
    }
  }
  fold(by_address, order);
  for (const std::string& address : order) out.push_back(std::move(by_address[address]));
  for (const auto& [name, path] : modules)
    if (stdfs::is_directory(path, ec)) read_module(path, prefix + "module." + name + ".", stack, out, errors);
  stack.erase(key);
}

void read_planned(const Json& module, Json& out) {
  std::map<std::string, Json> by_address;
  std::vector<std::string> order;
  for (const Json& r : module.value("resources", Json::array())) {
    // Data sources are skipped; a resource without a mode counts as managed.
    if (!r.is_object() || r.value("mode", std::string("managed")) != "managed") continue;
    const std::string address = r.value("address", std::string());
    // The plan address already carries any module path, so it becomes the id unchanged; plan
    // records get no source.
    by_address[address] = {{"id", address},
                           {"type", r.value("type", std::string())},
                           {"name", r.value("name", std::string())},
                           {"attributes", r.value("values", Json::object())}};
    order.push_back(address);
  }
  fold(by_address, order);
  for (const std::string& address : order) out.push_back(std::move(by_address[address]));
  for (const Json& child : module.value("child_modules", Json::array())) read_planned(child, out);
}

}  // namespace

bool is_unknown(const Json& value) {
  return value.is_object() && value.size() == 1 && value.contains("unknown");
}

Json terraform_records(const std::filesystem::path& dir, std::vector<std::string>* errors) {
  Json out = Json::array();
  std::set<std::string> stack;
  read_module(dir, "", stack, out, errors);
  return out;
}

Json plan_records(const Json& plan) {
  Json out = Json::array();
  if (!plan.is_object()) return out;
  const Json planned = plan.value("planned_values", Json::object());
  read_planned(planned.value("root_module", Json::object()), out);
  return out;
}

}  // namespace orvane::rules
