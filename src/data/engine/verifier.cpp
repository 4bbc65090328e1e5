/*
 * Builds the copy's verdict by comparing row counts and order-independent digests of each table on
 * source and target, plus each user sequence's next value. Each table takes one path: sampled by
 * primary key, compared with the digest the copy took as it read the rows, split into page ranges
 * over several target connections, or digested live on both sides. `verify_databases` sorts the
 * tables into a shared work list that the connection pairs drain in parallel, then reads the large
 * copied tables one after another, each with every reader at once. Workers catch their own
 * exceptions, which are rethrown only after every thread has joined.
 */
#include "data/engine/verifier.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "core/error.h"

namespace orvane::data {

std::pair<long long, std::string> table_digest(PostgreSQLAdapter& db, const TableName& table) {
  // A 64-bit hash of each row's text form, summed as numeric (no overflow). The text form works
  // for every column type; the server's own text hash is a few times cheaper than md5.
  const auto result =
      db.execute_query("SELECT count(*)::text, coalesce(sum(hashtextextended(t::text, 0)), 0)::text FROM " +
                       table.rows() + " t");
  // Both aggregates are cast to text, so the sum, a numeric that can exceed 64 bits, reaches the
  // caller unrounded; coalesce makes an empty table give "0" rather than NULL.
  return {std::stoll(result.rows.at(0).at(0).value_or("0")), result.rows.at(0).at(1).value_or("")};
}

std::pair<long long, std::string> sampled_digest(PostgreSQLAdapter& db, const TableName& table,
                                                 const std::vector<std::string>& key_columns) {
  if (key_columns.empty()) throw Error("a sampled check needs the primary key of " + table.display());
  // `key` is left open; `key_hash` closes the ROW and casts it, giving hashtextextended(ROW(t.a,
  // t.b)::text, 0) for key columns a and b.
  std::string key = "ROW(";
  for (std::size_t i = 0; i < key_columns.size(); ++i)
    key += (i ? ", t." : "t.") + quote_identifier(key_columns[i]);
  const std::string key_hash = "hashtextextended(" + key + ")::text, 0)";
  // One scan yields three things: the count, the sum of every key's hash, and the sum of the
  // full-row hashes of only those rows whose key hash is divisible by kSampleOneIn. A negative
  // hash still has remainder 0 when divisible, so both signs can be sampled.
  const auto result = db.execute_query("SELECT count(*)::text, coalesce(sum(" + key_hash +
                                       "), 0)::text, coalesce(sum(hashtextextended(t::text, 0)) "
                                       "FILTER (WHERE " +
                                       key_hash + " % " + std::to_string(kSampleOneIn) +
                                       " = 0), 0)::text FROM " + table.rows() + " t");
  const auto& row = result.rows.at(0);
  // The digest reads "<key sum>/<sample sum>", so a missing or extra key and a changed sampled row
  // both alter the string.
  return {std::stoll(row.at(0).value_or("0")), row.at(1).value_or("") + "/" + row.at(2).value_or("")};
}

namespace {

std::vector<TableName> user_sequences(PostgreSQLAdapter& db) {
  // Lists only relkind 'S' relations in user schemas that belong to no extension, sorted by schema
  // and then name, so the verdict's sequence order is stable.
  const auto result = db.execute_query(
      std::string("SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                  "WHERE c.relkind = 'S' AND ") +
      kUserSchemaCondition + " AND " + kNotExtensionMember + " ORDER BY 1, 2");
  std::vector<TableName> out;
  for (const auto& row : result.rows) out.emplace_back(row[0].value_or(""), row[1].value_or(""));
  return out;
}

// The value nextval would return, read without drawing it.
std::string next_value(PostgreSQLAdapter& db, const TableName& sequence) {
  // When is_called is false the next nextval returns last_value itself, otherwise last_value plus
  // the increment: after setval(s, 5) with is_called true and increment 1, this gives 6. The
  // pg_sequence row is found through the same name passed as a regclass parameter.
  const auto result = db.execute_query(
      "SELECT CASE WHEN s.is_called THEN s.last_value + q.seqincrement ELSE s.last_value END::text FROM " +
          sequence.sql() + " s, pg_sequence q WHERE q.seqrelid = $1::regclass",
      {sequence.sql()});
  return result.rows.at(0).at(0).value_or("");
}

}  // namespace

std::string sample_description() { return "every key and 1 in " + std::to_string(kSampleOneIn) + " rows"; }

bool Verdict::equal() const { return differing().empty(); }

// Lists differing tables first, then differing sequences, each in verdict order; `equal` is simply
// this list being empty.
std::vector<std::string> Verdict::differing() const {
  std::vector<std::string> out;
  for (const auto& t : tables) {
    if (!t.equal()) out.push_back(t.table);
  }
  for (const auto& s : sequences) {
    if (!s.equal()) out.push_back(s.sequence);
  }
  return out;
}

Json Verdict::to_json() const {
  Json table_list = Json::array();
  for (const auto& t : tables) {
    Json entry{{"table", t.table},
               {"status", t.equal() ? "PASS" : "FAIL"},
               {"source_rows", t.source_rows},
               {"target_rows", t.target_rows ? Json(*t.target_rows) : Json(nullptr)},
               {"source_digest", t.source_digest},
               {"target_digest", t.target_digest}};
    // "source_digest_of" appears only for an unsampled check that used the copy's read digest; a
    // sampled check also records rows_read, but its source digest comes from the live source.
    entry["check"] = t.sampled ? sample_description() : "every row";
    if (t.rows_read) {
      entry["rows_read"] = *t.rows_read;
      if (!t.sampled) entry["source_digest_of"] = "rows read by the copy";
    }
    table_list.push_back(std::move(entry));
  }
  Json sequence_list = Json::array();
  for (const auto& s : sequences) {
    sequence_list.push_back({{"sequence", s.sequence},
                             {"status", s.equal() ? "PASS" : "FAIL"},
                             {"source_next", s.source_next},
                             {"target_next", s.target_next ? Json(*s.target_next) : Json(nullptr)}});
  }
  return {{"status", equal() ? "PASS" : "FAIL"},
          {"tables", table_list},
          {"sequences", sequence_list},
          {"differing", differing()}};
}

Verdict verify_databases(PostgreSQLAdapter& source, PostgreSQLAdapter& target, std::vector<TableName> tables,
                         bool with_sequences) {
  return verify_databases({{&source, &target}}, std::move(tables), with_sequences);
}

namespace {

// Both sides digested by the server at the same time, each by `digest(side)`.
template <typename Digest>
void compare_by(TableCheck& check, PostgreSQLAdapter& from, PostgreSQLAdapter& to, const TableName& table,
                const Digest& digest) {
  // The source is digested on another thread while this one digests the target. If the target
  // digest throws, the future's destructor still waits for the source query before the exception
  // leaves.
  auto source_side = std::async(std::launch::async, [&] { return digest(from); });
  std::optional<std::pair<long long, std::string>> target_side;
  // A target without the table leaves target_rows empty, so TableCheck::equal reports FAIL.
  if (to.has_table(table)) target_side = digest(to);
  std::tie(check.source_rows, check.source_digest) = source_side.get();
  if (target_side) {
    check.target_rows = target_side->first;
    check.target_digest = target_side->second;
  }
}

void compare_live(TableCheck& check, PostgreSQLAdapter& from, PostgreSQLAdapter& to, const TableName& table) {
  compare_by(check, from, to, table, [&](PostgreSQLAdapter& side) { return table_digest(side, table); });
}

// False when the table has no primary key to sample by.
bool compare_sampled(TableCheck& check, PostgreSQLAdapter& from, PostgreSQLAdapter& to,
                     const TableName& table, const RowsDigest& read) {
  const auto key = from.get_primary_key_columns(table);
  // No primary key means no key hash to choose the sample by, so the caller falls back to a full
  // read-back.
  if (key.empty()) return false;
  compare_by(check, from, to, table,
             [&](PostgreSQLAdapter& side) { return sampled_digest(side, table, key); });
  // rows_read is recorded so that equal() also catches a copy that read a different number of rows
  // than the source holds now.
  check.rows_read = read.rows;
  check.sampled = true;
  return true;
}

// False when the table's shape changed since the copy read it, so that the stream digests no
// longer compare; the live comparison takes over then.
bool compare_with_read(TableCheck& check, PostgreSQLAdapter& from, PostgreSQLAdapter& to,
                       const TableName& table, const RowsDigest& read) {
  // With no table on the target there is nothing to digest. Only the source side is filled, so the
  // check reports FAIL with the target missing.
  if (!to.has_table(table)) {
    check.source_rows = from.get_row_count(table);
    check.rows_read = read.rows;
    check.source_digest = read.hex();
    return true;
  }
  const CopyShape shape = from.copy_shape(to, table);
  // The copy's digest is valid only over the same stream format, so a change between binary and
  // text copying means the streams no longer compare.
  if (shape.binary != read.binary) return false;
  // Counting the source runs beside the target digest, so neither waits for the other.
  auto source_count = std::async(std::launch::async, [&] { return from.get_row_count(table); });
  const RowsDigest held = to.digest_rows(table, shape);
  check.source_rows = source_count.get();
  check.rows_read = read.rows;
  check.source_digest = read.hex();
  check.target_rows = held.rows;
  check.target_digest = held.hex();
  return true;
}

// A range of the table's pages: a TID range scan (PostgreSQL 14 and later) reads only those.
std::string page_range(long long first, std::optional<long long> end) {
  std::string where = "ctid >= '(" + std::to_string(first) + ",0)'::tid";
  if (end) where += " AND ctid < '(" + std::to_string(*end) + ",0)'::tid";
  return where;
}

// The target's rows of one large table digested over every pair's target connection at once.
// False when the shape changed since the copy (the live comparison takes over).
bool compare_split(TableCheck& check, const std::vector<ConnectionPair>& links, std::size_t parts,
                   const TableName& table, const RowsDigest& read) {
  PostgreSQLAdapter& from = *links.front().first;
  PostgreSQLAdapter& to = *links.front().second;
  // Without the target table there is nothing to split, and the single-pair path records the
  // missing target.
  if (!to.has_table(table)) return compare_with_read(check, from, to, table, read);
  const CopyShape shape = from.copy_shape(to, table);
  if (shape.binary != read.binary) return false;
  // Page count from the relation's on-disk size; each part gets an equal slice of it, so rows
  // spread unevenly over pages give parts of unequal work.
  const long long pages = std::stoll(
      to.execute_query("SELECT pg_relation_size($1::regclass) / current_setting('block_size')::bigint",
                       {table.sql()})
          .rows.at(0)
          .at(0)
          .value_or("0"));
  auto source_count = std::async(std::launch::async, [&] { return from.get_row_count(table); });
  std::vector<RowsDigest> held(parts);
  std::vector<std::exception_ptr> failures(parts);
  std::vector<std::thread> readers;
  for (std::size_t k = 0; k < parts; ++k) {
    readers.emplace_back([&, k] {
      try {
        // With 10 pages and 3 parts the ranges are [0,3), [3,6) and [6,end): integer division
        // sends the remainder to the later parts.
        const long long first = pages * static_cast<long long>(k) / static_cast<long long>(parts);
        // The last part runs to the end: pages added since the size was read belong to it.
        std::optional<long long> end;
        if (k + 1 < parts) end = pages * static_cast<long long>(k + 1) / static_cast<long long>(parts);
        // Part k uses pair k's target connection; the caller keeps `parts` no larger than the
        // number of pairs.
        held[k] = links[k].second->digest_rows(table, shape, page_range(first, end));
      } catch (...) {
        // Each thread stores its own exception, so one failing range never leaves the other
        // threads unjoined.
        failures[k] = std::current_exception();
      }
    });
  }
  for (auto& reader : readers) reader.join();
  // The source count is collected before any stored exception is rethrown, so the async task has
  // finished first.
  check.source_rows = source_count.get();
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  RowsDigest total = held.front();
  // RowsDigest's += merges the partial digests, and because the row digest does not depend on
  // order, the sum over ranges matches one digest over the whole table.
  for (std::size_t k = 1; k < parts; ++k) total += held[k];
  check.rows_read = read.rows;
  check.source_digest = read.hex();
  check.target_rows = total.rows;
  check.target_digest = total.hex();
  return true;
}

bool splits_by_pages(PostgreSQLAdapter& target) {
  // server_version_num 140000 is PostgreSQL 14, the first release with TID range scans; older
  // targets read large tables whole.
  return std::stoi(target.execute_query("SHOW server_version_num").rows.at(0).at(0).value_or("0")) >= 140000;
}

}  // namespace

// On one core, or when the count is unknown and reported as 0, this gives 0, and the caller then
// splits no table.
std::size_t default_split_readers() { return std::thread::hardware_concurrency() / 2; }

Verdict verify_databases(const std::vector<ConnectionPair>& links, std::vector<TableName> tables,
                         bool with_sequences, const ReadDigests& read, long long split_rows,
                         std::size_t split_readers, std::optional<long long> sample_from_rows) {
  if (links.empty()) throw Error("no connections to compare the databases with");
  PostgreSQLAdapter& source = *links.front().first;
  PostgreSQLAdapter& target = *links.front().second;
  // The table list comes from the first pair's source, and so do the sequences.
  if (tables.empty()) tables = source.get_all_tables();
  Verdict verdict;
  verdict.tables.resize(tables.size());
  // Large copied tables are read back last, each by every pair at once; the others go first, each
  // pair taking the next table, with the two sides of a table read at the same time.
  const std::size_t readers = std::min(links.size(), split_readers);
  // Splitting needs at least two readers and a target that can run TID range scans.
  const bool split = readers > 1 && splits_by_pages(target);
  const auto sampled = [&](const ReadDigests::const_iterator& copied) {
    return sample_from_rows && copied != read.end() && copied->second.rows >= *sample_from_rows;
  };
  std::vector<std::size_t> whole, large;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    verdict.tables[i].table = tables[i].display();
    const auto copied = read.find(tables[i]);
    // A sampled table is never split: only tables compared by the copy's read digest go to
    // `large`.
    const bool read_back = copied != read.end() && !sampled(copied);
    (split && read_back && copied->second.rows >= split_rows ? large : whole).push_back(i);
  }
  // The largest tables start first, so that the small ones fill in beside them.
  const auto rows_of = [&](std::size_t i) {
    const auto copied = read.find(tables[i]);
    // Tables the copy did not read count as 0 rows, so the stable sort leaves them last, in their
    // given order.
    return copied == read.end() ? 0LL : copied->second.rows;
  };
  std::stable_sort(whole.begin(), whole.end(),
                   [&](std::size_t a, std::size_t b) { return rows_of(a) > rows_of(b); });
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failures(links.size());
  auto compare = [&](std::size_t link) {
    try {
      PostgreSQLAdapter& from = *links[link].first;
      PostgreSQLAdapter& to = *links[link].second;
      // The shared atomic counter hands each index of `whole` to exactly one pair; a pair stops
      // once the counter passes the end.
      for (std::size_t n = next++; n < whole.size(); n = next++) {
        const std::size_t i = whole[n];
        TableCheck& check = verdict.tables[i];
        const auto copied = read.find(tables[i]);
        bool compared = false;
        if (copied != read.end()) {
          // A table without a key to sample by is read back whole instead.
          compared = sampled(copied) && compare_sampled(check, from, to, tables[i], copied->second);
          if (!compared) compared = compare_with_read(check, from, to, tables[i], copied->second);
        }
        if (!compared) compare_live(check, from, to, tables[i]);
      }
    } catch (...) {
      failures[link] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  // No more threads start than there are tables to share. Pair 0 works on the calling thread, so
  // with one pair or one table nothing is spawned.
  for (std::size_t link = 1; link < std::min(links.size(), whole.size()); ++link)
    pool.emplace_back(compare, link);
  compare(0);
  for (auto& thread : pool) thread.join();
  // Failures are rethrown in pair order once every thread has joined, so only the first pair's
  // exception surfaces.
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  for (const std::size_t i : large) {
    // Large tables go one after another, each over all `readers` pairs. A changed stream format
    // falls back to a live comparison over the first pair.
    if (!compare_split(verdict.tables[i], links, readers, tables[i], read.at(tables[i])))
      compare_live(verdict.tables[i], source, target, tables[i]);
  }
  if (with_sequences) {
    for (const auto& sequence : user_sequences(source)) {
      SequenceCheck check;
      check.sequence = sequence.display();
      check.source_next = next_value(source, sequence);
      // has_table stands in for a relation lookup here: a sequence missing on the target leaves
      // target_next empty, which is a FAIL.
      if (target.has_table(sequence)) check.target_next = next_value(target, sequence);
      verdict.sequences.push_back(std::move(check));
    }
  }
  return verdict;
}

}  // namespace orvane::data
