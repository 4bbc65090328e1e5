#pragma once
/// The verdict on a copy: each table's row count and an order-independent digest of its rows
/// on both sides, and each sequence's position.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "data/adapters/postgresql/adapter.h"

namespace orvane::data {

/// One table compared on both sides.
struct TableCheck {
  std::string table;  ///< display name
  long long source_rows = 0;
  std::optional<long long> target_rows;  ///< absent: the target has no such table
  std::string source_digest;
  std::string target_digest;

  bool equal() const { return target_rows && *target_rows == source_rows && source_digest == target_digest; }
};

/// One sequence compared on both sides: the next value each would hand out.
struct SequenceCheck {
  std::string sequence;  ///< display name
  std::string source_next;
  std::optional<std::string> target_next;

  bool equal() const { return target_next && *target_next == source_next; }
};

struct Verdict {
  std::vector<TableCheck> tables;
  std::vector<SequenceCheck> sequences;

  bool equal() const;
  /// Display names of the tables and sequences that differ.
  std::vector<std::string> differing() const;
  /// {"status": "PASS"|"FAIL", "tables": [...], "sequences": [...], "differing": [...]}.
  Json to_json() const;
};

/// Row count and digest of one table: the sum of a 64-bit hash of each row's text form, so
/// row order (and physical layout) never matters. Both sessions must share the text settings
/// the adapter sets at connect.
std::pair<long long, std::string> table_digest(PostgreSQLAdapter& db, const TableName& table);

/// Compares `tables` (every source table when empty) and, with `with_sequences`, every user
/// sequence of the source.
Verdict verify_databases(PostgreSQLAdapter& source, PostgreSQLAdapter& target, std::vector<TableName> tables,
                         bool with_sequences);

/// A source and a target connection.
using ConnectionPair = std::pair<PostgreSQLAdapter*, PostgreSQLAdapter*>;
/// The same over several connection pairs at once, tables spread over them (sequences and the
/// table list come from the first pair).
Verdict verify_databases(const std::vector<ConnectionPair>& links, std::vector<TableName> tables,
                         bool with_sequences);

}  // namespace orvane::data
