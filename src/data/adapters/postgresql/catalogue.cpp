// The PostgreSQL adapter: what the catalogue says about tables, keys, indexes and sequences.
#include <libpq-fe.h>

#include <algorithm>
#include <optional>
#include <set>

#include "core/error.h"
#include "core/text.h"
#include "data/adapters/postgresql/adapter.h"
#include "data/adapters/postgresql/adapter_support.h"

namespace orvane::data {

using namespace postgresql_detail;

// Each table record costs three more round trips (columns, indexes, constraints), so the cost
// grows with the table count. Records are keyed by display name: "orders" for public.orders,
// "sales.orders" otherwise.
Json PostgreSQLAdapter::get_schema() {
  Json schema = {{"tables", Json::object()},
                 {"views", Json::object()},
                 {"indexes", Json::object()},
                 {"constraints", Json::object()},
                 {"sequences", Json::object()}};
  // The join matches pg_class on name and on the schema's oid, because the same relname can appear
  // in several schemas.
  auto tables = execute_query(
      "SELECT t.table_name, t.table_schema, obj_description(c.oid) as comment\n"
      "FROM information_schema.tables t\n"
      "JOIN pg_class c ON c.relname = t.table_name\n"
      "  AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = t.table_schema)\n"
      "WHERE t.table_schema NOT IN ('pg_catalog', 'information_schema')\n"
      "  AND t.table_type = 'BASE TABLE'\n"
      "ORDER BY t.table_schema, t.table_name");
  for (std::size_t i = 0; i < tables.rows.size(); ++i) {
    // Built from schema and name so that table_columns and the others below address it fully
    // qualified.
    const TableName table(tables.at(i, "table_schema").value_or(""), tables.at(i, "table_name").value_or(""));
    schema["tables"][table.display()] = {{"schema", nullable_text(tables.at(i, "table_schema"))},
                                         {"comment", nullable_text(tables.at(i, "comment"))},
                                         {"columns", table_columns(table)},
                                         {"indexes", table_indexes(table)},
                                         {"constraints", table_constraints(table)}};
  }
  return schema;
}

// information_schema supplies the portable fields. format_type on pg_attribute adds the full type
// text with its modifier, for example "numeric(12,2)" where data_type says only "numeric".
Json PostgreSQLAdapter::table_columns(const TableName& table) {
  // $1::regclass resolves the quoted, qualified name on the server. The name therefore travels as
  // a parameter, and an unknown table makes the cast fail with the server's error.
  auto result = execute_query(
      "SELECT column_name, data_type, character_maximum_length, numeric_precision,\n"
      "       numeric_scale, is_nullable, column_default,\n"
      "       col_description(pgc.oid, a.attnum) as comment,\n"
      "       format_type(a.atttypid, a.atttypmod) as full_type\n"
      "FROM information_schema.columns c\n"
      "JOIN pg_class pgc ON pgc.relname = c.table_name\n"
      "  AND pgc.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = c.table_schema)\n"
      "JOIN pg_attribute a ON a.attrelid = pgc.oid AND a.attname = c.column_name\n"
      "WHERE pgc.oid = $1::regclass\n"
      "ORDER BY ordinal_position",
      {table.sql()});
  Json columns = Json::array();
  // is_nullable is the text "YES" or "NO", so any other value, including NULL, counts as not
  // nullable.
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    columns.push_back({{"name", nullable_text(result.at(i, "column_name"))},
                       {"type", nullable_text(result.at(i, "data_type"))},
                       {"length", nullable_int(result.at(i, "character_maximum_length"))},
                       {"precision", nullable_int(result.at(i, "numeric_precision"))},
                       {"scale", nullable_int(result.at(i, "numeric_scale"))},
                       {"nullable", result.at(i, "is_nullable").value_or("") == "YES"},
                       {"default", nullable_text(result.at(i, "column_default"))},
                       {"comment", nullable_text(result.at(i, "comment"))},
                       {"full_type", nullable_text(result.at(i, "full_type"))}});
  }
  return columns;
}

