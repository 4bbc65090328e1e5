#!/usr/bin/env bash
# Cold `make demo`: a fresh clone of the committed tree, an empty ccache, from the first command to
# the demo's closing line, as a new user meets it. Goals: 6 minutes on 8 cores, 15 on 2. Prints the
# wall time, the time to the first demo line, the build steps run, and the load average before and
# after (a figure means little without the load it was taken under).
#   bench/cold_demo.sh [ignored] ; JOBS=N sets the build's parallelism (default: nproc);
#   SKIP_COLD_DEMO=1 skips it (it takes minutes) when `make bench` runs every benchmark.
set -euo pipefail
if [ -n "${SKIP_COLD_DEMO:-}" ]; then
  echo "cold_demo: skipped (SKIP_COLD_DEMO)"
  exit 0
fi
root_dir=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q --no-hardlinks "$root_dir" "$work/orvane"
export CCACHE_DIR=$work/ccache
mkdir -p "$CCACHE_DIR"
cores=$(nproc)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=${EPOCHREALTIME/./}
first_line=""
(cd "$work/orvane" && make demo JOBS="$jobs" DEMO_OUTPUT="$work/out") 2>&1 | while IFS= read -r line; do
  if [ -z "$first_line" ] && [[ $line == "Orvane offline demo"* ]]; then
    first_line=${EPOCHREALTIME/./}
    echo "$(((first_line - start) / 1000)) first-line-ms" >"$work/first"
  fi
  printf '%s\n' "$line" >>"$work/make.log"
done
status=${PIPESTATUS[0]}
end=${EPOCHREALTIME/./}
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
if [ "$status" -ne 0 ]; then
  echo "cold_demo: make demo failed ($status):" >&2
  tail -n 20 "$work/make.log" >&2
  exit 1
fi
built=$(grep -c '^\[[0-9]*/[0-9]*\]' "$work/make.log" || true)
seconds=$(echo "($end - $start) / 1000000" | bc -l)
first=$(($(cut -d' ' -f1 "$work/first") / 1000))
goal=$((cores >= 8 ? 360 : 900))
printf 'cold make demo: %.0f s wall, first demo line at %d s; %d build steps; -j%d on %d cores\n' \
  "$seconds" "$first" "$built" "$jobs" "$cores"
printf '  ratio to the goal (%d s on this many cores): %.2f\n' "$goal" "$(echo "$seconds / $goal" | bc -l)"
printf '  load average before: %s, after: %s\n' "$load_before" "$load_after"
