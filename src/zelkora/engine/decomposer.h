#pragma once
/// Turns an analysis document into a mosaic plan: patterns, optimisation, migration phases.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "zelkora/engine/graph_decomposition.h"
#include "zelkora/models/mosaic.h"
#include "zelkora/models/service_boundary.h"

namespace orvane::zelkora {

/// One extraction phase of a mosaic plan.
struct MigrationPhase {
  int phase_number = 0;
  std::string name;  ///< "Phase {n}: Extract {names}" or "Phase {n}: Force extract {name}"
  std::vector<std::string> services;
  long long duration_weeks = 0;
  std::string risk_level;  ///< "low", "medium" or "high"
  std::string description;

  /// The phase record: phase_number, name, services, duration_weeks, risk_level, description.
  Json to_dict() const;

  friend bool operator==(const MigrationPhase&, const MigrationPhase&) = default;
};

/// Decomposes an analysis into proposed services. Holds no state between calls; every step is
/// deterministic, so the same input always gives the same plan.
class ZelkoraDecomposer {
 public:
  using Boundaries = std::vector<ServiceBoundary>;
  /// Coupling score of an ordered pair of service names.
  using CouplingMatrix = std::map<std::pair<std::string, std::string>, double>;

  /// `clock` stamps the plan's `created_at`.
  explicit ZelkoraDecomposer(const Clock& clock = system_clock()) : clock_(clock) {}

  /// Builds the plan: starting set from `suggested_boundaries`, the pattern ("domain", "data",
  /// "team", "hybrid"; other text keeps the starting set), optimisation and migration phases.
  /// `target_services` absent or 0 means no target. Throws InvalidValueError for a suggested
  /// boundary that fails the reading rules or an endpoint without `path`.
  MosaicPlan decompose(const Json& analysis_data, const std::string& pattern = "domain",
                       std::optional<int> target_services = std::nullopt, long long min_service_size = 1000,
                       double max_coupling = 0.3) const;

  // The steps below are the stages of `decompose`, public so that each can be checked alone.

  /// Domain pattern: a non-empty starting set is kept; otherwise one service per domain whose
  /// keywords match components, tables or endpoints.
  Boundaries domain_driven_decomposition(const Json& analysis, const Boundaries& start) const;
  /// Data pattern: one service per table group of the database section, when there are any.
  Boundaries data_driven_decomposition(const Json& analysis, const Boundaries& start) const;
  /// Team pattern: adds one supporting service per team whose keywords match components.
  Boundaries team_oriented_decomposition(const Json& analysis, const Boundaries& start) const;
  /// Hybrid pattern: domain, then data merged in, then team merged in.
  Boundaries hybrid_decomposition(const Json& analysis, const Boundaries& start) const;

  /// Merges small services, splits towards the target, reduces coupling, merges related ones.
  Boundaries optimize_boundaries(const Boundaries& boundaries, std::optional<int> target_services,
                                 long long min_service_size, double max_coupling) const;
  /// Services below `min_size` are absorbed by the first service they depend on, else kept last.
  Boundaries merge_small_services(const Boundaries& boundaries, long long min_size) const;
  /// Splits the largest service (2000 lines or more) until the count reaches `target`.
  Boundaries split_large_services(const Boundaries& boundaries, int target) const;
  /// The "{name}_Core" and "{name}_Support" halves of a service.
  std::pair<ServiceBoundary, ServiceBoundary> split_service(const ServiceBoundary& service) const;
  /// One pass merging every pair coupled above `max_coupling`. A service already merged takes
  /// its later partners into the service that absorbed it, so each input ends up in one output.
  Boundaries reduce_coupling(const Boundaries& boundaries, double max_coupling) const;
  /// Merges the most related pair until the count reaches `target` or nothing is related.
  Boundaries merge_related_services(const Boundaries& boundaries, int target) const;
  /// "{A}_{B}" with A's type, both lists joined, sizes added, confidences averaged.
  ServiceBoundary merge_two_services(const ServiceBoundary& a, const ServiceBoundary& b) const;
  /// Coupling of every ordered pair of differently named services.
  CouplingMatrix calculate_coupling_matrix(const Boundaries& boundaries) const;
  /// How related `a` (the earlier service) and `b` are, 0.0 to 1.0.
  double calculate_relation_score(const ServiceBoundary& a, const ServiceBoundary& b) const;

  /// Paths of the keys of `structure` (depth first, stored order) containing `keyword`.
  std::vector<std::string> find_matching_components(const Json& structure, const std::string& keyword) const;
  /// Components matching the words (longer than 3 characters) of the table names.
  std::vector<std::string> find_components_for_tables(const Json& source,
                                                      const std::vector<std::string>& tables) const;
  /// Adds each service of `second` to the first service of `first` sharing a component or
  /// table with it, or appends it.
  Boundaries merge_boundaries(const Boundaries& first, const Boundaries& second) const;

  /// Groups the services into phases of at most three, dependencies first.
  std::vector<MigrationPhase> generate_migration_phases(const Boundaries& boundaries) const;
  /// Phases of services cut from the module graph: each cycle between them is broken at its
  /// cheapest import link (fewest imports), named in the phase of the service that gives it up.
  std::vector<MigrationPhase> graph_migration_phases(const GraphDecomposition& cut) const;
  /// Description of phase `phase_number` holding `services`.
  std::string generate_phase_description(const std::vector<const ServiceBoundary*>& services,
                                         int phase_number) const;

 private:
  MosaicPlan make_plan(Boundaries services, const std::vector<MigrationPhase>& phases,
                       const std::string& pattern, std::optional<int> target_services,
                       long long min_service_size, double max_coupling) const;

  const Clock& clock_;
};

}  // namespace orvane::zelkora
