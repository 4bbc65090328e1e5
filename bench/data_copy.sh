#!/usr/bin/env bash
# Data-copy benchmark (not a test): copies one generated source database into fresh targets with
# `orvane data migrate` (four workers), `pg_dump -Fc | pg_restore`, `pg_dump -Fd -j 2` then
# `pg_restore -j 2`, and the floor (per-table `\copy ... to stdout | \copy ... from stdin` into
# index-less tables), interleaved RUNS times (default 5) on two throw-away PostgreSQL clusters, and
# prints the median wall times, orvane's time as a ratio of each peer's (below 1: orvane is faster)
# and orvane's peak RSS.
#
#   RUNS=5 bench/data_copy.sh [path/to/orvane] [pgbench scale, default 20] [mixed-table rows, default 200000]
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
drop_target() { "$bin/dropdb" -h 127.0.0.1 -p "$target_port" -U postgres "$1"; }

checksum() {  # url table
  "$bin/psql" -X -At -d "$1" -c "SELECT count(*) || ':' || md5(string_agg(t::text, '|' ORDER BY t::text)) FROM $2 t"
}

check_copy() {  # tool target-url
  for table in pgbench_accounts mixed; do
    [ "$(checksum "$src" $table)" = "$(checksum "$2" $table)" ] || { echo "$1: $table differs" >&2; exit 1; }
  done
}

seconds() { python3 -c 'import time; print(time.time())'; }
elapsed() { python3 -c "print(f'{$2 - $1:.2f}')"; }

home=$work/home
mkdir -p "$home"
run_orvane() {  # run -> wall seconds; peak RSS (kB) into $work/rss-<run>
  local db=orvane_$1 target plan start end
  target=$(fresh_target "$db")
  plan=$work/plan-$1.json
  cat >"$plan" <<JSON
{"phases": [{"name": "Schema Migration", "type": "schema"}, {"name": "Data Migration", "type": "data"},
            {"name": "Index Creation", "type": "indexes"}, {"name": "Constraint Creation", "type": "constraints"},
            {"name": "Sequence Sync", "type": "sequences"}],
 "source": {"type": "postgresql", "connection": "$src"},
 "target": {"type": "postgresql", "connection": "$target"},
 "strategy": "dump_restore", "batch_size": 10000, "parallel_threads": 4}
JSON
  start=$(seconds)
  HOME=$home NO_COLOR=1 ORVANE_TELEMETRY=false /usr/bin/time -f %M -o "$work/rss-$1" \
    "$orvane" data migrate --plan "$plan" >"$work/orvane-$1.out"
  end=$(seconds)
  check_copy orvane "$target"
  drop_target "$db"
  elapsed "$start" "$end"
}

run_dump_restore() {
  local db=dump_restore_$1 target start end
  target=$(fresh_target "$db")
  start=$(seconds)
  "$bin/pg_dump" -Fc -d "$src" | "$bin/pg_restore" -d "$target" --no-owner
  end=$(seconds)
  check_copy pg_dump "$target"
  drop_target "$db"
  elapsed "$start" "$end"
}

run_directory_restore() {
  local db=directory_$1 target start end
  target=$(fresh_target "$db")
  rm -rf "$work/dump-dir"
  start=$(seconds)
  "$bin/pg_dump" -Fd -j 2 -f "$work/dump-dir" -d "$src"
  "$bin/pg_restore" -j 2 -d "$target" --no-owner "$work/dump-dir"
  end=$(seconds)
  check_copy "pg_dump -Fd" "$target"
  drop_target "$db"
  elapsed "$start" "$end"
}

run_floor() {  # the rows alone: index-less tables made beforehand, then one COPY pipe per table
  local db=floor_$1 target start end table
  target=$(fresh_target "$db")
  "$bin/pg_dump" --schema-only --section=pre-data -d "$src" | "$bin/psql" -X -q -d "$target" >/dev/null
  start=$(seconds)
  for table in pgbench_accounts pgbench_branches pgbench_tellers pgbench_history mixed; do
    "$bin/psql" -X -q -d "$src" -c "\\copy $table to stdout" | "$bin/psql" -X -q -d "$target" -c "\\copy $table from stdin"
  done
  end=$(seconds)
  check_copy floor "$target"
  drop_target "$db"
  elapsed "$start" "$end"
}

median() { python3 -c 'import sys, statistics; print(f"{statistics.median(float(x) for x in sys.argv[1:]):.2f}")' "$@"; }
ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }

runs=${RUNS:-5}
echo "timing $runs interleaved runs of each (same machine: $(nproc) cores)..."
t_orvane=(); t_fc=(); t_fd=(); t_floor=(); rss=0
for i in $(seq 1 "$runs"); do
  t_orvane+=("$(run_orvane "$i")")
  rss=$(python3 -c "print(max($rss, $(cat "$work/rss-$i")))")
  t_fc+=("$(run_dump_restore "$i")")
  t_fd+=("$(run_directory_restore "$i")")
  t_floor+=("$(run_floor "$i")")
  echo "run $i: orvane ${t_orvane[-1]} s, pg_dump -Fc|pg_restore ${t_fc[-1]} s, -Fd -j 2 ${t_fd[-1]} s, floor ${t_floor[-1]} s"
done
m_orvane=$(median "${t_orvane[@]}"); m_fc=$(median "${t_fc[@]}"); m_fd=$(median "${t_fd[@]}"); m_floor=$(median "${t_floor[@]}")
printf '\n%-44s %10s\n' "median of $runs" "seconds"
printf '%-44s %10s\n' "orvane data migrate (4 workers)" "$m_orvane"
printf '%-44s %10s\n' "pg_dump -Fc | pg_restore" "$m_fc"
printf '%-44s %10s\n' "pg_dump -Fd -j 2, pg_restore -j 2" "$m_fd"
printf '%-44s %10s\n' "floor: per-table \\copy pipes, no indexes" "$m_floor"
echo
echo "orvane / pg_dump -Fc | pg_restore:        $(ratio "$m_orvane" "$m_fc") x   (goal: below 1)"
echo "orvane / pg_dump -Fd -j 2 + pg_restore -j 2: $(ratio "$m_orvane" "$m_fd") x   (goal: below 1)"
echo "orvane / floor:                            $(ratio "$m_orvane" "$m_floor") x   (goal: within 1.15)"
echo "orvane peak RSS: $((rss / 1024)) MB   (goal: under 64)"