// The query returns one row per indexed column. These are folded into one record per index: a row
// for an index already seen adds its column, and a new name starts a record whose flags are read
// as 't'. Expression keys have attnum 0, which has no pg_attribute row, so they add no column.
Json PostgreSQLAdapter::table_indexes(const TableName& table) {
  // array_position keeps each index's columns in key order.
  auto result = execute_query(
      "SELECT i.relname as index_name, a.attname as column_name,\n"
      "       ix.indisunique as is_unique, ix.indisprimary as is_primary\n"
      "FROM pg_index ix\n"
      "JOIN pg_class t ON t.oid = ix.indrelid\n"
      "JOIN pg_class i ON i.oid = ix.indexrelid\n"
      "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = ANY(ix.indkey)\n"
      "WHERE t.oid = $1::regclass\n"
      "ORDER BY i.relname, array_position(ix.indkey::int2[], a.attnum)",
      {table.sql()});
  Json indexes = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    const std::string name = result.at(i, "index_name").value_or("");
    Json* record = nullptr;
    // Rows arrive ordered by index name, so the matching record is always the last one built. The
    // scan over all records still finds it.
    for (auto& existing : indexes) {
      if (existing["name"] == name) record = &existing;
    }
    if (!record) {
      indexes.push_back({{"name", name},
                         {"columns", Json::array()},
                         {"unique", result.at(i, "is_unique").value_or("") == "t"},
                         {"primary", result.at(i, "is_primary").value_or("") == "t"}});
      // The pointer is used before the next push_back, which could move the array's elements.
      record = &indexes.back();
    }
    (*record)["columns"].push_back(result.at(i, "column_name").value_or(""));
  }
  return indexes;
}

// Covers every constraint attached to the table, in the catalogue's order. The one-letter contype
// is mapped to a type name, and the definition is the text pg_get_constraintdef prints.
Json PostgreSQLAdapter::table_constraints(const TableName& table) {
  auto result = execute_query(
      "SELECT con.conname as constraint_name, con.contype as constraint_type,\n"
      "       pg_get_constraintdef(con.oid) as definition\n"
      "FROM pg_constraint con\n"
      "JOIN pg_class t ON t.oid = con.conrelid\n"
      "WHERE t.oid = $1::regclass",
      {table.sql()});
  Json constraints = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    constraints.push_back({{"name", nullable_text(result.at(i, "constraint_name"))},
                           {"type", constraint_type_name(result.at(i, "constraint_type").value_or(""))},
                           {"definition", nullable_text(result.at(i, "definition"))}});
  }
  return constraints;
}

// Unlike get_all_tables, this lists only schema public, gives bare names and sets no order.
std::vector<std::string> PostgreSQLAdapter::get_tables() {
  auto result = execute_query(
      "SELECT table_name FROM information_schema.tables\n"
      "WHERE table_schema = 'public' AND table_type = 'BASE TABLE'");
  std::vector<std::string> tables;
  for (const auto& row : result.rows) tables.push_back(row[0].value_or(""));
  return tables;
}

// relkind 'r' selects ordinary tables. Partitioned parents ('p'), views and other relations are
// left out, while leaf partitions are ordinary tables and appear. The shared conditions drop
// system, TOAST and temporary schemas and tables an extension owns.
std::vector<TableName> PostgreSQLAdapter::get_all_tables() {
  auto result =
      execute_query(std::string("SELECT n.nspname, c.relname\n"
                                "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
                                "WHERE c.relkind = 'r' AND ") +
                    kUserSchemaCondition + " AND " + kNotExtensionMember + " ORDER BY n.nspname, c.relname");
  std::vector<TableName> tables;
  for (const auto& row : result.rows) tables.emplace_back(row[0].value_or(""), row[1].value_or(""));
  return tables;
}

