#!/usr/bin/env bash
# Reader benchmark (not a test). Two figures, each measured against a peer in the same run:
#  1. JSON parse time: `orvane verify cost` on a document whose `resources` list is empty and
#     whose other member is an array of 100k / 200k resource-like objects (so the command's time
#     is reading the file), against Python's `json.load` of the same file; ratio orvane / Python
#     (goal: at most 1.0 at 200k).
#  2. Growth: `codify generate`, `verify security` and `verify cost` on scans of 10k and 100k
#     resources; ratio time(100k) / time(10k) (goal: at most 11, i.e. linear).
#
#   bench/json_parse.sh [path/to/orvane]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
orvane=${1:-$root/build/orvane}
[ -x "$orvane" ] || { echo "no orvane executable at $orvane (build it first)" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work ORVANE_TELEMETRY=false NO_COLOR=1

# Wall seconds of one command (best of three, so a busy machine disturbs the figure less).
measure() {
  local best=
  for _ in 1 2 3; do
    /usr/bin/time -f '%e' -o "$work/time" "$@" >"$work/out.log" 2>&1 || {
      echo "failed: $*" >&2; tail -5 "$work/out.log" >&2; exit 1; }
    t=$(cat "$work/time")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

# scan.py N PATH [padding]: a scan of N resources of four types, or with "padding" an empty scan
# carrying N such objects beside it.
cat >"$work/scan.py" <<'PY'
import json, sys
n, path = int(sys.argv[1]), sys.argv[2]
kinds = [
    ("aws_instance", lambda i: {"instance_type": "t3.micro", "ami": "ami-0abc", "tags": {"Name": f"web-{i}"}}),
    ("aws_s3_bucket", lambda i: {"bucket": f"bucket-{i}", "versioning": {"enabled": False}}),
    ("aws_security_group", lambda i: {"name": f"sg-{i}", "ingress": [{"from_port": 22, "to_port": 22,
                                      "protocol": "tcp", "cidr_blocks": ["0.0.0.0/0"]}]}),
    ("aws_ebs_volume", lambda i: {"size": 100, "type": "gp3", "encrypted": False}),
]
records = []
for i in range(n):
    kind, attributes = kinds[i % len(kinds)]
    records.append({"id": f"{kind}-{i:07d}", "type": kind, "name": f"{kind}-{i}", "region": "us-east-1",
                    "attributes": attributes(i)})
doc = {"resources": [], "padding": records} if len(sys.argv) > 3 else {"resources": records}
json.dump(doc, open(path, "w"), indent=2)
PY

echo "JSON parse: orvane verify cost (reading the document) vs python3 json.load, same file"
for n in 100000 200000; do
  python3 "$work/scan.py" "$n" "$work/parse-$n.json" padding
  size=$(du -m "$work/parse-$n.json" | cut -f1)
  py=$(measure python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/parse-$n.json")
  ov=$(measure "$orvane" verify cost -q "$work/parse-$n.json")
  printf '  %6d objects (%3d MB)  python %6.2f s  orvane %6.2f s  ratio %5.2fx\n' "$n" "$size" "$py" "$ov" \
    "$(echo "$ov / $py" | bc -l)"
done

echo "Growth from 10k to 100k resources (time(100k) / time(10k); linear is 10x)"
for n in 10000 100000; do python3 "$work/scan.py" "$n" "$work/scan-$n.json"; done
grow() {
  local label=$1 small large
  shift
  small=$(measure "$orvane" "$@" "$work/scan-10000.json")
  large=$(measure "$orvane" "$@" "$work/scan-100000.json")
  printf '  %-16s  10k %6.2f s  100k %6.2f s  growth %5.2fx\n' "$label" "$small" "$large" \
    "$(echo "$large / $small" | bc -l)"
}
grow "codify generate" codify generate -q -o "$work/tf"
grow "verify security" verify security -q
grow "verify cost" verify cost -q
