/*
 * Turns a JSON migration plan into MigrationPlan and writes it back out with to_document. Reading
 * rejects, with a usage Error, a missing or non-PostgreSQL side, an unknown strategy, an
 * out-of-range worker count or a malformed phase, all before any connection opens. The typed
 * members are lifted out of the document, but the document itself is kept whole, so members the
 * tool never reads survive a round trip. to_document starts from that kept copy and overwrites
 * only what the typed members say differently. The same helpers serve both directions, so
 * "differently" means different from what reading the output would give.
 */
#include "data/engine/migration_plan.h"

#include <algorithm>
#include <array>

#include "core/error.h"
#include "core/text.h"
#include "db/connection_url.h"

namespace orvane::data {

namespace {

// The strategies the planner chooses from; both copy PostgreSQL to PostgreSQL unchanged.
constexpr std::array<const char*, 2> kStrategies = {"blue_green", "dump_restore"};

// PlanPhase::read finds a phase's type by comparing each entry's to_string text, so a type missing
// here cannot be read from a plan.
constexpr std::array<PhaseType, 5> kPhaseTypes = {PhaseType::schema, PhaseType::data, PhaseType::indexes,
                                                  PhaseType::constraints, PhaseType::sequences};

// Every plan problem is reported as a usage error. The one exception is the MySQL refusal in
// side_of.
Error usage(const std::string& message) { return Error(message, ErrorKind::usage); }

std::optional<std::string> name_of(const Json& phase) {
  // A name that is not a string reads as no name.
  if (phase.contains("name") && phase["name"].is_string()) return phase["name"].get<std::string>();
  return std::nullopt;
}

// Only data phases copy tables; a list that is not a list means every table.
std::optional<std::vector<std::string>> tables_of(const Json& phase, PhaseType type) {
  if (type != PhaseType::data || !phase.contains("tables") || !phase["tables"].is_array())
    return std::nullopt;
  std::vector<std::string> tables;
  for (const auto& t : phase["tables"]) {
    if (!t.is_string()) throw usage("the data phase lists a table that is not a name");
    tables.push_back(t.get<std::string>());
  }
  return tables;
}

long long batch_size_of(const Json& plan) {
  // Example: a batch_size of 0 or -5 reads as 1. A value of "500" (text) or 500.5 is not an
  // integer, so it reads as kDefaultBatchSize, 1000.
  return plan.contains("batch_size") && plan["batch_size"].is_number_integer()
             ? std::max<long long>(1, plan["batch_size"].get<long long>())
             : MigrationPlan::kDefaultBatchSize;
}

int workers_of(const Json& plan) {
  // read calls check_workers first, so on that path the clamp only meets values already within
  // 1..kMaxWorkers. A non-integer value reads as kDefaultWorkers.
  return plan.contains("parallel_threads") && plan["parallel_threads"].is_number_integer()
             ? std::max(1, plan["parallel_threads"].get<int>())
             : MigrationPlan::kDefaultWorkers;
}

// Each worker holds a connection on both servers and the index build runs as many restore jobs:
// a count outside these bounds is a typing error, refused before anything connects.
void check_workers(const Json& plan) {
  if (!plan.contains("parallel_threads") || !plan["parallel_threads"].is_number_integer()) return;
  // The value is read as long long, so a huge count is reported as written. Example: 0 gives
  // "parallel_threads is 0: give a number from 1 to 64".
  const long long workers = plan["parallel_threads"].get<long long>();
  if (workers < 1 || workers > MigrationPlan::kMaxWorkers) {
    throw usage("parallel_threads is " + std::to_string(workers) + ": give a number from 1 to " +
                std::to_string(MigrationPlan::kMaxWorkers));
  }
}

void check_strategy(const std::string& strategy) {
  // The error lists every known strategy, joined by ", ".
  if (std::find(kStrategies.begin(), kStrategies.end(), strategy) == kStrategies.end())
    throw usage("Unknown strategy: " + strategy + " (known: " +
                text::join(std::vector<std::string>(kStrategies.begin(), kStrategies.end()), ", ") + ")");
}

// A plan without verify_chunks reads as false.
bool verify_chunks_of(const Json& plan) { return plan.value("verify_chunks", false); }

PlanSide side_of(const Json& plan, const char* side) {
  if (!plan.contains(side) || !plan[side].is_object())
    throw usage(std::string("the migration plan has no '") + side + "' section");
  // Both type and connection must be strings; the error names the first of the two that is
  // missing.
  for (const char* key : {"type", "connection"}) {
    if (!plan[side].contains(key) || !plan[side][key].is_string())
      throw usage(std::string("the migration plan has no '") + side + "." + key + "' text");
  }
  PlanSide result{plan[side]["type"].get<std::string>(), plan[side]["connection"].get<std::string>()};
  // MySQL is refused with a plain Error before the generic unknown-type check. Any type other than
  // postgresql is a usage error.
  if (result.type == "mysql") throw Error("MySQL adapter not yet implemented");
  if (result.type != "postgresql") throw usage("Unknown database type: " + result.type);
  require_postgresql_connection(result.connection);
  return result;
}

// Sets `key` to `value` unless reading the document gives that value already (a member left out
// or of another shape reads as the default and stays as it is).
template <typename T>
void put(Json& document, const char* key, const T& value, const T& as_read) {
  // Example: batch_size is 1000 and the document leaves the member out. batch_size_of reads 1000,
  // so nothing is written, and a plan that omitted the member keeps omitting it.
  if (value != as_read) document[key] = value;
}

}  // namespace

std::string to_string(PhaseType type) {
  switch (type) {
    case PhaseType::schema:
      return "schema";
    case PhaseType::data:
      return "data";
    case PhaseType::indexes:
      return "indexes";
    case PhaseType::constraints:
      return "constraints";
    case PhaseType::sequences:
      return "sequences";
  }
  // Reached only for a value outside the enumerators.
  return "data";
}

PlanPhase PlanPhase::read(const Json& phase) {
  if (!phase.is_object()) throw usage("a phase of the migration plan is not an object");
  // A missing or non-string type reads as empty and fails below as "Unknown phase type: ".
  const std::string type = phase.value("type", std::string());
  const auto known =
      std::find_if(kPhaseTypes.begin(), kPhaseTypes.end(), [&](PhaseType t) { return to_string(t) == type; });
  if (known == kPhaseTypes.end()) throw usage("Unknown phase type: " + type);
  return {*known, name_of(phase), tables_of(phase, *known), phase};
}

std::string PlanPhase::label(std::size_t number) const {
  // Example: label(3) on an unnamed phase gives "Phase 3". The caller chooses the numbering.
  return name.value_or("Phase " + std::to_string(number));
}

void require_postgresql_connection(const std::string& connection) {
  const std::string scheme = db::url_scheme(connection);
  // An empty scheme, as for a key=value connection string, passes. Both postgresql and postgres
  // are accepted.
  if (!scheme.empty() && scheme != "postgresql" && scheme != "postgres") {
    throw Error(scheme + " databases are not supported: the data tool copies PostgreSQL databases only",
                ErrorKind::usage);
  }
}

MigrationPlan MigrationPlan::read(const Json& document) {
  if (!document.is_object()) throw usage("the migration plan is not a JSON object");
  MigrationPlan plan;
  // The checks run in this order: source, target, strategy, worker count, phases. The error thrown
  // names the first failure in that order.
  plan.source = side_of(document, "source");
  plan.target = side_of(document, "target");
  if (!document.contains("strategy") || !document["strategy"].is_string())
    throw usage("the migration plan has no 'strategy' text");
  plan.strategy = document["strategy"].get<std::string>();
  check_strategy(plan.strategy);
  check_workers(document);
  if (!document.contains("phases") || !document["phases"].is_array())
    throw usage("the migration plan has no 'phases' list");
  for (const auto& phase : document["phases"]) plan.phases.push_back(PlanPhase::read(phase));
  plan.batch_size = batch_size_of(document);
  plan.parallel_threads = workers_of(document);
  plan.verify_chunks = verify_chunks_of(document);
  // The whole input is kept so that to_document can return members the typed fields do not cover.
  plan.document = document;
  return plan;
}

Json MigrationPlan::to_document() const {
  // A plan built in code has an empty document and starts from an empty object.
  Json out = document.is_object() ? document : Json::object();
  for (const auto& [key, side] : {std::pair{"source", &source}, std::pair{"target", &target}}) {
    if (!out.contains(key) || !out[key].is_object()) out[key] = Json::object();
    // Both sides' type and connection are always written, even when unchanged.
    out[key]["type"] = side->type;
    out[key]["connection"] = side->connection;
  }
  out["strategy"] = strategy;
  Json phase_list = Json::array();
  for (const auto& phase : phases) {
    // Each phase starts from its own stored object, so unread members such as estimates stay.
    Json p = phase.document.is_object() ? phase.document : Json::object();
    p["type"] = to_string(phase.type);
    // The stored name is touched only when it differs from what reading gives. Example: a stored
    // name of 42 reads as no name, so with name unset the 42 stays.
    if (phase.name != name_of(p)) {
      if (phase.name) {
        p["name"] = *phase.name;
      } else {
        p.erase("name");
      }
    }
    // tables_of gives nothing for a non-data phase, so a tables list stored on such a phase is
    // left as it is.
    if (phase.tables != tables_of(p, phase.type)) {
      if (phase.tables) {
        p["tables"] = *phase.tables;
      } else {
        p.erase("tables");
      }
    }
    phase_list.push_back(std::move(p));
  }
  out["phases"] = std::move(phase_list);
  put(out, "batch_size", batch_size, batch_size_of(out));
  put(out, "parallel_threads", parallel_threads, workers_of(out));
  put(out, "verify_chunks", verify_chunks, verify_chunks_of(out));
  return out;
}

bool MigrationPlan::has_phase(PhaseType type) const {
  // Any matching phase counts, wherever it sits in the list.
  return std::any_of(phases.begin(), phases.end(), [type](const PlanPhase& p) { return p.type == type; });
}

}  // namespace orvane::data