// Tries three rules in order. An exact public table wins; otherwise text containing a dot is split
// at the first dot into schema and name; otherwise every schema is searched for the bare name.
// Example: with only sales.users, "users" gives sales.users; with sales.users and hr.users it is
// ambiguous. Only tables from get_all_tables can match.
TableName PostgreSQLAdapter::resolve_table(const std::string& text) {
  const auto all = get_all_tables();
  auto find = [&](const std::string& schema, const std::string& name) {
    return std::find(all.begin(), all.end(), TableName(schema, name)) != all.end();
  };
  if (find("public", text)) return TableName(text);
  // Splitting at the first dot makes "a.b.c" schema "a" and name "b.c". A public table literally
  // named "a.b" was already matched above.
  if (const auto dot = text.find('.'); dot != std::string::npos) {
    TableName qualified(text.substr(0, dot), text.substr(dot + 1));
    if (find(qualified.schema, qualified.name)) return qualified;
  }
  std::vector<TableName> matches;
  for (const auto& table : all) {
    if (table.name == text) matches.push_back(table);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) throw NotFoundError("the source has no table " + text);
  throw UsageError("the table name " + text + " is in several schemas; write it as schema.name");
}

long long PostgreSQLAdapter::get_row_count(const TableName& table) {
  // ONLY counts the table's own rows, not those of inheriting tables, and count(*) scans them
  // rather than estimating.
  auto result = execute_query("SELECT count(*) FROM " + table.rows());
  return std::stoll(result.rows.at(0).at(0).value_or("0"));
}

std::vector<std::string> PostgreSQLAdapter::get_primary_key_columns(const TableName& table) {
  // Ordered by the key's own column order so that chunking and continuation are deterministic.
  auto result = execute_query(
      "SELECT a.attname\n"
      "FROM pg_index i\n"
      "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey)\n"
      "WHERE i.indrelid = $1::regclass AND i.indisprimary\n"
      "ORDER BY array_position(i.indkey::int2[], a.attnum)",
      {table.sql()});
  // No rows means the table has no primary key, and the caller gets an empty list.
  std::vector<std::string> columns;
  for (const auto& row : result.rows) columns.push_back(row[0].value_or(""));
  return columns;
}

// For a composite key (a, b) only a is returned. Readers that need the complete key use
// get_primary_key_columns.
std::optional<std::string> PostgreSQLAdapter::get_primary_key(const TableName& table) {
  auto columns = get_primary_key_columns(table);
  if (columns.empty()) return std::nullopt;
  return columns.front();
}

// pg_indexes' indexdef is a complete CREATE INDEX statement, which create_index runs as given.
Json PostgreSQLAdapter::get_indexes() {
  auto result = execute_query(
      "SELECT schemaname, tablename, indexname, indexdef\n"
      "FROM pg_indexes WHERE schemaname = 'public'");
  Json indexes = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    indexes.push_back({{"schema", nullable_text(result.at(i, "schemaname"))},
                       {"table", nullable_text(result.at(i, "tablename"))},
                       {"name", nullable_text(result.at(i, "indexname"))},
                       {"definition", nullable_text(result.at(i, "indexdef"))}});
  }
  return indexes;
}

// Only constraints of schema public are listed. The contype letter goes through
// constraint_type_name as in table_constraints.
Json PostgreSQLAdapter::get_constraints() {
  auto result = execute_query(
      "SELECT n.nspname as schema, t.relname as table, con.conname as name,\n"
      "       con.contype as type, pg_get_constraintdef(con.oid) as definition\n"
      "FROM pg_constraint con\n"
      "JOIN pg_class t ON t.oid = con.conrelid\n"
      "JOIN pg_namespace n ON n.oid = t.relnamespace\n"
      "WHERE n.nspname = 'public'");
  Json constraints = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    constraints.push_back({{"schema", nullable_text(result.at(i, "schema"))},
                           {"table", nullable_text(result.at(i, "table"))},
                           {"name", nullable_text(result.at(i, "name"))},
                           {"type", constraint_type_name(result.at(i, "type").value_or(""))},
                           {"definition", nullable_text(result.at(i, "definition"))}});
  }
  return constraints;
}

