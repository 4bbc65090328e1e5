#!/bin/sh
# Starts or stops one server for a whole test run (a CTest fixture), so the tests of a binary,
# each its own process, share it (and make a database each instead of a server each):
#   test_server.sh postgres|mariadb|moto start|stop <state-dir>
# "start" puts the server's files in a fresh temporary folder, starts it on a free loopback port,
# waits until it answers and writes <state-dir>/port (and, for MariaDB, <state-dir>/socket);
# "stop" ends the server and removes its folder. The helpers of tests/support attach to it when
# ORVANE_POSTGRES_STATE, ORVANE_MARIADB_STATE or ORVANE_MOTO_STATE names the state folder.
set -eu
kind=$1
command=$2
state=$3

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# wait_until_answering NAME LOG PROBE...: polls PROBE for a minute while the server started last
# ($state/pid) lives; on failure shows its log and ends the script.
wait_until_answering() {
  name=$1 log=$2
  shift 2
  tries=0
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if ! kill -0 "$(cat "$state/pid")" 2>/dev/null || [ "$tries" -gt 600 ]; then
      echo "$name did not start:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# PostgreSQL refuses to run as root: the cluster then belongs to the postgres user.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start_postgres() {
  bin=/usr/lib/postgresql/15/bin
  [ -x "$bin/initdb" ] || { echo "PostgreSQL 15 is not installed (Debian package postgresql)" >&2; exit 1; }
  dir=$(mktemp -d /tmp/orvane-pg-fixture-XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  echo "$dir" >"$state/dir"
  port=$(free_port)
  as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
    --no-instructions >"$state/initdb.log" 2>&1 || { cat "$state/initdb.log" >&2; exit 1; }
  # Durability is irrelevant for a throw-away cluster; the many test processes need connections.
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  echo "$port" >"$state/port"
}

stop_postgres() {
  dir=$(cat "$state/dir")
  as_owner /usr/lib/postgresql/15/bin/pg_ctl -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

start_mariadb() {
  command -v mariadbd >/dev/null 2>&1 || [ -x /usr/sbin/mariadbd ] ||
    { echo "mariadbd is not installed (Debian package mariadb-server)" >&2; exit 1; }
  dir=$(mktemp -d /tmp/orvane-mariadb-fixture-XXXXXX)
  echo "$dir" >"$state/dir"
  mkdir -p "$dir/tmp"
  port=$(free_port)
  user=$(id -un)
  mariadb-install-db --no-defaults --datadir="$dir/data" --auth-root-authentication-method=normal \
    --skip-test-db --tmpdir="$dir/tmp" --user="$user" >"$state/install.log" 2>&1 ||
    { cat "$state/install.log" >&2; exit 1; }
  setsid "$(command -v mariadbd || echo /usr/sbin/mariadbd)" --no-defaults --datadir="$dir/data" \
    --tmpdir="$dir/tmp" --socket="$dir/mariadb.sock" --port="$port" --bind-address=127.0.0.1 \
    --skip-name-resolve --pid-file="$dir/mariadb.pid" --log-error="$dir/server.log" --skip-log-bin \
    --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=0 --max-connections=300 \
    --user="$user" </dev/null >/dev/null 2>&1 &
  echo $! >"$state/pid"
  wait_until_answering mariadbd "$dir/server.log" \
    mariadb-admin --no-defaults --socket="$dir/mariadb.sock" -u root --connect-timeout=2 ping
  echo "$dir/mariadb.sock" >"$state/socket"
  echo "$port" >"$state/port"
}

# Ends the process group the server leads (it was started under setsid).
stop_group() {
  [ -f "$state/pid" ] || return 0
  pid=$(cat "$state/pid")
  kill -TERM "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  tries=0
  while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 300 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  kill -KILL "-$pid" 2>/dev/null || true
}

stop_mariadb() {
  stop_group
  rm -rf "$(cat "$state/dir")"
}

start_moto() {
  if ! command -v moto_server >/dev/null 2>&1; then
    echo "moto_server not found: pip install 'moto[server]' (scripts/setup-deps says what else is missing)" >&2
    exit 1
  fi
  dir=$(mktemp -d /tmp/orvane-moto-fixture-XXXXXX)
  echo "$dir" >"$state/dir"
  port=$(free_port)
  setsid moto_server -H 127.0.0.1 -p "$port" >"$dir/moto.log" 2>&1 </dev/null &
  echo $! >"$state/pid"
  wait_until_answering moto_server "$dir/moto.log" \
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/moto-api/', timeout=1)"
  echo "$port" >"$state/port"
}

stop_moto() {
  stop_group
  rm -rf "$(cat "$state/dir")"
}

case "$kind:$command" in
postgres:start | mariadb:start | moto:start)
  mkdir -p "$state"
  rm -f "$state/port" "$state/socket"
  "start_$kind"
  ;;
postgres:stop | mariadb:stop | moto:stop)
  [ -f "$state/dir" ] || exit 0
  "stop_$kind"
  rm -f "$state/port" "$state/socket" "$state/dir" "$state/pid"
  ;;
*)
  echo "usage: test_server.sh postgres|mariadb|moto start|stop <state-dir>" >&2
  exit 2
  ;;
esac
