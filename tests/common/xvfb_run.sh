#!/usr/bin/env bash
# Runs a program on an X server of its own, started for it and stopped
# after it:
#   xvfb_run.sh "SERVER ARGUMENTS" PROGRAM [ARGUMENTS...]
# Xvfb picks a free display itself and names it once it takes connections
# (-displayfd), so runs side by side never race for a display number and
# nothing waits a fixed time for the server. The server does not reset when
# the last client leaves (the programs connect and disconnect many times).
set -u
server_args=$1
shift
dir=$(mktemp -d)
xvfb=
cleanup() {
  if [[ -n "$xvfb" ]]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 -nolisten tcp -noreset $server_args 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
number=
if ! read -r -t 120 number <"$dir/display" || [[ -z "$number" ]]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
