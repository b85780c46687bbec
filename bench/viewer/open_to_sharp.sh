#!/bin/sh
# Time from the viewer's start to the first presented frame whose centre
# equals the settled view, with the slide given on the command line:
#   xvfb-run -a -s "-screen 0 1280x800x24" taskset -c 2,3 \
#       bench/viewer/open_to_sharp.sh build/bench/bin/QIXView2 slide.svs [runs]
# Each run starts the viewer in folders of its own with QIXV_PRESENT_LOG set:
# the OpenGL device then appends, before each present, the time and a hash
# of the 64 x 64 pixels around the back buffer's centre. Once no frame has
# been presented for 3 s (at most 60 s) the view has settled; its last hash
# is the settled view, and the run's figure is the first frame with that
# hash, counted from just before the program started. Prints every run, the
# medians of the runs (5 unless told) for the first presented frame and for
# the settled view, and the goal of at most 500 ms on two cores. The CPU set
# is the caller's (taskset before this script).
set -eu
viewer=$1
slide=$2
runs=${3:-5}
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

now_ns() { date +%s%N; }

run_once() {
  dir="$work/run$1"
  mkdir -p "$dir/home" "$dir/config" "$dir/runtime" "$dir/log"
  chmod 700 "$dir/runtime"
  log="$dir/present.log"
  : >"$log"
  start=$(now_ns)
  HOME="$dir/home" QIX_CONFIG_DIR="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" QIX_LOG_DIR="$dir/log" \
    XDG_CONFIG_HOME="" XDG_STATE_HOME="" QIXV_PRESENT_LOG="$log" "$viewer" "$slide" >"$dir/out.txt" 2>&1 &
  pid=$!
  lines=0
  quiet_since=$(now_ns)
  while :; do
    sleep 0.2
    count=$(wc -l <"$log")
    t=$(now_ns)
    if [ "$count" -ne "$lines" ]; then
      lines=$count
      quiet_since=$t
    elif [ "$count" -gt 0 ] && [ $((t - quiet_since)) -ge 3000000000 ]; then
      break
    fi
    if [ $((t - start)) -ge 60000000000 ]; then
      echo "run $1: the view did not settle within 60 s ($count frames)" >&2
      break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "run $1: the viewer ended early; its output:" >&2
      cat "$dir/out.txt" >&2
      exit 1
    fi
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  awk -v start="$start" '
    { t[NR] = $1; h[NR] = $2 }
    END {
      settled = h[NR]
      for (i = 1; i <= NR; ++i) if (h[i] == settled) { first = i; break }
      printf "%.0f %d %d %.0f\n", (t[first] - start) / 1e6, first, NR, (t[1] - start) / 1e6
    }' "$log"
}

results="$work/results"
: >"$results"
i=1
while [ "$i" -le "$runs" ]; do
  line=$(run_once "$i")
  set -- $line
  echo "run $i: $1 ms to the settled view (frame $2 of $3 presented; the first $4 ms after the start)"
  echo "$1 $4" >>"$results"
  i=$((i + 1))
done
median() { sort -n | awk -v n="$runs" '{ v[NR] = $1 } END { print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }
first=$(cut -d' ' -f2 "$results" | median)
sharp=$(cut -d' ' -f1 "$results" | median)
printf "first frame: median %.0f ms of %d runs\n" "$first" "$runs"
printf "open to sharp: median %.0f ms of %d runs (goal <= 500 ms on two cores)\n" "$sharp" "$runs"
