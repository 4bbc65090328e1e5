#pragma once
/// The main.tf blocks of each scanned resource type, written from what the scan recorded so that
/// importing them plans no change.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "codify/codification.h"
#include "core/json.h"

namespace orvane::codify {

/// What a block builder needs beyond its record: references to the other generated blocks, the
/// provider of a region, and the places where imports, variables and skipped parts are recorded.
class BlockContext {
 public:
  /// `blocks` maps {Terraform type, id} to the label of every record that gets a block.
  BlockContext(Codification& out, std::map<std::pair<std::string, std::string>, std::string> blocks,
               const Json& resources);

  /// `{type}.{label}.id` when the scan generated a block for `id`, else a variable (input).
  std::string reference(const std::string& id, const std::string& type);
  /// `var.existing_...` for an outside id of `kind`, declared once per id.
  std::string variable(const std::string& id, const std::string& kind);
  /// Whether a rule of group `from` may reference group `to`: always, unless the groups' rules
  /// name each other in a cycle (Terraform refuses cyclic references); then only when `to` comes
  /// first in the scan. Otherwise the rule keeps the literal id.
  bool may_reference_group(const std::string& from, const std::string& to) const;
  /// "" for the scan's region, else `aws.{alias}`, declaring the alias on first use.
  std::string provider_for(const std::string& region);

  void add_import(const std::string& type, const std::string& label, const std::string& id,
                  const std::string& provider, const std::string& record_type);
  void skip(const std::string& type, const std::string& id, const std::string& reason);

 private:
  bool reaches(const std::string& from, const std::string& to, std::set<std::string>& seen) const;

  Codification& out_;
  std::map<std::pair<std::string, std::string>, std::string> blocks_;
  std::map<std::string, std::set<std::string>> group_edges_;  // group -> groups its rules name
  std::map<std::string, std::size_t> group_order_;            // group -> position among the groups
};

/// Builds the block text of one record (starting with a line feed, as a section member), or ""
/// when the record gets none (its reason recorded with `skip`).
using BlockBuilder = std::string (*)(const Json& record, const std::string& label, BlockContext& context);

/// A main.tf section: the record types it holds, its header and its builder.
struct SectionKind {
  std::vector<std::string> record_types;
  std::string terraform_type;
  std::string header;
  BlockBuilder builder;
};

/// The `tags` argument of a record's block, one line per entry relative to the block's attribute
/// level: the record's `properties.tags` without AWS's own "aws:" keys; without scanned tags, the
/// Name tag from the record's name when `name_is_tag`; `tags = var.tags` when there are none.
std::vector<std::string> tags_lines(const Json& record, bool name_is_tag);

/// The sections in dependency order: networks, subnets, groups, instances, databases, buckets,
/// users, then the catalogue's types.
const std::vector<SectionKind>& section_kinds();

}  // namespace orvane::codify
