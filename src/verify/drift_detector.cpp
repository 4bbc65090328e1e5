/*
 * Compares a Terraform state file with the live AWS account and lists live resources that no state
 * tracks. detect_drift reads and shape-checks the state, then hands each instance's attributes to
 * a LiveAccount check chosen by resource type; a check returns change texts, nullopt for a missing
 * resource, or throws NotChecked when the answer is unknown, and detect_drift sorts the outcome
 * into drifted, missing or not_checked. find_unmanaged_resources gathers every id in the state and
 * lists live EC2 instances and VPCs outside that set, and generate_import_commands turns such a
 * list into a bash script of terraform import lines. Only the aws provider reaches the live
 * account.
 */
#include "verify/drift_detector.h"

#include <map>
#include <set>

#include "aws/client.h"
#include "aws/ec2.h"
#include "aws/retry.h"
#include "aws/s3.h"
#include "core/error.h"
#include "core/escape.h"
#include "core/text.h"
#include "terraform/labels.h"
#include "verify/records.h"

namespace orvane::verify {
namespace {

// Returns a reference to a static empty array when the key is absent or not a list, so callers can
// loop over the result without checks.
const Json& list_of(const Json& map, const char* key) {
  static const Json empty = Json::array();
  if (!map.is_object()) return empty;
  const auto it = map.find(key);
  return it != map.end() && it->is_array() ? *it : empty;
}

const Json& attributes_of(const Json& instance) {
  static const Json empty = Json::object();
  if (!instance.is_object()) return empty;
  const auto it = instance.find("attributes");
  return it != instance.end() && it->is_object() ? *it : empty;
}

std::map<std::string, std::string> tag_map(const std::vector<aws::Tag>& tags) {
  std::map<std::string, std::string> out;
  // emplace keeps the first value of a repeated key, whereas tags_json below keeps the last.
  for (const auto& tag : tags) out.emplace(tag.key, tag.value);
  return out;
}

std::map<std::string, std::string> state_tags(const Json& attributes) {
  std::map<std::string, std::string> out;
  const auto it = attributes.find("tags");
  if (it == attributes.end() || !it->is_object()) return out;
  // Tag values pass through text_form so they can be compared with the live tags, which are text.
  for (const auto& [key, value] : it->items()) out.emplace(key, text_form(value));
  return out;
}

Json tags_json(const std::vector<aws::Tag>& tags) {
  Json out = Json::object();
  for (const auto& tag : tags) out[tag.key] = tag.value;
  return out;
}

// A state whose members have other types than Terraform writes would otherwise read as a state
// without resources, and the comparison would report "no drift" for it.
void require_state_shape(const Json& state, const std::filesystem::path& file) {
  // wrong always throws, so the walk stops at the first bad member and the error names its path,
  // such as resources[2].instances[0].attributes.
  const auto wrong = [&](const std::string& where, const char* what) {
    throw file_error(file.string(), where + " is not " + what, ErrorKind::parse);
  };
  if (!state.is_object()) wrong("the state", "a JSON object");
  const auto resources = state.find("resources");
  // An absent or null resources member means a state with no resources and passes.
  if (resources == state.end() || resources->is_null()) return;
  if (!resources->is_array()) wrong("'resources'", "a list");
  for (std::size_t i = 0; i < resources->size(); ++i) {
    const Json& resource = (*resources)[i];
    const std::string where = "resources[" + std::to_string(i) + "]";
    if (!resource.is_object()) wrong(where, "an object");
    // A missing type or a null attributes member is allowed; only a present value of the wrong
    // kind is rejected.
    if (resource.contains("type") && !resource["type"].is_string()) wrong(where + ".type", "text");
    const auto instances = resource.find("instances");
    if (instances == resource.end() || instances->is_null()) continue;
    if (!instances->is_array()) wrong(where + ".instances", "a list");
    for (std::size_t k = 0; k < instances->size(); ++k) {
      const Json& instance = (*instances)[k];
      const std::string at = where + ".instances[" + std::to_string(k) + "]";
      if (!instance.is_object()) wrong(at, "an object");
      if (instance.contains("attributes") && !instance["attributes"].is_object() &&
          !instance["attributes"].is_null())
        wrong(at + ".attributes", "an object");
    }
  }
}

// Spells booleans as True or False in the encryption change text, as in "Encryption: True →
// False".
std::string python_bool(bool value) { return value ? "True" : "False"; }

// A resource the credentials may not read, or that no answer came for, is neither missing nor
// unchanged: it was not checked.
struct NotChecked {
  std::string reason;
};

// Matches by error code or by HTTP status 403, so a denial under a code not listed is still
// recognised.
bool access_denied(const std::exception& e) {
  const auto* service = dynamic_cast<const ServiceError*>(&e);
  if (!service) return false;
  const std::string& code = service->code();
  return code == "AccessDenied" || code == "AccessDeniedException" || code == "UnauthorizedOperation" ||
         code == "Forbidden" || service->http_status() == 403;
}

// Instances on their way out or gone are nobody's to manage.
// No answer about the resource at all: the endpoint unreachable or timing out, no credentials,
// or throttling and server errors that outlived the client's retries.
bool unanswered(const std::exception& e) {
  if (aws::is_retryable(e)) return true;
  const auto* error = dynamic_cast<const Error*>(&e);
  return error && (error->kind() == ErrorKind::network || error->kind() == ErrorKind::timeout ||
                   error->kind() == ErrorKind::no_credentials);
}

// Throws NotChecked when `e` leaves the resource unknown.
void require_answer(const std::exception& e) {
  // Returns normally for any other error, leaving the caller to decide what it means.
  if (access_denied(e)) throw NotChecked{"not checked (no access)"};
  if (unanswered(e)) throw NotChecked{"not checked (" + aws::failure_reason(e) + ")"};
}

// Used by find_unmanaged_resources to skip terminated and shutting-down instances.
bool ended(const std::string& state) { return state == "terminated" || state == "shutting-down"; }

class LiveAccount {
 public:
  // Each LiveAccount opens one session for the region and shares it between its EC2 and S3
  // clients.
  explicit LiveAccount(const std::string& region)
      : session_(aws::make_session({.region = region})), ec2_(session_), s3_(session_) {}

