#!/usr/bin/env bash
# Data-copy benchmark (not a test): copies one generated source database into fresh targets with
# `orvane data migrate` (four and two workers), `pg_dump -Fc | pg_restore` and `pgcopydb clone`,
# all in the same run on two throw-away PostgreSQL clusters, and prints wall times and ratios.
#
#   bench/data_copy.sh [path/to/orvane] [pgbench scale, default 20] [mixed-table rows, default 200000]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
orvane=${1:-$root/build/orvane}
scale=${2:-20}
mixed_rows=${3:-200000}
bin=/usr/lib/postgresql/15/bin
[ -x "$orvane" ] || { echo "no orvane executable at $orvane (build it first)" >&2; exit 1; }

work=$(mktemp -d /tmp/orvane-bench-XXXXXX)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$work"
  as_owner=(runuser -u postgres --)
fi
ports=()
cleanup() {
  for dir in "$work"/cluster-*; do
    [ -d "$dir/data" ] && "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

start_cluster() {  # name -> prints port
  local dir=$work/cluster-$1 port
  port=$(free_port)
  "${as_owner[@]}" mkdir -p "$dir"
  "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
    --no-instructions >/dev/null
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w start \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off \
        -c full_page_writes=off -c max_wal_size=4GB -c shared_buffers=256MB -c maintenance_work_mem=256MB" >/dev/null
  echo "$port"
}

source_port=$(start_cluster source)
target_port=$(start_cluster target)
src="postgresql://postgres@127.0.0.1:$source_port/bench"
tgt_base="postgresql://postgres@127.0.0.1:$target_port"
psql_src=("$bin/psql" -X -q -v ON_ERROR_STOP=1 -d "$src")

"$bin/createdb" -h 127.0.0.1 -p "$source_port" -U postgres bench
echo "loading source: pgbench scale $scale and $mixed_rows mixed rows..."
"$bin/pgbench" -i -q -s "$scale" -h 127.0.0.1 -p "$source_port" -U postgres bench >/dev/null 2>&1
"${psql_src[@]}" <<SQL
CREATE TABLE mixed (
  id bigserial PRIMARY KEY, amount numeric(18,4), at timestamptz, payload bytea, doc jsonb,
  tags text[], ref uuid, note text
);
INSERT INTO mixed (amount, at, payload, doc, tags, ref, note)
SELECT i * 1.0001, '2024-01-01'::timestamptz + i * interval '1 second', decode(md5(i::text), 'hex'),
       jsonb_build_object('i', i, 'name', 'Zoë ' || i), ARRAY['α', 'b' || i], md5(i::text)::uuid,
       CASE WHEN i % 5 = 0 THEN NULL ELSE 'Grüße 日本 ' || i END
FROM generate_series(1, $mixed_rows) i;
CREATE INDEX mixed_at ON mixed (at);
ANALYZE;
SQL
rows=$("${psql_src[@]}" -At -c "SELECT (SELECT count(*) FROM pgbench_accounts) + (SELECT count(*) FROM mixed)")
echo "source rows (accounts + mixed): $rows"

fresh_target() { "$bin/createdb" -h 127.0.0.1 -p "$target_port" -U postgres "$1"; echo "$tgt_base/$1"; }

checksum() {  # url table
  "$bin/psql" -X -At -d "$1" -c "SELECT count(*) || ':' || md5(string_agg(t::text, '|' ORDER BY t::text)) FROM $2 t"
}

seconds() { python3 -c 'import time; print(time.time())'; }

home=$work/home
mkdir -p "$home"
run_orvane() {  # workers -> wall seconds
  local workers=$1 db target plan start end
  db=orvane_$workers
  target=$(fresh_target "$db")
  plan=$work/plan-$workers.json
  cat >"$plan" <<JSON
{"phases": [{"name": "Schema Migration", "type": "schema"}, {"name": "Data Migration", "type": "data"},
            {"name": "Index Creation", "type": "indexes"}, {"name": "Constraint Creation", "type": "constraints"},
            {"name": "Sequence Sync", "type": "sequences"}],
 "source": {"type": "postgresql", "connection": "$src"},
 "target": {"type": "postgresql", "connection": "$target"},
 "strategy": "dump_restore", "batch_size": 10000, "parallel_threads": $workers}
JSON
  start=$(seconds)
  HOME=$home NO_COLOR=1 ORVANE_TELEMETRY=false "$orvane" data migrate --plan "$plan" >"$work/orvane-$workers.out"
  end=$(seconds)
  for table in pgbench_accounts mixed; do
    [ "$(checksum "$src" $table)" = "$(checksum "$target" $table)" ] || { echo "orvane: $table differs" >&2; exit 1; }
  done
  python3 -c "print(f'{$end - $start:.2f}')"
}

run_dump_restore() {
  local target start end
  target=$(fresh_target dump_restore)
  start=$(seconds)
  "$bin/pg_dump" -Fc -d "$src" | "$bin/pg_restore" -d "$target" --no-owner
  end=$(seconds)
  python3 -c "print(f'{$end - $start:.2f}')"
}

run_pgcopydb() {
  local target start end
  command -v pgcopydb >/dev/null || { echo "n/a"; return; }
  target=$(fresh_target pgcopydb)
  start=$(seconds)
  PGCOPYDB_DIR=$work/pgcopydb pgcopydb clone --source "$src" --target "$target" --dir "$work/pgcopydb" \
    --no-owner --no-acl >"$work/pgcopydb.log" 2>&1 || { echo "failed (see log)"; return; }
  end=$(seconds)
  python3 -c "print(f'{$end - $start:.2f}')"
}

# BENCH_ONLY=orvane times only the orvane runs and shows their phase lines.
echo "timing (same run, same machine: $(nproc) cores)..."
t4=$(run_orvane 4)
t2=$(run_orvane 2)
if [ "${BENCH_ONLY:-}" = orvane ]; then
  grep -E "Phase|Completed" "$work/orvane-4.out"
  echo "orvane 4 workers: $t4 s, 2 workers: $t2 s"
  exit 0
fi
tdump=$(run_dump_restore)
tcopydb=$(run_pgcopydb)

ratio() { python3 -c "print(f'{$1 / $2:.2f}x')" 2>/dev/null || echo "n/a"; }
printf '\n%-34s %10s\n' "tool" "seconds"
printf '%-34s %10s\n' "orvane data migrate (4 workers)" "$t4"
printf '%-34s %10s\n' "orvane data migrate (2 workers)" "$t2"
printf '%-34s %10s\n' "pg_dump -Fc | pg_restore" "$tdump"
printf '%-34s %10s\n' "pgcopydb clone" "$tcopydb"
echo
echo "pg_dump|pg_restore / orvane(4): $(ratio "$tdump" "$t4")   (above 1: orvane is faster)"
echo "pgcopydb clone     / orvane(4): $(ratio "$tcopydb" "$t4")"
echo "orvane(2)          / orvane(4): $(ratio "$t2" "$t4")   (above 1: four workers gain)"
