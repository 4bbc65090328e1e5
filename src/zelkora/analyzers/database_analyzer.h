#pragma once
/// Proposes data-owning services from database metadata alone: groups of tables joined by
/// foreign keys, named after the business domain their names suggest. Never connects anywhere.
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json.h"

namespace orvane::zelkora {

/// Schema and access-pattern analysis over a metadata map shaped like the analysis document's
/// `database` section (`tables`, `relationships`, `table_dependencies`).
class DatabaseAnalyzer {
 public:
  using TableGroup = std::set<std::string>;
  using Adjacency = std::map<std::string, std::set<std::string>>;

  /// The domain a group of tables belongs to.
  struct DomainMatch {
    std::string service_name;  ///< "OrderService", or "UnknownService"
    std::string domain_type;   ///< a domain key, or "generic"
    int score = 0;             ///< keyword hits of the winning domain
  };

  /// Schema analysis: table_count, relationship_count, table_groups, suggested_boundaries
  /// (highest confidence first), metrics, relationships. A null or empty map gives only
  /// table_count 0, relationships [] and suggested_boundaries [].
  Json analyze_schema(const Json& db_metadata);

  /// Counts tables used together by the logged queries (`tables` of each entry), lists pairs
  /// used together more than 10 times (once per direction) and recommends merging groups that
  /// separate them. Result: access_patterns, strong_relationships, recommendation.
  Json analyze_access_patterns(const Json& query_logs, const std::vector<TableGroup>& table_groups) const;

  /// Groups of the last analyze_schema.
  const std::vector<TableGroup>& table_groups() const noexcept { return table_groups_; }
  /// Undirected foreign-key adjacency of the last analyze_schema.
  const Adjacency& relationships() const noexcept { return relationships_; }
  /// Access counts; held for callers, not filled by any step.
  const Json& access_patterns() const noexcept { return access_patterns_; }

  // The steps of analyze_schema, public so that each can be checked alone.

  /// Undirected adjacency of the relationships with both ends named; stored in relationships().
  Adjacency build_relationship_graph(const Json& relationships);
  /// Connected components over `tables` and the names of `table_dependencies`.
  std::vector<TableGroup> identify_table_groups(const std::vector<std::string>& tables,
                                                const Json& table_dependencies) const;
  /// One data boundary record per group, highest confidence first (stable).
  Json suggest_boundaries(const std::vector<TableGroup>& groups, const Json& relationships) const;
  /// The best-scoring domain of the group's names.
  DomainMatch infer_domain_from_tables(const TableGroup& tables) const;
  /// Internal / (internal + external) relationships, two decimals; 1.0 for a single table,
  /// 0.5 when no relationship touches the group.
  double calculate_cohesion(const TableGroup& tables, const Json& relationships) const;
  /// 0.5 adjusted by group size plus cohesion × 0.3, two decimals, within 0.0 to 1.0.
  double calculate_confidence(const TableGroup& tables, double cohesion) const;
  /// Reasoning text: domain match, cohesion band, size remark, joined with "; ".
  std::string generate_reasoning(const TableGroup& tables, const DomainMatch& domain, double cohesion) const;
  /// Summary metrics of a schema analysis.
  Json calculate_metrics(const std::vector<std::string>& tables, const Json& relationships,
                         const std::vector<TableGroup>& groups) const;
  /// Merge advice for strong pairs (a, b, count) that sit in different groups.
  Json recommend_boundary_adjustments(
      const std::vector<std::tuple<std::string, std::string, long long>>& strong,
      const std::vector<TableGroup>& groups) const;

 private:
  std::vector<TableGroup> table_groups_;
  Adjacency relationships_;
  Json access_patterns_ = Json::object();
};

}  // namespace orvane::zelkora
