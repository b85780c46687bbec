#!/bin/sh
# Time from an open to the first presented frame whose centre equals the
# settled view:
#   xvfb-run -a -s "-screen 0 1280x800x24" taskset -c 2,3 \
#       bench/viewer/open_to_sharp.sh build/bench/bin/QIXView2 slide.svs [runs] [handover]
# Each run starts the viewer in folders of its own with QIXV_PRESENT_LOG set:
# the OpenGL device then appends, before each present, the time and a hash
# of the 64 x 64 pixels around the back buffer's centre. Once no frame has
# been presented for a while (at most 60 s) the view has settled; its last
# hash is the settled view, and the run's figure is the first frame with
# that hash.
#
# Without "handover" the slide is given on the command line and the time
# counts from just before the program started. With "handover" the viewer
# is started with the slide first and left to settle; then a second start
# hands it the slide again (a warm open, into a new tab) and the time
# counts from just before that start. For the hand-over the run also
# prints the frames presented after the sharp one (the tab strip's slide
# out once it has been kept shown for its time is all there should be)
# and the processor time the viewer spent over the 10 s after the open.
#
# Prints every run, the medians of the runs (5 unless told) and the goals:
# open to sharp at most 450 ms on two cores and 300 ms on four; after a
# hand-over at most 0.5 s of processor time over the 10 s. The CPU set is
# the caller's (taskset before this script).
#
# With QIXV_PERF_DATA set to a file name, the hand-over's 10 s after the
# open are also recorded by perf (perf record -g on the viewer's process;
# each run overwrites the file, so give one run): perf report -i FILE shows
# where the processor time after an open goes.
#
# For the hand-over, when viewer_frame_bench lies beside the viewer, it
# then prints the fade frame's cost over a pan frame's (goal at most 1.2)
# from that benchmark's hand-over cases, run with Mesa's llvmpipe drawing
# on the calling thread (LP_NUM_THREADS=0): the processor time of a pass
# then holds its rasterising too, which other load on the machine does not
# change.
set -eu
viewer=$1
slide=$2
runs=${3:-5}
mode=${4:-start}
work=$(mktemp -d)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

now_ns() { date +%s%N; }
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)

# Waits until the log has had no new line for $1 ns (at most 60 s from $2).
wait_quiet() {
  lines=$(wc -l <"$log")
  quiet_since=$(now_ns)
  while :; do
    sleep 0.2
    count=$(wc -l <"$log")
    t=$(now_ns)
    if [ "$count" -ne "$lines" ]; then
      lines=$count
      quiet_since=$t
    elif [ "$count" -gt 0 ] && [ $((t - quiet_since)) -ge "$1" ]; then
      break
    fi
    if [ $((t - $2)) -ge 60000000000 ]; then
      echo "the view did not settle within 60 s ($count frames)" >&2
      break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the viewer ended early; its output:" >&2
      cat "$dir/out.txt" >&2
      exit 1
    fi
  done
}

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
  skip=0
  cpu=0
  if [ "$mode" = handover ]; then
    wait_quiet 2000000000 "$start"
    skip=$(wc -l <"$log")
    start=$(now_ns)
    before=$(ticks)
    perf_pid=
    if [ -n "${QIXV_PERF_DATA:-}" ]; then
      perf record -q -e cpu-clock -F 999 -g -p "$pid" -o "$QIXV_PERF_DATA" -- sleep 10 >/dev/null 2>&1 &
      perf_pid=$!
    fi
    HOME="$dir/home" QIX_CONFIG_DIR="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" QIX_LOG_DIR="$dir/log" \
      XDG_CONFIG_HOME="" XDG_STATE_HOME="" "$viewer" "$slide" >"$dir/out2.txt" 2>&1
    sleep_until=$((start + 10000000000))
    while [ "$(now_ns)" -lt "$sleep_until" ]; do sleep 0.1; done
    after=$(ticks)
    if [ -n "$perf_pid" ]; then wait "$perf_pid" || true; fi
    cpu=$(awk -v a="$after" -v b="$before" -v hz="$hz" 'BEGIN { printf "%.2f", (a - b) / hz }')
  fi
  wait_quiet 3000000000 "$start"
  # Frames from here on are the ones of ending the program.
  stop=$(now_ns)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  awk -v start="$start" -v stop="$stop" -v skip="$skip" -v cpu="$cpu" '
    NR > skip && $1 < stop { n += 1; t[n] = $1; h[n] = $2 }
    END {
      settled = h[n]
      for (i = 1; i <= n; ++i) if (h[i] == settled) { first = i; break }
      last = (t[n] - t[first]) / 1e6
      printf "%.0f %d %d %.0f %d %.0f %s\n", (t[first] - start) / 1e6, first, n, (t[1] - start) / 1e6, n - first, last, cpu
    }' "$log"
}

results="$work/results"
: >"$results"
i=1
while [ "$i" -le "$runs" ]; do
  line=$(run_once "$i")
  set -- $line
  if [ "$mode" = handover ]; then
    echo "run $i: $1 ms to the settled view (frame $2 of $3 presented after the hand-over; the first $4 ms after it;" \
      "$5 frames after the sharp one, the last $6 ms after it; CPU over the 10 s after the open $7 s)"
  else
    echo "run $i: $1 ms to the settled view (frame $2 of $3 presented; the first $4 ms after the start)"
  fi
  echo "$1 $4 $7" >>"$results"
  i=$((i + 1))
done
median() { sort -n | awk -v n="$runs" '{ v[NR] = $1 } END { print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }
first=$(cut -d' ' -f2 "$results" | median)
sharp=$(cut -d' ' -f1 "$results" | median)
printf "first frame: median %.0f ms of %d runs\n" "$first" "$runs"
printf "open to sharp: median %.0f ms of %d runs (goal <= 450 ms on two cores, <= 300 ms on four)\n" "$sharp" "$runs"
if [ "$mode" = handover ]; then
  cpu=$(cut -d' ' -f3 "$results" | median)
  printf "CPU over the 10 s after the open: median %.2f s (goal <= 0.5 s)\n" "$cpu"
fi
frame_bench=$(dirname "$viewer")/viewer_frame_bench
if [ "$mode" = handover ] && [ -x "$frame_bench" ]; then
  LP_NUM_THREADS=0 "$frame_bench" --benchmark_filter='BM_HandOverFadeAgainstPan' 2>/dev/null |
    awk '/^BM_HandOverFadeAgainstPan/ {
      name = ($1 ~ /Sample/) ? "the sample slide" : "the bench slide"
      for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
      printf "fade / pan on %s: %.2f in processor time, %.2f in time (fade %.1f ms, pan %.1f ms; goal <= 1.2)\n",
        name, v["fade_over_pan_cpu"], v["fade_over_pan"], v["fade_cpu_median_ms"], v["pan_cpu_median_ms"]
    }'
fi
