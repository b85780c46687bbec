#!/usr/bin/env bash
# Sets up the machine, builds the viewer in the release configuration and
# makes its Debian package with CPack:
#   bash scripts/package.sh
# writes build/release/qixview_<version>_<arch>.deb (the viewer, its
# resources, desktop entry, file types, icon, the thumbnail extension and
# its thumbnailer entry, under /usr) and prints its name. Install it with
#   sudo apt-get install ./build/release/qixview_<version>_<arch>.deb
# QIX_JOBS sets the build's parallel jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
jobs=${QIX_JOBS:-$jobs}
bash scripts/setup.sh --package
cmake --preset release >/dev/null
# What the components "viewer" and "shellex" install.
cmake --build --preset release -j "$jobs" --target QIXView2 qixjxrdecode qix_barcode qixShellEx qixshellex-thumbnailer qix_gdi qix_app_icon
cd build/release
rm -f qixview_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
package=$(ls qixview_*.deb)
echo "build/release/$package"
