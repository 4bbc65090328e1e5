#pragma once
/// The database migration plan as the data tool reads it: both sides, the strategy, the phases
/// and the copy's options, checked once when the plan is read, before any connection opens.
/// What the tool does not interpret (estimates, weights, the dms section) stays in the document
/// and goes back out unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace orvane::data {

/// The kinds of phase a plan runs.
enum class PhaseType { schema, data, indexes, constraints, sequences };
/// "schema", "data", "indexes", "constraints", "sequences".
std::string to_string(PhaseType type);

/// One phase of a plan.
struct PlanPhase {
  PhaseType type = PhaseType::data;
  std::optional<std::string> name;
  /// The tables a data phase copies, as the plan names them; absent: every table of the source.
  std::optional<std::vector<std::string>> tables;
  /// The phase as the plan holds it, members the tool does not read included.
  Json document;

  /// Reads one phase. Throws a usage Error for a phase that is not an object, an unknown type, or
  /// a data phase listing a table that is not a name.
  static PlanPhase read(const Json& phase);
  /// The phase's `name`, or "Phase {number}" when it has none.
  std::string label(std::size_t number) const;
};

/// Where the rows come from or go to.
struct PlanSide {
  std::string type;        ///< "postgresql"
  std::string connection;  ///< a libpq connection string or URL
};

struct MigrationPlan {
  static constexpr long long kDefaultBatchSize = 1000;
  static constexpr int kDefaultWorkers = 4;
  static constexpr int kMaxWorkers = 64;

  PlanSide source;
  PlanSide target;
  std::string strategy;
  std::vector<PlanPhase> phases;
  long long batch_size = kDefaultBatchSize;  ///< rows per chunk (`batch_size`, at least 1)
  int parallel_threads = kDefaultWorkers;    ///< workers of the data phase (`parallel_threads`, at least 1)
  bool verify_chunks = false;                ///< compare each chunk's rows after copying it
  /// The plan as read; empty for a plan made in code.
  Json document;

  /// Reads and checks the whole plan: both sides (a PostgreSQL type and connection), the
  /// strategy (a known one), the phases and the worker count (1 to kMaxWorkers). Throws an
  /// Error naming what is wrong.
  static MigrationPlan read(const Json& document);
  /// The plan document: what was read, with the typed members written back where they changed.
  Json to_document() const;

  /// Whether any phase is of `type`.
  bool has_phase(PhaseType type) const;
};

/// Refuses connection strings of other database engines, which libpq would read as host names
/// and fail on with a socket error that explains nothing.
void require_postgresql_connection(const std::string& connection);

}  // namespace orvane::data
