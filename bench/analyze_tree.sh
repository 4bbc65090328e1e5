#!/usr/bin/env bash
# Source-analysis benchmark (not a test): runs `orvane zelkora analyze` over large real trees on
# this machine (the Python standard library and site-packages of the pyenv installation) and prints
# wall time, files per second and peak memory next to a bare read-and-parse of the same Python
# files by Python's own ast module, measured in the same run, with the ratios of the two.
#
#   bench/analyze_tree.sh [path/to/orvane] [tree ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
orvane=${1:-$root/build/orvane}
shift || true
lib=/root/.pyenv/versions/3.11.7/lib/python3.11
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=("$lib" "$lib/site-packages")
[ -x "$orvane" ] || { echo "no orvane executable at $orvane (build it first)" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work ORVANE_TELEMETRY=false NO_COLOR=1

# "wall_seconds peak_kb cpu_seconds" of one command.
measure() {
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >"$work/out.log" 2>&1 || {
    echo "failed: $*" >&2; tail -5 "$work/out.log" >&2; exit 1; }
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
}

cat >"$work/parse.py" <<'PY'
import ast, os, sys
for d, _, names in os.walk(sys.argv[1]):
    for n in names:
        if n.endswith(".py"):
            try:
                ast.parse(open(os.path.join(d, n), encoding="utf-8").read())
            except Exception:
                pass
PY

for tree in "${trees[@]}"; do
  [ -d "$tree" ] || { echo "skipping $tree (not a directory)"; continue; }
  files=$(find "$tree" -name '*.py' -type f | wc -l)
  read -r bare bare_kb bare_cpu < <(measure python3 "$work/parse.py" "$tree")
  read -r analyze analyze_kb analyze_cpu < <(measure env -u OPENAI_API_KEY -u ANTHROPIC_API_KEY "$orvane" zelkora --quiet \
    analyze --source "$tree" --no-use-ai --output "$work/analysis.json")
  printf '%s: %d Python files\n' "$tree" "$files"
  printf '  bare read + ast.parse   %8.2f s wall  %8.2f s cpu  %9.0f files/s  %7.1f MB peak\n' "$bare" \
    "$bare_cpu" "$(echo "$files / $bare" | bc -l)" "$(echo "$bare_kb / 1024" | bc -l)"
  printf '  zelkora analyze         %8.2f s wall  %8.2f s cpu  %9.0f files/s  %7.1f MB peak\n' "$analyze" \
    "$analyze_cpu" "$(echo "$files / $analyze" | bc -l)" "$(echo "$analyze_kb / 1024" | bc -l)"
  printf '  ratio                   %8.2fx wall %8.2fx cpu                  %7.2fx peak\n' \
    "$(echo "$analyze / $bare" | bc -l)" "$(echo "$analyze_cpu / $bare_cpu" | bc -l)" \
    "$(echo "$analyze_kb / $bare_kb" | bc -l)"
done
