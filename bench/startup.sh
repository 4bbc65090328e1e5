#!/usr/bin/env bash
# Start-up cost: median wall time of `orvane --help` and `orvane info` next to /bin/true, measured
# in the same run. Neither command may touch the network or start a child process.
set -euo pipefail
orvane=${1:-build/orvane}
runs=${RUNS:-51}
export HOME=$(mktemp -d) ORVANE_TELEMETRY=false NO_COLOR=1
trap 'rm -rf "$HOME"' EXIT

median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }'
}

base=$(median_ms /bin/true)
help=$(median_ms "$orvane" --help)
info=$(median_ms "$orvane" info)
printf 'startup (median of %d runs)\n' "$runs"
printf '  /bin/true        %8s ms\n' "$base"
printf '  orvane --help    %8s ms  (%.1fx /bin/true)\n' "$help" "$(echo "$help / $base" | bc -l)"
printf '  orvane info      %8s ms  (%.1fx /bin/true)\n' "$info" "$(echo "$info / $base" | bc -l)"
