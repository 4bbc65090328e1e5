/*
 * Turns a scan document into a Codification in two passes. codify_document first labels every
 * record, decides which ones get a block and maps each (Terraform type, id) to its label. It then
 * builds a BlockContext on that map and hands it to each section's builder in section order.
 * Builders call back into the context for references, input variables, provider aliases, imports
 * and skip reasons, all written into the shared Codification it holds by reference, so the context
 * must not outlive it. Security-group references are checked against a graph of rule edges so that
 * groups naming each other cannot form a cycle.
 */
#include "codify/codification.h"

#include "codify/resource_blocks.h"
#include "codify/resource_labels.h"
#include "core/text.h"
#include "terraform/labels.h"

namespace orvane::codify {
namespace {

// The security groups each group's rules name, so references between groups can avoid cycles.
std::map<std::string, std::set<std::string>> group_edges(const Json& resources) {
  // Maps each security group id to the other groups its ingress and egress rules name, read from
  // both attributes and properties; a rule naming its own group adds no edge.
  std::map<std::string, std::set<std::string>> edges;
  for (const auto& record : resources) {
    if (field_text(record, "type") != "aws_security_group") continue;
    const std::string id = field_text(record, "id");
    for (const char* holder : {"attributes", "properties"}) {
      const auto members = record.find(holder);
      if (members == record.end() || !members->is_object()) continue;
      for (const char* key : {"ingress_rules", "egress_rules"}) {
        const auto rules = members->find(key);
        if (rules == members->end() || !rules->is_array()) continue;
        for (const auto& rule : *rules) {
          const auto groups = rule.find("security_groups");
          if (!rule.is_object() || groups == rule.end() || !groups->is_array()) continue;
          for (const auto& group : *groups) {
            if (group.is_string() && group.get<std::string>() != id)
              edges[id].insert(group.get<std::string>());
          }
        }
      }
    }
  }
  return edges;
}

// "eu-west-3" becomes "eu_west_3" before passing through resource_label.
std::string alias_of(const std::string& region) {
  std::string alias = region;
  for (char& c : alias) {
    if (c == '-') c = '_';
  }
  return terraform::resource_label(alias);
}

}  // namespace

BlockContext::BlockContext(Codification& out,
                           std::map<std::pair<std::string, std::string>, std::string> blocks,
                           const Json& resources)
    : out_(out), blocks_(std::move(blocks)), group_edges_(group_edges(resources)) {
  // Records each security group's position among the scan's groups (0, 1, 2, ...); emplace keeps
  // the first position if an id repeats.
  for (const auto& record : resources) {
    if (field_text(record, "type") == "aws_security_group")
      group_order_.emplace(field_text(record, "id"), group_order_.size());
  }
}

std::string BlockContext::reference(const std::string& id, const std::string& type) {
  // blocks_ holds only records given a label in the first pass, so anything else becomes a
  // variable.
  const auto it = blocks_.find({type, id});
  if (it != blocks_.end()) return type + "." + it->second + ".id";
  return variable(id, type);
}

std::string BlockContext::variable(const std::string& id, const std::string& kind) {
  // The same id and kind always reuse one variable.
  for (const auto& input : out_.inputs) {
    if (input.id == id && input.kind == kind) return "var." + input.name;
  }
  // For kind "aws_vpc" and id "vpc-0abc" the name is "existing_vpc_" plus the label of the id with
  // hyphens turned into underscores; a name already taken gets "_2", then "_3", and so on.
  const std::string what = kind.rfind("aws_", 0) == 0 ? kind.substr(4) : kind;
  std::string name = "existing_" + what + "_" + terraform::resource_label(id);
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  const std::string base = name;
  for (int n = 2;; ++n) {
    bool taken = false;
    for (const auto& input : out_.inputs) taken = taken || input.name == name;
    if (!taken) break;
    name = base + "_" + std::to_string(n);
  }
  out_.inputs.push_back({name, id, kind});
  return "var." + name;
}

bool BlockContext::reaches(const std::string& from, const std::string& to,
                           std::set<std::string>& seen) const {
  // A depth-first search over group_edges_; seen stops it from looping on a cyclic graph.
  if (from == to) return true;
  if (!seen.insert(from).second) return false;
  const auto it = group_edges_.find(from);
  if (it == group_edges_.end()) return false;
  for (const auto& next : it->second) {
    if (reaches(next, to, seen)) return true;
  }
  return false;
}

// Within a cycle only references to groups listed earlier are kept: no cycle can be made of
// references that all point backwards.
bool BlockContext::may_reference_group(const std::string& from, const std::string& to) const {
  std::set<std::string> seen;
  // When `to` cannot reach back to `from`, this reference cannot close a cycle and is allowed.
  // Otherwise only the earlier group may be named: with A at position 0 and B at position 1 naming
  // each other, B to A is kept and A to B refused. Ids outside the scan's groups rank after all of
  // them.
  if (!reaches(to, from, seen)) return true;
  const auto at = [&](const std::string& id) {
    const auto it = group_order_.find(id);
    return it == group_order_.end() ? group_order_.size() : it->second;
  };
  return at(to) < at(from);
}

std::string BlockContext::provider_for(const std::string& region) {
  // An empty region or the scan's own region uses the default provider, shown as "".
  if (region.empty() || region == out_.region) return "";
  const std::string alias = alias_of(region);
  bool declared = false;
  for (const auto& a : out_.aliases) declared = declared || a.region == region;
  // Each region is declared once; the caller gets "aws.eu_west_3" either way.
  if (!declared) out_.aliases.push_back({alias, region});
  return "aws." + alias;
}

void BlockContext::add_import(const std::string& type, const std::string& label, const std::string& id,
                              const std::string& provider, const std::string& record_type) {
  // Every import also counts one generated block for its Terraform type.
  out_.imports.push_back({type + "." + label, id, provider, record_type});
  ++out_.generated[type];
}

void BlockContext::skip(const std::string& type, const std::string& id, const std::string& reason) {
  out_.skipped.push_back({type, id, reason});
}

Json Codification::coverage() const {
  Json skipped_list = Json::array();
  for (const auto& s : skipped)
    skipped_list.push_back({{"type", s.type}, {"id", s.id}, {"reason", s.reason}});
  Json scanned_types = Json::object(), generated_types = Json::object();
  for (const auto& [type, count] : scanned) scanned_types[type] = count;
  for (const auto& [type, count] : generated) generated_types[type] = count;
  return {{"scanned", scanned_types}, {"generated", generated_types}, {"skipped", skipped_list}};
}

bool is_aws_default(const Json& record) {
  const auto it = record.find("properties");
  // Only properties are inspected; a record without a properties object is never a default.
  if (it == record.end() || !it->is_object()) return false;
  const Json& p = *it;
  const std::string type = field_text(record, "type");
  if (p.value("is_default", false) == true) return true;
  if (type == "aws_subnet" && p.value("default_for_az", false) == true) return true;
  return type == "aws_security_group" && p.value("group_name", "") == "default";
}

Codification codify_document(const Json& scan_document, const CodifyOptions& options) {
  const Json& resources = scan_resources(scan_document);
  Codification out;
  // The region falls back to "us-east-1" when the document's region is absent, not a string or
  // empty.
  out.region = "us-east-1";
  if (const auto it = scan_document.find("region");
      it != scan_document.end() && it->is_string() && !it->get<std::string>().empty())
    out.region = it->get<std::string>();
  out.labels = assign_labels(resources);

  // Which records get a block, by the Terraform type others refer to them with.
  std::map<std::string, const SectionKind*> kind_of;
  // Maps each record type to its section; a type listed by two sections maps to the later one.
  for (const auto& kind : section_kinds()) {
    for (const auto& type : kind.record_types) kind_of[type] = &kind;
  }
  std::map<std::pair<std::string, std::string>, std::string> blocks;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const std::string type = field_text(resources[i], "type");
    ++out.scanned[type];
    const auto kind = kind_of.find(type);
    if (kind == kind_of.end()) {
      out.labels[i] = std::nullopt;
      out.skipped.push_back(
          {type, field_text(resources[i], "id"), "no Terraform block is generated for this type"});
    } else if (!out.labels[i]) {
      out.skipped.push_back({type, field_text(resources[i], "id"), "terminated instance"});
    } else if (!options.include_defaults && is_aws_default(resources[i])) {
      // Others that point at it get a variable, as for anything outside the scan.
      out.labels[i] = std::nullopt;
      out.skipped.push_back({type, field_text(resources[i], "id"),
                             "made by AWS for itself; left out so that no destroy can reach it "
                             "(--include-defaults codifies it)"});
    } else {
      // The key uses the section's Terraform type rather than the record type, so references by
      // the type others name will find it; emplace keeps the first label for a duplicate key.
      blocks.emplace(std::make_pair(kind->second->terraform_type, field_text(resources[i], "id")),
                     *out.labels[i]);
    }
  }

  BlockContext context(out, blocks, resources);
  // Second pass, in section order. A section whose records were all skipped is still emitted,
  // holding only its header.
  for (const auto& kind : section_kinds()) {
    std::vector<std::string> parts{kind.header};
    bool present = false;
    for (std::size_t i = 0; i < resources.size(); ++i) {
      const std::string type = field_text(resources[i], "type");
      if (std::find(kind.record_types.begin(), kind.record_types.end(), type) == kind.record_types.end())
        continue;
      present = true;
      if (!out.labels[i]) continue;
      std::string block = kind.builder(resources[i], *out.labels[i], context);
      if (block.empty()) {
        // A builder returning "" clears the label, so the later outputs treat the record as having
        // no block.
        out.labels[i] = std::nullopt;
      } else {
        parts.push_back(std::move(block));
      }
    }
    if (present) out.sections.push_back(text::join(parts, "\n"));
  }
  return out;
}

}  // namespace orvane::codify
