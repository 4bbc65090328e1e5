#!/usr/bin/env bash
# scripts/check-layers on a small tree: it lists exactly the lines that break the include rule
# and fails, and it passes a tree that keeps the rule.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
put() { mkdir -p "$(dirname "$tree/$1")" && printf '%s\n' "${@:2}" >"$tree/$1"; }

put src/codify/commands.cpp '#include "codify/commands.h"' '#include "core/json.h"' '#include "scanners/aws_scanner.h"'
put src/cli/tool_registry.cpp '#include "cli/tool_registry.h"' '#include "verify/commands.h"'
put src/apps/orvane/main.cpp '#include "cli/suite.h"'
put src/core/json.h '#include <nlohmann/json.hpp>'
if ! out=$("$check" "$tree/src" 2>&1); then
  echo "a tree that keeps the rule was refused:"; echo "$out"; exit 1
fi

put src/verify/commands.cpp '#include "verify/commands.h"' '#include "codify/aws_scanner.h"'
put src/zelkora/generators/cost.cpp '  #  include "verify/cost_validator.h"'
put src/doctor/checks.cpp '#include "cli/tool_config.h"'
put src/scanners/heroku.h '#include "migrate/models/base.h"'
status=0
out=$("$check" "$tree/src" 2>/dev/null) || status=$?
expected="src/doctor/checks.cpp:1: #include \"cli/tool_config.h\"  (only cli/ and apps/ include cli/)
src/scanners/heroku.h:1: #include \"migrate/models/base.h\"  (a shared layer includes a tool's header)
src/verify/commands.cpp:2: #include \"codify/aws_scanner.h\"  (a tool includes another tool's header)
src/zelkora/generators/cost.cpp:1:   #  include \"verify/cost_validator.h\"  (a tool includes another tool's header)"
if [[ $status -ne 1 || $out != "$expected" ]]; then
  echo "status $status, listed:"; echo "$out"; echo "expected:"; echo "$expected"; exit 1
fi
echo "check-layers lists each broken include and fails"
