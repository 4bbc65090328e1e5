// The PostgreSQL adapter: reading rows by chunk and copying them to another database with COPY.

#include <algorithm>
#include <optional>
#include <set>

#include "core/error.h"
#include "core/text.h"
#include "data/adapters/postgresql/adapter.h"
#include "data/adapters/postgresql/adapter_support.h"
#include "db/libpq.h"

namespace orvane::data {

using namespace postgresql_detail;

// A chunk_count below 1 is treated as 1. When no row has a non-null key, including an empty table,
// one whole range is returned. Integer keys are split by value with width = (hi - lo) / count
// (integer division); range i is [lo + i*width, lo + (i+1)*width], and the last ends at hi.
// Example: lo 1, hi 10, 3 chunks gives width 3 and ranges [1,4], [4,7], [7,10]. Boundary keys
// belong to two ranges unless a reader leaves a start out.
std::vector<KeyRange> PostgreSQLAdapter::get_key_ranges(const TableName& table, const std::string& key_column,
                                                        long long chunk_count) {
  chunk_count = std::max(1LL, chunk_count);
  const std::string key = quote_identifier(key_column);
  // Ordering rather than min()/max(): uuid and other key types have a btree order but no min().
  const std::string from = " FROM " + table.rows() + " WHERE " + key + " IS NOT NULL ORDER BY " + key;
  // Both bounds come back as text, together with the key's type name, which picks the splitting
  // method below.
  auto bounds =
      execute_query("SELECT lo::text, hi::text, pg_typeof(lo)::text FROM (SELECT (SELECT " + key + from +
                    " LIMIT 1) AS lo, (SELECT " + key + from + " DESC LIMIT 1) AS hi) bounds");
  const auto& row = bounds.rows.at(0);
  if (!row[0] || !row[1]) return {KeyRange::whole_table()};
  const std::string type = row[2].value_or("");
  long long low = 0, high = 0;
  // A width of 0 happens when there are fewer key values than chunks. Example: lo 5, hi 6, 4
  // chunks gives [5,5], [5,5], [5,5], [5,6].
  if ((type == "smallint" || type == "integer" || type == "bigint") && parse_int64(*row[0], low) &&
      parse_int64(*row[1], high)) {
    // 128-bit arithmetic: max - min of a bigint key can exceed the 64-bit range.
    const __int128 width = (static_cast<__int128>(high) - low) / chunk_count;
    std::vector<KeyRange> ranges;
    for (long long i = 0; i < chunk_count; ++i) {
      // low + i*width never exceeds high, so narrowing the 128-bit sum back to long long cannot
      // overflow.
      const auto start = static_cast<long long>(low + i * width);
      const auto end = i == chunk_count - 1 ? high : static_cast<long long>(low + (i + 1) * width);
      ranges.push_back(KeyRange::keys(std::to_string(start), std::to_string(end)));
    }
    return ranges;
  }
  // Other key types are cut into windows of the row count. Example: 10 rows in 3 chunks gives
  // windows (0,3), (3,3) and (6,4), where the last window takes the remainder.
  const long long total = get_row_count(table);
  const long long size = total / chunk_count;
  std::vector<KeyRange> ranges;
  for (long long i = 0; i < chunk_count; ++i) {
    ranges.push_back(
        KeyRange::window(i * size, i == chunk_count - 1 ? total - (chunk_count - 1) * size : size));
  }
  return ranges;
}

// Reads the rows a range names. A window is paged with OFFSET/LIMIT; a keys range or whole table
// is paged by keyset continuation on the full primary key. A batch_size below 1 is treated as 1.
std::vector<Row> PostgreSQLAdapter::fetch_chunk(const TableName& table, const KeyRange& range,
                                                long long batch_size) {
  batch_size = std::max(1LL, batch_size);
  const auto key_columns = get_primary_key_columns(table);
  const std::string from = " FROM " + table.rows();
  std::vector<Row> rows;
  if (key_columns.empty()) {
    // Without a key there is nothing to continue from, so the table is read in one statement.
    return execute_query("SELECT *" + from).as_rows();
  }
  const std::string order = " ORDER BY " + join_quoted(key_columns);
  // Example: window (100, 250) with batch 100 reads offset 100 limit 100, offset 200 limit 100,
  // then offset 300 limit 50. A short batch means the table ended inside the window.
  if (range.form == KeyRange::Form::window) {
    long long offset = range.offset;
    long long remaining = range.count;
    while (remaining > 0) {
      const long long limit = std::min(batch_size, remaining);
      auto batch = execute_query("SELECT *" + from + order + " OFFSET $1 LIMIT $2",
                                 {std::to_string(offset), std::to_string(limit)})
                       .as_rows();
      const auto got = static_cast<long long>(batch.size());
      std::move(batch.begin(), batch.end(), std::back_inserter(rows));
      if (got < limit) break;
      offset += got;
      remaining -= got;
    }
    return rows;
  }
  // Key ranges and whole tables are read by keyset continuation on the complete primary key, so
  // a composite key never loses the rows that share the last value of its first column.
  std::vector<std::string> conditions;
  std::vector<Value> base_params;
  // Only the key's first column is bounded, matching how get_key_ranges cut the table. The text
  // parameters take the column's type from the comparison.
  if (range.form == KeyRange::Form::keys) {
    const std::string key = quote_identifier(key_columns.front());
    conditions.push_back(key + " >= $1 AND " + key + " <= $2");
    base_params = {range.start_key, range.end_key};
  }
  std::optional<std::vector<Value>> last_key;
  while (true) {
    std::vector<std::string> where = conditions;
    std::vector<Value> params = base_params;
    // The row comparison resumes strictly after the last row read. With range parameters $1 and $2
    // and key (a, b), the condition is "(a, b) > ($3, $4)".
    if (last_key) {
      where.push_back("(" + join_quoted(key_columns) + ") > (" +
                      placeholders(params.size() + 1, key_columns.size()) + ")");
      params.insert(params.end(), last_key->begin(), last_key->end());
    }
    std::string sql = "SELECT *" + from;
    for (std::size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
    sql += order + " LIMIT " + std::to_string(batch_size);
    auto result = execute_query(sql, params);
    const auto got = static_cast<long long>(result.rows.size());
    // The continuation point is the batch's final row in key order, and its key values are looked
    // up by column name.
    if (got > 0) {
      std::vector<Value> key_values;
      for (const auto& column : key_columns)
        key_values.push_back(result.rows.back().at(result.column(column)));
      last_key = std::move(key_values);
    }
    auto batch = result.as_rows();
    std::move(batch.begin(), batch.end(), std::back_inserter(rows));
    // A batch shorter than batch_size is the last one. A full batch costs one more query, which
    // may return no rows.
    if (got < batch_size) break;
  }
  return rows;
}

// The column list comes from the first row; a column missing in a later row is sent as NULL. One
// unnamed statement is prepared, then executed once per row inside a pipeline. Groups of 1000 rows
// end in a sync, and the lock is held for the whole exchange because the pipeline occupies the
// connection.
void PostgreSQLAdapter::insert_batch(const TableName& table, const std::vector<Row>& data) {
  if (data.empty()) return;
  std::vector<std::string> columns;
  for (const auto& [name, value] : data.front()) columns.push_back(name);
  const std::string sql = "INSERT INTO " + table.sql() + " (" + join_quoted(columns) + ") VALUES (" +
                          placeholders(1, columns.size()) + ") ON CONFLICT DO NOTHING";
  constexpr std::size_t kRowsPerRoundTrip = 1000;

  std::lock_guard guard(lock_);
  PGconn* conn = require_connection();
  if (!db::libpq().PQenterPipelineMode(conn))
    throw DatabaseError(trim_message(db::libpq().PQerrorMessage(conn)));
  // Each sync group runs as one implicit transaction. A failure undoes that group's rows and skips
  // the rest of the group, while groups synced before it stay written. Only the first server error
  // is kept.
  std::optional<DatabaseError> failure;
  auto leave_pipeline = [&] {
    drain(conn);
    db::libpq().PQexitPipelineMode(conn);
  };
  auto check_send = [&](int ok) {
    if (!ok) throw DatabaseError(trim_message(db::libpq().PQerrorMessage(conn)));
  };
  try {
    check_send(db::libpq().PQsendPrepare(conn, "", sql.c_str(), static_cast<int>(columns.size()), nullptr));
    check_send(db::libpq().PQpipelineSync(conn));
    // Counts syncs whose PGRES_PIPELINE_SYNC has not been read yet; it starts at 1 for the
    // prepare's sync.
    std::size_t pending_syncs = 1;
    // Reads answers until only `keep` groups are still outstanding; the first failure is kept.
    auto collect = [&](std::size_t keep) {
      while (pending_syncs > keep) {
        PGresult* raw = db::libpq().PQgetResult(conn);
        // In pipeline mode a null result separates the results of successive queries. It ends
        // nothing unless the connection itself broke.
        if (!raw) {
          if (db::libpq().PQstatus(conn) != CONNECTION_OK)
            throw DatabaseError(trim_message(db::libpq().PQerrorMessage(conn)));
          continue;
        }
        ResultPtr result(raw);
        const auto status = db::libpq().PQresultStatus(raw);
        if (status == PGRES_PIPELINE_SYNC) {
          --pending_syncs;
        } else if (status == PGRES_FATAL_ERROR && !failure) {
          const char* state = db::libpq().PQresultErrorField(raw, PG_DIAG_SQLSTATE);
          failure.emplace(result_message(raw), state ? state : "");
        }
      }
    };
    std::vector<const char*> values(columns.size());
    // Once a failure is recorded, no new group is sent. Example: 2500 rows form groups of 1000,
    // 1000 and 500; after the third is sent, collect(1) reads until only its sync is outstanding,
    // and collect(0) takes the rest.
    for (std::size_t start = 0; start < data.size() && !failure; start += kRowsPerRoundTrip) {
      const std::size_t end = std::min(data.size(), start + kRowsPerRoundTrip);
      for (std::size_t r = start; r < end; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
          const Value& v = row_value(data[r], columns[c]);
          // A null entry in libpq's parameter values sends SQL NULL.
          values[c] = v ? v->c_str() : nullptr;
        }
        check_send(db::libpq().PQsendQueryPrepared(conn, "", static_cast<int>(columns.size()), values.data(),
                                                   nullptr, nullptr, 0));
      }
      check_send(db::libpq().PQpipelineSync(conn));
      ++pending_syncs;
      // Collect the previous group's answers while the server works on this one.
      collect(1);
    }
    collect(0);
  } catch (...) {
    // PQexitPipelineMode refuses while results are pending, so they are drained first on the error
    // path.
    leave_pipeline();
    throw;
  }
  // Nothing is pending after collect(0), so leaving pipeline mode succeeds. The kept failure is
  // thrown only after that, leaving the connection usable.
  db::libpq().PQexitPipelineMode(conn);
  if (failure) throw *failure;
}

void PostgreSQLAdapter::insert(const TableName& table, const Row& data) { insert_batch(table, {data}); }

// PQescapeLiteral returns the value in single quotes with its quotes doubled. The buffer belongs
// to libpq and is released with PQfreemem.
std::string PostgreSQLAdapter::literal(const std::string& value) {
  PGconn* conn = require_connection();
  char* escaped = db::libpq().PQescapeLiteral(conn, value.c_str(), value.size());
  if (!escaped) throw DatabaseError(trim_message(db::libpq().PQerrorMessage(conn)));
  std::string out(escaped);
  db::libpq().PQfreemem(escaped);
  return out;
}

std::string PostgreSQLAdapter::select_range_sql(const TableName& table,
                                                const std::vector<std::string>& columns,
                                                const KeyRange& range, bool exclude_start) {
  // COPY takes no bound parameters, so the range's key values are written as literals escaped
  // by libpq; they come from the database itself and are never interpreted as SQL.
  std::string sql = "SELECT " + join_quoted(columns) + " FROM " + table.rows();
  // A whole range, or a table without a primary key, reads every row with no condition.
  if (range.form == KeyRange::Form::whole) return sql;
  const auto key_columns = get_primary_key_columns(table);
  if (key_columns.empty()) return sql;
  if (range.form == KeyRange::Form::keys) {
    const std::string key = quote_identifier(key_columns.front());
    // With exclude_start, the shared boundary is read only once. Example: range [4,7] becomes key
    // > '4' AND key <= '7'.
    sql += " WHERE " + key + (exclude_start ? " > " : " >= ") + literal(range.start_key) + " AND " + key +
           " <= " + literal(range.end_key);
    return sql;
  }
  // The full key order makes each offset name the same rows as fetch_chunk's windows.
  sql += " ORDER BY " + join_quoted(key_columns) + " OFFSET " + std::to_string(range.offset) + " LIMIT " +
         std::to_string(range.count);
  return sql;
}

// Generated columns are skipped and the rest are named in source order, and the target's columns
// of the same names are collected. Both lists are sorted by name, so a different column order on
// the target does not matter. Binary is chosen only when name, type, generated flag and oid_bound
// agree for every copied column and none is oid_bound. Example: numeric(12,2) against numeric
// falls back to text.
CopyShape PostgreSQLAdapter::copy_shape(PostgreSQLAdapter& target, const TableName& table) {
  const auto source_columns = get_column_types(table);
  const auto target_columns = target.get_column_types(table);
  CopyShape shape;
  std::vector<ColumnType> copied_source, copied_target;
  for (const auto& column : source_columns) {
    if (column.generated) continue;
    shape.columns.push_back(column.name);
    copied_source.push_back(column);
  }
  // Thrown when the table has no columns or every column is generated.
  if (shape.columns.empty()) throw DatabaseError("table " + table.display() + " has no columns to copy");
  for (const auto& c : target_columns) {
    if (std::find(shape.columns.begin(), shape.columns.end(), c.name) != shape.columns.end())
      copied_target.push_back(c);
  }
  std::sort(copied_source.begin(), copied_source.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::sort(copied_target.begin(), copied_target.end(), [](auto& a, auto& b) { return a.name < b.name; });
  const auto oid_bound = [](const ColumnType& c) { return c.oid_bound; };
  shape.binary =
      copied_source == copied_target && std::none_of(copied_source.begin(), copied_source.end(), oid_bound);
  return shape;
}

RowsDigest PostgreSQLAdapter::digest_rows(const TableName& table, const CopyShape& shape,
                                          const std::string& where) {
  std::lock_guard guard(lock_);
  PGconn* conn = require_connection();
  // Entering the snapshot first makes this digest read the same data a snapshot-bound copy_rows
  // reads.
  keep_snapshot();
  const std::string sql = "COPY (SELECT " + join_quoted(shape.columns) + " FROM " + table.rows() +
                          (where.empty() ? "" : " WHERE " + where) + ") TO STDOUT" +
                          (shape.binary ? " (FORMAT binary)" : "");
  RowDigester digester(shape.binary);
  ResultPtr out(db::libpq().PQexec(conn, sql.c_str()));
  // Any status other than COPY_OUT means the COPY failed to start. The result's message is
  // preferred, and the connection's own message is used when it is empty.
  if (db::libpq().PQresultStatus(out.get()) != PGRES_COPY_OUT) {
    const std::string message = result_message(out.get());
    drain(conn);
    throw DatabaseError(message.empty() ? trim_message(db::libpq().PQerrorMessage(conn)) : message);
  }
  while (true) {
    char* buffer = nullptr;
    const int n = db::libpq().PQgetCopyData(conn, &buffer, 0);
    // -1 marks the end of the copy data and -2 an error. With async off, 0 does not occur.
    if (n == -1) break;
    if (n == -2) {
      const std::string message = trim_message(db::libpq().PQerrorMessage(conn));
      drain(conn);
      throw DatabaseError(message);
    }
    // When the digester throws, the buffer is freed and the connection drained before the
    // exception is passed on.
    try {
      digester.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    } catch (...) {
      db::libpq().PQfreemem(buffer);
      drain(conn);
      throw;
    }
    db::libpq().PQfreemem(buffer);
  }
  // After the last row, the COPY's own completion status confirms the server finished without
  // error.
  ResultPtr done(db::libpq().PQgetResult(conn));
  if (db::libpq().PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
    std::string message = done ? result_message(done.get()) : "";
    if (message.empty()) message = trim_message(db::libpq().PQerrorMessage(conn));
    drain(conn);
    throw DatabaseError(message);
  }
  drain(conn);
  return digester.result();
}

// Locks both adapters together, stays in the source's snapshot, and chooses columns and format
// with copy_shape. It prepares the target according to the mode and opens COPY FROM STDIN there
// before COPY TO STDOUT on the source. Each copy message is forwarded unchanged and counted.
// Afterwards both COPYs are ended, staged rows are inserted in skip_conflicts mode, and any
// transaction is committed; on failure an open transaction is rolled back.
CopyResult PostgreSQLAdapter::copy_rows(PostgreSQLAdapter& target, const TableName& table,
                                        const KeyRange& range, CopyMode mode, bool exclude_start,
                                        RowsDigest* read, const std::function<void(long long)>& on_rows) {
  // std::scoped_lock takes both mutexes with deadlock avoidance, so two copies in opposite
  // directions cannot block each other.
  std::scoped_lock guard(lock_, target.lock_);
  PGconn* src = require_connection();
  PGconn* dst = target.require_connection();
  keep_snapshot();

  const CopyShape shape = copy_shape(target, table);
  const std::vector<std::string>& names = shape.columns;
  const bool binary = shape.binary;

  const std::string column_list = " (" + join_quoted(names) + ")";
  const std::string stage = quote_identifier("orvane_stage");
  std::string destination = table.sql();
  bool in_transaction = false;
  // run_locked is called while target's lock is already held here.
  auto target_exec = [&](const std::string& sql) { return target.run_locked(sql, {}); };
  try {
    bool freeze = false;
    if (mode == CopyMode::skip_conflicts) {
      target_exec("BEGIN");
      in_transaction = true;
      // LIKE copies only columns and NOT NULL, so COPY into the stage meets no unique conflict;
      // the later INSERT settles those. ON COMMIT DROP removes the stage when the transaction
      // ends.
      target_exec("CREATE TEMP TABLE " + stage + " (LIKE " + table.sql() + ") ON COMMIT DROP");
      destination = stage;
    } else if (mode == CopyMode::replace) {
      target_exec("BEGIN");
      in_transaction = true;
      // TRUNCATE is refused on a table other tables reference; DELETE empties it as well.
      const bool referenced =
          target
              .run_locked("SELECT EXISTS (SELECT 1 FROM pg_constraint WHERE confrelid = $1::regclass)",
                          {table.sql()})
              .rows.at(0)
              .at(0) == "t";
      // Emptying the table inside the transaction means a failed copy rolls the old rows back.
      target_exec((referenced ? "DELETE FROM " : "TRUNCATE ") + table.rows());
      // Rows copied into a table emptied in this transaction may be written frozen: no later
      // vacuum has to visit them.
      freeze = !referenced;
    }
    std::vector<std::string> copy_options;
    if (binary) copy_options.push_back("FORMAT binary");
    if (freeze) copy_options.push_back("FREEZE");
    const std::string format = copy_options.empty() ? "" : " (" + text::join(copy_options, ", ") + ")";
    // Opening the target's COPY first lets a target failure surface before any source row is read.
    ResultPtr in(
        db::libpq().PQexec(dst, ("COPY " + destination + column_list + " FROM STDIN" + format).c_str()));
    if (db::libpq().PQresultStatus(in.get()) != PGRES_COPY_IN) throw_result_error(dst, in.get());

    // A failed source read ends the target's COPY with an error, so nothing of it is kept.
    auto fail_source = [&](std::string message) {
      if (message.empty()) message = trim_message(db::libpq().PQerrorMessage(src));
      drain(src);
      // Ending the COPY with an error message makes the target server abort it.
      db::libpq().PQputCopyEnd(dst, "source read failed");
      drain(dst);
      throw DatabaseError(message);
    };
    const std::string select = select_range_sql(table, names, range, exclude_start);
    ResultPtr out(db::libpq().PQexec(
        src, ("COPY (" + select + ") TO STDOUT" + std::string(binary ? " (FORMAT binary)" : "")).c_str()));
    if (db::libpq().PQresultStatus(out.get()) != PGRES_COPY_OUT) fail_source(result_message(out.get()));
    long long bytes = 0;
    long long messages = 0;  // one row each (the binary header travels with the first)
    std::optional<RowDigester> digester;
    if (read) digester.emplace(binary);
    while (true) {
      char* buffer = nullptr;
      const int n = db::libpq().PQgetCopyData(src, &buffer, 0);
      // Only positive lengths are counted, so the end marker (-1) and errors add no bytes.
      if (n > 0) bytes += n;
      if (n == -1) break;
      if (n == -2) fail_source("");
      if (digester && n > 0) {
        try {
          digester->feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        } catch (const std::exception& e) {
          db::libpq().PQfreemem(buffer);
          fail_source(e.what());
        }
      }
      // Both sides use the same column list and format, so the target parses the source's messages
      // as they are.
      const int ok = db::libpq().PQputCopyData(dst, buffer, n);
      db::libpq().PQfreemem(buffer);
      // With on_rows, the callback is called at 10000, 20000 and so on messages. Messages are
      // counted only when on_rows is set.
      if (on_rows && ++messages % kProgressRows == 0) on_rows(messages);
      // PQputCopyData returns 1 when the data is queued. Any other value ends the copy, and the
      // source is drained first.
      if (ok != 1) {
        const std::string message = trim_message(db::libpq().PQerrorMessage(dst));
        drain(src);
        throw DatabaseError(message);
      }
    }
    CopyResult copied;
    copied.bytes = bytes;
    copied.binary = binary;
    {
      ResultPtr done(db::libpq().PQgetResult(src));
      if (db::libpq().PQresultStatus(done.get()) != PGRES_COMMAND_OK)
        fail_source(done ? result_message(done.get()) : "");
      // PQcmdTuples reads the row count from the "COPY n" command tag and gives empty text when
      // there is none.
      const char* tuples = db::libpq().PQcmdTuples(done.get());
      copied.rows_read = (tuples && *tuples) ? std::stoll(tuples) : 0;
      drain(src);
    }
    // A null error argument finishes the target's COPY successfully.
    if (db::libpq().PQputCopyEnd(dst, nullptr) != 1)
      throw DatabaseError(trim_message(db::libpq().PQerrorMessage(dst)));
    {
      ResultPtr done(db::libpq().PQgetResult(dst));
      if (db::libpq().PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
        std::string message = done ? result_message(done.get()) : "";
        if (message.empty()) message = trim_message(db::libpq().PQerrorMessage(dst));
        drain(dst);
        throw DatabaseError(message);
      }
      const char* tuples = db::libpq().PQcmdTuples(done.get());
      copied.rows_written = (tuples && *tuples) ? std::stoll(tuples) : 0;
      drain(dst);
    }
    if (mode == CopyMode::skip_conflicts) {
      // OVERRIDING SYSTEM VALUE keeps the source's values in identity columns declared GENERATED
      // ALWAYS. rows_written then counts only the rows actually inserted. Example: 100 staged
      // rows, 3 of them conflicting, give 97.
      auto inserted =
          target_exec("INSERT INTO " + table.sql() + column_list + " OVERRIDING SYSTEM VALUE SELECT " +
                      join_quoted(names) + " FROM " + stage + " ON CONFLICT DO NOTHING");
      copied.rows_written = inserted.affected;
    }
    if (in_transaction) {
      target_exec("COMMIT");
      in_transaction = false;
    }
    // The digest is stored only after a complete copy, so a failed copy leaves *read untouched.
    if (digester) *read = digester->result();
    return copied;
  } catch (...) {
    // The connection is drained out of any COPY state before ROLLBACK. The ROLLBACK result is
    // discarded, and the original exception propagates.
    if (in_transaction && db::libpq().PQstatus(dst) == CONNECTION_OK) {
      drain(dst);
      ResultPtr rollback(db::libpq().PQexec(dst, "ROLLBACK"));
    }
    throw;
  }
}

}  // namespace orvane::data
