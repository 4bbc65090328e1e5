#!/usr/bin/env bash
# Decomposition agreement benchmark (not a test): runs `orvane zelkora analyze` and `design` on real
# open-source monoliths installed on this machine as inputs, with --target-services set to the
# number of the maintainers' own modules, and prints the adjusted Rand index of file -> service
# against file -> module (1 = the same split, 0 = no better than chance) and the share of routes
# found (routes counted independently by bench/decomposition_agreement.py).
#
#   - the Mailman 3 web suite: Debian packages python3-django-postorius, python3-django-hyperkitty
#     and python3-django-mailman3, copied under one common folder and analysed as one tree; the
#     modules are the three packages (goal >= 0.9);
#   - Ghost (npm package `ghost`, unpacked with `npm pack`): the modules are the folders of
#     core/server/services (goal >= 0.6).
#
#   bench/decomposition_agreement.sh [path/to/orvane]
# Inputs: apt-get install python3-django-postorius python3-django-hyperkitty python3-django-mailman3;
# GHOST_TGZ=path/to/ghost-x.y.z.tgz (else `npm pack ghost` is run in the work folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
orvane=${1:-$root/build/orvane}
[ -x "$orvane" ] || { echo "no orvane executable at $orvane (build it first)" >&2; exit 1; }
work=$(mktemp -d /tmp/orvane-agreement-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work ORVANE_TELEMETRY=false NO_COLOR=1
score=(python3 "$root/bench/decomposition_agreement.py")

# Runs analyze and design on one tree; $1 name, $2 tree, $3 module root (relative), $4 modules.
run() {
  local name=$1 tree=$2 modules_root=$3 modules=$4
  echo "$name: $modules modules under $modules_root"
  local start end
  start=$(date +%s.%N)
  env -u OPENAI_API_KEY -u ANTHROPIC_API_KEY "$orvane" zelkora --quiet analyze --source "$tree" --no-use-ai \
    --output "$work/$name.json" >"$work/$name-analyze.log" 2>&1 || { tail -5 "$work/$name-analyze.log"; return 1; }
  end=$(date +%s.%N)
  printf '  analyze %.2f s\n' "$(echo "$end - $start" | bc -l)"
  # design exits 1 when its validation reports errors (import cycles between services); the plan
  # is written all the same and is what is scored here.
  "$orvane" zelkora --quiet design -a "$work/$name.json" --target-services "$modules" \
    -o "$work/$name.yaml" >"$work/$name-design.log" 2>&1 || echo "  design exit $? (validation errors)"
  [ -f "$work/$name.yaml" ] || { tail -5 "$work/$name-design.log"; return 1; }
  "${score[@]}" score "$work/$name.json" "$work/$name.yaml" "$modules_root"
  "${score[@]}" routes "$work/$name.json" "$tree"
}

mailman=$work/mailman
mkdir -p "$mailman/suite"
for package in postorius hyperkitty django_mailman3; do
  src=/usr/lib/python3/dist-packages/$package
  if [ ! -d "$src" ]; then
    echo "mailman: $src missing (apt-get install python3-django-postorius python3-django-hyperkitty" \
      "python3-django-mailman3); skipped"
    mailman=
    break
  fi
  cp -r "$src" "$mailman/suite/"
done
[ -z "$mailman" ] || run mailman "$mailman" suite 3

ghost=$work/ghost
mkdir -p "$ghost"
tgz=${GHOST_TGZ:-}
if [ -z "$tgz" ]; then
  (cd "$work" && npm pack ghost >/dev/null 2>&1) && tgz=$(ls "$work"/ghost-*.tgz 2>/dev/null | head -1) || tgz=
fi
if [ -n "$tgz" ] && tar xzf "$tgz" -C "$ghost"; then
  services=$(find "$ghost/package/core/server/services" -mindepth 1 -maxdepth 1 -type d | wc -l)
  run ghost "$ghost/package" core/server/services "$services"
else
  echo "ghost: no package (set GHOST_TGZ or let npm reach the registry); skipped"
fi
