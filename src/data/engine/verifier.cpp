#include "data/engine/verifier.h"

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
                       table.sql() + " t");
  return {std::stoll(result.rows.at(0).at(0).value_or("0")), result.rows.at(0).at(1).value_or("")};
}

namespace {

std::vector<TableName> user_sequences(PostgreSQLAdapter& db) {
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
  const auto result = db.execute_query(
      "SELECT CASE WHEN s.is_called THEN s.last_value + q.seqincrement ELSE s.last_value END::text FROM " +
          sequence.sql() + " s, pg_sequence q WHERE q.seqrelid = $1::regclass",
      {sequence.sql()});
  return result.rows.at(0).at(0).value_or("");
}

}  // namespace

bool Verdict::equal() const { return differing().empty(); }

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
    table_list.push_back({{"table", t.table},
                          {"status", t.equal() ? "PASS" : "FAIL"},
                          {"source_rows", t.source_rows},
                          {"target_rows", t.target_rows ? Json(*t.target_rows) : Json(nullptr)},
                          {"source_digest", t.source_digest},
                          {"target_digest", t.target_digest}});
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

Verdict verify_databases(const std::vector<ConnectionPair>& links, std::vector<TableName> tables,
                         bool with_sequences) {
  if (links.empty()) throw Error("no connections to compare the databases with");
  PostgreSQLAdapter& source = *links.front().first;
  PostgreSQLAdapter& target = *links.front().second;
  if (tables.empty()) tables = source.get_all_tables();
  Verdict verdict;
  verdict.tables.resize(tables.size());
  // Each pair takes the next table; the two sides of a table are read at the same time.
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failures(links.size());
  auto compare = [&](std::size_t link) {
    try {
      PostgreSQLAdapter& from = *links[link].first;
      PostgreSQLAdapter& to = *links[link].second;
      for (std::size_t i = next++; i < tables.size(); i = next++) {
        TableCheck& check = verdict.tables[i];
        check.table = tables[i].display();
        auto source_side = std::async(std::launch::async, [&] { return table_digest(from, tables[i]); });
        std::optional<std::pair<long long, std::string>> target_side;
        if (to.has_table(tables[i])) target_side = table_digest(to, tables[i]);
        std::tie(check.source_rows, check.source_digest) = source_side.get();
        if (target_side) {
          check.target_rows = target_side->first;
          check.target_digest = target_side->second;
        }
      }
    } catch (...) {
      failures[link] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t link = 1; link < std::min(links.size(), tables.size()); ++link)
    pool.emplace_back(compare, link);
  compare(0);
  for (auto& thread : pool) thread.join();
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  if (with_sequences) {
    for (const auto& sequence : user_sequences(source)) {
      SequenceCheck check;
      check.sequence = sequence.display();
      check.source_next = next_value(source, sequence);
      if (target.has_table(sequence)) check.target_next = next_value(target, sequence);
      verdict.sequences.push_back(std::move(check));
    }
  }
  return verdict;
}

}  // namespace orvane::data
