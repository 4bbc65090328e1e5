#!/usr/bin/env bash
# Terraform validator on a large file (not a test): one valid .tf of SIZE_MB megabytes (default
# 100) holding a single long string, checked by `orvane codify validate` and `orvane verify
# terraform`, next to `terraform fmt -check` on the same file, measured in the same run.
#
#   bench/validate_large_tf.sh [path/to/orvane]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
orvane=${1:-$root/build/orvane}
size_mb=${SIZE_MB:-100}
[ -x "$orvane" ] || { echo "no orvane executable at $orvane (build it first)" >&2; exit 1; }
command -v terraform >/dev/null || { echo "terraform is not on PATH: no peer to measure against" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work ORVANE_TELEMETRY=false NO_COLOR=1
mkdir -p "$work/tf"
python3 - "$work/tf/main.tf" "$size_mb" <<'PY'
import sys
size = int(sys.argv[2]) * 1024 * 1024
with open(sys.argv[1], "w") as f:
    f.write('locals {\n  blob = "')
    f.write("abcdefghij" * (size // 10))
    f.write('"\n}\n')
PY

seconds() { python3 -c 'import time; print(time.monotonic())'; }
timed() {
  local start
  start=$(seconds)
  "$@" >"$work/out.log" 2>&1 || { echo "failed: $*" >&2; tail -5 "$work/out.log" >&2; exit 1; }
  echo "$(seconds) - $start" | bc -l
}

fmt=$(timed terraform fmt -check "$work/tf")
validate=$(timed "$orvane" codify validate --quiet "$work/tf")
verify=$(timed "$orvane" verify terraform "$work/tf" --quiet)
printf 'one %d MB string in a .tf file\n' "$size_mb"
printf '  terraform fmt -check     %8.2f s\n' "$fmt"
printf '  orvane codify validate   %8.2f s  (%.2fx terraform fmt)\n' "$validate" "$(echo "$validate / $fmt" | bc -l)"
printf '  orvane verify terraform  %8.2f s  (%.2fx terraform fmt)\n' "$verify" "$(echo "$verify / $fmt" | bc -l)"
