#!/usr/bin/env bash
# One long random user walk over the viewer of this tree, built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build/ci, built first
# when the viewer or the test program is missing, or with QIX_SOAK_BUILD=1):
#   bash scripts/soak.sh SEED ACTIONS
# Prints the seed, every action and any failure (a crash, a sanitizer
# report, a hang of over QIX_WALK_HANG_SECONDS, default 10 s, or a program
# that no longer takes "-exportscreen"), and exits non-zero on a failure.
# The same SEED and ACTIONS replay the same walk. Its files stay in
# build/ci/bin/testoutput/viewer_app_tests/RandomWalkXvfb.Soak-SEED/.
set -euo pipefail
if [[ $# -ne 2 || ! "$1" =~ ^[0-9]+$ || ! "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: bash scripts/soak.sh SEED ACTIONS" >&2
  exit 2
fi
seed=$1 actions=$2
cd "$(dirname "$0")/.."
source scripts/env.sh
bin=build/ci/bin
if [[ ! -x $bin/QIXView2 || ! -x $bin/viewer_app_tests || -n "${QIX_SOAK_BUILD:-}" ]]; then
  cmake --preset ci >/dev/null
  cmake --build build/ci -j "$(( jobs < 4 ? jobs : 4 ))" --target QIXView2 viewer_app_tests
fi
testdata=${QIX_TESTDATA:-$(cd .. && pwd)/shared/testdata}
# Each seed's walk in a folder of its own, so that walks run side by side.
export QIX_WALK_SEED=$seed QIX_WALK_ACTIONS=$actions QIX_TESTDATA=$testdata
export LIBGL_ALWAYS_SOFTWARE=1 GTK_USE_PORTAL=0 ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
(cd $bin && bash ../../../tests/common/xvfb_run.sh "-screen 0 1920x1080x24" \
  ./viewer_app_tests --gtest_filter=RandomWalkXvfb.Soak) || status=$?
if [[ $status -ne 0 ]]; then
  echo "soak: seed $seed, $actions actions: FAILED (replay: bash scripts/soak.sh $seed $actions)"
else
  echo "soak: seed $seed, $actions actions: passed"
fi
exit $status
