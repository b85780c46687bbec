#!/usr/bin/env bash
# Builds the examples as an outside project would: installs the library of
# the build tree into a fresh prefix, configures examples/ on its own with
# find_package(qix) and runs the slide example's check with that program;
# then compiles the example once more with the flags of
# `pkg-config --cflags --libs qix` alone and checks that program too.
#   outside_build.sh BUILD_DIR SOURCE_DIR WORK_DIR SLIDE CXX_FLAGS LINKER_FLAGS
# The flags are the tree's own (its sanitizers must be linked in too).
set -euo pipefail
build=$1 source=$2 work=$3 slide=$4 cxxflags=$5 ldflags=$6
[[ -e "$slide" ]] || { echo "sample file absent: $slide"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" --component qixlib >"$work/install.log"
test -f "$work/prefix/include/qix/image/qixImage.h"
test -f "$work/prefix/lib/pkgconfig/qix.pc"
test -d "$work/prefix/share/qix/languages"
cmake -S "$source/examples" -B "$work/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$work/configure.log"
cmake --build "$work/build" >"$work/build.log"
/usr/bin/python3 "$source/tests/examples/check_slide_info.py" \
  "$work/build/qix_slide_info" "$slide" "$work/run"

mkdir -p "$work/pkgconfig"
pc_flags=$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs qix)
# shellcheck disable=SC2086 # the flags are words
g++ $cxxflags -o "$work/pkgconfig/qix_slide_info" "$source/examples/SlideInfo.cpp" $pc_flags $ldflags \
  >"$work/pkgconfig/build.log" 2>&1 || { cat "$work/pkgconfig/build.log"; exit 1; }
exec /usr/bin/python3 "$source/tests/examples/check_slide_info.py" \
  "$work/pkgconfig/qix_slide_info" "$slide" "$work/pkgconfig/run"
