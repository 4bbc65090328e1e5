#pragma once
/// Migration strategies: how schema objects and rows are converted between dialects.
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "data/adapters/postgresql/adapter.h"

namespace orvane::data {

class MigrationEngine;

/// The basic strategy: PostgreSQL to PostgreSQL needs no conversion, so everything passes
/// through unchanged.
class BasicStrategy {
 public:
  explicit BasicStrategy(MigrationEngine* engine) : engine_(engine) {}
  virtual ~BasicStrategy() = default;

  /// Whether rows must pass through transform_rows; false for the basic strategy.
  virtual bool requires_transformation() const { return false; }
  /// The rows unchanged.
  virtual std::vector<Row> transform_rows(std::vector<Row> rows, const std::string& table) const;
  /// The schema map unchanged.
  virtual Json convert_schema(const Json& schema, const std::string& source_dialect,
                              const std::string& target_dialect) const;
  /// The index list unchanged.
  virtual Json convert_indexes(const Json& indexes, const std::string& source_dialect,
                               const std::string& target_dialect) const;
  /// The constraint list unchanged.
  virtual Json convert_constraints(const Json& constraints, const std::string& source_dialect,
                                   const std::string& target_dialect) const;

  MigrationEngine* engine() const { return engine_; }

 private:
  MigrationEngine* engine_;
};

/// The strategy for `strategy_name`: the basic strategy for every name.
std::unique_ptr<BasicStrategy> get_strategy(const std::string& strategy_name, MigrationEngine* engine);

}  // namespace orvane::data
