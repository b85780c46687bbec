#!/usr/bin/env bash
# Sets up the machine, builds the release configuration and starts the
# viewer with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
viewer=build/release/bin/QIXView2
if [[ ! -x "$viewer" ]]; then
  echo "run: the viewer program is not part of the build yet; the image library and its tests are." >&2
  exit 1
fi
exec "$viewer" "$@"
