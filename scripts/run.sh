#!/usr/bin/env bash
# Sets up the machine, builds the viewer in the release configuration and
# starts it:
#   bash scripts/run.sh              the built-in test slide
#   bash scripts/run.sh FILE [-word value ...]
#                                    the slide FILE, then the command words
#   bash scripts/run.sh -word ...    the built-in slide, then the words
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target QIXView2
viewer=build/release/bin/QIXView2
if [[ $# -eq 0 || "$1" == -* ]]; then
  set -- Mandelbrot "$@"
fi
exec "$viewer" "$@"
