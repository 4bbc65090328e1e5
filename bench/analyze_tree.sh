#!/usr/bin/env bash
# Source-analysis benchmark (not a test): runs `orvane zelkora analyze` over large real trees on
# this machine (the Python standard library and site-packages of the pyenv installation) and prints
# files per second next to a bare read-and-parse of the same Python files by Python's own ast
# module, measured in the same run.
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

seconds() { python3 -c 'import time; print(time.monotonic())'; }

for tree in "${trees[@]}"; do
  [ -d "$tree" ] || { echo "skipping $tree (not a directory)"; continue; }
  files=$(find "$tree" -name '*.py' -type f | wc -l)
  start=$(seconds)
  python3 - "$tree" <<'PY'
import ast, os, sys
for d, _, names in os.walk(sys.argv[1]):
    for n in names:
        if n.endswith(".py"):
            try:
                ast.parse(open(os.path.join(d, n), encoding="utf-8").read())
            except Exception:
                pass
PY
  bare=$(echo "$(seconds) - $start" | bc -l)
  start=$(seconds)
  if ! env -u OPENAI_API_KEY -u ANTHROPIC_API_KEY "$orvane" zelkora --quiet analyze --source "$tree" --no-use-ai --output "$work/analysis.json" >"$work/out.log" 2>&1; then
    echo "zelkora analyze failed on $tree:" >&2; tail -5 "$work/out.log" >&2; exit 1
  fi
  analyze=$(echo "$(seconds) - $start" | bc -l)
  printf '%s: %d Python files\n' "$tree" "$files"
  printf '  bare read + ast.parse   %8.2f s  %9.0f files/s\n' "$bare" "$(echo "$files / $bare" | bc -l)"
  printf '  zelkora analyze         %8.2f s  %9.0f files/s  (%.2fx the bare parse time)\n' \
    "$analyze" "$(echo "$files / $analyze" | bc -l)" "$(echo "$analyze / $bare" | bc -l)"
done
