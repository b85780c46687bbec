#!/usr/bin/env bash
# Renders the start-up splash picture gui/splash.png (420 x 240, RGBA) from
# splash.svg. Run again after changing the drawing; the PNG is kept in the
# repository so that a build needs no SVG renderer. Needs librsvg2-bin and
# fonts-dejavu-core.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rsvg-convert --width 420 --height 240 --format png \
  --output "$here/../../gui/splash.png" "$here/splash.svg"
