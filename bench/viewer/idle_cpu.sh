#!/bin/sh
# CPU time of the running viewer over an idle span with a slide shown:
#   xvfb-run -a -s "-screen 0 1280x800x24" bench/viewer/idle_cpu.sh \
#       build/bench/bin/QIXView2 slide.svs [seconds]
# The viewer starts in folders of its own, is given 20 s to open the slide
# and settle, then the user and system time it spends over the span (60 s
# unless told) is read from /proc/PID/stat. Prints the figure beside the
# goal of at most 0.4 s of CPU per idle minute.
set -eu
viewer=$1
slide=$2
seconds=${3:-60}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/log"
chmod 700 "$work/runtime"
HOME="$work/home" QIX_CONFIG_DIR="$work/config" XDG_RUNTIME_DIR="$work/runtime" QIX_LOG_DIR="$work/log" \
  XDG_CONFIG_HOME="" XDG_STATE_HOME="" "$viewer" "$slide" >"$work/out.txt" 2>&1 &
pid=$!
sleep 20
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v a="$after" -v b="$before" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle CPU: %.2f s per idle minute (goal <= 0.4)\n", (a - b) / hz / s * 60 }'