Json PostgreSQLAdapter::get_sequences() {
  // pg_sequences carries the cache size and the current value, which information_schema lacks.
  auto result = execute_query(
      "SELECT schemaname, sequencename, start_value, increment_by, max_value, min_value,\n"
      "       cache_size, cycle, last_value\n"
      "FROM pg_sequences WHERE schemaname NOT IN ('pg_catalog', 'information_schema')");
  Json sequences = Json::array();
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    // last_value arrives NULL from pg_sequences until the sequence is first used, and nullable_int
    // keeps that as Json null. The query covers every schema except pg_catalog and
    // information_schema.
    sequences.push_back({{"schema", nullable_text(result.at(i, "schemaname"))},
                         {"name", nullable_text(result.at(i, "sequencename"))},
                         {"start", nullable_int(result.at(i, "start_value"))},
                         {"increment", nullable_int(result.at(i, "increment_by"))},
                         {"max", nullable_int(result.at(i, "max_value"))},
                         {"min", nullable_int(result.at(i, "min_value"))},
                         {"cache", nullable_int(result.at(i, "cache_size"))},
                         {"cycle", result.at(i, "cycle").value_or("") == "t"},
                         {"last_value", nullable_int(result.at(i, "last_value"))}});
  }
  return sequences;
}

// DISTINCT lists a table once even when it has two of the timestamp columns.
std::vector<std::string> PostgreSQLAdapter::get_tables_with_timestamps() {
  auto result = execute_query(
      "SELECT DISTINCT table_name FROM information_schema.columns\n"
      "WHERE table_schema = 'public'\n"
      "  AND column_name IN ('updated_at', 'modified_at', 'last_modified')");
  std::vector<std::string> tables;
  for (const auto& row : result.rows) tables.push_back(row[0].value_or(""));
  return tables;
}

std::vector<ColumnType> PostgreSQLAdapter::get_column_types(const TableName& table) {
  // attnum > 0 skips system columns and NOT attisdropped skips dropped ones, so the list follows
  // what SELECT * returns. The recursion follows domains to their base type, arrays to their
  // element and composites to their fields, and UNION drops repeated rows so the walk ends.
  // Example: for a mood[] column with a user enum, the element mood is contained and in the user
  // range, so oid_bound is true; integer[] reaches a built-in element, so it is false.
  auto result = execute_query(
      "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attgenerated <> '',\n"
      // Array elements and composite fields go out with their type OIDs; user-made ones (from
      // 16384 on) differ between databases. Domains pass their base type's form on.
      "  EXISTS (WITH RECURSIVE inner_types(t, contained) AS (\n"
      "    SELECT a.atttypid, false\n"
      "    UNION\n"
      "    SELECT s.t, s.contained FROM inner_types i JOIN pg_type x ON x.oid = i.t,\n"
      "      LATERAL (SELECT x.typbasetype, i.contained WHERE x.typtype = 'd'\n"
      "               UNION ALL SELECT x.typelem, true WHERE x.typcategory = 'A' AND x.typelem <> 0\n"
      "               UNION ALL SELECT f.atttypid, true FROM pg_attribute f\n"
      "                 WHERE x.typtype = 'c' AND f.attrelid = x.typrelid AND f.attnum > 0\n"
      "                   AND NOT f.attisdropped) s(t, contained))\n"
      "    SELECT 1 FROM inner_types WHERE contained AND t >= 16384)\n"
      "FROM pg_attribute a\n"
      "WHERE a.attrelid = $1::regclass AND a.attnum > 0 AND NOT a.attisdropped\n"
      "ORDER BY a.attnum",
      {table.sql()});
  std::vector<ColumnType> columns;
  // The third and fourth fields are the booleans 't' or 'f'. A domain over a user type is not
  // itself contained, so it alone does not set oid_bound.
  for (const auto& row : result.rows) {
    columns.push_back(
        {row[0].value_or(""), row[1].value_or(""), row[2].value_or("") == "t", row[3].value_or("") == "t"});
  }
  return columns;
}

bool PostgreSQLAdapter::has_table(const TableName& table) {
  // to_regclass yields NULL for a missing name instead of raising an error, so an unknown table
  // gives false.
  return execute_query("SELECT to_regclass($1) IS NOT NULL", {table.sql()}).rows.at(0).at(0) == "t";
}

bool PostgreSQLAdapter::is_empty(const TableName& table) {
  // NOT EXISTS stops at the first row found, so an empty check costs far less than a count.
  auto result = execute_query("SELECT NOT EXISTS (SELECT 1 FROM " + table.rows() + ")");
  return result.rows.at(0).at(0).value_or("") == "t";
}

}  // namespace orvane::data
