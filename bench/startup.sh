#!/usr/bin/env bash
# Start-up cost, as ratios against peers measured in the same run:
#  - `orvane --help` and `orvane info` next to /bin/true;
#  - `orvane info` with telemetry on and no daemon installed, next to telemetry off (goal: within
#    1.3 x: the client must not search for the daemon once per event);
#  - every command's `--help` next to a bare `python3 -c pass` (goal: under 0.5 x).
set -euo pipefail
orvane=$(realpath "${1:-build/orvane}")
runs=${RUNS:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home NO_COLOR=1
mkdir -p "$HOME"

# Times come from bash's own clock in microseconds: a `date` process per reading would add its own
# start-up to every figure.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=${EPOCHREALTIME/./}
    "$@" >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/./}
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }'
}

ratio() { echo "$1 / $2" | bc -l; }

# Medians of a command and its peer run in turn, so that both see the same machine: a figure taken
# minutes apart from its peer's measures the load as much as the program. Prints "command peer".
paired_ms() {
  local peer=$1
  shift
  local mine=() theirs=() start end
  for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/./}
    "$@" >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/./}
    mine+=($((end - start)))
    start=${EPOCHREALTIME/./}
    "$peer" -c pass >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/./}
    theirs+=($((end - start)))
  done
  local middle='NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }'
  echo "$(printf '%s\n' "${mine[@]}" | sort -n | awk -v n="$runs" "$middle")" \
    "$(printf '%s\n' "${theirs[@]}" | sort -n | awk -v n="$runs" "$middle")"
}

# Command paths below the suite, read from the help pages ("Subcommands:" sections).
commands() {
  local prefix=("$@")
  ORVANE_TELEMETRY=false "$orvane" "${prefix[@]}" --help 2>/dev/null |
    awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^[^ ]/ { on = 0 }' |
    while read -r name; do
      echo "${prefix[*]} $name"
      commands "${prefix[@]}" "$name"
    done
}

printf 'startup (median of %d runs)\n' "$runs"
base=$(ORVANE_TELEMETRY=false median_ms /bin/true)
help=$(ORVANE_TELEMETRY=false median_ms "$orvane" --help)
info=$(ORVANE_TELEMETRY=false median_ms "$orvane" info)
printf '  /bin/true                      %8s ms\n' "$base"
printf '  orvane --help                  %8s ms  (%.1fx /bin/true)\n' "$help" "$(ratio "$help" "$base")"
printf '  orvane info                    %8s ms  (%.1fx /bin/true)\n' "$info" "$(ratio "$info" "$base")"

# A copy of orvane alone in a folder, so no nimbrel is found next to it or on the search path.
mkdir -p "$work/bin"
cp "$orvane" "$work/bin/orvane"
off=$(PATH=$work/bin:/usr/bin:/bin ORVANE_TELEMETRY=false median_ms "$work/bin/orvane" info)
on=$(PATH=$work/bin:/usr/bin:/bin ORVANE_TELEMETRY=true median_ms "$work/bin/orvane" info)
printf '  info, telemetry off            %8s ms\n' "$off"
printf '  info, telemetry on, no daemon  %8s ms  (%.2fx telemetry off; goal <= 1.3x)\n' "$on" "$(ratio "$on" "$off")"

# The peer is the interpreter itself: a version manager's shim (pyenv's is a shell script that
# starts further programs) would add its own start-up to the figure. The system's python3 comes
# first (PYTHON overrides): a version manager's own builds can start several times slower.
interpreter=${PYTHON:-}
[ -n "$interpreter" ] || { [ -x /usr/bin/python3 ] && interpreter=/usr/bin/python3; }
[ -n "$interpreter" ] || interpreter=$(python3 -c 'import sys; print(sys.executable)')
python=$(median_ms "$interpreter" -c pass)
printf '  python3 -c pass                %8s ms  (%s)\n' "$python" "$interpreter"
worst=0 worst_command="" worst_pair="" over=()
while read -r command; do
  # shellcheck disable=SC2086
  read -r t p < <(ORVANE_TELEMETRY=false paired_ms "$interpreter" "$orvane" $command --help)
  r=$(ratio "$t" "$p")
  if (($(echo "$r > $worst" | bc -l))); then worst=$r worst_command=$command worst_pair="$t ms against $p ms"; fi
  if (($(echo "$r >= 0.5" | bc -l))); then over+=("orvane${command:+ $command} $(printf '%.2f' "$r")x"); fi
done < <(
  echo  # the suite's own --help
  commands
)
printf '  slowest --help: %-29s %.2fx python3 -c pass, run in turn with it (%s; goal < 0.5x)\n' \
  "orvane $worst_command" "$worst" "$worst_pair"
if ((${#over[@]})); then
  printf '  at or over the goal:\n'
  printf '    %s\n' "${over[@]}"
fi
