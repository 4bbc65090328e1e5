// The PostgreSQL adapter: creating indexes, constraints, sequences and tables; rows by key.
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

// Only an existing primary-key index with this name in the given schema, which defaults to public,
// makes this return false. Any other definition is executed verbatim as SQL.
bool PostgreSQLAdapter::create_index(const Json& index) {
  const std::string& name = required_text(index, "name");
  std::lock_guard guard(lock_);
  auto existing = run_locked(
      "SELECT 1 FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid\n"
      "WHERE i.relname = $1 AND ix.indisprimary\n"
      "  AND i.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = $2)",
      {name, index.value("schema", std::string("public"))});
  if (!existing.rows.empty()) return false;
  run_locked(required_text(index, "definition"), {});
  return true;
}

// The table and constraint names are each quoted as a single identifier; the definition is
// appended unquoted.
void PostgreSQLAdapter::create_constraint(const Json& constraint) {
  execute_query("ALTER TABLE " + quote_identifier(required_text(constraint, "table")) + " ADD CONSTRAINT " +
                quote_identifier(required_text(constraint, "name")) + " " +
                required_text(constraint, "definition"));
}

// $1::regclass resolves the table's SQL text on the server. An unknown table raises an error
// rather than returning false.
bool PostgreSQLAdapter::has_constraint(const TableName& table, const std::string& name) {
  auto result = execute_query("SELECT 1 FROM pg_constraint WHERE conrelid = $1::regclass AND conname = $2",
                              {table.sql(), name});
  return !result.rows.empty();
}

void PostgreSQLAdapter::create_sequence(const Json& sequence) {
  const std::string name = quote_identifier(sequence.value("schema", std::string("public"))) + "." +
                           quote_identifier(required_text(sequence, "name"));
  // A missing start or increment defaults to 1, and the cycle flag defaults to false.
  const long long start = json_integer(sequence.value("start", Json(1)), 1);
  const long long increment = json_integer(sequence.value("increment", Json(1)), 1);
  const bool cycle = sequence.value("cycle", false);
  const std::string options = " INCREMENT BY " + std::to_string(increment) + (cycle ? " CYCLE" : " NO CYCLE");
  std::lock_guard guard(lock_);
  // Both statements run under one hold of the lock, so the create and the alter apply to the same
  // sequence with the same options.
  run_locked("CREATE SEQUENCE IF NOT EXISTS " + name + options + " START WITH " + std::to_string(start), {});
  // The sequence may already exist, created with a table whose default draws from it.
  run_locked("ALTER SEQUENCE " + name + options + " START WITH " + std::to_string(start), {});
  // Without this the target hands out values the copied rows already use.
  if (sequence.contains("last_value") && !sequence["last_value"].is_null()) {
    // With is_called set to true, the next nextval returns last_value plus the increment: 41 with
    // increment 1 gives 42. The quoted name is passed as text for regclass to parse.
    run_locked("SELECT setval($1::regclass, $2, true)",
               {name, std::to_string(json_integer(sequence["last_value"], start))});
  }
}

