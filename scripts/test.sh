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
# A fresh build tree has no time records, and ctest would start the tests in
# the order it found them, leaving a long one for the end while the other
# cores idle. tests/ci_costs.txt holds the rough times of the longest tests
# ("name 1 seconds", from a run's build/ci/Testing/Temporary/CTestCostData.txt:
# awk '$0=="---"{exit} NF==3 && $3>=2 {printf "%s 1 %.1f\n", $1, $3}');
# ctest starts those first and keeps its own records from then on.
costs=build/ci/Testing/Temporary/CTestCostData.txt
if [[ ! -f $costs && -f tests/ci_costs.txt ]]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ci_costs.txt "$costs"
fi
# Twice as many tests as cores: most of the viewer's tests spend their time
# waiting for their X server, the program they drive and its frames, and
# the unit tests fill the cores meanwhile.
ctest --preset ci -j "$((jobs * 2))" || status=$?
phase "tests done" $((SECONDS - t2))
# The failures' first lines again, at the end where a reader of the log's
# tail finds them (ctest printed each failed test's whole output as it
# ended, thousands of lines up).
failed=build/ci/Testing/Temporary/LastTestsFailed.log
if [[ $status -ne 0 && -s $failed ]]; then
  printf '\n== failures\n'
  cut -d: -f2- "$failed" | while read -r name; do
    printf '%s:\n' "$name"
    awk -v name="$name" '
      $0 ~ /^[0-9]+\/[0-9]+ Test: / && substr($0, index($0, "Test: ") + 6) == name { inside = 1; next }
      inside && /^<end of output>/ { exit }
      inside && (/: Failure$/ || /^C\+\+ exception/ || /ERROR: .*Sanitizer/ || /runtime error:/) { left = 4 }
      inside && left > 0 { print "  " substr($0, 1, 240); --left; ++shown }
      shown >= 12 { exit }
    ' build/ci/Testing/Temporary/LastTest.log
  done
fi
phase "total" $((SECONDS - t0))
printf '== %s cores, load average %s\n' "$jobs" "$(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
