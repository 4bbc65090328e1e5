#!/bin/sh
# Starts or stops a moto_server for a test run: moto_server.sh start|stop <state-dir>.
# "start" picks a free loopback port, waits until the server answers and writes <state-dir>/port;
# "stop" ends the server's process group.
set -eu
command=$1
dir=$2
case "$command" in
start)
  mkdir -p "$dir"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rm -f "$dir/port"
  setsid moto_server -H 127.0.0.1 -p "$port" >"$dir/moto.log" 2>&1 </dev/null &
  echo $! >"$dir/pid"
  tries=0
  until python3 -c "import urllib.request, sys; urllib.request.urlopen('http://127.0.0.1:$port/moto-api/', timeout=1)" 2>/dev/null; do
    tries=$((tries + 1))
    if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null || [ "$tries" -gt 300 ]; then
      echo "moto_server did not start:" >&2
      cat "$dir/moto.log" >&2
      exit 1
    fi
    sleep 0.2
  done
  echo "$port" >"$dir/port"
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    # The server leads its own process group (setsid); end the whole group.
    kill -TERM "-$pid" 2>/dev/null || true
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 50 ]; do
      tries=$((tries + 1))
      sleep 0.2
    done
    kill -KILL "-$pid" 2>/dev/null || true
    rm -f "$dir/pid" "$dir/port"
  fi
  ;;
*)
  echo "usage: moto_server.sh start|stop <state-dir>" >&2
  exit 2
  ;;
esac
