#pragma once
// Shared SQL fixtures and helpers for the data tests.
#include <string>

#include "core/json.h"
#include "postgres_server.h"

namespace orvane::data::testing {

/// Name of the database at the end of a URL made by PostgresServer.
inline std::string database_of(const std::string& url) { return url.substr(url.rfind('/') + 1); }

/// A table of awkward values: numeric, bytea, json, jsonb, timestamptz, arrays, NULLs, unicode,
/// uuid, floats, intervals, under a quoted mixed-case name.
inline std::string awkward_table_sql(int rows) {
  return R"sql(
CREATE TABLE "Mixed Case" (
  id serial PRIMARY KEY,
  amount numeric(20,6),
  big numeric,
  payload bytea,
  doc json,
  docb jsonb,
  at timestamptz,
  tags text[],
  grid int[],
  note text,
  uid uuid,
  ratio double precision,
  span interval
);
INSERT INTO "Mixed Case" (amount, big, payload, doc, docb, at, tags, grid, note, uid, ratio, span)
SELECT i * 1.000001, (10::numeric ^ 40) + i, decode(md5(i::text), 'hex') || '\x00ff5c27'::bytea,
       json_build_object('i', i, 'k', E'v  "q"\n'), ('{"b": ' || i || ', "a": [1, 2.50]}')::jsonb,
       '2024-01-01 00:00:00+00'::timestamptz + i * interval '1 second 1 microsecond',
       ARRAY['a,b', 'ü', NULL, '"x"', E'back\\slash'], ARRAY[[i, 2], [3, 4]],
       CASE WHEN i % 7 = 0 THEN NULL ELSE 'zaïre 日本 😀 ' || i END, md5(i::text)::uuid,
       i / 3.0::float8, make_interval(days => i, secs => i * 0.5)
FROM generate_series(1, )sql" +
         std::to_string(rows) + ") i;\n";
}

/// md5 over every row's text form in key order, plus the count: equal on both sides exactly
/// when every value arrived unchanged.
inline std::string table_checksum(orvane::testing::PostgresServer& pg, const std::string& database,
                                  const std::string& table) {
  return pg.psql(
      database,
      "SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, '|' ORDER BY t::text)), '') FROM \"" +
          table + "\" t");
}

/// A plan document for `source` and `target` with the given phase types.
inline Json plan_for(const std::string& source, const std::string& target,
                     const std::vector<std::string>& types, long long batch_size = 1000) {
  Json phases = Json::array();
  for (const auto& type : types) phases.push_back({{"name", type + " phase"}, {"type", type}});
  return {{"phases", phases},
          {"source", {{"type", "postgresql"}, {"connection", source}}},
          {"target", {{"type", "postgresql"}, {"connection", target}}},
          {"strategy", "dump_restore"},
          {"batch_size", batch_size}};
}

}  // namespace orvane::data::testing
