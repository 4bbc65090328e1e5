#!/usr/bin/env bash
# Decomposition scale benchmark (not a test): CPU time and peak memory of `orvane zelkora design`
# and `zelkora validate` on generated inputs of 500 and 2,000 boundaries, in two shapes:
#   sparse   each service owns its own table and component; one in ten depends on a later one
#   chained  every service depends on the next one (one long dependency chain)
# and the growth from 500 to 2,000 as ratios (4x the input; linear growth is 4x).
#
#   bench/design_scale.sh [path/to/orvane]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
orvane=${1:-$root/build/orvane}
[ -x "$orvane" ] || { echo "no orvane executable at $orvane (build it first)" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work ORVANE_TELEMETRY=false NO_COLOR=1

# Writes analysis-<shape>-<n>.json and plan-<shape>-<n>.yaml.
python3 - "$work" <<'PY'
import json, random, sys
work = sys.argv[1]
for shape in ("sparse", "chained"):
    for n in (500, 2000):
        rng = random.Random(7)
        services = []
        for i in range(n):
            deps = []
            if shape == "chained" and i + 1 < n:
                deps = [f"Service{i + 1}"]
            elif shape == "sparse" and i % 10 == 0 and i + 1 < n:
                deps = [f"Service{rng.randrange(i + 1, n)}"]
            services.append({"name": f"Service{i}", "components": [f"directories/module{i}"],
                             "database_tables": [f"table_{i}"], "api_endpoints": [f"/api/r{i}"],
                             "dependencies": deps, "estimated_loc": 1000 + (i * 37) % 4000,
                             "confidence": 0.5 + (i % 5) / 10, "reasoning": "generated"})
        with open(f"{work}/analysis-{shape}-{n}.json", "w") as f:
            json.dump({"source": {"structure": {}, "api_endpoints": []}, "database": {},
                       "suggested_boundaries": services}, f)
        with open(f"{work}/plan-{shape}-{n}.yaml", "w") as f:
            f.write("pattern: domain\ncreated_at: '2026-01-01T00:00:00'\nmetadata: {}\nmigration_phases: []\nzelkorae:\n")
            for s in services:
                f.write("- " + json.dumps(s) + "\n")
PY

# "cpu_seconds peak_kb" of one command.
measure() {
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >"$work/out.log" 2>&1 || {
    echo "failed: $*" >&2; tail -5 "$work/out.log" >&2; exit 1; }
  awk '{ printf "%.3f %d\n", $1 + $2, $3 }' "$work/time"
}

declare -A cpu mem
for shape in sparse chained; do
  for n in 500 2000; do
    read -r c m < <(measure "$orvane" zelkora --quiet design -a "$work/analysis-$shape-$n.json" -o "$work/out-$shape-$n.yaml")
    cpu[design-$shape-$n]=$c mem[design-$shape-$n]=$m
    # A failed validation ends with status 1; that is a result here, not an error.
    read -r c m < <(measure sh -c "'$orvane' zelkora --quiet validate -m '$work/plan-$shape-$n.yaml' --check dependencies --check data --check security --check performance --check size --check naming; true")
    cpu[validate-$shape-$n]=$c mem[validate-$shape-$n]=$m
  done
done

printf '%-10s %-8s %12s %12s %12s %12s %8s %8s\n' command shape "cpu 500 s" "cpu 2000 s" "rss 500 MB" "rss 2000 MB" "cpu x" "rss x"
for command in design validate; do
  for shape in sparse chained; do
    c1=${cpu[$command-$shape-500]} c2=${cpu[$command-$shape-2000]}
    m1=${mem[$command-$shape-500]} m2=${mem[$command-$shape-2000]}
    printf '%-10s %-8s %12.3f %12.3f %12.1f %12.1f %8.2f %8.2f\n' "$command" "$shape" "$c1" "$c2" \
      "$(echo "$m1 / 1024" | bc -l)" "$(echo "$m2 / 1024" | bc -l)" \
      "$(echo "$c2 / ($c1 + 0.001)" | bc -l)" "$(echo "$m2 / $m1" | bc -l)"
  done
done
