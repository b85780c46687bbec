#!/usr/bin/env bash
# Sets up the machine, builds the CI configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test. Prints the number of
# cores it may use (nproc: the ones taskset leaves it) and each phase's time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh

phase() { printf '\n== %s (%ds)\n' "$1" "$2"; }

printf '== %s cores, load average %s\n' "$jobs" "$(cut -d' ' -f1-3 /proc/loadavg)"

t0=$SECONDS
bash scripts/setup.sh --oracle
phase "setup done" $((SECONDS - t0))

t1=$SECONDS
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
phase "build done" $((SECONDS - t1))

t2=$SECONDS
status=0
# Twice as many tests as cores: most of the viewer's tests spend their time
# waiting for their X server, the program they drive and its frames, and
# the unit tests fill the cores meanwhile.
ctest --preset ci -j "$((jobs * 2))" || status=$?
phase "tests done" $((SECONDS - t2))
phase "total" $((SECONDS - t0))
printf '== %s cores, load average %s\n' "$jobs" "$(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
