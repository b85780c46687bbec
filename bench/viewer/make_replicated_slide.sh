#!/usr/bin/env bash
# Makes the viewer benchmarks' slide: the first level of a sample slide
# repeated COUNT x COUNT times, written by vips as a pyramidal tiled TIFF with
# 512 x 512 JPEG tiles (quality 80, metadata stripped). Writes to a temporary name and renames,
# so an interrupted run never leaves a half-written slide behind.
#   make_replicated_slide.sh SOURCE.svs OUT.tif [COUNT]
set -euo pipefail
source_slide="$1"
out="$2"
count="${3:-8}"
command -v vips >/dev/null || { echo "make_replicated_slide: vips is missing (libvips-tools)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
vips tiffload "$source_slide" "$work/level0.v" --page 0
tiles=()
for ((i = 0; i < count * count; i++)); do tiles+=("$work/level0.v"); done
vips arrayjoin "${tiles[*]}" "$work/joined.v" --across "$count"
vips tiffsave "$work/joined.v" "$work/slide.tif" --tile --tile-width 512 --tile-height 512 \
  --pyramid --compression jpeg --Q 80 --strip --bigtiff
mv "$work/slide.tif" "$out"
