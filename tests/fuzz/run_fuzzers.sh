#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz build, a few at a time, each for a
# given time:
#   tests/fuzz/run_fuzzers.sh [-t seconds] [-j jobs] [target...]
# Defaults: 600 seconds, 3 at a time, every target of build/fuzz. Each
# target keeps its corpus in build/fuzz/corpus/<target> (seeded from the
# folders the CMake function lists for it), its findings in
# build/fuzz/findings/<target>/ and its output in build/fuzz/logs/<target>.log.
# A run goes on past a finding (crash, leak, timeout, out-of-memory) so that
# one pass collects them all; minimised findings go into
# tests/fuzz/cases/<target>/, which the replay tests of the ci build read.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/fuzz"
seconds=600
jobs=3
while getopts "t:j:" option; do
  case "$option" in
    t) seconds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for inputs in "$build"/tests/fuzz/*.inputs; do
    targets+=("$(basename "$inputs" .inputs)")
  done
fi

run_one() {
  local name="$1" seconds="$2" build="$3"
  local corpus="$build/corpus/$name" findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings" "$build/logs"
  local folders=()
  # Seed files (rather than folders) are copied into the corpus, which
  # libFuzzer then reads with what it found before.
  while IFS= read -r input; do
    if [ -d "$input" ]; then
      folders+=("$input")
    elif [ -f "$input" ]; then
      cp -n "$input" "$corpus/seed-$(basename "$input")"
    fi
  done <"$build/tests/fuzz/$name.inputs"
  local started=$SECONDS
  nice -n 10 "$build/bin/$name" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 -max_len=1048576 \
    -artifact_prefix="$findings/" "$corpus" "${folders[@]}" >"$build/logs/$name.log" 2>&1 || true
  echo "$name: ran $((SECONDS - started)) s until $(date -u +%H:%M:%S), $(find "$findings" -type f | wc -l) findings"
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"
