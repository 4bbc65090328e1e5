/*
 * Gives PostgreSQL-to-PostgreSQL migration a strategy that returns rows, schemas, indexes and
 * constraints unchanged, whatever dialect names it receives.
 */
#include "data/strategies.h"

namespace orvane::data {

std::vector<Row> BasicStrategy::transform_rows(std::vector<Row> rows, const std::string&) const {
  return rows;
}

Json BasicStrategy::convert_schema(const Json& schema, const std::string&, const std::string&) const {
  return schema;
}

Json BasicStrategy::convert_indexes(const Json& indexes, const std::string&, const std::string&) const {
  return indexes;
}

Json BasicStrategy::convert_constraints(const Json& constraints, const std::string&,
                                        const std::string&) const {
  return constraints;
}

// The strategy name is ignored; every name yields the pass-through strategy bound to `engine`.
std::unique_ptr<BasicStrategy> get_strategy(const std::string&, MigrationEngine* engine) {
  return std::make_unique<BasicStrategy>(engine);
}

}  // namespace orvane::data
