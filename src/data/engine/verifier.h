#pragma once
/// The verdict on a copy: each table's row count and an order-independent digest of its rows
/// on both sides, and each sequence's position.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "data/adapters/postgresql/adapter.h"

namespace orvane::data {

/// One table compared on both sides.
struct TableCheck {
  std::string table;                     ///< display name
  long long source_rows = 0;             ///< counted on the source when compared
  std::optional<long long> target_rows;  ///< absent: the target has no such table
  /// Present when the source's digest is that of the rows the copy read (this many) rather
  /// than of the source table read again.
  std::optional<long long> rows_read;
  std::string source_digest;
  std::string target_digest;
  /// Compared by a digest of every key and of a sample of the rows (one in `kSampleOneIn`, picked
  /// by the key's hash, so both sides pick the same rows) instead of every row: a value changed
  /// outside the sample goes unseen.
  bool sampled = false;

  bool equal() const {
    return target_rows && *target_rows == source_rows && (!rows_read || *rows_read == source_rows) &&
           source_digest == target_digest;
  }
};

/// The share of rows a sampled check digests in full.
inline constexpr int kSampleOneIn = 64;
/// The size from which a copy's default check samples a table: a full read-back of fewer rows
/// takes well under a second.
inline constexpr long long kSampleFromRows = 500000;

/// How a sampled check is named in verdicts: "every key and 1 in 64 rows".
std::string sample_description();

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

/// Row count, the digest of every row's primary key and of one in `kSampleOneIn` rows (those whose
/// key hashes to a multiple of it), as "<keys>/<sample>". The server hashes the text forms, as
/// `table_digest` does, so both sides must share the text settings.
std::pair<long long, std::string> sampled_digest(PostgreSQLAdapter& db, const TableName& table,
                                                 const std::vector<std::string>& key_columns);

/// Compares `tables` (every source table when empty) and, with `with_sequences`, every user
/// sequence of the source.
Verdict verify_databases(PostgreSQLAdapter& source, PostgreSQLAdapter& target, std::vector<TableName> tables,
                         bool with_sequences);

/// How many pairs read one large table back at once by default: half the cores. Each reader
/// keeps a target backend and a digesting thread busy, so on two cores one reader per table,
/// with other tables beside it, is as fast as two and takes half the CPU.
std::size_t default_split_readers();

/// The size from which a copied table is read back by several connections at once.
inline constexpr long long kSplitFromRows = 500000;

/// A source and a target connection.
using ConnectionPair = std::pair<PostgreSQLAdapter*, PostgreSQLAdapter*>;
/// Digests of the rows a copy read from the source, by table.
using ReadDigests = std::map<TableName, RowsDigest>;
/// The same over several connection pairs at once, tables spread over them (sequences and the
/// table list come from the first pair). A table in `read` is compared by what the copy read:
/// the target's rows are digested the same way as they stream out, the source only counted, so
/// neither side turns rows into text and the source is not read a second time.
/// Copied tables of at least `split_rows` rows are read back in page ranges by `split_readers`
/// pairs at once (1 or less: each table by one pair). With `sample_from_rows`, copied tables of at
/// least that many rows that have a primary key get the sampled check instead (see `sampled`).
Verdict verify_databases(const std::vector<ConnectionPair>& links, std::vector<TableName> tables,
                         bool with_sequences, const ReadDigests& read = {},
                         long long split_rows = kSplitFromRows,
                         std::size_t split_readers = default_split_readers(),
                         std::optional<long long> sample_from_rows = std::nullopt);

}  // namespace orvane::data
