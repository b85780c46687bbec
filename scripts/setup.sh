#!/usr/bin/env bash
# Installs what the build needs, once. Safe to run again: it asks apt only
# for packages that are missing. Pass --oracle to add the tools that some
# tests compare against, --chromium for the browser whose layout the
# RML engine's fixtures were taken from (large; the tests use the stored
# boxes without it), --package for the Debian package's tools and --fuzz
# for the fuzz build's compiler.
set -euo pipefail

build_packages=(
  cmake ninja-build ccache mold g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  locales-all
  librapidxml-dev rapidjson-dev libpolyclipping-dev
  zlib1g-dev libdeflate-dev libsqlite3-dev libssl-dev libcurl4-openssl-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-noto-cjk
  libopencv-core-dev libopencv-imgproc-dev
  liblcms2-dev
  libturbojpeg0-dev
  libpng-dev libjxr-dev libopenjp2-7-dev
  libdcmtk-dev
  libzxing-dev
  libsdl2-dev libgl-dev libgtk-3-dev
  libspnav0
  libhpdf-dev fonts-wqy-zenhei fonts-ipafont-gothic fonts-nanum
)
# Independent tools that some tests compare our results against, and
# clang 14, which the test clang_syntax compiles with.
oracle_packages=(
  python3-minimal python3-pil
  clang-14
  libjpeg-turbo-progs
  python3-cryptography
  nginx-light
  libxml2-utils
  python3-shapely
  liblcms2-utils icc-profiles-free
  imagemagick pngcheck libjxr-tools libopenjp2-tools
  xvfb xauth libgl1-mesa-dri libglm-dev xdotool x11-utils xclip
  libtiff-tools libtiff-dev
  openslide-tools python3-openslide libopenslide-dev libvips-tools python3-tifffile zint python3-qrcode
  shared-mime-info
  dcmtk python3-pydicom python3-pil python3-numpy
  poppler-utils qpdf
  desktop-file-utils xdg-utils libfile-mimeinfo-perl strace
)

# Makes the Debian package (scripts/package.sh: CPack's dpkg-shlibdeps
# needs dpkg-dev and file, and strip comes with binutils), checks it with
# lintian and in a clean Debian root (scripts/check_package_root.sh: git
# for the tree's clone there).
package_packages=(
  dpkg-dev file binutils lintian debootstrap git
)

# The libFuzzer targets (cmake --preset fuzz).
fuzz_packages=(
  clang-14 libclang-rt-14-dev
)

# Regenerates and checks the layout fixtures (tests/rocket/tools).
chromium_packages=(
  chromium python3-minimal
)

want=("${build_packages[@]}")
for arg in "$@"; do
  case "$arg" in
    --oracle) want+=("${oracle_packages[@]}") ;;
    --chromium) want+=("${chromium_packages[@]}") ;;
    --package) want+=("${package_packages[@]}") ;;
    --fuzz) want+=("${fuzz_packages[@]}") ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
