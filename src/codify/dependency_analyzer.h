#pragma once
/// Which scanned resources refer to which others, and an order derived from that graph.
#include <string>
#include <vector>

#include "core/json.h"

namespace orvane::codify {

/// Finds references through subnet_id, vpc_security_group_ids, iam_instance_profile (instances)
/// and vpc_id (subnets, security groups) that name the `id` of another record.
class DependencyAnalyzer {
 public:
  /// {graph: {id: [ids it depends on]}, sorted_order: [...], statistics: {total_resources,
  /// total_dependencies, max_depth}}. Graph keys come in the order their first dependency was
  /// found; in sorted_order every resource precedes the resources it depends on.
  Json analyze(const Json& resources) const;
};

}  // namespace orvane::codify
