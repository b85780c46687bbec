#!/usr/bin/env bash
# Sets up the machine, builds the CI configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test. Prints each phase's time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh

phase() { printf '\n== %s (%ds)\n' "$1" "$2"; }

t0=$SECONDS
bash scripts/setup.sh --oracle
phase "setup done" $((SECONDS - t0))

t1=$SECONDS
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
phase "build done" $((SECONDS - t1))

t2=$SECONDS
status=0
ctest --preset ci -j "$jobs" || status=$?
phase "tests done" $((SECONDS - t2))
phase "total" $((SECONDS - t0))
exit $status