// Returns the number of entries in "tables", counting tables that already existed. Without a
// "tables" object it runs nothing and returns 0. The lock is held for the whole loop.
int PostgreSQLAdapter::apply_schema(const Json& schema) {
  if (!schema.contains("tables") || !schema["tables"].is_object()) return 0;
  const Json& tables = schema["tables"];
  std::lock_guard guard(lock_);
  for (const auto& [table_name, table] : tables.items()) {
    // A schema value that is not a string falls back to public.
    const std::string schema_name = table.value("schema", Json("public")).is_string()
                                        ? table.value("schema", std::string("public"))
                                        : std::string("public");
    const std::string qualified = quote_identifier(schema_name) + "." + quote_identifier(table_name);
    run_locked("CREATE SCHEMA IF NOT EXISTS " + quote_identifier(schema_name), {});
    std::vector<std::string> definitions;
    for (const auto& column : table.value("columns", Json::array())) {
      // full_type is preferred over type; a column with neither becomes text.
      std::string type = column.contains("full_type") && column["full_type"].is_string()
                             ? column["full_type"].get<std::string>()
                             : column.value("type", std::string("text"));
      std::string definition = quote_identifier(column.value("name", std::string())) + " " + type;
      if (column.contains("default") && column["default"].is_string()) {
        const std::string def = column["default"].get<std::string>();
        // A serial column's default draws from its sequence, which must exist before the table;
        // the sequence phase later sets its options and current value.
        const std::string prefix = "nextval('";
        const std::string suffix = "'::regclass)";
        // This matches defaults of the form nextval('…'::regclass), whose name part is non-empty.
        if (def.rfind(prefix, 0) == 0 && def.size() > prefix.size() + suffix.size() &&
            def.compare(def.size() - suffix.size(), suffix.size(), suffix) == 0) {
          std::string regclass_text = def.substr(prefix.size(), def.size() - prefix.size() - suffix.size());
          // This undoes the doubling of single quotes inside the SQL literal, so two adjacent
          // quotes collapse to one.
          regclass_text = [&] {
            std::string out;
            for (std::size_t i = 0; i < regclass_text.size(); ++i) {
              out += regclass_text[i];
              if (regclass_text[i] == '\'' && i + 1 < regclass_text.size() && regclass_text[i + 1] == '\'')
                ++i;
            }
            return out;
          }();
          // parse_ident splits the text into unquoted name parts, and each part is quoted again. A
          // one-part name gets the table's schema prefixed, so s becomes "public"."s".
          auto parts = run_locked("SELECT unnest(parse_ident($1))", {regclass_text});
          std::string sequence_name;
          for (std::size_t i = 0; i < parts.rows.size(); ++i) {
            if (i) sequence_name += ".";
            sequence_name += quote_identifier(parts.rows[i][0].value_or(""));
          }
          if (parts.rows.size() == 1) sequence_name = quote_identifier(schema_name) + "." + sequence_name;
          run_locked("CREATE SEQUENCE IF NOT EXISTS " + sequence_name, {});
        }
        definition += " DEFAULT " + def;
      }
      // A column counts as nullable unless "nullable" is false.
      if (!column.value("nullable", true)) definition += " NOT NULL";
      definitions.push_back(std::move(definition));
    }
    for (const auto& constraint : table.value("constraints", Json::array())) {
      // Only primary-key constraints with a definition go inline into the table; other constraint
      // types are skipped here.
      if (constraint.value("type", std::string()) == "PRIMARY KEY" && constraint.contains("definition")) {
        definitions.push_back("CONSTRAINT " + quote_identifier(constraint.value("name", std::string())) +
                              " " + constraint["definition"].get<std::string>());
      }
    }
    // Because of IF NOT EXISTS, an existing table is left as it is and its columns are not
    // compared with the schema.
    std::string sql = "CREATE TABLE IF NOT EXISTS " + qualified + " (";
    for (std::size_t i = 0; i < definitions.size(); ++i) sql += (i ? ", " : "") + definitions[i];
    run_locked(sql + ")", {});
  }
  return static_cast<int>(tables.size());
}

// ---- row access ------------------------------------------------------------------------------

std::optional<Row> PostgreSQLAdapter::get_row(const TableName& table, const std::string& key) {
  // Without a primary-key column the lookup yields nothing instead of failing.
  auto pk = get_primary_key(table);
  if (!pk) return std::nullopt;
  // The key is bound as a text parameter, and the server converts it to the column's type.
  auto rows = execute_query(
                  "SELECT * FROM " + table.sql() + " WHERE " + quote_identifier(*pk) + " = $1 LIMIT 1", {key})
                  .as_rows();
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// The key column is skipped and placeholders are numbered in data's iteration order, with the key
// last. For example, columns a, b and id with key id give SET "a" = $1, "b" = $2 WHERE "id" = $3.
void PostgreSQLAdapter::update(const TableName& table, const std::string& key, const Row& data) {
  auto pk = get_primary_key(table);
  if (!pk) throw DatabaseError("No primary key found for table " + table.display());
  std::vector<std::string> sets;
  std::vector<Value> params;
  for (const auto& [column, value] : data) {
    if (column == *pk) continue;
    params.push_back(value);
    sets.push_back(quote_identifier(column) + " = $" + std::to_string(params.size()));
  }
  // When data holds nothing but the key column, no statement is sent.
  if (sets.empty()) return;
  params.push_back(key);
  std::string sql = "UPDATE " + table.sql() + " SET ";
  for (std::size_t i = 0; i < sets.size(); ++i) sql += (i ? ", " : "") + sets[i];
  execute_query(sql + " WHERE " + quote_identifier(*pk) + " = $" + std::to_string(params.size()), params);
}

// Unlike get_row, a table without a primary key throws here.
void PostgreSQLAdapter::delete_row(const TableName& table, const std::string& key) {
  auto pk = get_primary_key(table);
  if (!pk) throw DatabaseError("No primary key found for table " + table.display());
  execute_query("DELETE FROM " + table.sql() + " WHERE " + quote_identifier(*pk) + " = $1", {key});
}

}  // namespace orvane::data