  // Each check gives the changes of a live resource, or nullopt when it is missing.
  std::optional<std::vector<std::string>> instance(const std::string& id, const Json& state) {
    std::vector<aws::Instance> found;
    try {
      for (auto& reservation : ec2_.describe_instances({.ids = {id}}).items)
        for (auto& instance : reservation.instances) found.push_back(std::move(instance));
    } catch (const std::exception& e) {
      // A not-found answer is recognised by its error code in the message text and means the
      // instance is missing.
      if (text::contains(e.what(), "InvalidInstanceID.NotFound")) return std::nullopt;
      require_answer(e);
      // Any other failure gives an empty change list, so the instance is reported neither drifted
      // nor missing.
      return std::vector<std::string>{};
    }
    // Only the first returned instance is compared.
    if (found.empty()) return std::nullopt;
    const aws::Instance& live = found.front();
    std::vector<std::string> changes;
    if (state.contains("instance_type") && !state["instance_type"].is_null() &&
        text_form(state["instance_type"]) != live.instance_type)
      changes.push_back("Instance type: " + text_form(state["instance_type"]) + " → " + live.instance_type);
    // Groups are compared as sets, so order and repeats in either list do not count as drift.
    std::set<std::string> state_groups, live_groups;
    for (const auto& group : list_of(state, "vpc_security_group_ids")) state_groups.insert(text_form(group));
    for (const auto& group : live.security_groups) live_groups.insert(group.group_id);
    if (state_groups != live_groups) changes.push_back("Security groups changed");
    // Tags must match exactly: a state without tags against a tagged live instance reports Tags
    // modified.
    if (state_tags(state) != tag_map(live.tags)) changes.push_back("Tags modified");
    return changes;
  }

  std::optional<std::vector<std::string>> security_group(const std::string& id, const Json& state) {
    std::vector<aws::SecurityGroup> found;
    try {
      found = ec2_.describe_security_groups({.ids = {id}}).items;
    } catch (const std::exception& e) {
      if (text::contains(e.what(), "InvalidGroup.NotFound")) return std::nullopt;
      require_answer(e);
      return std::vector<std::string>{};
    }
    if (found.empty()) return std::nullopt;
    // Only the number of ingress rules is compared: 2 in the state against 3 live gives "Ingress
    // rules: 2 → 3", while the same count with different rules shows no change.
    const std::size_t state_count = list_of(state, "ingress").size();
    const std::size_t live_count = found.front().ip_permissions.size();
    if (state_count == live_count) return std::vector<std::string>{};
    return std::vector<std::string>{"Ingress rules: " + std::to_string(state_count) + " → " +
                                    std::to_string(live_count)};
  }

  std::optional<std::vector<std::string>> vpc(const std::string& id, const Json& state) {
    std::vector<aws::Vpc> found;
    try {
      found = ec2_.describe_vpcs({.ids = {id}}).items;
    } catch (const std::exception& e) {
      if (text::contains(e.what(), "InvalidVpcID.NotFound")) return std::nullopt;
      require_answer(e);
      return std::vector<std::string>{};
    }
    if (found.empty()) return std::nullopt;
    std::vector<std::string> changes;
    if (state.contains("cidr_block") && !state["cidr_block"].is_null() &&
        text_form(state["cidr_block"]) != found.front().cidr_block)
      changes.push_back("CIDR: " + text_form(state["cidr_block"]) + " → " + found.front().cidr_block);
    // The VPC description does not carry the DNS settings; DescribeVpcAttribute does.
    if (state.contains("enable_dns_hostnames") && state["enable_dns_hostnames"].is_boolean()) {
      try {
        if (ec2_.describe_vpc_attribute(id, aws::VpcAttribute::enable_dns_hostnames) !=
            state["enable_dns_hostnames"].get<bool>())
          changes.push_back("DNS hostnames setting changed");
      } catch (const std::exception& e) {
        require_answer(e);
        // Otherwise an unknown live setting: nothing to compare against.
      }
    }
    return changes;
  }

  // Throws when the bucket cannot be checked; the caller records it as missing with the error.
  std::vector<std::string> bucket(const std::string& id, const Json& state) {
    // Encryption is taken as on unless S3 answers that the bucket has no encryption configuration.
    bool live_encrypted = true;
    try {
      // A failing head_bucket skips the encryption lookup.
      s3_.head_bucket(id);
      s3_.get_bucket_encryption(id);
    } catch (const ServiceError& e) {
      if (access_denied(e)) throw NotChecked{"not checked (no access)"};
      // Every other service error, and any exception that is not a ServiceError, leaves this
      // method for detect_drift to classify.
      if (e.code() != "ServerSideEncryptionConfigurationNotFoundError") throw;
      live_encrypted = false;
    }
    const auto it = state.find("server_side_encryption_configuration");
    // State encryption counts as on when the setting is present, not null and not an empty list.
    const bool state_encrypted = it != state.end() && !it->is_null() && !(it->is_array() && it->empty());
    if (state_encrypted == live_encrypted) return {};
    return {"Encryption: " + python_bool(state_encrypted) + " → " + python_bool(live_encrypted)};
  }

  aws::Ec2Client& ec2() { return ec2_; }

 private:
  // Declared before the two clients so it is built before they are constructed from it; reordering
  // the members would construct them from an empty pointer.
  std::shared_ptr<aws::Session> session_;
  aws::Ec2Client ec2_;
  aws::S3Client s3_;
};

}  // namespace

// The label codify gives the same resource, so the address matches its generated block and no
// character of a name ("#", quotes) can change what the address says.
std::string import_name(const std::string& name) { return terraform::resource_label(name); }

Json DriftDetector::detect_drift(const std::filesystem::path& state_file, const std::string& provider,
                                 const std::string& region) const {
  // Read and shape errors propagate, so a bad state ends the run before any AWS call.
  const Json state = read_json_file(state_file);
  require_state_shape(state, state_file);
  const Json& resources = list_of(state, "resources");
  Json drifted = Json::array(), missing = Json::array(), not_checked = Json::array();
  // Any other provider makes no live calls and gives an empty report whose total_resources still
  // counts the state's resource blocks.
  if (provider == "aws") {
    LiveAccount live(region);
    for (const auto& resource : resources) {
      const std::string type = record_type(resource);
      for (const auto& instance : list_of(resource, "instances")) {
        const Json& attributes = attributes_of(instance);
        // Instances without an id cannot be looked up and are left out of every list.
        if (!attributes.contains("id") || attributes["id"].is_null()) continue;
        const std::string id = text_form(attributes["id"]);
        std::optional<std::vector<std::string>> changes;
        try {
          if (type == "aws_instance") {
            changes = live.instance(id, attributes);
          } else if (type == "aws_security_group") {
            changes = live.security_group(id, attributes);
          } else if (type == "aws_vpc") {
            changes = live.vpc(id, attributes);
          } else if (type == "aws_s3_bucket") {
            // NotChecked passes to the outer handler; require_answer may turn any other error into
            // NotChecked, which the outer handler also catches; an error it lets through records
            // the bucket as missing with its message.
            try {
              changes = live.bucket(id, attributes);
            } catch (const NotChecked&) {
              throw;
            } catch (const std::exception& e) {
              require_answer(e);
              missing.push_back(Json{{"type", type}, {"id", id}, {"error", std::string(e.what())}});
              continue;
            }
          } else {
            // Resource types without a check are skipped and show up only in total_resources.
            continue;
          }
        } catch (const NotChecked& unchecked) {
          not_checked.push_back(Json{{"type", type}, {"id", id}, {"reason", unchecked.reason}});
          continue;
        }
        // An empty change list means the resource matches and is not listed.
        if (!changes) {
          missing.push_back(Json{{"type", type}, {"id", id}});
        } else if (!changes->empty()) {
          const auto tags = state_tags(attributes);
          // The drifted entry is named by its state Name tag, or by its id when it has none.
          const auto name = tags.find("Name");
          drifted.push_back(Json{{"type", type},
                                 {"id", id},
                                 {"name", name != tags.end() ? name->second : id},
                                 {"changes", *changes}});
        }
      }
    }
  }
  // Resources that were not checked do not set has_drift.
  Json result = {{"has_drift", !drifted.empty() || !missing.empty()},
                 {"drifted_resources", drifted},
                 {"missing_resources", missing},
                 {"unmanaged_resources", Json::array()},
                 {"not_checked", not_checked}};
  result["summary"] = {{"total_resources", resources.size()},
                       {"drifted", drifted.size()},
                       {"missing", missing.size()},
                       {"unmanaged", 0},
                       {"not_checked", not_checked.size()}};
  return result;
}

Json DriftDetector::find_unmanaged_resources(const std::string& provider, const std::string& region,
                                             const std::optional<std::filesystem::path>& state_file) const {
  Json unmanaged = Json::array();
  if (provider != "aws") return unmanaged;
  std::set<std::string> managed;
  // Without a state file the managed set is empty, so every live instance that has not ended and
  // every non-default VPC is listed.
  if (state_file) {
    const Json state = read_json_file(*state_file);
    require_state_shape(state, *state_file);
    for (const auto& resource : list_of(state, "resources"))
      for (const auto& instance : list_of(resource, "instances")) {
        const Json& attributes = attributes_of(instance);
        // Ids of every resource type go into one set, and instance and VPC ids are matched against
        // that set alone.
        if (attributes.contains("id") && !attributes["id"].is_null())
          managed.insert(text_form(attributes["id"]));
      }
  }
  LiveAccount live(region);
  // Errors from the account listings are not caught here and end the call.
  for (const auto& instance : live.ec2().describe_all_instances()) {
    if (ended(instance.state) || managed.count(instance.instance_id)) continue;
    unmanaged.push_back(Json{{"type", "aws_instance"},
                             {"id", instance.instance_id},
                             {"state", instance.state},
                             {"tags", tags_json(instance.tags)}});
  }
  for (const auto& vpc : live.ec2().describe_all_vpcs()) {
    if (vpc.is_default || managed.count(vpc.vpc_id)) continue;
    unmanaged.push_back(Json{
        {"type", "aws_vpc"}, {"id", vpc.vpc_id}, {"cidr", vpc.cidr_block}, {"tags", tags_json(vpc.tags)}});
  }
  return unmanaged;
}

std::string DriftDetector::generate_import_commands(const Json& unmanaged_resources) const {
  // The script starts with set -e, so running it stops at the first failing import.
  std::vector<std::string> lines = {
      "#!/bin/bash", "# Import commands for unmanaged resources", "# Generated by Lumeth", "", "set -e", ""};
  if (unmanaged_resources.is_array()) {
    for (const auto& resource : unmanaged_resources) {
      const std::string type = record_type(resource);
      // Only these three types get import lines; other entries are skipped without a note.
      if (type != "aws_instance" && type != "aws_vpc" && type != "aws_security_group") continue;
      const std::string id = record_id(resource);
      std::string name = id;
      // A present, non-null, non-empty Name tag becomes the address label; otherwise the id does.
      if (resource.contains("tags") && resource["tags"].is_object() && resource["tags"].contains("Name") &&
          !resource["tags"]["Name"].is_null() && !text_form(resource["tags"]["Name"]).empty())
        name = text_form(resource["tags"]["Name"]);
      // Both the address and the id go through escape::shell, each as one piece of the command
      // line.
      lines.push_back("terraform import " + escape::shell(type + "." + import_name(name)) + " " +
                      escape::shell(id));
    }
  }
  // Lines are joined with newlines and no trailing newline is added.
  return text::join(lines, "\n");
}

}  // namespace orvane::verify
